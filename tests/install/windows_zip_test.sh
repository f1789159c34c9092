#!/usr/bin/env bash
# The portable zip of the Windows build: unpacks it, checks that it holds exactly the program,
# the DLLs and plugins it loads (every import of every file in it either shipped or Windows'
# own), all stripped, and the licence notices; then starts the unpacked program under Wine, with
# no DLL folder of the build machine on its path, in a folder holding the sample picture, and
# looks for the picture on the screen.
set -euo pipefail

source "$(dirname "$0")/windows_desktop.sh"
take_options "zip version sample wine-run prefix=wine_prefix license qt-source-version keep" "$@"

[ -f "$zip" ] || die "no $zip: the packages are made by cpack in the build folder"
top=polymark-$version-windows-x86_64
(cd "$scratch" && cmake -E tar x "$zip") || die "cmake -E tar cannot unpack $zip"
tops=$(cd "$scratch" && find . -mindepth 1 -maxdepth 1 | sed 's|^\./||')
[ "$tops" = "$top" ] && pass "the zip unpacks into one folder, $top" ||
    fail "the zip's top level is '$(tr '\n' ' ' <<<"$tops")', not the one folder $top"
folder=$scratch/$top
[ -d "$folder" ] || die "no folder $top in the zip"

expect_files "$folder" "the zip" "${windows_package_files[@]}"
check_spdx "$folder"

# The notices are the ones of what ships: each file holds the text it is named for.
notice() {
    local file=$1 what=$2
    shift 2
    local text
    text=$(cat "$folder/$file" 2>/dev/null) || return 0 # missing: the file list says so
    for phrase in "$@"; do
        if ! grep -qF -- "$phrase" <<<"$text"; then
            fail "$file lacks '$phrase': it is not $what"
            return
        fi
    done
    pass "$file is $what"
}
if cmp -s "$license" "$folder/licenses/polymark-LICENSE.txt"; then
    pass "licenses/polymark-LICENSE.txt is polymark's LICENSE"
else
    fail "licenses/polymark-LICENSE.txt differs from polymark's LICENSE"
fi
notice licenses/Qt/LGPL-3.0.txt "the LGPL 3" "GNU LESSER GENERAL PUBLIC LICENSE" "Version 3, 29 June 2007"
notice licenses/Qt/GPL-3.0.txt "the GPL 3" "GNU GENERAL PUBLIC LICENSE" "Version 3, 29 June 2007"
notice licenses/Qt/SOURCE.txt "where Qt's source is" "qt6-base" "$qt_source_version" "LGPL-3.0.txt"
notice licenses/Qt/copyright.txt "Qt's copyright file" "Upstream-Name: qtbase" "The Qt Company"
notice licenses/libjpeg-turbo/copyright.txt "libjpeg-turbo's IJG, BSD and zlib licences" \
    "libjpeg-turbo" "License: BSD-BY-LC-NE" "License: BSD-3-clause" "License: Zlib"
notice licenses/libjpeg-turbo/README.ijg.txt "the IJG's notice" "Independent JPEG Group" "LEGAL ISSUES"
notice licenses/gcc-runtime/copyright.txt "the GCC runtime's licence and exception" \
    "GCC RUNTIME LIBRARY EXCEPTION" "GNU General Public License"
notice licenses/gcc-runtime/GPL-3.0.txt "the GPL 3" "GNU GENERAL PUBLIC LICENSE" "Version 3, 29 June 2007"
notice licenses/winpthreads/copyright.txt "winpthreads' copyright" "mingw-w64-libraries/winpthreads"

# Every program file: stripped, and every DLL it imports either beside it or one that Windows
# provides (Wine's own builds of Windows' DLLs stand for those here; api-ms-* names are API
# sets, which Windows resolves itself).
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
shipped=" $(cd "$folder" && find . -maxdepth 1 -iname '*.dll' -printf '%f\n' | tr 'A-Z' 'a-z' | tr '\n' ' ') "
while IFS= read -r pe; do
    name=${pe#"$folder"/}
    header=$(x86_64-w64-mingw32-objdump -f -h "$pe")
    if grep -q 'HAS_SYMS\|HAS_DEBUG\| \.debug_' <<<"$header"; then
        fail "$name is not stripped: $(grep -o 'HAS_SYMS\|HAS_DEBUG\|\.debug_[a-z]*' <<<"$header" | sort -u | tr '\n' ' ')"
    else
        pass "$name is stripped"
    fi
    while read -r import; do
        key=$(tr 'A-Z' 'a-z' <<<"$import")
        if [[ "$shipped" == *" $key "* ]]; then
            continue
        elif [[ "$key" == api-ms-* || "$key" == ext-ms-* ]] || [ -f "$wine_dlls/$key" ]; then
            continue
        fi
        fail "$name imports $import, which is neither in the zip nor one of Windows' own"
    done < <(x86_64-w64-mingw32-objdump -p "$pe" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) | LC_ALL=C sort)

# The unpacked program on the sample picture, under Wine.
work=$scratch/work
mkdir -p "$work"
cp "$sample" "$work/Image.jpg"
start_desktop
boot_wine
start_program polymark "$work" "$folder/polymark.exe"
polymark_pid=$program_pid
if see_picture "$scratch/polymark.log"; then
    close_program "$polymark_pid"
fi
finish
