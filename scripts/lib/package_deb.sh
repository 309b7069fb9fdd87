# The Debian package of tarrowin-cli and pcf, for scripts/package (sourced
# from the top of the tree): the programs of the linux-release preset,
# stripped; their manual pages, the service and /etc/tarrowin.ini from
# packaging/linux/; control file, changelog and maintainer scripts from
# packaging/debian/.

# deb_build LOG: builds tarrowin-cli and pcf of the linux-release preset
# (Release, hardened as Debian builds programs) in build/linux-release.
deb_build() {
  local log=$1
  # Configured every time, so that the preset's flags always hold.
  cmake --preset linux-release >"$log" 2>&1 ||
    { cat "$log" >&2; echo "package: configuring linux-release failed" >&2; return 1; }
  echo "package: building tarrowin-cli and pcf (linux-release)"
  cmake --build --preset linux-release --target tarrowin-cli pcf -j 2 >"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; echo "package: building linux-release failed" >&2; return 1; }
}

# deb_file_name VERSION: the package's file name on this machine.
deb_file_name() { echo "tarrowin-cli_$1_$(dpkg --print-architecture).deb"; }

# deb_changelog VERSION PROGRAM-VERSION STAMP: the Debian changelog; a
# package labelled with another version than the program's gets an entry
# of its own on top.
deb_changelog() {
  local version=$1 program_version=$2 stamp=$3
  if [ "$version" != "$program_version" ]; then
    printf 'tarrowin-cli (%s) unstable; urgency=medium\n\n' "$version"
    printf '  * The programs of %s, labelled %s to test upgrades.\n\n' "$program_version" "$version"
    printf ' -- %s  %s\n\n' "$(deb_control_field Maintainer)" "$(date -u -R -d "@$stamp")"
  fi
  cat packaging/debian/changelog
}

# deb_control_field NAME: a field of the control file's template.
deb_control_field() { sed -n "s/^$1: //p" packaging/debian/control; }

# deb_copyright STAMP: /usr/share/doc/tarrowin-cli/copyright,
# machine-readable, with the holder and licence text of LICENSE and the
# years of the history (LICENSE names none).
deb_copyright() {
  local first last years
  first=$(git log --reverse --format=%cd --date=format:%Y 2>/dev/null | sed -n 1p || true)
  last=$(date -u -d "@$1" +%Y)
  years=${first:-$last}
  [ "$years" = "$last" ] || years="$years-$last"
  printf '%s\n' \
    'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    'Upstream-Name: Tarrowin' \
    '' \
    'Files: *' \
    "Copyright: $years $(sed -n 's/^Copyright (c) //p' LICENSE)" \
    'License: Expat'
  sed -n '/^Permission is hereby granted/,$p' LICENSE | sed 's/^$/./; s/^/ /'
}

# deb_installed_size ROOT: Installed-Size as dpkg-gencontrol counts it:
# KiB per file, rounded up, and one per folder and link.
deb_installed_size() {
  find "$1" -mindepth 1 -path "$1/DEBIAN" -prune -o -printf '%y %s\n' |
    awk '$1 == "f" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib }'
}

# deb_package VERSION PROGRAM-VERSION STAMP WORK OUT: writes
# OUT/tarrowin-cli_VERSION_ARCH.deb, its files dated STAMP, built in WORK.
deb_package() {
  local version=$1 program_version=$2 stamp=$3 work=$4 out=$5
  local root="$work/deb-root" doc date
  doc="$root/usr/share/doc/tarrowin-cli"
  date=$(date -u -d "@$stamp" +%Y-%m-%d)

  local newest
  newest=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
  if [ "$newest" != "$program_version" ]; then
    echo "package: packaging/debian/changelog's newest entry is $newest, the program is" \
         "$program_version: add an entry for it" >&2
    return 1
  fi

  rm -rf "$root"
  install -d -m 755 "$root/DEBIAN" "$root/usr/bin" "$root/usr/lib/systemd/system" "$root/etc" \
    "$root/usr/share/man/man1" "$doc"
  local program
  for program in tools/cli/tarrowin-cli tools/pcf/pcf; do
    install -m 755 "build/linux-release/$program" "$root/usr/bin/"
    # As dh_strip strips programs.
    strip --remove-section=.comment --remove-section=.note "$root/usr/bin/${program##*/}"
  done
  local page
  for page in tarrowin-cli.1 pcf.1; do
    sed "s/@VERSION@/$version/g; s/@DATE@/$date/g" "packaging/linux/$page" |
      gzip -9n >"$root/usr/share/man/man1/$page.gz"
  done
  install -m 644 packaging/linux/tarrowin.service "$root/usr/lib/systemd/system/"
  install -m 644 packaging/linux/tarrowin.ini "$root/etc/tarrowin.ini"
  deb_copyright "$stamp" >"$doc/copyright"
  deb_changelog "$version" "$program_version" "$stamp" | gzip -9n >"$doc/changelog.gz"
  chmod 644 "$root/usr/share/man/man1/"* "$doc/"*

  # Depends: the libraries the programs link, as dpkg-shlibdeps finds
  # them (it wants a debian/control beside it), and /bin/kill for the
  # service's reload.
  mkdir -p "$work/shlibdeps/debian"
  printf 'Source: tarrowin\n\nPackage: tarrowin-cli\nArchitecture: any\n' \
    >"$work/shlibdeps/debian/control"
  local shlibs
  shlibs=$(cd "$work/shlibdeps" &&
    dpkg-shlibdeps -O "$root/usr/bin/tarrowin-cli" "$root/usr/bin/pcf" 2>"$work/shlibdeps.log") ||
    { cat "$work/shlibdeps.log" >&2; echo "package: dpkg-shlibdeps failed" >&2; return 1; }
  shlibs=${shlibs#shlibs:Depends=}
  [ -n "$shlibs" ] || { echo "package: dpkg-shlibdeps found no libraries" >&2; return 1; }

  install -m 755 packaging/debian/postinst packaging/debian/prerm packaging/debian/postrm \
    "$root/DEBIAN/"
  echo /etc/tarrowin.ini >"$root/DEBIAN/conffiles"
  (cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
    >"$root/DEBIAN/md5sums"
  sed "s/@VERSION@/$version/; s/@ARCH@/$(dpkg --print-architecture)/;
       s/@INSTALLED_SIZE@/$(deb_installed_size "$root")/; s/@DEPENDS@/$shlibs, procps/" \
    packaging/debian/control >"$root/DEBIAN/control"
  chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/conffiles" "$root/DEBIAN/md5sums"

  find "$root" -type d -exec chmod 755 {} +
  # Owned by root, dated by the commit: the same tree gives the same
  # package.
  find "$root" -exec touch -h -d "@$stamp" {} +
  SOURCE_DATE_EPOCH=$stamp dpkg-deb --root-owner-group -Zxz --build "$root" \
    "$out/$(deb_file_name "$version")" >"$work/dpkg-deb.log" 2>&1 ||
    { cat "$work/dpkg-deb.log" >&2; echo "package: dpkg-deb failed" >&2; return 1; }
}
