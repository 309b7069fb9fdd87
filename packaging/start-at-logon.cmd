@echo off
rem Starts Tarrowin at each logon of this user, with administrator rights and
rem without a prompt: creates or replaces the scheduled task "Tarrowin", which
rem runs the tarrowin.exe beside this script as this user, with the highest
rem privileges, at normal priority.
rem   start-at-logon.cmd SETTINGS-FILE [CYCLE]
rem CYCLE is normal (the default), long or stop. Run it from a command prompt
rem opened as administrator; stop-at-logon.cmd removes the task.
rem What runs with administrator rights must be changeable by administrators
rem only: the script refuses a tarrowin.exe that anyone else (or any program
rem of this user that runs without administrator rights) could replace, or
rem beside which they could put a DLL. It reads who may change the program,
rem its folder and every folder above it with icacls.
rem Paths are only ever expanded inside quotes or with delayed expansion,
rem so that blanks, "&", "(" and ")" in them are never read as commands;
rem "%" is refused.
setlocal DisableDelayedExpansion
if "%~1"=="" goto usage
if not "%~3"=="" goto usage
set "program=%~dp0tarrowin.exe"
set "folder=%~dp0"
set "settings=%~f1"
set "cycle=%~2"
if not defined cycle set "cycle=normal"
if "%cycle%"=="normal" goto cycle_ok
if "%cycle%"=="long" goto cycle_ok
if "%cycle%"=="stop" goto cycle_ok
goto usage
:cycle_ok
rem Task Scheduler reads "%" in a task's command as the start of an
rem environment variable's name and has no way to escape it, so a path
rem with one could name another file at logon.
for /f "delims=%%" %%a in ("%program%") do if not "%%a"=="%program%" goto unsafe_name
for /f "delims=%%" %%a in ("%settings%") do if not "%%a"=="%settings%" goto unsafe_name

if exist "%program%" goto program_ok
echo start-at-logon: "%program%" is missing; keep this script beside tarrowin.exe. 1>&2
exit /b 1
:program_ok

rem A task that runs with the highest privileges can only be made by an
rem administrator; fltmc answers only to one.
fltmc >nul 2>&1
if %errorlevel% neq 0 goto not_admin

rem icacls names each account in this Windows' language: the Administrators
rem group is "VORDEFINIERT\Administratoren" on a German one. PowerShell
rem tells those names from the SIDs, which are the same everywhere: SYSTEM
rem (S-1-5-18), the Administrators group (S-1-5-32-544) and TrustedInstaller.
rem Both print in the console's code page, in which "for /f" reads both. A
rem name of other characters than letters, digits, blanks, ".", "-" and one
rem "\" is left out, so that none can change what the lines below do with
rem it. Without PowerShell only the English names count.
set acl_names="NT AUTHORITY\SYSTEM" "BUILTIN\Administrators" "NT SERVICE\TrustedInstaller"
set "acl_told=0"
for /f "delims=" %%n in ('powershell -NoProfile -NonInteractive -Command "foreach ($s in 'S-1-5-18', 'S-1-5-32-544', 'S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464') { try { $n = (New-Object System.Security.Principal.SecurityIdentifier $s).Translate([System.Security.Principal.NTAccount]).Value; if ($n -match '^[\w .-]+\\[\w .-]+$') { $n } } catch {} }" 2^>nul') do (
  set "acl_name=%%n"
  call :acl_add_name
)

rem The program and its folder must not take changes from anyone but
rem administrators, SYSTEM and TrustedInstaller: no writing, deleting, new
rem files (a DLL or a tarrowin.exe.local folder beside it is loaded too),
rem new permissions or a new owner. A folder above it must not let others
rem delete, rename or re-permission what is in it, which would let them put
rem another folder in its place.
set "own_rights=F M W D WD AD DC DE WDAC WO GA GW MA"
set "parent_rights=F M D DC DE WDAC WO GA MA"
set "acl_path=%program%"
set "acl_rights=%own_rights%"
call :acl_check
if not "%acl_result%"=="ok" goto acl_refused
set "acl_path=%folder:~0,-1%"
if "%acl_path:~-1%"==":" set "acl_path=%acl_path%\"
:acl_next_folder
call :acl_check
if not "%acl_result%"=="ok" goto acl_refused
for %%p in ("%acl_path%\..") do set "acl_parent=%%~fp"
if "%acl_parent%"=="%acl_path%" goto acl_done
set "acl_path=%acl_parent%"
set "acl_rights=%parent_rights%"
goto acl_next_folder
:acl_done

