#!/usr/bin/env bash
# Checks the release packages that scripts/package makes, under Wine:
# - packaging the same build again gives the same bytes, MSIs included, and
#   the programs carry no link time;
# - each zip holds exactly its seven files, its programs are the build's,
#   its text files have CR LF line ends, and the win64 program starts from
#   it and shows its main window;
# - the x64 MSI installs, puts the files and the shortcut in place, the
#   installed program starts, newer packages replace it (one entry in the
#   installed-programs list) and keep a tarrowin.ini of the user's, an older
#   one is refused, and removing it leaves nothing of its own behind; the
#   x86 MSI installs into the 32-bit Program Files folder and is removed
#   (this Wine cannot run 32-bit programs);
# - the logon scripts: their schtasks options, what they run, and that the
#   start is refused for a program that others could replace, in Wine's
#   cmd, with stand-ins for schtasks, fltmc, powershell and icacls (whose
#   answers are written here in the format that Microsoft documents: Wine's
#   own icacls prints nothing and ACLs mean nothing under Wine).
#   tests/package/check_packages.sh
# Needs the win64 and win32 builds (scripts/test makes them) and a display
# (DISPLAY); uses a throwaway Wine prefix of its own. Exits non-zero when a
# check fails.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"
. scripts/lib/wine.sh

[ -n "${DISPLAY:-}" ] || { echo "packages: no DISPLAY (scripts/test starts Xvfb)" >&2; exit 1; }
for f in build/win64/tests/app/app_program_test.exe build/win64/tests/package/command_recorder.exe; do
  [ -f "$f" ] || { echo "packages: $f is missing: build the win64 preset first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarrowin-packages.XXXXXX")
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failures=0
# Logon script runs made again, and the first line of the last one lost.
repeated=0
lost=""
check() {  # check DESCRIPTION COMMAND...: one named check
  local what=$1 before=$repeated
  shift
  if "$@" >"$work/check.log" 2>&1; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
    echo "FAILED: $what"
    sed 's/^/    /' "$work/check.log" | tail -n 30
  fi
  [ "$repeated" = "$before" ] || echo "again: $what (Wine's cmd lost a command's output: $lost)"
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win64/CMakeCache.txt)
files=(LICENSE.txt README.txt pcf.exe start-at-logon.cmd stop-at-logon.cmd tarrowin.example.ini
       tarrowin.exe)

echo "packages: scripts/package for $version, and for 0.0.0.3 and 0.1.0.0 to test upgrades"
dist="$work/dist"
# package_dir VERSION: where the packages of VERSION are.
package_dir() { if [ "$1" = "$version" ]; then echo "$dist"; else echo "$work/dist-$1"; fi; }
for v in "$version" 0.0.0.3 0.1.0.0; do
  args=()
  # The Debian package of the upgrades is tests/package/check_deb.sh's.
  [ "$v" = "$version" ] || args=(--version "$v" --only windows)
  scripts/package --out "$(package_dir "$v")" "${args[@]}" >"$work/package.log" 2>&1 ||
    { cat "$work/package.log"; echo "packages: scripts/package failed"; exit 1; }
done

# --- Reproducible ---------------------------------------------------------

echo "packages: scripts/package again, for the same bytes"
# A second of difference is what a time taken from the clock would show.
sleep 1
scripts/package --out "$work/dist-again" >"$work/package.log" 2>&1 ||
  { cat "$work/package.log"; echo "packages: scripts/package failed"; exit 1; }
