#!/usr/bin/env bash
# Checks the Debian package that scripts/package makes:
# - its files, owners and modes, its control fields, a Depends that names
#   the package of every library the programs load and of every command the
#   service runs, the changelog, the licence and SHA256SUMS; the same tree
#   gives the same bytes; lintian finds no error and no warning;
# - both manual pages render without warnings and name every command,
#   option and choice of the programs' usage lines; /etc/tarrowin.ini
#   holds no rule until its example is uncommented;
# as root (otherwise skipped, saying so):
# - the maintainer scripts under a stand-in for a running systemd: a new
#   installation starts and enables nothing, an upgrade restarts only a
#   running service, removal stops it;
# - apt-get installs it: the programs run from /usr/bin, the manual pages
#   are found, the service is not enabled, systemd-analyze verifies the
#   installed unit and rates its exposure low, and the unit's capabilities
#   are exactly those the engine needs to narrow another user's process and
#   to hear of processes as they start;
# - an edited /etc/tarrowin.ini survives an upgrade to a newer version and
#   a removal, and goes only on purge; removal leaves nothing else behind,
#   purging nothing at all.
#   tests/package/check_deb.sh
# Builds the linux-release preset when needed. Never leaves the package
# installed, even when a check fails. Exits non-zero when a check fails.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarrowin-deb.XXXXXX")
# Other users (the stand-in process below) run a program from here.
chmod 755 "$work"
installed_here=0
sleeper=""
before=""
cleanup() {
  [ -n "$sleeper" ] && kill "$sleeper" 2>/dev/null
  if [ "$installed_here" = 1 ]; then
    dpkg --purge tarrowin-cli >/dev/null 2>&1
    # What a failed check may have left: names that were not there before.
    # (dpkg's own records aside).
    [ -n "$before" ] && comm -13 "$before" <(tarrowin_paths) | grep -v '^/var/lib/dpkg/' |
      xargs -r rm -rf
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

passed=0
failures=0
check() {  # check DESCRIPTION COMMAND...: one named check
  local what=$1
  shift
  if "$@" >"$work/check.log" 2>&1; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
    echo "FAILED: $what"
    sed 's/^/    /' "$work/check.log" | tail -n 30
  fi
}
finish() {
  echo "deb: $passed checks passed, $failures failed"
  [ "$failures" -eq 0 ]
  exit
}

arch=$(dpkg --print-architecture)
program_version=$(sed -n 's/^project(Tarrowin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# A newer version: the last number one up.
newer="${program_version%.*}.$((${program_version##*.} + 1))"
deb="$work/dist/tarrowin-cli_${program_version}_$arch.deb"
newer_deb="$work/dist-newer/tarrowin-cli_${newer}_$arch.deb"

package_into() {  # package_into FOLDER [ARGUMENTS...]: the Linux packages into $work/FOLDER
  scripts/package --only linux --out "$work/$1" "${@:2}" >"$work/package.log" 2>&1 ||
    { cat "$work/package.log"; echo "deb: scripts/package failed"; exit 1; }
}
echo "deb: scripts/package --only linux for $program_version (twice) and $newer"
package_into dist
package_into again
package_into dist-newer --version "$newer"

# --- The package file -------------------------------------------------------

expected_files="-rw-r--r-- root/root ./etc/tarrowin.ini
-rwxr-xr-x root/root ./usr/bin/pcf
-rwxr-xr-x root/root ./usr/bin/tarrowin-cli
-rw-r--r-- root/root ./usr/lib/systemd/system/tarrowin.service
-rw-r--r-- root/root ./usr/share/doc/tarrowin-cli/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/tarrowin-cli/copyright
-rw-r--r-- root/root ./usr/share/man/man1/pcf.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/tarrowin-cli.1.gz"
holds_exactly_its_files() {
  diff <(echo "$expected_files") \
    <(dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort -k3)
}
folders_are_roots() { ! dpkg-deb -c "$1" | awk '$1 ~ /^d/' | grep -v '^drwxr-xr-x root/root '; }
check "the package holds exactly its eight files, owned by root, with their modes" \
  holds_exactly_its_files "$deb"
check "its folders belong to root, mode 755" folders_are_roots "$deb"

root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
field() { sed -n "s/^$1: //p" "$work/control/control"; }
fields_are() {
  [ "$(field Package)" = tarrowin-cli ] &&
    [ "$(field Version)" = "$program_version" ] &&
    [ "$(field Architecture)" = "$arch" ] &&
    [ -n "$(field Maintainer)" ] &&
    [ "$(field Section)" = admin ] &&
    [ "$(field Priority)" = optional ] &&
    size_fits "$(field Installed-Size)"
}
# size_fits KIB: KIB covers the files' bytes, with up to 64 KiB for
# rounding and folders.
size_fits() {
  local bytes
  bytes=$(find "$root" -type f -printf '%s\n' | awk '{ sum += $1 } END { print sum }')
  echo "Installed-Size $1 KiB, files $bytes bytes"
  [[ "$1" =~ ^[0-9]+$ ]] && [ "$1" -ge $((bytes / 1024)) ] && [ "$1" -le $((bytes / 1024 + 64)) ]
}
check "control: package, version $program_version, $arch, maintainer, section, priority, size" \
  fields_are
check "control: /etc/tarrowin.ini is its one conffile" \
  test "$(cat "$work/control/conffiles")" = /etc/tarrowin.ini

# owner FILE: the package that holds FILE on this machine (whether dpkg
# knows it under /usr or under the merged /lib).
owner() {
  local path
  path=$(realpath "$1")
  { dpkg -S "$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null; } | head -n 1 | cut -d: -f1
}
depends_names() {
  field Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//'
}
depends_on() { depends_names | grep -qx "$1"; }
libraries_are_depended_on() {
  local program library package
  for program in tarrowin-cli pcf; do
    ! ldd "$root/usr/bin/$program" | grep 'not found' || return 1
    for library in $(ldd "$root/usr/bin/$program" | awk '$2 == "=>" { print $3 }'); do
      package=$(owner "$library")
      echo "$program: $library from ${package:-no package}"
      [ -n "$package" ] && depends_on "$package" || return 1
    done
  done
}
commands_are_depended_on() {
  local command package
  for command in $(sed -n 's/^Exec[A-Za-z]*=[-@:+!]*\(\/[^ ]*\).*/\1/p' \
      "$root/usr/lib/systemd/system/tarrowin.service"); do
    if [ -e "$root$command" ]; then
      echo "$command: in the package"
      continue
    fi
    package=$(owner "$command")
    echo "$command: from ${package:-no package}"
    [ -n "$package" ] || return 1
    depends_on "$package" ||
      [ "$(dpkg-query -W -f='${Essential}' "$package")" = yes ] || return 1
  done
}
check "Depends: the package of every library the programs load" libraries_are_depended_on
check "Depends: the package of every command the service runs" commands_are_depended_on

strip_like_the_package() {
  strip --remove-section=.comment --remove-section=.note -o "$work/stripped" "$1"
  cmp "$work/stripped" "$2"
}
for program in tools/cli/tarrowin-cli tools/pcf/pcf; do
  name=${program##*/}
  check "$name: the linux-release build's, stripped" \
    strip_like_the_package "build/linux-release/$program" "$root/usr/bin/$name"
  check "$name: no symbol table or debugging sections" \
    bash -c "! readelf -S --wide '$root/usr/bin/$name' | grep -E '\.(symtab|debug_)'"
done

changelog_versions() { zcat "$1/usr/share/doc/tarrowin-cli/changelog.gz" |
  dpkg-parsechangelog -l - --format rfc822 --all | sed -n 's/^Version: //p' | paste -sd ' '; }
newer_changelog_leads() {
  dpkg-deb -x "$newer_deb" "$work/newer-root"
  [ "$(changelog_versions "$work/newer-root" | cut -d' ' -f1-2)" = "$newer $program_version" ]
}
check "changelog: its newest entry is the package's version" \
  test "$(changelog_versions "$root" | cut -d' ' -f1)" = "$program_version"
check "changelog: a package labelled $newer has an entry of its own on top" newer_changelog_leads
has_licence() {
  local copyright="$root/usr/share/doc/tarrowin-cli/copyright"
  grep -q '^License: Expat$' "$copyright" &&
    diff <(sed -n '/^Permission/,$p' LICENSE | sed '/^$/d') \
      <(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; /^\.$/d')
}
check "copyright: the licence of LICENSE, machine-readable" has_licence
check "SHA256SUMS: the package, and its checksum holds" \
  bash -c "cd '$work/dist' && [ \"\$(cut -d' ' -f3 SHA256SUMS)\" = '${deb##*/}' ] &&
    sha256sum -c --quiet SHA256SUMS"
check "the same tree gives the same package, byte for byte" \
  cmp "$deb" "$work/again/${deb##*/}"

# lintian says so when it runs as root; that line is no finding.
lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1 |
  grep -v 'running with root privileges is not recommended' >"$work/lintian.out"
lintian_status=${PIPESTATUS[0]}
check "lintian: no error and no warning" \
  bash -c "cat '$work/lintian.out'; [ $lintian_status -eq 0 ] && ! grep -q '^[EW]:' '$work/lintian.out'"
echo "deb: lintian's remarks (info and pedantic) on $(basename "$deb"):"
sed 's/^/  /' "$work/lintian.out"

# --- Manual pages and the shipped rules file ---------------------------------

page() { echo "$root/usr/share/man/man1/$1.1.gz"; }
# renders_cleanly PAGE: man's and groff's warnings, as lintian asks for them.
renders_cleanly() {
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)
  echo "$warnings"
  [ -z "$warnings" ]
}
# names_every_word PAGE PROGRAM: every command, option and choice of the
# program's usage line is a word of the page.
names_every_word() {
  local text word missing=0
  text=$(MANROFFOPT='-rHY=0' MANWIDTH=250 man -l -Tascii "$1" 2>/dev/null | col -b)
  for word in $("$2" 2>&1 | sed 's/^.*usage: //' | tr ' |[]' '\n' |
      grep -E '^-{0,2}[a-z][a-z0-9+-]*$' | sort -u); do
    grep -qwF -e "$word" <<<"$text" || { echo "missing: $word"; missing=1; }
  done
  return "$missing"
}
for name in tarrowin-cli pcf; do
  check "$name.1: renders without warnings" renders_cleanly "$(page "$name")"
  check "$name.1: names every command, option and choice of the usage line" \
    names_every_word "$(page "$name")" "$root/usr/bin/$name"
done

cli="$root/usr/bin/tarrowin-cli"
holds_no_rule() {
  local out status
  out=$("$cli" show "$root/etc/tarrowin.ini" 2>&1)
  status=$?
  echo "status $status: $out"
  [ "$status" -eq 1 ] && grep -q 'holds no rules' <<<"$out"
}
# The example, with the // before its section and keys removed.
uncommented() {
  sed 's#^//\(\[tarrowin\|ProcessName=\|CPUCount=\|CPUMask=\)#\1#' "$root/etc/tarrowin.ini"
}
example_is_one_rule() {
  uncommented >"$work/uncommented.ini"
  "$cli" show "$work/uncommented.ini" >"$work/show.out" 2>&1 || { cat "$work/show.out"; return 1; }
  [ "$(grep -c '^\[tarrowin' "$work/uncommented.ini")" = 1 ]
}
check "/etc/tarrowin.ini: as shipped, no rule (the engine refuses to run)" holds_no_rule
check "/etc/tarrowin.ini: its example, uncommented, is a rule that loads" example_is_one_rule

# --- Installed, as root -------------------------------------------------------

skip_install() {
  echo "deb: SKIPPED: install, upgrade, removal and purge: $1"
  finish
}
[ "$(id -u)" = 0 ] || skip_install "they need root (scripts/test runs them as root in CI)"
# One run at a time on a machine: another would install and purge under it.
exec 9>/run/lock/tarrowin-deb-check.lock
flock -w 900 9 || skip_install "another run holds /run/lock/tarrowin-deb-check.lock"
status=$(dpkg-query -W -f='${db:Status-Status}' tarrowin-cli 2>/dev/null)
[ -z "$status" ] || [ "$status" = not-installed ] ||
  skip_install "tarrowin-cli is on this machine ($status); they would replace it"
for path in /etc/tarrowin.ini /usr/bin/tarrowin-cli /usr/bin/pcf \
    /etc/systemd/system/multi-user.target.wants/tarrowin.service; do
  [ -e "$path" ] || [ -L "$path" ] && skip_install "$path is there already; they would replace it"
done

# tarrowin_paths: every name with "tarrowin" in it in the system's folders
# (man's cache of formatted pages aside: it is rebuilt on demand).
tarrowin_paths() {
  find /etc /usr /var /run /opt /srv -path /var/cache/man -prune -o \
    -iname '*tarrowin*' -print 2>/dev/null | LC_ALL=C sort
}
tarrowin_paths >"$work/before"
before="$work/before"

# The maintainer scripts, run in a mount namespace of their own where
# /run/systemd/system exists (what they take for a running systemd), with
# stand-ins for systemctl, deb-systemd-invoke and deb-systemd-helper that
# record their arguments. STUB_INSTALLED and STUB_ENABLED are deb-systemd-
# helper's answers (exit statuses) to debian-installed and was-enabled.
mkdir -p "$work/stubs"
for stub in systemctl deb-systemd-invoke deb-systemd-helper; do
  cat >"$work/stubs/$stub" <<EOF
#!/bin/sh
echo "$stub \$*" >>"\$STUB_RECORD"
case "\$*" in
  *debian-installed*) exit "\$STUB_INSTALLED" ;;
  *was-enabled*) exit "\$STUB_ENABLED" ;;
esac
exit 0
EOF
  chmod 755 "$work/stubs/$stub"
done
# maintainer_calls SCRIPT INSTALLED ENABLED ARGUMENTS...: the calls
# SCRIPT makes.
maintainer_calls() {
  local script=$1 installed=$2 enabled=$3
  shift 3
  : >"$work/record"
  STUB_RECORD="$work/record" STUB_INSTALLED="$installed" STUB_ENABLED="$enabled" \
    PATH="$work/stubs:$PATH" \
    unshare -m sh -c 'mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/system && exec "$@"' \
    sh sh "$work/control/$script" "$@" >/dev/null 2>&1 || return 1
  paste -sd ';' "$work/record"
}
calls_are() {  # calls_are EXPECTED SCRIPT INSTALLED ENABLED ARGUMENTS...
  local want=$1 got
  shift
  got=$(maintainer_calls "$@") || { echo "the script failed"; return 1; }
  echo "calls: $got"
  [ "$got" = "$want" ]
}
reload="systemctl --system daemon-reload"
state="deb-systemd-helper update-state tarrowin.service"
check "postinst, new installation: records the unit, reloads systemd, starts and enables nothing" \
  calls_are "deb-systemd-helper debian-installed tarrowin.service;$state;$reload" \
  postinst 1 1 configure
check "postinst, upgrade of a disabled service: try-restart only (starts no stopped service)" \
  calls_are "deb-systemd-helper debian-installed tarrowin.service;deb-systemd-helper --quiet was-enabled tarrowin.service;$state;$reload;deb-systemd-invoke try-restart tarrowin.service" \
  postinst 0 1 configure 0.0.0.1
check "postinst, upgrade of an enabled service: keeps its links, try-restart" \
  calls_are "deb-systemd-helper debian-installed tarrowin.service;deb-systemd-helper --quiet was-enabled tarrowin.service;deb-systemd-helper enable tarrowin.service;$state;$reload;deb-systemd-invoke try-restart tarrowin.service" \
  postinst 0 0 configure 0.0.0.1
check "prerm, removal: stops the service" \
  calls_are "deb-systemd-invoke stop tarrowin.service" prerm 0 0 remove
check "prerm, upgrade: leaves it to postinst's try-restart" \
  calls_are "" prerm 0 0 upgrade "$newer"
check "postrm, removal: reloads systemd" calls_are "$reload" postrm 0 0 remove
check "postrm, purge: removes the links that enabling made" \
  calls_are "deb-systemd-helper purge tarrowin.service" postrm 0 0 purge

apt() {  # apt ARGUMENTS...: apt-get without questions, waiting for the lock
  DEBIAN_FRONTEND=noninteractive apt-get -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=300 "$@" </dev/null >>"$work/apt.log" 2>&1 ||
    { tail -n 20 "$work/apt.log"; return 1; }
}
package_status() { dpkg-query -W -f='${Status} ${Version}' tarrowin-cli 2>/dev/null; }

echo "deb: installing $program_version with apt-get"
installed_here=1
check "apt-get installs ./$(basename "$deb")" apt install "$deb"
check "dpkg: installed, version $program_version" \
  test "$(package_status)" = "install ok installed $program_version"
lists_its_files() {
  diff <(echo "$expected_files" | sed 's#.* \./#/#') \
    <(dpkg -L tarrowin-cli | while read -r p; do [ -d "$p" ] || echo "$p"; done | LC_ALL=C sort)
}
check "dpkg -L: the eight files" lists_its_files
check "tarrowin-cli --version from /usr/bin" \
  test "$(/usr/bin/tarrowin-cli --version)" = "tarrowin-cli $program_version"
check "pcf --version from /usr/bin" test "$(/usr/bin/pcf --version)" = "pcf $program_version"
not_enabled() {
  local state
  state=$(systemctl is-enabled tarrowin.service 2>&1)
  echo "is-enabled: $state"
  [ "$state" = disabled ] && ! ls /etc/systemd/system/*.wants/tarrowin.service 2>/dev/null
}
check "the service is installed but not enabled" not_enabled
check "no /usr/bin/tarrowin-cli runs after installing" bash -c '! pgrep -f "^/usr/bin/tarrowin-cli"'
check "man finds both pages" test "$(man -w tarrowin-cli pcf | paste -sd ' ')" = \
  "/usr/share/man/man1/tarrowin-cli.1.gz /usr/share/man/man1/pcf.1.gz"
check "man -l renders the installed tarrowin-cli.1 without warnings" \
  renders_cleanly /usr/share/man/man1/tarrowin-cli.1.gz
check "man -l renders the installed pcf.1 without warnings" \
  renders_cleanly /usr/share/man/man1/pcf.1.gz
verifies() {
  local out
  out=$(systemd-analyze verify /usr/lib/systemd/system/tarrowin.service 2>&1)
  local rc=$?
  echo "$out"
  [ "$rc" -eq 0 ] && [ -z "$out" ]
}
check "systemd-analyze verify: the installed unit, its program and its manual page" verifies
# The example unit of before was rated 6.8; this one is 2.0 ("OK"): 1.4
# with a network namespace of its own, no netlink and no CAP_NET_ADMIN,
# which the process connector needs.
check "systemd-analyze security: the unit's exposure is at most 2.0" \
  systemd-analyze security --offline=true --threshold=20 /usr/lib/systemd/system/tarrowin.service

# The unit's capabilities, as setpriv's list: "+sys_nice,+sys_ptrace,..."
unit_caps=$(sed -n 's/^CapabilityBoundingSet=//p' /usr/lib/systemd/system/tarrowin.service |
  tr ' ' '\n' | sed -n 's/^CAP_\(.*\)/+\L\1/p' | paste -sd ',')
# A process of another user (nobody), a program of its own name, and a
# rule for it; the installed engine with only the unit's capabilities
# (less one of them: without_cap), as root, without new privileges, in
# mount and IPC namespaces of its own with a read-only root and a /proc
# that shows only processes, as the unit runs it.
cp /bin/sleep "$work/tw-deb-sleeper"
setpriv --reuid=65534 --regid=65534 --clear-groups "$work/tw-deb-sleeper" 600 &
sleeper=$!
printf '[tarrowin1]\nProcessName=%s\nCPUCount=1\nCPUMask=0x00000000\n' \
  "$work/tw-deb-sleeper" >"$work/sleeper.ini"
sleeper_mask() { taskset -p "$sleeper" | sed 's/.*: //'; }
sandboxed() {  # sandboxed CAPS COMMAND...
  local caps=$1
  shift
  unshare -m -i --propagation private sh -c \
    'mount -t proc -o subset=pid proc /proc && mount -o remount,bind,ro / && exec "$@"' sh \
    setpriv --bounding-set="-all,$caps" --inh-caps=-all --no-new-privs "$@"
}
sandboxed_once() {  # sandboxed_once CAPS
  sandboxed "$1" /usr/bin/tarrowin-cli once "$work/sleeper.ini"
}
# What run's first line says of new processes, with CAPS: how it learns of
# them. (A rule that names no running program: it narrows nothing.)
printf '[tarrowin1]\nProcessName=tw-deb-none\nCPUCount=1\nCPUMask=0x00000000\n' \
  >"$work/none.ini"
hears_with() {  # hears_with CAPS EXPECTED
  local line
  line=$(sandboxed "$1" timeout -s TERM 2 /usr/bin/tarrowin-cli run "$work/none.ini" 2>&1 |
    head -n 1 | sed -n 's/.*; \(new processes: [^;]*\);.*/\1/p')
  echo "$line"
  [ "$line" = "$2" ]
}
without_cap() { echo "$unit_caps" | tr ',' '\n' | grep -vx "$1" | paste -sd ','; }
narrows_with() {
  local out
  out=$(sandboxed_once "$1") || return 1
  echo "once: $out; mask now $(sleeper_mask)"
  [ -n "$out" ] && [ "$(sleeper_mask)" != "$full_mask" ]
}
leaves_with() {
  local out
  out=$(sandboxed_once "$1")
  echo "once: $out; mask now $(sleeper_mask)"
  [ -z "$out" ] && [ "$(sleeper_mask)" = "$full_mask" ]
}
for _ in $(seq 50); do
  [ "$(readlink "/proc/$sleeper/exe")" = "$work/tw-deb-sleeper" ] && break
  sleep 0.1
done
full_mask=$(sleeper_mask)
# The stand-in inherits this shell's processors, from which the engine
# draws.
if [ "$(nproc)" -lt 2 ]; then
  echo "deb: SKIPPED: the capability checks need two processors; this process may use one"
else
  # The two for narrowing (the checks below show that each is needed); a
  # further capability of the unit goes here with what the engine needs it
  # for. CAP_NET_ADMIN: joining the process connector, which tells of each
  # process as it starts (checked below too).
  allowed_caps="+sys_nice +sys_ptrace +net_admin"
  only_needed_caps() {
    local cap
    for cap in ${unit_caps//,/ }; do
      [[ " $allowed_caps " == *" $cap "* ]] || { echo "not explained: $cap"; return 1; }
    done
    [[ ",$unit_caps," == *,+sys_nice,* && ",$unit_caps," == *,+sys_ptrace,* ]]
  }
  check "the unit's capabilities ($unit_caps): the two for narrowing, nothing unexplained" \
    only_needed_caps
  check "with the unit's capabilities and sandbox run hears of new processes as they start" \
    hears_with "$unit_caps" "new processes: process connector"
  check "without CAP_NET_ADMIN it finds them by its passes, and says why" \
    hears_with "$(without_cap +net_admin)" \
    "new processes: every 500 ms (the process connector needs CAP_NET_ADMIN)"
  check "without CAP_SYS_PTRACE the engine cannot tell what another user's process runs" \
    leaves_with "$(without_cap +sys_ptrace)"
  check "without CAP_SYS_NICE it cannot narrow another user's process" \
    leaves_with "$(without_cap +sys_nice)"
  check "with the unit's capabilities and sandbox it narrows another user's process" \
    narrows_with "$unit_caps"
fi
kill "$sleeper" 2>/dev/null
wait "$sleeper" 2>/dev/null
sleeper=""

# The administrator writes a rule and enables the service.
uncommented >/etc/tarrowin.ini
cp /etc/tarrowin.ini "$work/edited.ini"
systemctl enable tarrowin.service >/dev/null 2>&1
enabled() { [ "$(systemctl is-enabled tarrowin.service 2>&1)" = enabled ]; }
check "systemctl enable tarrowin works on the installed unit" enabled

echo "deb: upgrading to $newer with apt-get"
check "apt-get installs $newer over $program_version" apt install "$newer_deb"
check "dpkg: installed, version $newer" test "$(package_status)" = "install ok installed $newer"
check "upgrade: the edited /etc/tarrowin.ini is kept as it was" cmp /etc/tarrowin.ini "$work/edited.ini"
check "upgrade: no copy of the shipped file beside it" \
  bash -c '! ls /etc/tarrowin.ini.dpkg-* 2>/dev/null'
check "upgrade: the service stays enabled" enabled

echo "deb: removing"
check "apt-get removes it" apt remove tarrowin-cli
check "dpkg: removed, its configuration kept" \
  test "$(package_status)" = "deinstall ok config-files $newer"
check "removal: the edited /etc/tarrowin.ini stays" cmp /etc/tarrowin.ini "$work/edited.ini"
only_configuration_left() {
  local want
  want=$({ cat "$before"; printf '%s\n' /etc/tarrowin.ini \
    /etc/systemd/system/multi-user.target.wants/tarrowin.service \
    /var/lib/systemd/deb-systemd-helper-enabled/tarrowin.service.dsh-also \
    /var/lib/systemd/deb-systemd-helper-enabled/multi-user.target.wants/tarrowin.service; } |
    LC_ALL=C sort)
  # dpkg's own records of a removed package are its business.
  diff <(echo "$want") <(tarrowin_paths | grep -v '^/var/lib/dpkg/info/tarrowin-cli\.')
}
check "removal: only the configuration is left (the rules, the administrator's link and its record)" \
  only_configuration_left

echo "deb: purging"
check "apt-get purges it" apt purge tarrowin-cli
check "dpkg: not installed" bash -c '! dpkg-query -W -f="\${db:Status-Status}" tarrowin-cli 2>/dev/null |
  grep -v "^not-installed$"'
check "purge: /etc/tarrowin.ini is gone" test ! -e /etc/tarrowin.ini
check "purge: nothing is left, not even the service's link" diff "$before" <(tarrowin_paths)
installed_here=0

finish
