# Helpers for desktop tests written in bash (tests/desktop/<name>_test.sh). Source it:
#   source "$KTQ_DESKTOP_LIB"
# It joins the desktop session (DISPLAY, PULSE_SERVER, ... from the fixture's env file), turns on
# `set -euo pipefail`, makes a temporary folder ($KTQ_TEMP), and on exit ends the player it
# started, removes that folder and, when the script fails, leaves a screenshot in the artifacts
# folder. The C++ helpers (DesktopSession.h) do the same and more
# (sound analysis); use these for small checks.

set -euo pipefail

if [[ -z ${KTQ_DESKTOP_ENV:-} || ! -f $KTQ_DESKTOP_ENV ]]; then
    echo "desktop test: no desktop session; run it through ctest (ctest -L desktop)" >&2
    exit 1
fi
while IFS='=' read -r key value; do
    [[ -n $key ]] && export "$key=$value"
done <"$KTQ_DESKTOP_ENV"
unset WAYLAND_DISPLAY

KTQ_TEST_NAME=$(basename "$0" .sh)
KTQ_ARTIFACTS=${KTQ_DESKTOP_ARTIFACTS:-/tmp/ktq-desktop-artifacts}/$KTQ_TEST_NAME
mkdir -p "$KTQ_ARTIFACTS"
KTQ_PLAYER_PID=
# A folder of the test's own, removed when the script ends.
KTQ_TEMP=$(mktemp -d)

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# start_player FOLDER: starts the player with FOLDER as its current folder; sets KTQ_PLAYER_PID.
start_player() {
    (cd "$1" && exec "$KTQ_PLAYER") </dev/null >"$KTQ_ARTIFACTS/player.log" 2>&1 &
    KTQ_PLAYER_PID=$!
}

stop_player() {
    [[ -n $KTQ_PLAYER_PID ]] || return 0
    kill -TERM "$KTQ_PLAYER_PID" 2>/dev/null || true
    for _ in $(seq 30); do
        kill -0 "$KTQ_PLAYER_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$KTQ_PLAYER_PID" 2>/dev/null || true
    wait "$KTQ_PLAYER_PID" 2>/dev/null || true
    KTQ_PLAYER_PID=
}

# main_window [TIMEOUT]: prints the id of the player's visible window whose title starts with
# "Vorendal"; fails after TIMEOUT seconds (15).
main_window() {
    local tenths=$((${1:-15} * 10)) w
    for _ in $(seq "$tenths"); do
        for w in $(xdotool search --onlyvisible --pid "$KTQ_PLAYER_PID" 2>/dev/null || true); do
            if [[ $(window_title "$w") == Vorendal* ]]; then
                echo "$w"
                return 0
            fi
        done
        sleep 0.1
    done
    fail "the player showed no window"
}

# wait_until TENTHS COMMAND...: true once COMMAND succeeds, false after TENTHS tenths of a second.
wait_until() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# geometry WINDOW: "x y width height" on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# window_title WINDOW: the exact title (_NET_WM_NAME), trailing spaces included.
window_title() {
    local line
    line=$(xprop -id "$1" -notype _NET_WM_NAME 2>/dev/null) || return 0
    line=${line#*= \"}
    line=${line%\"*}
    printf '%b' "${line//\\\"/\"}"
}

# click_client WINDOW X Y [BUTTON]: a click at (X, Y) inside the window's client area.
click_client() {
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.1
    xdotool click "${4:-1}"
}

screenshot() {
    import -window root "$KTQ_ARTIFACTS/$1.png" 2>/dev/null || true
}

ktq_on_exit() {
    local status=$?
    if [[ $status -ne 0 ]]; then
        screenshot failure
        echo "screenshot: $KTQ_ARTIFACTS/failure.png; player log: $KTQ_ARTIFACTS/player.log" >&2
    fi
    stop_player
    rm -rf "$KTQ_TEMP"
    exit "$status"
}
trap ktq_on_exit EXIT
