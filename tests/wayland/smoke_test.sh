#!/usr/bin/env bash
# Starts polymark natively on Wayland, in a folder that holds the sample picture, under a weston
# compositor of its own (headless, drawn by pixman), takes screenshots through weston's
# screenshooter and looks on them for the picture exactly as djpeg decodes it. The compositor
# chooses where the window goes, so the picture is searched for on the whole screen. weston's
# headless backend takes no synthetic input: nothing is clicked here.
set -euo pipefail

while [ $# -gt 0 ]; do
    case "$1" in
    --binary) binary=$2 ;;
    --sample) sample=$2 ;;
    --keep) keep=$2 ;;
    *)
        echo "unknown argument $1" >&2
        exit 2
        ;;
    esac
    shift 2
done

# ctest counts exit code 77 as a skip.
if ! command -v weston >/dev/null; then
    echo "SKIP: weston is not installed (scripts/setup installs it)"
    exit 77
fi
for tool in weston-screenshooter djpeg convert python3; do
    command -v "$tool" >/dev/null || {
        echo "FAIL: $tool is not installed (scripts/setup installs it)" >&2
        exit 1
    }
done
here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "$binary")

scratch=$(mktemp -d)
weston_pid=
app_pid=
stop() {
    # Only what this script started, by its pid; weston takes its own helper clients with it.
    local pid
    for pid in $app_pid $weston_pid; do
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap stop EXIT

# Calls "$@" every tenth of a second until it succeeds or $1 seconds have gone by.
poll() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# A runtime folder of our own, as the protocol wants it (mode 0700), holds the socket; the
# socket's name is ours too, so tests running side by side never meet.
runtime="$scratch/runtime"
mkdir -p "$runtime" "$scratch/work" "$scratch/home" "$scratch/shots"
chmod 700 "$runtime"
cp "$sample" "$scratch/work/Image.jpg"
socket="polymark-test-$$"

# --debug lets weston-screenshooter take the screen (weston 10 allows its protocol to no one
# else); --no-config keeps the user's weston.ini out.
env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" HOME="$scratch/home" \
    weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 \
    --socket="$socket" --idle-time=0 --no-config --debug --log="$scratch/weston.log" \
    >"$scratch/weston.out" 2>&1 &
weston_pid=$!
weston_up() { [ -S "$runtime/$socket" ] || ! kill -0 "$weston_pid" 2>/dev/null; }
if ! poll 30 weston_up || [ ! -S "$runtime/$socket" ]; then
    cat "$scratch/weston.log" "$scratch/weston.out" >&2 || true
    state=running
    kill -0 "$weston_pid" 2>/dev/null || state=gone
    echo "FAIL: weston's socket $runtime/$socket did not appear (weston is $state; its runtime" \
        "folder holds: $(ls -A "$runtime" | tr '\n' ' '))" >&2
    exit 1
fi
echo "ok: weston listens on $socket"

(cd "$scratch/work" && exec env -u DISPLAY -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS \
    -u QT_ENABLE_HIGHDPI_SCALING -u QT_FONT_DPI -u QT_STYLE_OVERRIDE \
    XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" HOME="$scratch/home" \
    QT_QPA_PLATFORM=wayland "$binary") >"$scratch/app.log" 2>&1 &
app_pid=$!

djpeg -dct int -ppm "$sample" >"$scratch/sample.ppm"
seen="no screenshot yet"
# One screenshot, and the search on it: 0 once the picture is there exactly, 1 while it is
# not, 2 when looking again cannot help. What it saw stays in $seen.
picture_shown() {
    if ! kill -0 "$app_pid" 2>/dev/null; then
        seen="the program ended"
        return 2
    fi
    rm -f "$scratch/shots/"*.png
    if ! (cd "$scratch/shots" && XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
        timeout 20 weston-screenshooter) >"$scratch/screenshooter.log" 2>&1; then
        seen="weston-screenshooter failed: $(cat "$scratch/screenshooter.log")"
        return 1
    fi
    local shot
    shot=$(ls "$scratch/shots/"*.png 2>/dev/null | head -n1)
    if [ -z "$shot" ]; then
        seen="weston-screenshooter wrote no file"
        return 1
    fi
    convert "$shot" -depth 8 "$scratch/screen.ppm"
    local found=0
    seen=$(python3 "$here/find_picture.py" "$scratch/screen.ppm" "$scratch/sample.ppm" 2>&1) ||
        found=$?
    case "$found" in
    0) return 0 ;;
    3) return 1 ;; # not there (yet)
    *)
        seen="the search failed with status $found: $seen"
        return 2
        ;;
    esac
}
# Until the picture is there, the program has ended or a minute has gone by.
deadline=$((SECONDS + 60))
while :; do
    status=0
    picture_shown || status=$?
    [ "$status" -eq 1 ] && [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.1
done
if [ -n "${keep:-}" ] && [ -f "$scratch/screen.ppm" ]; then
    # The last screen stays behind for a person to look at.
    mkdir -p "$keep"
    convert "$scratch/screen.ppm" "$keep/screen.png"
    cp "$scratch/app.log" "$keep/app.log"
fi
if [ "$status" -eq 0 ]; then
    echo "ok: the picture is on the screen $seen"
else
    if [ -f "$scratch/screen.ppm" ] && [[ "$seen" == *"first row is nowhere"* ]]; then
        seen=$(python3 "$here/find_picture.py" --explain "$scratch/screen.ppm" \
            "$scratch/sample.ppm") || true
    fi
    echo "--- polymark's output:" >&2
    cat "$scratch/app.log" >&2
    echo "--- weston's log:" >&2
    tail -n 30 "$scratch/weston.log" >&2
    echo "FAIL: the sample picture is not on the screen as djpeg decodes it; last seen: $seen" >&2
    exit 1
fi
if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "FAIL: the program is no longer running: $(cat "$scratch/app.log")" >&2
    exit 1
fi
echo "every check passed"
