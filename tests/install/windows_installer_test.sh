#!/usr/bin/env bash
# The Windows installer, under Wine in a prefix of the test's own: installs it silently, finds
# the program's files under Program Files, the Start-menu shortcut with the user's own folder as
# its working folder, and the entry under installed programs; starts the program from that
# shortcut with the sample picture in the user's folder and looks for the picture on the
# screen; then uninstalls silently and finds nothing of it left. With --signed-by (the
# certificates to trust, signer's and time-stamp server's), the installed program and
# uninstaller must carry valid signatures of that signer.
set -euo pipefail

source "$(dirname "$0")/windows_desktop.sh"
signed_by=
take_options "installer version vendor sample wine-run prefix=wine_prefix keep signed-by" "$@"

[ -f "$installer" ] || die "no $installer: the packages are made by cpack in the build folder"
drive_c=$wine_prefix/drive_c
program_dir="$drive_c/Program Files/polymark"
menu_dir="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/polymark"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\polymark'
vendor_key="HKLM\\Software\\$vendor"

# What an earlier run left (one stopped half-way) would hide faults: start from a new prefix.
# A stopped server has written the registry out to its files.
POLYMARK_WINEPREFIX=$wine_prefix "$wine_run" --stop
if [ -e "$program_dir" ] || [ -e "$menu_dir" ] ||
    grep -qi polymark "$wine_prefix/system.reg" 2>/dev/null; then
    echo "an earlier run left polymark installed in $wine_prefix: making the prefix anew"
    POLYMARK_WINEPREFIX=$wine_prefix "$wine_run" --stop
    rm -rf "$wine_prefix"
fi
start_desktop
boot_wine
# A Windows tool in the prefix, given 30 s at most.
winrun() { POLYMARK_WINEPREFIX=$wine_prefix timeout 30 "$wine_run" "$@" </dev/null; }
reg_values() { winrun reg query "$1" 2>/dev/null | tr -d '\r'; }
# An empty key lists nothing, but is there all the same.
reg_key_exists() { winrun reg query "$1" >/dev/null 2>&1; }
reg_value() { reg_values "$1" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }

# --- Silent install -----------------------------------------------------------------------------

start=$SECONDS
status=0
timeout 120 env POLYMARK_WINEPREFIX="$wine_prefix" "$wine_run" "$installer" /S \
    >"$scratch/install.log" 2>&1 </dev/null || status=$?
[ "$status" -eq 0 ] || die "the silent install ended with status $status: $(cat "$scratch/install.log")"
pass "the silent install ended with status 0 after $((SECONDS - start)) s"

[ -d "$program_dir" ] || die "nothing was installed in C:\\Program Files\\polymark"
expect_files "$program_dir" "C:\\Program Files\\polymark" "${windows_package_files[@]}" Uninstall.exe
if [ -n "$signed_by" ]; then
    for file in polymark.exe Uninstall.exe; do
        "${POLYMARK_OSSLSIGNCODE:-osslsigncode}" verify -CAfile "$signed_by" -TSA-CAfile "$signed_by" \
            -in "$program_dir/$file" >"$scratch/verify.log" 2>&1 &&
            grep -q '^Signature verification: ok' "$scratch/verify.log" &&
            pass "the installed $file carries a valid signature" ||
            fail "the installed $file is not validly signed: $(grep -i 'error\|fail\|mismatch\|no signature' "$scratch/verify.log" | head -n 3 | tr '\n' ' ')"
    done
fi
# The uninstaller is the installer's own, written at install time: no file of the package.
check_spdx "$program_dir" --ignore Uninstall.exe

