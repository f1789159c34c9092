#!/usr/bin/env bash
# The Windows installer, under Wine in a prefix of the test's own: installs it silently, finds
# the program's files under Program Files, the Start-menu shortcut with the user's own folder as
# its working folder, the entry under installed programs, and polymark under "Open with" for
# JPEG files, the default of none; opens a photo with spaces and non-ASCII letters in its name
# through the registered command and looks for it on the screen; starts the program from the
# shortcut with the sample picture in the user's folder and looks for the picture on the
# screen; then uninstalls silently and finds nothing of it left, and the extensions' keys as
# they were. With --signed-by (the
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

# "Open with" for JPEG files: polymark's own keys, and the extensions' keys, which must be as
# they were before the install once it is uninstalled.
classes='HKLM\Software\Classes'
application_key="$classes\Applications\polymark.exe"
progid=polymark.jpeg
progid_key="$classes\\$progid"
extensions=(.jpg .jpeg .jpe .jfif)
open_command='"C:\Program Files\polymark\polymark.exe" "%1"'
# A key and everything under it, as reg lists it; "absent" for none.
reg_tree() { winrun reg query "$1" /s 2>/dev/null | tr -d '\r' | grep . || echo absent; }
# .jpg as another program left it: its default (the type's ProgID), and that program's own
# entry under Open with. Both must stay as they are, through the install and the uninstall.
winrun reg add "$classes\\.jpg" /ve /d other.jpegfile /f >/dev/null
winrun reg add "$classes\\.jpg\\OpenWithProgids" /v other.viewer /d '' /f >/dev/null
declare -A extension_before
for extension in "${extensions[@]}"; do
    extension_before[$extension]=$(reg_tree "$classes\\$extension")
done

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
    [ "$(link_field arguments)" = '--choose' ] &&
        pass "the shortcut starts it with --choose, to ask for a photo where there is no Image.jpg" ||
        fail "the shortcut's arguments are '$(link_field arguments)', not --choose"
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

# --- Open with ---------------------------------------------------------------------------------

for key in "$application_key" "$progid_key"; do
    command=$(reg_value "$key\shell\open\command" '(Default)')
    [ "$command" = "$open_command" ] && pass "$key opens a file with $command" ||
        fail "$key's open command is '$command', not '$open_command'"
done
supported=$(reg_values "$application_key\SupportedTypes" | sed -n 's/^ *\(\.[a-z]*\) *REG_SZ.*/\1/p' | sort | tr '\n' ' ')
[ "$supported" = ".jfif .jpe .jpeg .jpg " ] && pass "polymark takes the types $supported" ||
    fail "SupportedTypes lists '$supported'"
for extension in "${extensions[@]}"; do
    key="$classes\\$extension"
    reg_values "$key\OpenWithProgids" | grep -q "^ *$progid *REG_" &&
        pass "$extension offers $progid under Open with" ||
        fail "$key\OpenWithProgids has no $progid: $(reg_values "$key\OpenWithProgids" | tr '\n' ' ')"
    # The extension's own values (its default among them) as they were, but for ours.
    now=$(reg_tree "$key" | grep '^ ' | grep -v "^ *$progid *REG_" || true)
    before=$(grep '^ ' <<<"${extension_before[$extension]}" || true)
    [ "$now" = "$before" ] && pass "$extension's own values are as they were: polymark is not its default" ||
        fail "the install changed $key: before: $(tr '\n' ' ' <<<"$before"); now: $(tr '\n' ' ' <<<"$now")"
done

# A photo whose name has spaces and letters no Windows code page for Western Europe holds, opened
# as Explorer opens it: the registered command with the file's path for %1.
profile=$(winrun cmd /c 'echo %USERPROFILE%' | tr -d '\r')
profile_unix=$(winrun winepath -u "$profile" | tr -d '\r')
[ -d "$profile_unix" ] || die "the user's folder $profile ($profile_unix) is not there"
photo_unix="$profile_unix/My Photos/Ωμέγα café 東京.jpg"
mkdir -p "$(dirname "$photo_unix")"
cp "$sample" "$photo_unix"
photo=$(LC_ALL=C.UTF-8 winrun winepath -w "$photo_unix" | tr -d '\r')
command=$(reg_value "$progid_key\shell\open\command" '(Default)')
# Windows' words of the command: quoted, or up to a space.
mapfile -t words < <(python3 -c '
import re, sys
for quoted, bare in re.findall(r"\"([^\"]*)\"|(\S+)", sys.argv[1]):
    print((quoted or bare).replace("%1", sys.argv[2]))' "$command" "$photo")
[ "${#words[@]}" -eq 2 ] || fail "the command '$command' is not the program and the file: ${words[*]}"
LC_ALL=C.UTF-8 start_program opened "$profile_unix" "${words[@]}"
opened_pid=$program_pid
# The window is titled after the photo it opened.
form_title='\.jpg.* polymark$'
if see_picture "$scratch/opened.log"; then
    pass "opened through its registered command, polymark showed $photo"
    close_program "$opened_pid"
else
    POLYMARK_WINEPREFIX=$wine_prefix "$wine_run" --stop
fi
rm -rf "$(dirname "$photo_unix")"
form_title='^Form1$'

# --- The installed program, from its shortcut ---------------------------------------------------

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
    reg_key_exists "$application_key" && left+=("$application_key")
    reg_key_exists "$progid_key" && left+=("$progid_key")
    local extension
    for extension in "${extensions[@]}"; do
        [ "$(reg_tree "$classes\\$extension")" = "${extension_before[$extension]}" ] ||
            left+=("$classes\\$extension is not as it was: $(reg_tree "$classes\\$extension" | tr '\n' ' ')")
    done
    if [ ${#left[@]} -gt 0 ]; then
        printf '%s; ' "${left[@]}"
        return 1
    fi
}
if wait_until 60 "the uninstaller has removed polymark" leftovers; then
    pass "the silent uninstall removed the files, the folder, the shortcut and the registry keys, Open with's too, in $((SECONDS - start)) s"
fi
winrun reg delete "$classes\\.jpg" /f >/dev/null 2>&1 || true
# Nothing else of it anywhere in the prefix (the uninstaller's own copy in the temporary folder
# is NSIS's, and removed when Windows restarts).
others=$(find "$drive_c" -iname '*polymark*' 2>/dev/null | tr '\n' ' ')
[ -z "$others" ] && pass "no file named after polymark is left on drive C:" ||
    fail "left on drive C: $others"
finish
