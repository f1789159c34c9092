# Sourced by the Windows package tests: a private X server with a window manager, a Wine prefix
# of the test's own booted on it, the program's window found and its picture looked for, and
# everything started here stopped by its id when the test ends.
#
# The caller sets: scratch (a scratch folder), wine_prefix, wine_run (scripts/wine-run) and
# sample (the sample picture); it calls start_desktop, then boot_wine.

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
# A check that cannot go on.
die() {
    echo "FAIL: $*" >&2
    exit 1
}
finish() {
    if [ "$failures" -gt 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "every check passed"
}

wine=/usr/lib/wine/wine64
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The files both packages hold, beside the program: the DLLs it and its plugins import, the
# two plugins it loads (no offscreen platform, no Qt6Test: those are the tests'), and the
# licence notices.
windows_package_files=(
    polymark.exe
    Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll
    platforms/qwindows.dll styles/qwindowsvistastyle.dll
    licenses/polymark-LICENSE.txt
    licenses/Qt/LGPL-3.0.txt licenses/Qt/GPL-3.0.txt licenses/Qt/copyright.txt
    licenses/Qt/SOURCE.txt
    licenses/libjpeg-turbo/copyright.txt licenses/libjpeg-turbo/README.ijg.txt
    licenses/gcc-runtime/copyright.txt licenses/gcc-runtime/GPL-3.0.txt
    licenses/winpthreads/copyright.txt
)

started_pids=()
wine_booted=no
stop_all() {
    local pid i
    # Wine's server takes the prefix's processes with it, whoever started them.
    if [ "$wine_booted" = yes ]; then
        POLYMARK_WINEPREFIX=$wine_prefix "$wine_run" --stop
    fi
    for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
        pid=${started_pids[i]}
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "${keep:-}" ] && [ -d "$scratch" ]; then
        mkdir -p "$keep"
        [ -f "$scratch/screen.ppm" ] && convert "$scratch/screen.ppm" "$keep/screen.png"
        cp "$scratch"/*.log "$keep/" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap stop_all EXIT

# Waits until a command succeeds, for at most $1 seconds; says what it saw last otherwise.
#   wait_until SECONDS WHAT COMMAND...    (COMMAND's output is what it saw)
wait_until() {
    local seconds=$1 what=$2 deadline seen
    shift 2
    deadline=$((SECONDS + seconds))
    while :; do
        if seen=$("$@" 2>&1); then
            return 0
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            fail "$what: not so after ${seconds} s; last seen: ${seen:-nothing}"
            return 1
        fi
        sleep 0.2
    done
}

start_desktop() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" \
        >"$scratch/xvfb.log" 2>&1 &
    started_pids+=($!)
    local xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$scratch/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$scratch/display" ] || die "Xvfb did not start: $(cat "$scratch/xvfb.log")"
    export DISPLAY=":$(head -n1 "$scratch/display")"
    # Wine's windows stall on every hide without a window manager.
    openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
    started_pids+=($!)
    wait_until 10 "openbox manages the screen" \
        xprop -root -notype _NET_SUPPORTING_WM_CHECK || die "no window manager"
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
    (cd "$folder" && exec "${wine_env[@]}" "$wine" "$@") >"$scratch/$name.log" 2>&1 &
    program_pid=$!
    started_pids+=("$program_pid")
}

# The window Form1; else the names of the windows that are open, as what was seen.
visible_form() {
    xdotool search --onlyvisible --name '^Form1$' | head -n1 | grep . ||
        { other_windows none | tr '\n' ' '; return 1; }
}
other_windows() {
    local w
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        [ "$w" = "$1" ] || xdotool getwindowname "$w"
    done
}

# Looks until the sample picture is on the screen inside the window Form1, and that nothing else
# (an error box) is open; the program's log is $1.
see_picture() {
    local log=$1 window status=3 found geometry X Y WIDTH HEIGHT
    if ! wait_until 30 "a window named Form1 is on the screen" visible_form; then
        echo "program output: $(cat "$log")" >&2
        return 1
    fi
    window=$(visible_form)
    pass "the window Form1 is open"
    djpeg -pnm "$sample" >"$scratch/sample.ppm"
    local deadline=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$deadline" ]; do
        # xwininfo's absolute corner: xdotool counts the frame of a reparented window twice.
        geometry=$(xwininfo -id "$window")
        X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
        Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
        WIDTH=$(sed -n 's/.*Width: *//p' <<<"$geometry")
        HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$geometry")
        import -display "$DISPLAY" -window root -depth 8 "$scratch/screen.ppm"
        status=0
        found=$(python3 "$here/find_picture.py" "$scratch/screen.ppm" "$scratch/sample.ppm" \
            "$X" "$Y" "$WIDTH" "$HEIGHT") || status=$?
        [ "$status" -eq 3 ] || break
        sleep 0.2
    done
    if [ "$status" -eq 0 ]; then
        pass "the picture is on the screen, at $found in the window"
    elif [ "$status" -ne 3 ]; then
        fail "the search for the picture on the screen failed with status $status"
    else
        fail "the sample picture's pixels are nowhere in the window ${WIDTH}x${HEIGHT}+$X+$Y"
    fi
    local others
    others=$(other_windows "$window" | tr '\n' ' ')
    if [ -n "$others" ]; then
        fail "another window is open beside Form1: $others"
    else
        pass "no error box or other window is open"
    fi
    shown_window=$window
}

# Closes the window as a user would (Alt+F4, the window manager's close) and waits for the
# program's process, $1, to end; its exit status must be 0.
close_program() {
    local pid=$1 status=0
    xdotool windowactivate --sync "$shown_window" key --clearmodifiers alt+F4 || true
    if wait_until 20 "the program has ended after Alt+F4" \
        bash -c "! kill -0 $pid 2>/dev/null || { echo still running; exit 1; }"; then
        wait "$pid" || status=$?
        [ "$status" -eq 0 ] && pass "the program ended with status 0 after Alt+F4" ||
            fail "the program ended with status $status"
    fi
}
