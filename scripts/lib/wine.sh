# Wine helpers shared by scripts/test, scripts/run and scripts/wine-exec.
# Every prefix here is private to the project; the user's own ~/.wine is
# never used.

# tarrowin_locale_dir [LOCALE]: a folder holding a compiled LOCALE
# (default ja_JP.UTF-8), so Wine runs with that locale's ANSI code page and
# interface language (Debian ships no compiled ja_JP or en_US locale).
tarrowin_locale_dir() {
  local locale="${1:-ja_JP.UTF-8}"
  local dir="${XDG_CACHE_HOME:-$HOME/.cache}/tarrowin/locale"
  if [ ! -f "$dir/$locale/LC_CTYPE" ]; then
    # Built aside and moved into place whole: Wine programs starting at the
    # same time never see half a locale.
    mkdir -p "$dir"
    local part="$dir/.$locale.$$"
    if localedef -i "${locale%%.*}" -f UTF-8 "$part" >/dev/null 2>&1; then
      mv -T "$part" "$dir/$locale" 2>/dev/null || true
    fi
    rm -rf "$part"
  fi
  printf '%s\n' "$dir"
}

# tarrowin_wine_env: exports what every Wine start of the project needs.
# The Windows programs run in the locale TARROWIN_WINE_LANG names: by
# default ja_JP.UTF-8 (Japanese interface language, ANSI code page 932);
# en_US.UTF-8 gives an English interface language and code page 1252.
tarrowin_wine_env() {
  export WINEDEBUG="${WINEDEBUG:--all}"
  # No Mono or Gecko installer dialogs in a fresh prefix.
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
  local locale="${TARROWIN_WINE_LANG:-ja_JP.UTF-8}"
  local loc
  loc=$(tarrowin_locale_dir "$locale")
  if [ -f "$loc/$locale/LC_CTYPE" ]; then
    export LOCPATH="$loc" LANG="$locale"
    unset LC_ALL
  fi
}

# tarrowin_wine_prefix DIR: creates and configures a prefix at DIR once
# (Japanese font replacements, a virtual desktop, the Marlett font), and
# exports WINEPREFIX=DIR. A prefix made for a locale other than Japanese
# keeps Wine's own Tahoma (Windows' metrics) for the Latin dialog faces, so
# that English dialogs come out at their Windows size; only the Japanese
# faces are replaced there.
tarrowin_wine_prefix() {
  local dir="$1"
  export WINEPREFIX="$dir"
  tarrowin_wine_env
  [ -f "$dir/.tarrowin-ready" ] && return 0
  mkdir -p "$dir"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
  local reg="$dir/tarrowin.reg"
  # Japanese: the Latin dialog faces too, since Japanese text is shown in
  # them. Else Wine's own Tahoma stays for them.
  local latin_faces=() latin_files=()
  case "${TARROWIN_WINE_LANG:-ja_JP.UTF-8}" in
    ja*) latin_faces=("MS Shell Dlg" "MS Shell Dlg 2" "Tahoma") ;;
    *) latin_files=(tahoma.ttf tahomabd.ttf) ;;
  esac
  local font="IPAPGothic"
  # grep reads the whole list: with -q it could end fc-list early, which
  # fails the pipe under pipefail.
  fc-list 2>/dev/null | grep IPAPGothic >/dev/null || font="Noto Sans CJK JP"
  # regedit reads UTF-16 files with the version 5 header; the font names
  # are not ASCII.
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for name in "ＭＳ Ｐゴシック" "MS PGothic" "MS UI Gothic" "${latin_faces[@]}"; do
      printf '"%s"="%s"\r\n' "$name" "$font"
    done
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n'
    printf '"Desktop"="Default"\r\n'
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n'
    printf '"Default"="1024x768"\r\n'
  } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
  wine regedit /S "$reg" >/dev/null 2>&1 || true
  # Wine does not find fonts-wine's copies by itself.
  local font_file folder
  for font_file in marlett.ttf "${latin_files[@]}"; do
    for folder in /usr/share/wine/fonts /usr/lib/wine/fonts; do
      if [ -f "$folder/$font_file" ]; then
        mkdir -p "$dir/drive_c/windows/Fonts"
        cp "$folder/$font_file" "$dir/drive_c/windows/Fonts/"
        break
      fi
    done
  done
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  touch "$dir/.tarrowin-ready"
}