if not exist "%settings%" echo start-at-logon: note: "%settings%" does not exist now.

rem The task runs for this user only, in this user's session (/IT: no
rem password is stored), and starts at this user's logon.
if not defined USERNAME goto no_user
set "task_user=%USERNAME%"
if defined USERDOMAIN set "task_user=%USERDOMAIN%\%USERNAME%"
rem The values go in with delayed expansion, after the line is read.
setlocal EnableDelayedExpansion
rem schtasks reads the quotes around each path as \".
set "run=\"!program!\" \"!settings!\" !cycle!"
schtasks /Create /TN Tarrowin /SC ONLOGON /RL HIGHEST /RU "!task_user!" /IT /F /TR "!run!" >nul
if !errorlevel! neq 0 goto failed

rem What schtasks cannot set: a task runs at below-normal priority, is
rem stopped after three days, is not started on battery power, and its
rem logon trigger fires for every user. Tarrowin is meant to run all the
rem time, at the priority of the programs it limits, for this user.
rem On Windows 7 PowerShell has no command for it.
set "TARROWIN_TASK_USER=!task_user!"
set "limits=It runs at normal priority, has no time limit and also starts on battery power."
powershell -NoProfile -NonInteractive -Command "$s = New-ScheduledTaskSettingsSet -Priority 4 -AllowStartIfOnBatteries -DontStopIfGoingOnBatteries -ExecutionTimeLimit ([TimeSpan]::Zero); $t = New-ScheduledTaskTrigger -AtLogOn -User $env:TARROWIN_TASK_USER; Set-ScheduledTask -TaskName Tarrowin -Settings $s -Trigger $t | Out-Null" >nul 2>&1
if !errorlevel! neq 0 set "limits=Windows' defaults for tasks stay: it runs at below-normal priority, is stopped after three days and is not started on battery power."

echo start-at-logon: created the scheduled task "Tarrowin". At each logon of !task_user! it starts
echo   "!program!" "!settings!" !cycle!
echo with administrator rights and without a prompt. !limits!
echo The task first runs at the next logon; "schtasks /Run /TN Tarrowin" starts it now.
echo stop-at-logon.cmd removes it.
exit /b 0

rem acl_check: acl_result becomes ok when icacls shows who may change
rem acl_path and nobody but administrators, SYSTEM and TrustedInstaller
rem holds one of the rights in acl_rights (inherit-only and deny entries do
rem not count); bad when someone else does; unknown when icacls shows no
rem entry at all (it failed, or it is a stand-in that answers nothing).
rem Runs with delayed expansion off, so that a "!" in a line stays.
:acl_check
setlocal DisableDelayedExpansion
set "acl_seen="
set "acl_bad="
rem "C:\" would reach icacls as C: and a quote: the backslash is doubled.
set "acl_arg=%acl_path%"
if "%acl_path:~-1%"=="\" set "acl_arg=%acl_path%\"
for /f "delims=" %%L in ('icacls "%acl_arg%" 2^>nul') do (
  set "acl_line=%%L"
  call :acl_entry
)
set "result=unknown"
if defined acl_seen set "result=ok"
if defined acl_bad set "result=bad"
endlocal & set "acl_result=%result%"
exit /b 0

rem acl_add_name: adds acl_name, as PowerShell told it, to acl_names.
:acl_add_name
set acl_names=%acl_names% "%acl_name%"
set /a acl_told+=1
exit /b 0

