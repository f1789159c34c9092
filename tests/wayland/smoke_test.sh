#!/usr/bin/env bash
# Starts polymark natively on Wayland, in a folder that holds the sample picture, under a weston
# compositor of its own (headless, drawn by pixman), takes screenshots through weston's
# screenshooter and looks on them for the picture exactly as djpeg decodes it. The compositor
# chooses where the window goes, so the picture is searched for on the whole screen. weston's
# headless backend takes no synthetic input: nothing is clicked here.
set -euo pipefail

source "$(dirname "$0")/../support/display-test.sh"
take_options "binary sample keep" "$@"

# ctest counts exit code 77 as a skip.
if ! command -v weston >/dev/null; then
    # The test command installs it: there its absence fails the test.
    [ "${POLYMARK_REQUIRE_TOOLS:-}" = 1 ] && die "weston is not installed (scripts/setup installs it)"
    echo "SKIP: weston is not installed (scripts/setup installs it)"
    exit 77
fi
for tool in weston-screenshooter djpeg convert python3; do
    command -v "$tool" >/dev/null || die "$tool is not installed (scripts/setup installs it)"
done
binary=$(realpath "$binary")

# A runtime folder of our own, as the protocol wants it (mode 0700), holds the socket; the
# socket's name is ours too, so tests running side by side never meet.
runtime="$scratch/runtime"
mkdir -p "$runtime" "$scratch/work" "$scratch/home" "$scratch/shots"
chmod 700 "$runtime"
cp "$sample" "$scratch/work/Image.jpg"
socket="polymark-test-$$"

# --debug lets weston-screenshooter take the screen (weston 10 allows its protocol to no one
# else); --no-config keeps the user's weston.ini out. weston takes its own helper clients with
# it when it is stopped.
start_background weston-output env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" \
    HOME="$scratch/home" weston --backend=headless-backend.so --use-pixman --width=1024 \
    --height=768 --socket="$socket" --idle-time=0 --no-config --debug --log="$scratch/weston.log"
weston_pid=$started_pid
weston_up() {
    [ -S "$runtime/$socket" ] && return 0
    still_running "$weston_pid" || return
    echo "weston runs; its runtime folder holds: $(ls -A "$runtime" | tr '\n' ' ')"
    return 1
}
if ! wait_until 30 "weston's socket $runtime/$socket is there" weston_up; then
    cat "$scratch/weston.log" "$scratch/weston-output.log" >&2 || true
    die "weston did not come up"
fi
pass "weston listens on $socket"

start_background app bash -c 'cd "$1" && shift && exec "$@"' - "$scratch/work" \
    env -u DISPLAY -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_ENABLE_HIGHDPI_SCALING \
    -u QT_FONT_DPI -u QT_STYLE_OVERRIDE XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
    HOME="$scratch/home" QT_QPA_PLATFORM=wayland "$binary"
app_pid=$started_pid

decode_sample -dct int
# One screenshot through weston's screenshooter, and the search on it for the picture exactly
# as djpeg decodes it.
picture_shown() {
    still_running "$app_pid" || return
    rm -f "$scratch/shots/"*.png
    if ! (cd "$scratch/shots" && XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
        timeout 20 weston-screenshooter) >"$scratch/screenshooter.log" 2>&1; then
        echo "weston-screenshooter failed: $(cat "$scratch/screenshooter.log")"
        return 1
    fi
    local shot
    shot=$(ls "$scratch/shots/"*.png 2>/dev/null | head -n1)
    if [ -z "$shot" ]; then
        echo "weston-screenshooter wrote no file"
        return 1
    fi
    convert "$shot" -depth 8 "$scratch/screen.ppm"
    search_screen
}
# Until the picture is there, the program has ended or a minute has gone by.
if wait_until 60 "the sample picture is on the screen as djpeg decodes it" picture_shown; then
    pass "the picture is on the screen $wait_seen"
else
    [ -f "$scratch/screen.ppm" ] && echo "a closer look: $(search_screen --explain)" >&2
    echo "--- polymark's output:" >&2
    cat "$scratch/app.log" >&2
    echo "--- weston's log:" >&2
    tail -n 30 "$scratch/weston.log" >&2
    finish
fi
kill -0 "$app_pid" 2>/dev/null || die "the program is no longer running: $(cat "$scratch/app.log")"
finish