same_folders() {
  diff <(ls "$1") <(ls "$2") || return 1
  local f
  for f in "$1"/*; do cmp "$f" "$2/$(basename "$f")" || return 1; done
}
check "packaging the same build twice gives the same bytes, MSIs included" \
  same_folders "$dist" "$work/dist-again"

# --- The zips -------------------------------------------------------------

has_crlf_lines_only() { ! LC_ALL=C grep -q $'[^\r]$\|^$' "$1"; }
same_bytes() { cmp "$1" "$2"; }

# The PE header: its machine field (14c i386, 8664 x86-64), its link time
# (0 when none is written) and the COFF symbol table's place and size, both
# 0 in a stripped program.
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
pe_machine() { od -An -tx2 -j$(($(u32 "$1" 60) + 4)) -N2 "$1" | tr -d ' '; }
has_no_link_time() { [ "$(u32 "$1" $(($(u32 "$1" 60) + 8)))" = 0 ]; }
has_no_symbols() {
  local pe
  pe=$(u32 "$1" 60)
  [ "$(u32 "$1" $((pe + 12)))" = 0 ] && [ "$(u32 "$1" $((pe + 16)))" = 0 ]
}

check_zip() {
  local preset=$1 machine=$2 zip="$dist/tarrowin-$version-$1.zip" dir="$work/zip-$1"
  check "$preset zip: exactly the seven files" \
    diff <(printf '%s\n' "${files[@]}") <(unzip -Z1 "$zip" | LC_ALL=C sort)
  mkdir -p "$dir" && unzip -q "$zip" -d "$dir"
  check "$preset zip: tarrowin.exe is the build's" same_bytes "$dir/tarrowin.exe" "build/$preset/app/tarrowin.exe"
  check "$preset zip: pcf.exe is the build's" same_bytes "$dir/pcf.exe" "build/$preset/tools/pcf/pcf.exe"
  check "$preset zip: tarrowin.example.ini is the example" \
    same_bytes "$dir/tarrowin.example.ini" examples/tarrowin.ini
  local exe
  for exe in tarrowin.exe pcf.exe; do
    check "$preset zip: $exe is for machine $machine" test "$(pe_machine "$dir/$exe")" = "$machine"
    check "$preset zip: $exe is stripped" has_no_symbols "$dir/$exe"
    check "$preset zip: $exe carries no link time" has_no_link_time "$dir/$exe"
  done
  local text
  for text in README.txt LICENSE.txt start-at-logon.cmd stop-at-logon.cmd; do
    check "$preset zip: $text has CR LF line ends only" has_crlf_lines_only "$dir/$text"
  done
}
check_zip win64 8664
check_zip win32 014c
check "the two zips hold the same text files" \
  diff -r -x '*.exe' "$work/zip-win64" "$work/zip-win32"

readme="$work/zip-win64/README.txt"
readme_order() {
  local ja en
  ja=$(grep -n -m1 '^## 使い方' "$1" | cut -d: -f1)
  en=$(grep -n -m1 '^## User guide' "$1" | cut -d: -f1)
  [ -n "$ja" ] && [ -n "$en" ] && [ "$ja" -lt "$en" ]
}
check "README.txt: UTF-8 with a byte-order mark" test "$(head -c3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf
check "README.txt: the Japanese guide, then the English one" readme_order "$readme"
explains_logon() {
  grep -q start-at-logon.cmd "$1" && grep -q stop-at-logon.cmd "$1" &&
    grep -q 'schtasks /Create /TN Tarrowin /SC ONLOGON /RL HIGHEST' "$1" &&
    grep -q 'schtasks /Delete /TN Tarrowin' "$1"
}
lacks() { ! grep -q -e "$2" "$1"; }
is_mit() { grep -q '^MIT License' "$1" && grep -q 'Copyright (c) The Tarrowin authors' "$1"; }
sums_cover_packages() {
  (cd "$dist" && [ "$(grep -c "  tarrowin-$version-" SHA256SUMS)" = 4 ] &&
    grep -q "  tarrowin-cli_${version}_[a-z0-9]*\.deb$" SHA256SUMS &&
    [ "$(wc -l <SHA256SUMS)" = 5 ] && sha256sum -c --quiet SHA256SUMS)
}
check "README.txt: explains both logon scripts and the schtasks commands" explains_logon "$readme"
check "README.txt: no start-up folder advice (English)" lacks "$readme" 'suits a start-up'
check "README.txt: no start-up folder advice (Japanese)" lacks "$readme" 'スタートアップ向け'
check "README.txt: no Markdown code marks" lacks "$readme" '`'
check "LICENSE.txt: MIT, The Tarrowin authors" is_mit "$work/zip-win64/LICENSE.txt"
check "SHA256SUMS: the four Windows packages and the Debian one" sums_cover_packages

# --- Under Wine -------------------------------------------------------------

echo "packages: a Wine prefix of their own"
tarrowin_wine_prefix "$work/wine"
drive_c="$work/wine/drive_c"
winpath() { winepath -w "$1" 2>/dev/null; }

# program_starts PATH: the program at PATH (Windows path) starts, shows its
# titled main window and ends with 0; its resources are the program's.
program_starts() {
  TARROWIN_PROGRAM="$1" timeout 300 wine build/win64/tests/app/app_program_test.exe \
    --gtest_filter='ProgramTest.StartsWithTitledCentredWindowAndEndsWithExitCodeZero:ProgramVersionTest.*:ProgramResourcesTest.*' \
    >"$work/program.log" 2>&1
  cat "$work/program.log"
  grep -q '^\[  PASSED  \] [1-9]' "$work/program.log" && ! grep -q '^\[  FAILED  \]' "$work/program.log"
}
check "win64 zip: tarrowin.exe starts and shows its main window" \
  program_starts "$(winpath "$work/zip-win64/tarrowin.exe")"

msi() {  # msi /i|/x VERSION ARCH: msiexec's exit status
  timeout 300 wine msiexec "$1" "$(winpath "$(package_dir "$2")/tarrowin-$2-$3.msi")" /qn \
    >/dev/null 2>&1
}
# entries: the installed-programs list's Tarrowin entries, "VERSION" per line.
entries() {
  local key
  for key in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
             'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'; do
    wine reg query "$key" /s 2>/dev/null | tr -d '\r' |
      awk '/^HKEY/ { if (name == "Tarrowin") print ver; name = ""; ver = "" }
           $1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" { ver = $3 }
           END { if (name == "Tarrowin") print ver }'
  done
}
entries_are() { local got; got=$(entries | paste -sd ' '); echo "entries: $got"; [ "$got" = "$*" ]; }
shortcut() { find "$drive_c" -path '*/Start Menu/Programs/Tarrowin.lnk' 2>/dev/null; }
shortcut_targets() {  # shortcut_targets FOLDER-NAME: the shortcut names FOLDER\tarrowin.exe
  local lnk
  lnk=$(shortcut)
  [ -n "$lnk" ] && [ "$(printf '%s\n' "$lnk" | wc -l)" = 1 ] &&
    LC_ALL=C grep -a -q "$1.Tarrowin.tarrowin.exe" <(tr -d '\0' <"$lnk")
}
installed_exactly() {  # installed_exactly FOLDER PRESET [OTHER-FILE...]
  local folder=$1 preset=$2
  shift 2
  diff <(printf '%s\n' "${files[@]}" "$@" | LC_ALL=C sort) <(ls "$folder" | LC_ALL=C sort) &&
    cmp "$folder/tarrowin.exe" "build/$preset/app/tarrowin.exe" &&
    cmp "$folder/pcf.exe" "build/$preset/tools/pcf/pcf.exe" &&
    cmp "$folder/README.txt" "$work/zip-$preset/README.txt"
}
nothing_left() {
  local left
  left=$(find "$drive_c" -iname '*tarrowin*' 2>/dev/null)
  echo "left: $left"
  [ -z "$left" ] && [ -z "$(entries)" ]
}

x64_dir="$drive_c/Program Files/Tarrowin"
x86_dir="$drive_c/Program Files (x86)/Tarrowin"

echo "packages: the x64 MSI"
check "x64 MSI: installs" msi /i "$version" x64
check "x64 MSI: the seven files in Program Files\\Tarrowin, the build's programs" \
  installed_exactly "$x64_dir" win64
check "x64 MSI: a Start menu shortcut \"Tarrowin\" to the installed program" \
  shortcut_targets 'Program Files'
check "x64 MSI: one installed-programs entry, version $version" entries_are "$version"
check "x64 MSI: the installed program starts and shows its main window" \
  program_starts 'C:\Program Files\Tarrowin\tarrowin.exe'
# Rules the user saved as tarrowin.ini beside the program: no file of the
# packages, so upgrades and the removal leave it as it is.
user_rules="$work/user-rules.ini"
printf '[mine]\r\nProcessName=mine.exe\r\nCPUCount=1\r\nCPUMask=0x00000000\r\n\r\n' >"$user_rules"
cp "$user_rules" "$x64_dir/tarrowin.ini"
users_rules_kept() { cmp "$x64_dir/tarrowin.ini" "$user_rules"; }
check "x64 MSI: 0.0.0.3 installs over it" msi /i 0.0.0.3 x64
check "x64 MSI: 0.0.0.3 replaced it: one entry" entries_are 0.0.0.3
check "x64 MSI: the upgrade to 0.0.0.3 keeps the user's tarrowin.ini" users_rules_kept
check "x64 MSI: 0.1.0.0 installs over 0.0.0.3" msi /i 0.1.0.0 x64
check "x64 MSI: 0.1.0.0 replaced it: one entry" entries_are 0.1.0.0
check "x64 MSI: the upgrade to 0.1.0.0 keeps the user's tarrowin.ini" users_rules_kept
refused() { ! msi "$@"; }
stays_whole() { entries_are "$1" && installed_exactly "$x64_dir" win64 tarrowin.ini; }
check "x64 MSI: the older 0.0.0.3 is refused" refused /i 0.0.0.3 x64
check "x64 MSI: after the refusal 0.1.0.0 stays, whole" stays_whole 0.1.0.0
check "x64 MSI: msiexec /x removes it" msi /x 0.1.0.0 x64
only_users_rules_left() {
  diff <(echo tarrowin.ini) <(ls "$x64_dir") && users_rules_kept && [ -z "$(entries)" ]
}
check "x64 MSI: the removal keeps the user's tarrowin.ini and nothing else" only_users_rules_left
rm -rf "$x64_dir"
check "x64 MSI: nothing of it is left" nothing_left

echo "packages: the x86 MSI"
check "x86 MSI: installs" msi /i "$version" x86
check "x86 MSI: the seven files in Program Files (x86)\\Tarrowin, the build's programs" \
  installed_exactly "$x86_dir" win32
check "x86 MSI: a Start menu shortcut \"Tarrowin\" to the installed program" \
  shortcut_targets 'Program Files (x86)'
check "x86 MSI: one installed-programs entry, version $version" entries_are "$version"
check "x86 MSI: msiexec /x removes it" msi /x "$version" x86
check "x86 MSI: nothing of it is left" nothing_left
check "x86 MSI: installs again" msi /i "$version" x86
check "x64 MSI: replaces the x86 installation of the same version" msi /i "$version" x64
replaced_x86() { entries_are "$version" && [ ! -e "$x86_dir" ] && installed_exactly "$x64_dir" win64; }
check "x64 MSI: one entry, the x86 folder gone" replaced_x86
check "x64 MSI: removed again" msi /x "$version" x64
check "x64 MSI: nothing left after the bitness change" nothing_left

# --- The logon scripts ------------------------------------------------------

echo "packages: the logon scripts"
# A program of the prefix runs all through these checks (cmd reading from a
# pipe held open here), so that its Wine server and services never start
# again between runs: a program started while they start up fails now and
# then (Wine's cmd then reports its own "CMD.EXE /C ..." as not recognised),
# and each such start costs seconds.
mkfifo "$work/keep"
wine cmd <"$work/keep" >/dev/null 2>&1 &
exec 9>"$work/keep"
stop="$work/zip-win64/stop-at-logon.cmd"
check "stop-at-logon.cmd: schtasks /Delete of the task" \
  grep -q '^schtasks /Delete /TN Tarrowin /F' "$stop"

# The scripts run from a folder whose name holds blanks, "&" and brackets,
# beside the zip's tarrowin.exe; the stand-ins record what they are given.
folder="$work/Program Files (x86)/Tar & Co"
mkdir -p "$folder" "$work/stubs" "$work/my rules"
cp "$work/zip-win64/"* "$folder/"
for name in schtasks fltmc powershell icacls; do
  cp build/win64/tests/package/command_recorder.exe "$work/stubs/$name.exe"
done
: >"$work/my rules/rules (1).ini"
exe_w=$(winpath "$folder/tarrowin.exe")
ini_w=$(winpath "$work/my rules/rules (1).ini")
rules_w=$(winpath "$work/my rules")
record="$work/record.txt"
# Whose logon the task is for: the user Wine runs as.
task_user=$(wine cmd /c 'echo %USERDOMAIN%\%USERNAME%' 2>/dev/null | tr -d '\r')

# What icacls answers, in the format Microsoft documents: the path and its
# first entry, the other entries under it, a blank line, the count line.
# The stand-in prints the block of the path it is asked about.
acl_replies="$work/icacls.txt"
acl_block() {  # acl_block PATH ENTRY...
  local path=$1 pad
  shift
  pad=$(printf '%*s' $((${#path} + 1)) '')
  printf '>%s\n%s %s\n' "$path" "$path" "$1"
  shift
  local entry
  for entry in "$@"; do printf '%s%s\n' "$pad" "$entry"; done
  printf '\n%s\n' "${count_line[$acl_language]}"
}
# The answers in the language of an English (en) or a German (de) Windows:
# German names SYSTEM "NT-AUTORITÄT\SYSTEM" and Administrators
# "VORDEFINIERT\Administratoren"; TrustedInstaller keeps its name.
acl_language=en
declare -A count_line=(
  [en]='Successfully processed 1 files; Failed processing 0 files'
  [de]='1 Dateien erfolgreich verarbeitet, bei 0 Dateien ist ein Verarbeitungsfehler aufgetreten.')
# As under Program Files: only TrustedInstaller, SYSTEM and Administrators
# may change anything; inherit-only and deny entries change nothing here.
admin_only_en=('NT SERVICE\TrustedInstaller:(I)(F)' 'NT SERVICE\TrustedInstaller:(I)(CI)(IO)(F)'
               'NT AUTHORITY\SYSTEM:(I)(M)' 'NT AUTHORITY\SYSTEM:(I)(OI)(CI)(IO)(F)'
               'BUILTIN\Administrators:(I)(M)' 'BUILTIN\Administrators:(I)(OI)(CI)(IO)(F)'
               'BUILTIN\Users:(I)(RX)' 'BUILTIN\Users:(I)(OI)(CI)(IO)(GR,GE)'
               'CREATOR OWNER:(I)(OI)(CI)(IO)(F)'
               'APPLICATION PACKAGE AUTHORITY\ALL APPLICATION PACKAGES:(I)(RX)'
               'Everyone:(DENY)(WD,AD,DC)')
admin_only_de=('NT SERVICE\TrustedInstaller:(I)(F)' 'NT SERVICE\TrustedInstaller:(I)(CI)(IO)(F)'
               'NT-AUTORITÄT\SYSTEM:(I)(M)' 'NT-AUTORITÄT\SYSTEM:(I)(OI)(CI)(IO)(F)'
               'VORDEFINIERT\Administratoren:(I)(M)' 'VORDEFINIERT\Administratoren:(I)(OI)(CI)(IO)(F)'
               'VORDEFINIERT\Benutzer:(I)(RX)' 'VORDEFINIERT\Benutzer:(I)(OI)(CI)(IO)(GR,GE)'
               'ERSTELLER-BESITZER:(I)(OI)(CI)(IO)(F)'
               'ZERTIFIZIERUNGSSTELLE FÜR ANWENDUNGSPAKETE\ALLE ANWENDUNGSPAKETE:(I)(RX)'
               'Jeder:(DENY)(WD,AD,DC)')
# As at C:\: every user may make folders there, which replaces nothing.
root_entries_en=('BUILTIN\Administrators:(OI)(CI)(F)' 'NT AUTHORITY\SYSTEM:(OI)(CI)(F)'
                 'BUILTIN\Users:(OI)(CI)(RX)' 'NT AUTHORITY\Authenticated Users:(OI)(CI)(IO)(M)'
                 'NT AUTHORITY\Authenticated Users:(AD)'
                 'Mandatory Label\High Mandatory Level:(OI)(NP)(IO)(NW)')
root_entries_de=('VORDEFINIERT\Administratoren:(OI)(CI)(F)' 'NT-AUTORITÄT\SYSTEM:(OI)(CI)(F)'
                 'VORDEFINIERT\Benutzer:(OI)(CI)(RX)'
                 'NT-AUTORITÄT\Authentifizierte Benutzer:(OI)(CI)(IO)(M)'
                 'NT-AUTORITÄT\Authentifizierte Benutzer:(AD)'
                 'Verbindliche Beschriftung\Hohe Verbindlichkeitsstufe:(OI)(NP)(IO)(NW)')
# The program, its folder and every folder above it, in the order checked.
acl_chain=("$exe_w")
p=${exe_w%\\*}
while :; do
  [[ $p == ?: ]] && p="$p\\"
  acl_chain+=("$p")
  [[ $p == ?:\\ ]] && break
  p=${p%\\*}
done
# write_acls [PATH ENTRY]: every object as admin_only (the root as
# root_entries) in acl_language, PATH with ENTRY as well.
write_acls() {
  local object entries
  local -n admin_only="admin_only_$acl_language" root_entries="root_entries_$acl_language"
  : >"$acl_replies"
  for object in "${acl_chain[@]}"; do
    if [[ $object == ?:\\ ]]; then entries=("${root_entries[@]}"); else entries=("${admin_only[@]}"); fi
    [ "$object" = "${1:-}" ] && entries+=("$2")
    acl_block "$object" "${entries[@]}" >>"$acl_replies"
  done
}
# icacls_lines [PATH]: the record's lines of the names' translation, then
# of icacls up to PATH (all without).
icacls_lines() {
  local object
  printf '%s\n' "$translate"
  for object in "${acl_chain[@]}"; do
    printf 'icacls\t%s\n' "$object"
    [ "$object" = "${1:-}" ] && break
  done
}

# lost_for_output [ENV=VALUE...]: whether Wine's cmd lost, in the last run,
# what a "for /f" command printed. With its server kept running Wine 8
# still does so now and then (here once in about 750 script runs; nothing
# in the scripts or the stand-ins changes it): it cannot start the command
# ("CMD.EXE /C COMMAND" not recognised), or the command's output never
# reaches the script, which then says that icacls showed nothing although
# the stand-in answers for every object, or that PowerShell told no names
# although the stand-in tells them. Such a run is made once more; a fault
# of the scripts fails both times.
lost_for_output() {
  grep -q 'CMD\.EXE /C ' "$work/script.out" && return 0
  [ -s "$acl_replies" ] && grep -q 'icacls did not show' "$work/script.out" && return 0
  [[ " $* " == *' TARROWIN_REPLY_POWERSHELL='* ]] &&
    grep -q 'PowerShell could not tell' "$work/script.out"
}

# run_script SCRIPT EXPECTED-EXIT EXPECTED-RECORD [ENV=VALUE...] -- ARGS:
# runs SCRIPT (a Windows path) in cmd from the settings file's folder with
# ARGS (cmd text), then compares its exit status and the stand-ins' record
# (lines "name<TAB>argument<TAB>..."). The driver hands over to the script
# without "call", which loses the exit status in Wine's cmd.
run_script() {
  local script=$1 want_exit=$2 want_record=$3
  shift 3
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  printf '@cd /d "%s"\r\n@"%s" %s\r\n' \
    "$rules_w" "$script" "$*" >"$work/drive.cmd"
  local got_exit attempt
  for attempt in 1 2; do
    rm -f "$record"
    got_exit=0
    env "${envs[@]}" WINEPATH="$(winpath "$work/stubs")" TARROWIN_RECORD="$(winpath "$record")" \
      TARROWIN_REPLY_ICACLS="$(winpath "$acl_replies")" \
      timeout 120 wine cmd /c "$(winpath "$work/drive.cmd")" >"$work/script.out" 2>&1 || got_exit=$?
    [ "$attempt" = 1 ] && lost_for_output "${envs[@]}" || break
    repeated=$((repeated + 1))
    lost=$(tr -d '\r' <"$work/script.out" | head -n 1)
    echo "Wine's cmd lost what a \"for /f\" command printed; once more. Output:"
    tr -d '\r' <"$work/script.out"
  done
  echo "exit $got_exit; output:"
  tr -d '\r' <"$work/script.out"
  local got_record=""
  [ -f "$record" ] && got_record=$(tr -d '\r' <"$record")
  echo "record:"
  printf '%s\n' "$got_record"
  [ "$got_exit" = "$want_exit" ] && [ "$got_record" = "$want_record" ]
}
run_script_noting() {  # run_script_noting TEXT RUN-SCRIPT-ARGUMENTS...
  local text=$1
  shift
  run_script "$@" && grep -q "$text" "$work/script.out"
}

T=$'\t'
start_w=$(winpath "$folder/start-at-logon.cmd")
stop_w=$(winpath "$folder/stop-at-logon.cmd")
# What the stand-ins must be given, stated here and not read from the
# scripts: the names that this Windows gives SYSTEM, the Administrators
# group and TrustedInstaller, asked of PowerShell before any permission is
# read; the objects whose permissions are read; the task for this user and
# its settings.
ask_names=$(cat <<'EOF'
foreach ($s in 'S-1-5-18', 'S-1-5-32-544', 'S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464') { try { $n = (New-Object System.Security.Principal.SecurityIdentifier $s).Translate([System.Security.Principal.NTAccount]).Value; if ($n -match '^[\w .-]+\\[\w .-]+$') { $n } } catch {} }
EOF
)
translate="powershell${T}-NoProfile${T}-NonInteractive${T}-Command${T}$ask_names"
checked=$(icacls_lines)
create="schtasks${T}/Create${T}/TN${T}Tarrowin${T}/SC${T}ONLOGON${T}/RL${T}HIGHEST${T}/RU${T}$task_user${T}/IT${T}/F${T}/TR"
# Normal priority (4; tasks get 7, below normal), no time limit, battery
# power, and a logon trigger for this user alone.
lift="powershell${T}-NoProfile${T}-NonInteractive${T}-Command${T}"'$s = New-ScheduledTaskSettingsSet -Priority 4 -AllowStartIfOnBatteries -DontStopIfGoingOnBatteries -ExecutionTimeLimit ([TimeSpan]::Zero); $t = New-ScheduledTaskTrigger -AtLogOn -User $env:TARROWIN_TASK_USER; Set-ScheduledTask -TaskName Tarrowin -Settings $s -Trigger $t | Out-Null'
write_acls

# task_runs CYCLE: the command that start-at-logon gave the task (its /TR),
# run as the task runs it, starts the tarrowin.exe beside the script with
# exactly two arguments: the settings file's full path and CYCLE. A stand-in
# takes tarrowin.exe's place meanwhile.
task_runs() {
  run_script "$start_w" 0 "fltmc
$checked
$create${T}\"$exe_w\" \"$ini_w\" $1
$lift" -- "\"$ini_w\" $1" || return 1
  local task
  task=$(tr -d '\r' <"$record" | sed -n "s/^schtasks${T}.*${T}\/TR${T}//p")
  echo "task command: $task"
  printf '@%s\r\n' "$task" >"$work/task.cmd"
  cp "$folder/tarrowin.exe" "$work/tarrowin.exe.real"
  cp build/win64/tests/package/command_recorder.exe "$folder/tarrowin.exe"
  rm -f "$record"
  TARROWIN_RECORD="$(winpath "$record")" timeout 120 wine cmd /c "$(winpath "$work/task.cmd")" \
    >"$work/task.out" 2>&1
  cp "$work/tarrowin.exe.real" "$folder/tarrowin.exe"
  local got=""
  [ -f "$record" ] && got=$(tr -d '\r' <"$record")
  echo "started: $got"
  [ "$got" = "tarrowin${T}${ini_w}${T}$1" ]
}
check "start-at-logon: a relative settings file, default cycle normal" \
  run_script "$start_w" 0 "fltmc
$checked
$create${T}\"$exe_w\" \"$ini_w\" normal
$lift" -- '"rules (1).ini"'
check "start-at-logon: a full path and the cycle long" \
  run_script "$start_w" 0 "fltmc
$checked
$create${T}\"$exe_w\" \"$ini_w\" long
$lift" -- "\"$ini_w\" long"
check "start-at-logon: the cycle stop" \
  run_script "$start_w" 0 "fltmc
$checked
$create${T}\"$exe_w\" \"$ini_w\" stop
$lift" -- "\"$ini_w\" stop"
check "start-at-logon: the task starts tarrowin.exe with the settings file and the cycle" \
  task_runs long
for bad in '' '"rules (1).ini" Normal' '"rules (1).ini" fast' '"rules (1).ini" long extra'; do
  check "start-at-logon: usage, nothing run, for arguments [$bad]" run_script "$start_w" 2 "" -- "$bad"
done
check "start-at-logon: refuses without administrator rights" \
  run_script "$start_w" 1 "fltmc" TARROWIN_EXIT_FLTMC=5 -- '"rules (1).ini"'
check "start-at-logon: reports a failing schtasks" \
  run_script "$start_w" 1 "fltmc
$checked
$create${T}\"$exe_w\" \"$ini_w\" normal" TARROWIN_EXIT_SCHTASKS=1 -- '"rules (1).ini"'
check "start-at-logon: without PowerShell the task stays, with a note" \
  run_script_noting 'three days' "$start_w" 0 "fltmc
$checked
$create${T}\"$exe_w\" \"$ini_w\" normal
$lift" TARROWIN_EXIT_POWERSHELL=1 -- '"rules (1).ini"'

# A program that anyone but administrators could replace, or beside which
# they could put a DLL, is refused before any task is made: the check stops
# at the first such object.
folder_w=${acl_chain[1]}
parent_w=${acl_chain[2]}
refused_for() {  # refused_for PATH ENTRY [ENV=VALUE...]: the start is refused at PATH
  local path=$1 entry=$2
  shift 2
  write_acls "$path" "$entry"
  run_script_noting 'users other than administrators can change' "$start_w" 1 "fltmc
$(icacls_lines "$path")" "$@" -- '"rules (1).ini"'
}
check "start-at-logon: refuses a program the user may change" \
  refused_for "$exe_w" "$task_user:(F)"
check "start-at-logon: refuses a program every user may write" \
  refused_for "$exe_w" 'BUILTIN\Users:(I)(W)'
check "start-at-logon: refuses a folder where every user may change files (as under C:\\)" \
  refused_for "$folder_w" 'NT AUTHORITY\Authenticated Users:(I)(M)'
check "start-at-logon: refuses a folder where users may add files, a DLL for one" \
  refused_for "$folder_w" 'BUILTIN\Users:(I)(OI)(CI)(WD,AD)'
check "start-at-logon: refuses a folder whose permissions users may change" \
  refused_for "$folder_w" 'BUILTIN\Users:(WDAC)'
check "start-at-logon: refuses a folder above where users may change what is in it" \
  refused_for "$parent_w" 'NT AUTHORITY\Authenticated Users:(I)(OI)(CI)(M)'
check "start-at-logon: refuses a folder above where users may delete what is in it" \
  refused_for "$parent_w" 'BUILTIN\Users:(DC)'
write_acls "$parent_w" 'BUILTIN\Users:(WD,AD)'
check "start-at-logon: a folder above where users may only add files is no risk" \
  run_script "$start_w" 0 "fltmc
$checked
$create${T}\"$exe_w\" \"$ini_w\" normal
$lift" -- '"rules (1).ini"'

# A German Windows: icacls shows German names, which PowerShell tells. The
# stand-ins print them in the console's code page there (850, OEM), as
# icacls and PowerShell do, and Wine's cmd reads them in through "for /f".
de_env=(LOCPATH="$(tarrowin_locale_dir de_DE.UTF-8)" LANG=de_DE.UTF-8)
names_de="$work/names-de.txt"
printf '>*\nNT-AUTORITÄT\\SYSTEM\nVORDEFINIERT\\Administratoren\nNT SERVICE\\TrustedInstaller\n' \
  >"$names_de"
tells_names=(TARROWIN_REPLY_POWERSHELL="$(winpath "$names_de")")
acl_language=de
write_acls
prints_code_page_850() {
  env "${de_env[@]}" TARROWIN_REPLY_ICACLS="$(winpath "$acl_replies")" \
    timeout 120 wine "$work/stubs/icacls.exe" "$exe_w" >"$work/icacls.out" 2>/dev/null
  od -c "$work/icacls.out" | head -n 4
  LC_ALL=C grep -q $'NT-AUTORIT\x8eT' "$work/icacls.out"
}
check "German Windows: the icacls stand-in prints \"NT-AUTORITÄT\" in code page 850" \
  prints_code_page_850
check "start-at-logon: German Windows, a program only administrators may change" \
  run_script "$start_w" 0 "fltmc
$checked
$create${T}\"$exe_w\" \"$ini_w\" normal
$lift" "${de_env[@]}" "${tells_names[@]}" -- '"rules (1).ini"'
check "start-at-logon: German Windows, refuses a program every user may write" \
  refused_for "$exe_w" 'VORDEFINIERT\Benutzer:(I)(W)' "${de_env[@]}" "${tells_names[@]}"
check "start-at-logon: German Windows, refuses a folder where every user may change files" \
  refused_for "$folder_w" 'NT-AUTORITÄT\Authentifizierte Benutzer:(I)(M)' "${de_env[@]}" \
  "${tells_names[@]}"
write_acls
check "start-at-logon: German Windows, only the English names count when PowerShell fails" \
  run_script_noting 'only their English names' "$start_w" 1 "fltmc
$(icacls_lines "$exe_w")" "${de_env[@]}" TARROWIN_EXIT_POWERSHELL=1 -- '"rules (1).ini"'
acl_language=en
write_acls

# Wine's icacls answers nothing: unknown permissions are no permission.
: >"$acl_replies"
check "start-at-logon: refuses when icacls shows nothing" \
  run_script_noting 'icacls did not show' "$start_w" 1 "fltmc
$translate
icacls${T}$exe_w" -- '"rules (1).ini"'
write_acls

check "stop-at-logon: deletes the task" \
  run_script "$stop_w" 0 "fltmc
schtasks${T}/Query${T}/TN${T}Tarrowin
schtasks${T}/Delete${T}/TN${T}Tarrowin${T}/F" --
check "stop-at-logon: no task, nothing to delete" \
  run_script "$stop_w" 0 "fltmc
schtasks${T}/Query${T}/TN${T}Tarrowin" TARROWIN_EXIT_SCHTASKS=1 --
check "stop-at-logon: refuses without administrator rights" \
  run_script "$stop_w" 1 "fltmc" TARROWIN_EXIT_FLTMC=5 --
check "stop-at-logon: usage for an argument" run_script "$stop_w" 2 "" -- now
exec 9>&-

[ "$repeated" = 0 ] ||
  echo "packages: $repeated logon script runs made again: Wine's cmd lost a command's output"
echo "packages: $passed checks passed, $failures failed"
[ "$failures" -eq 0 ]