shortcut="$menu_dir/polymark.lnk"
if [ -f "$shortcut" ]; then
    link=$(python3 "$here/read_shortcut.py" "$shortcut")
    link_field() { sed -n "s/^$1=//p" <<<"$link"; }
    [ "$(link_field target)" = 'C:\Program Files\polymark\polymark.exe' ] &&
        pass "the Start-menu shortcut starts C:\\Program Files\\polymark\\polymark.exe" ||
        fail "the Start-menu shortcut's target is '$(link_field target)'"
    [ "$(link_field working_dir)" = '%USERPROFILE%' ] &&
        pass "the shortcut's working folder is the user's own, %USERPROFILE%" ||
        fail "the shortcut's working folder is '$(link_field working_dir)', not %USERPROFILE%"
else
    fail "no Start-menu shortcut $shortcut; the menu holds: $(find "$drive_c/ProgramData/Microsoft/Windows/Start Menu" -name '*.lnk' | tr '\n' ' ')"
fi

expect_reg() {
    local value
    value=$(reg_value "$uninstall_key" "$1")
    [ "$value" = "$2" ] && pass "installed programs: $1 is $value" ||
        fail "installed programs: $1 is '$value', not '$2'"
}
expect_reg DisplayName polymark
expect_reg DisplayVersion "$version"
expect_reg Publisher "$vendor"
expect_reg DisplayIcon 'C:\Program Files\polymark\polymark.exe'
expect_reg UninstallString '"C:\Program Files\polymark\Uninstall.exe"'

# --- The installed program, from its shortcut ---------------------------------------------------

profile=$(winrun cmd /c 'echo %USERPROFILE%' | tr -d '\r')
profile_unix=$(winrun winepath -u "$profile" | tr -d '\r')
[ -d "$profile_unix" ] || die "the user's folder $profile ($profile_unix) is not there"
cp "$sample" "$profile_unix/Image.jpg"
# start.exe opens the shortcut as Explorer does, working folder and all, and with /wait stays
# until the program ends.
start_program polymark "$scratch" start /wait "$(winrun winepath -w "$shortcut" | tr -d '\r')"
polymark_pid=$program_pid
if see_picture "$scratch/polymark.log"; then
    pass "started from the shortcut, polymark opened Image.jpg in $profile"
    close_program "$polymark_pid"
else
    # Whatever it shows stays open: stop the prefix's programs, so that the uninstaller finds
    # no file of the program in use. The next Wine program boots the prefix again.
    POLYMARK_WINEPREFIX=$wine_prefix "$wine_run" --stop
fi
rm -f "$profile_unix/Image.jpg"

# --- Silent uninstall ---------------------------------------------------------------------------

# The uninstaller copies itself out of the folder it removes, starts the copy and returns: the
# state to wait for is the one it leaves.
start=$SECONDS
status=0
timeout 60 env POLYMARK_WINEPREFIX="$wine_prefix" "$wine_run" "C:\\Program Files\\polymark\\Uninstall.exe" /S \
    >"$scratch/uninstall.log" 2>&1 </dev/null || status=$?
[ "$status" -eq 0 ] || fail "the uninstaller ended with status $status: $(cat "$scratch/uninstall.log")"
leftovers() {
    local left=()
    [ -e "$program_dir" ] && left+=("C:\\Program Files\\polymark: $(cd "$program_dir" && find . -mindepth 1 | tr '\n' ' ')")
    [ -e "$menu_dir" ] && left+=("the Start-menu folder polymark")
    reg_key_exists "$uninstall_key" && left+=("$uninstall_key")
    reg_key_exists "$vendor_key" && left+=("$vendor_key")
    if [ ${#left[@]} -gt 0 ]; then
        printf '%s; ' "${left[@]}"
        return 1
    fi
}
if wait_until 60 "the uninstaller has removed polymark" leftovers; then
    pass "the silent uninstall removed the files, the folder, the shortcut and the registry keys in $((SECONDS - start)) s"
fi
# Nothing else of it anywhere in the prefix (the uninstaller's own copy in the temporary folder
# is NSIS's, and removed when Windows restarts).
others=$(find "$drive_c" -iname '*polymark*' 2>/dev/null | tr '\n' ' ')
[ -z "$others" ] && pass "no file named after polymark is left on drive C:" ||
    fail "left on drive C: $others"
finish
