# Sourced by the Windows package tests: a private X server with a window manager, a Wine prefix
# of the test's own booted on it, the program's window found and its picture looked for, and
# everything started here stopped by its id when the test ends.
#
# The caller sets wine_prefix, wine_run (scripts/wine-run) and sample (the sample picture); it
# calls start_desktop, then boot_wine. The scratch folder, the checks and the waits are
# tests/support/display-test.sh's.

source "$(dirname "${BASH_SOURCE[0]}")/../support/display-test.sh"

wine=/usr/lib/wine/wine64
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The files both packages hold, beside the program: the DLLs it and its plugins import, the
# two plugins it loads (no offscreen platform, no Qt6Test: those are the tests'), the licence
# notices and the SPDX document of them all.
windows_package_files=(
    polymark.exe polymark.spdx.json
    Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll
    platforms/qwindows.dll styles/qwindowsvistastyle.dll
    licenses/polymark-LICENSE.txt
    licenses/Qt/LGPL-3.0.txt licenses/Qt/GPL-3.0.txt licenses/Qt/copyright.txt
    licenses/Qt/SOURCE.txt
    licenses/libjpeg-turbo/copyright.txt licenses/libjpeg-turbo/README.ijg.txt
    licenses/gcc-runtime/copyright.txt licenses/gcc-runtime/GPL-3.0.txt
    licenses/winpthreads/copyright.txt
)

# Checks the SPDX document of the unpacked or installed package in the folder given against
# its files and against dpkg: polymark, and the parts that ship with it from Debian's packages.
#   check_spdx FOLDER [--ignore FILE]...
check_spdx() {
    local folder=$1 out status=0
    shift
    out=$(python3 "$here/spdx_check.py" --root "$folder" --document polymark.spdx.json \
        --program "polymark=$version:MIT:polymark.exe" \
        --part Qt=qt6-base-dev:Qt6Core.dll,Qt6Gui.dll,Qt6Widgets.dll,platforms/qwindows.dll,styles/qwindowsvistastyle.dll \
        --part libjpeg-turbo=libjpeg62-turbo-dev \
        --part gcc-runtime=gcc-mingw-w64-x86-64-posix-runtime:libstdc++-6.dll,libgcc_s_seh-1.dll \
        --part winpthreads=mingw-w64-x86-64-dev:libwinpthread-1.dll "$@" 2>&1) || status=$?
    echo "$out" | sed 's/^/    spdx: /'
    if [ "$status" -eq 0 ]; then
        pass "polymark.spdx.json lists what ships, with dpkg's versions and sources and the files' checksums"
    else
        fail "polymark.spdx.json: $(grep -c '^FAIL' <<<"$out") of its checks failed"
    fi
}

wine_booted=no
# Wine's server takes the prefix's processes with it, whoever started them.
stop_wine() {
    if [ "$wine_booted" = yes ]; then
        POLYMARK_WINEPREFIX=$wine_prefix "$wine_run" --stop
    fi
}
exit_hooks+=(stop_wine)

# Wine's windows stall on every hide without a window manager.
start_desktop() {
    start_xvfb 1024x768
    start_window_manager
}

# Wine as the tests run it, without the DLL folders wine-run adds: a package must carry its own.
wine_env=()
boot_wine() {
    mkdir -p "$wine_prefix"
    wine_env=(env WINEPREFIX="$wine_prefix" WINEARCH=win64 WINEDEBUG=-all
              WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEPATH=)
    local start=$SECONDS
    wine_booted=yes
    POLYMARK_WINEPREFIX=$wine_prefix timeout 120 "$wine_run" --boot ||
        die "Wine's server and services did not come up in $wine_prefix within 120 s"
    pass "Wine prefix $wine_prefix up on $DISPLAY in $((SECONDS - start)) s"
}

# Runs a Windows program in the prefix, in the background, from the folder given: its pid is
# in $program_pid, its output in $scratch/$name.log.
#   start_program NAME FOLDER PROGRAM [ARGS...]
start_program() {
    local name=$1 folder=$2
    shift 2
    start_background "$name" bash -c 'cd "$1" && shift && exec "$@"' - "$folder" \
        "${wine_env[@]}" "$wine" "$@"
    program_pid=$started_pid
}

# Looks until the sample picture is on the screen inside the window Form1, and that nothing else
# (an error box) is open; the program's log is $1.
see_picture() {
    wait_for_form "$1" || return 1
    # Exactly as djpeg decodes it: both decode with libjpeg's accurate integer transform, whose
    # every implementation (C or SIMD, whatever the processor has) gives the same pixels.
    expect_picture_in_window 20 "$window" || true
    expect_no_other_window "$window"
    shown_window=$window
}

# Closes the window as a user would (Alt+F4, the window manager's close) and waits for the
# program's process, $1, to end; its exit status must be 0.
close_program() {
    local pid=$1 status=0
    xdotool windowactivate --sync "$shown_window" key --clearmodifiers alt+F4 || true
    if wait_until 20 "the program has ended after Alt+F4" program_ended "$pid"; then
        wait "$pid" || status=$?
        [ "$status" -eq 0 ] && pass "the program ended with status 0 after Alt+F4" ||
            fail "the program ended with status $status"
    fi
}
program_ended() {
    ! kill -0 "$1" 2>/dev/null || {
        echo "still running"
        return 1
    }
}
