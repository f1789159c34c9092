# Sourced by the test scripts that start the program on a display of their own: options,
# the pass/fail count, a scratch folder, bounded waits for a visible state, the processes
# started here stopped by their pid when the test ends, a private X server (with a window
# manager where one is wanted), and the search for the sample picture on the screen.
#
# On sourcing: $scratch is a new scratch folder, removed at the end. The test sets $sample (the
# sample picture) before looking for it and, to keep the last screen and the logs for a person
# to look at, $keep.

support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# --- Options --------------------------------------------------------------------------------

# Sets a variable from each "--name value" pair of the arguments; the known names are a list,
# each "name" (into the variable name, with - as _) or "name=variable".
#   take_options "zip version prefix=wine_prefix" "$@"
take_options() {
    local known=" $1 " name variable word
    shift
    while [ $# -gt 0 ]; do
        name=${1#--}
        variable=
        for word in $known; do
            [ "$word" = "$name" ] && variable=${name//-/_}
            [ "${word%%=*}" = "$name" ] && [[ "$word" == *=* ]] && variable=${word#*=}
        done
        if [ "$1" = "$name" ] || [ -z "$variable" ]; then
            echo "unknown argument $1" >&2
            exit 2
        fi
        [ $# -ge 2 ] || {
            echo "$1 needs a value" >&2
            exit 2
        }
        printf -v "$variable" '%s' "$2"
        shift 2
    done
}

# --- Checks ---------------------------------------------------------------------------------

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
# A check that the rest cannot go on without.
die() {
    echo "FAIL: $*" >&2
    exit 1
}
# The test's end: status 1 if any check failed.
finish() {
    if [ "$failures" -gt 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "every check passed"
}

# Passes when the folder holds exactly the files listed (paths inside it), else fails and shows
# the difference.
#   expect_files FOLDER WHAT FILE...
expect_files() {
    local folder=$1 what=$2 actual wanted
    shift 2
    actual=$(cd "$folder" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
    wanted=$(printf '%s\n' "$@" | LC_ALL=C sort)
    if [ "$actual" = "$wanted" ]; then
        pass "$what holds exactly the $# expected files"
    else
        fail "$what's files differ from the expected ones (< expected, > found):"
        diff <(echo "$wanted") <(echo "$actual") >&2 || true
    fi
}

# Waits until a command succeeds, for at most $1 seconds, and fails the check $2 otherwise,
# with what the command printed last. A command that exits with 2 says looking again cannot
# help (the program has ended), and the wait ends there. What the command printed last is in
# $wait_seen afterwards.
#   wait_until SECONDS WHAT COMMAND...
wait_until() {
    local seconds=$1 what=$2 deadline status
    shift 2
    deadline=$((SECONDS + seconds))
    while :; do
        status=0
        wait_seen=$("$@" 2>&1) || status=$?
        [ "$status" -eq 0 ] && return 0
        if [ "$status" -eq 2 ]; then
            fail "$what: not so, and no longer to be expected; last seen: ${wait_seen:-nothing}"
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            fail "$what: not so after ${seconds} s; last seen: ${wait_seen:-nothing}"
            return 1
        fi
        sleep 0.2
    done
}

# --- Processes and the end of the test -------------------------------------------------------

scratch=$(mktemp -d)
started_pids=()
# Functions run first when the test ends, before the processes are stopped.
exit_hooks=()

# Starts a command in the background, its output in $scratch/NAME.log; its pid is in
# $started_pid and is stopped when the test ends.
#   start_background NAME COMMAND...
start_background() {
    local name=$1
    shift
    "$@" >"$scratch/$name.log" 2>&1 &
    started_pid=$!
    started_pids+=("$started_pid")
}

# Whether a process started here still runs; else says so, as a command for wait_until.
still_running() {
    kill -0 "$1" 2>/dev/null || {
        echo "process $1 has ended"
        return 2
    }
}

stop_started() {
    local hook pid i
    for hook in "${exit_hooks[@]}"; do
        "$hook" || true
    done
    # The last started first: the program before its display.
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
trap stop_started EXIT

# --- An X server of the test's own ----------------------------------------------------------

# Starts Xvfb with a screen of the size given (e.g. 800x600) and exports its DISPLAY. Without
# -noreset the server resets whenever its last client leaves, and a program connecting in that
# moment (the next one a test starts, once the one before has gone) is refused.
start_xvfb() {
    start_background xvfb Xvfb -displayfd 3 -noreset -screen 0 "$1x24" -nolisten tcp \
        3>"$scratch/display"
    xvfb_pid=$started_pid
    wait_until 10 "Xvfb has a display" xvfb_ready ||
        die "Xvfb did not start: $(cat "$scratch/xvfb.log")"
    export DISPLAY=":$(head -n1 "$scratch/display")"
}
xvfb_ready() {
    [ -s "$scratch/display" ] && return 0
    still_running "$xvfb_pid" || return
    echo "Xvfb runs but has written no display number"
    return 1
}

# Starts openbox on $DISPLAY and waits until it manages the screen.
start_window_manager() {
    start_background openbox openbox --sm-disable
    wait_until 10 "openbox manages the screen" window_manager_ready || die "no window manager"
    # Openbox names itself before it has looked at the windows already there, and what is sent
    # to it meanwhile can lie in a queue of its own while its main loop sleeps: a window mapped
    # then is not shown until something else happens on the display. A window of ours, mapped
    # now and framed once openbox's main loop has dealt with it (each look wakes that loop with
    # a change on the root), says the span is over; it goes before the test's own windows come.
    start_background wm-probe xmessage -name polymark-wm-probe "polymark test desktop"
    local probe=$started_pid
    wait_until 10 "openbox frames a window" window_manager_answers ||
        die "openbox framed no window: $(cat "$scratch/openbox.log")"
    kill "$probe" 2>/dev/null || true
    wait "$probe" 2>/dev/null || true
}
window_manager_answers() {
    xprop -root -f _POLYMARK_WAKE 32c -set _POLYMARK_WAKE 1 >/dev/null 2>&1
    local window
    window=$(xdotool search --onlyvisible --classname '^polymark-wm-probe$' 2>/dev/null | head -n1)
    if [ -n "$window" ] && xprop -id "$window" _NET_FRAME_EXTENTS | grep -q ' = '; then
        return 0
    fi
    echo "the probe window is ${window:+not yet framed}${window:-not shown}"
    return 1
}
window_manager_ready() {
    local check
    check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>&1)
    # xprop exits 0 even while the property is not there.
    [[ "$check" == *"window id #"* ]] && return 0
    echo "$check"
    return 1
}

# The names of the windows open beside the window $1, one a line.
other_windows() {
    local w
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        [ "$w" = "$1" ] || xdotool getwindowname "$w"
    done
}

# The visible window named Form1; else the names of the windows that are open.
# The window's title as xdotool matches it: Form1 for the start without a file; a test of a
# photo named sets the photo's own.
form_title='^Form1$'
visible_form() {
    xdotool search --onlyvisible --name "$form_title" | head -n1 | grep . ||
        { other_windows none | tr '\n' ' '; return 1; }
}

# Waits until the program's window Form1 is visible: its id is then in $window. $1 is the
# program's log, shown when the window does not come.
wait_for_form() {
    if ! wait_until 30 "a window named Form1 is on the screen" visible_form; then
        echo "program output: $(cat "$1")" >&2
        return 1
    fi
    window=$(visible_form)
    pass "the window Form1 is open"
}

# Fails unless Form1 ($1) is the only window: an error box beside it is a fault.
expect_no_other_window() {
    local others
    others=$(other_windows "$1" | tr '\n' ' ')
    if [ -n "$others" ]; then
        fail "another window is open beside Form1: $others"
    else
        pass "no error box or other window is open"
    fi
}

# --- The sample picture on the screen --------------------------------------------------------

# The sample picture as djpeg decodes it, in $scratch/sample.ppm; its options (e.g. -dct int)
# are djpeg's.
decode_sample() {
    djpeg "$@" -pnm "$sample" >"$scratch/sample.ppm"
}

# Searches $scratch/screen.ppm for $scratch/sample.ppm with find_picture.py's options, and
# prints what it found. Returns 0 when the picture is there, 1 while it is not (yet), 2 when
# the search itself failed.
search_screen() {
    local status=0
    python3 "$support/find_picture.py" "$@" "$scratch/screen.ppm" "$scratch/sample.ppm" 2>&1 ||
        status=$?
    case "$status" in
    0) return 0 ;;
    3) return 1 ;;
    *)
        echo "(the search failed with status $status)"
        return 2
        ;;
    esac
}

# One screenshot of the X screen, and the search for the picture inside the window $1, with
# find_picture.py's further options.
picture_in_window() {
    local window=$1 geometry x y width height
    shift
    # xwininfo's absolute corner: xdotool counts the frame of a reparented window twice.
    geometry=$(xwininfo -id "$window") || return 2
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
    width=$(sed -n 's/.*Width: *//p' <<<"$geometry")
    height=$(sed -n 's/.*Height: *//p' <<<"$geometry")
    import -display "$DISPLAY" -window root -depth 8 "$scratch/screen.ppm" || return 1
    printf 'in the window %s: ' "${width}x${height}+$x+$y"
    search_screen --within "$x" "$y" "$width" "$height" "$@"
}

# Looks for at most $1 seconds until the sample picture is in the window $2 (the window maps
# before its first paint is on the screen).
#   expect_picture_in_window SECONDS WINDOW [find_picture.py options...]
expect_picture_in_window() {
    local seconds=$1 window=$2
    shift 2
    decode_sample
    if wait_until "$seconds" "the sample picture is on the screen" \
        picture_in_window "$window" "$@"; then
        pass "the picture is on the screen, $wait_seen"
        return 0
    fi
    echo "a closer look: $(picture_in_window "$window" "$@" --explain)" >&2
    return 1
}