rem acl_entry: one line of icacls's answer, as Microsoft documents it:
rem   PATH PRINCIPAL:(FLAGS)...(RIGHTS)   then   <blanks>PRINCIPAL:(...)...
rem and a closing count line. The principal ends at the first ":(" (neither
rem a path nor an account name holds one); the flags are (I) inherited,
rem (OI), (CI), (IO) inherit-only, (NP), (DENY); the rights are F, M, RX,
rem R, W, D or a list such as (WD,AD,DC). Sets acl_seen for an entry, and
rem acl_bad for one that lets someone else change the object.
:acl_entry
set "acl_rest=%acl_line:*:(=%"
if "%acl_rest%"=="%acl_line%" exit /b 0
set "acl_seen=1"
set "acl_own="
for %%n in (%acl_names%) do call :acl_own_entry "%%~n"
if defined acl_own exit /b 0
set "acl_words=(%acl_rest%"
set "acl_words=%acl_words:(= %"
set "acl_words=%acl_words:)= %"
for %%t in (%acl_words%) do (
  if /i "%%t"=="IO" exit /b 0
  if /i "%%t"=="DENY" exit /b 0
)
for %%t in (%acl_words%) do for %%r in (%acl_rights%) do if /i "%%t"=="%%r" set "acl_bad=1"
exit /b 0

rem acl_own_entry NAME: acl_own becomes 1 when acl_line is an entry of NAME,
rem one of the names of SYSTEM, Administrators and TrustedInstaller. "call"
rem expands the line after NAME is in place.
:acl_own_entry
call set "acl_probe=%%acl_line: %~1:(=%%"
if not "%acl_probe%"=="%acl_line%" set "acl_own=1"
exit /b 0

:usage
echo usage: start-at-logon.cmd SETTINGS-FILE [normal^|long^|stop] 1>&2
echo Creates or replaces the scheduled task "Tarrowin", which starts Tarrowin with 1>&2
echo the settings file at each logon, with administrator rights and without a prompt. 1>&2
echo Your own rules belong in a file of your own, for example a copy of 1>&2
echo tarrowin.example.ini in your Documents folder. 1>&2
exit /b 2

:unsafe_name
echo start-at-logon: Task Scheduler would read "%%" in a path as the start of an 1>&2
echo environment variable's name: 1>&2
echo   "%program%" 1>&2
echo   "%settings%" 1>&2
echo Rename the folder or the file, or keep the settings file elsewhere. 1>&2
exit /b 1

:not_admin
echo start-at-logon: run this from a command prompt opened as administrator 1>&2
echo ("Run as administrator"): only an administrator can make a task that runs with 1>&2
echo the highest privileges. 1>&2
exit /b 1

:acl_refused
if "%acl_result%"=="unknown" goto acl_unknown
echo start-at-logon: users other than administrators can change 1>&2
echo   "%acl_path%" 1>&2
echo as icacls shows. Tarrowin would run from there with administrator rights: 1>&2
echo whoever can replace tarrowin.exe, or put a DLL beside it, would run their own 1>&2
echo code as administrator at the next logon. 1>&2
if %acl_told% geq 3 goto acl_advice
echo Note: PowerShell could not tell what this Windows calls SYSTEM, the 1>&2
echo Administrators group and TrustedInstaller, so only their English names count 1>&2
echo here: "NT AUTHORITY\SYSTEM", "BUILTIN\Administrators", "NT SERVICE\TrustedInstaller". 1>&2
goto acl_advice
:acl_unknown
echo start-at-logon: icacls did not show who may change 1>&2
echo   "%acl_path%" 1>&2
echo so it is not known whether only administrators can replace the program. 1>&2
:acl_advice
echo Install Tarrowin with its MSI package, which puts it into 1>&2
echo "C:\Program Files\Tarrowin", or unpack the zip into a folder under 1>&2
echo "C:\Program Files", and run start-at-logon.cmd from there. No task was made. 1>&2
exit /b 1

:no_user
echo start-at-logon: USERNAME is not set, so it is not known whose logon should 1>&2
echo start Tarrowin. No task was made. 1>&2
exit /b 1

:failed
rem schtasks has said why, for example that the command is longer than the
rem 261 characters a task takes.
echo start-at-logon: schtasks could not create the task "Tarrowin" to run 1>&2
echo   !run! 1>&2
exit /b 1
