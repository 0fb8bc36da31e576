#!/usr/bin/env bash
# The desktop that the desktop tests share: one virtual X server, a window manager, a tray host
# and a sound server whose only output is a null sink that the tests record from.
#
#   session.sh start DIR   starts them, writes DIR/env (KEY=value lines) and returns
#   session.sh stop DIR    stops everything started from DIR (by pid file) and returns
#
# CTest runs `start` as the setup and `stop` as the cleanup of the `ktq_desktop` fixture. A
# watchdog stops the session as well when the ctest that started it goes away without cleaning up.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
if [[ -z $cmd || -z $dir ]]; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
piddir=$dir/pids
logdir=$dir/logs

# The command name a pid file's process must still have before it is signalled, so that a pid
# the system has handed out again is never hit.
expected_name() {
    case $1 in
        xvfb) echo Xvfb ;;
        openbox) echo openbox ;;
        trayer) echo trayer ;;
        pulseaudio) echo pulseaudio ;;
        watchdog) echo bash ;;
    esac
}

stop_one() {
    local name=$1 file=$piddir/$1.pid pid comm
    [[ -f $file ]] || return 0
    pid=$(<"$file")
    rm -f "$file"
    [[ $pid =~ ^[0-9]+$ ]] || return 0
    comm=$(cat "/proc/$pid/comm" 2>/dev/null || true)
    [[ $comm == "$(expected_name "$name")" ]] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 30); do
        kill -0 "$pid" 2>/dev/null || return 0
        # A stopped child of ours that nobody reaps stays a zombie: that is gone enough.
        [[ $(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) == Z ]] && return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
}

stop_all() {
    if [[ ${KTQ_SESSION_WATCHDOG:-} == 1 ]]; then
        rm -f "$piddir/watchdog.pid" # this is the watchdog
    else
        stop_one watchdog
    fi
    # Clients first, the X server and the sound server last.
    stop_one trayer
    stop_one openbox
    stop_one pulseaudio
    stop_one xvfb
    rm -f "$dir/env"
}

fail() {
    echo "desktop session: $*" >&2
    local f
    for f in "$logdir"/*.log; do
        [[ -s $f ]] || continue
        echo "---- $f" >&2
        tail -n 20 "$f" >&2
    done
    stop_all
    exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# Starts a daemon detached from ctest's output pipes, in a session of its own, and records its pid.
spawn() {
    local name=$1
    shift
    setsid "$@" </dev/null >"$logdir/$name.log" 2>&1 &
    echo $! >"$piddir/$name.pid"
    check_pid "$name"
}

# A pid file must name the daemon itself (setsid execs in place when it need not fork).
check_pid() {
    local pid
    pid=$(<"$piddir/$1.pid")
    sleep 0.05
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == "$(expected_name "$1")" ]] ||
        fail "$1 did not start (pid $pid: $(cat "/proc/$pid/comm" 2>/dev/null || echo gone))"
}

start() {
    stop_all
    rm -rf "$dir/run" "$dir/home" "$logdir" "$piddir"
    mkdir -p "$piddir" "$logdir" "$dir/home" "$dir/run/pulse"
    chmod 700 "$dir/run"

    local tool
    for tool in Xvfb openbox trayer xdotool xwininfo xprop pulseaudio pactl parecord; do
        command -v "$tool" >/dev/null ||
            fail "$tool is missing; \`make test\` installs what the desktop tests need"
    done

    export DBUS_SESSION_BUS_ADDRESS=disabled:
    export HOME=$dir/home XDG_RUNTIME_DIR=$dir/run
    unset WAYLAND_DISPLAY

    # The X server picks a free display number itself and writes it to the given descriptor once
    # it accepts connections.
    local displayfile=$dir/display
    rm -f "$displayfile"
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$displayfile" </dev/null >"$logdir/xvfb.log" 2>&1 &
    echo $! >"$piddir/xvfb.pid"
    check_pid xvfb
    wait_for 100 test -s "$displayfile" || fail "Xvfb did not start"
    export DISPLAY=:$(tr -d '[:space:]' <"$displayfile")
    wait_for 50 xdpyinfo || fail "Xvfb on $DISPLAY does not answer"

    spawn openbox openbox --sm-disable
    wait_for 100 xprop -root -notype _NET_SUPPORTING_WM_CHECK ||
        fail "openbox did not take the display"
    # The window manager sets the property before it is done; one round trip through it after.
    wait_for 50 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        fail "openbox did not announce itself"

    # trayer owns the tray selection once its panel is on screen. Given a second chance: on a
    # crowded machine it has been seen not to come up at all.
    local traywin= attempt
    for attempt in 1 2; do
        spawn trayer trayer --edge top --align right --widthtype request --height 24 \
            --SetDockType true --SetPartialStrut true --transparent false --expand true
        for _ in $(seq 50); do
            traywin=$(xdotool search --onlyvisible --class trayer 2>/dev/null | head -n 1 || true)
            [[ -n $traywin ]] && break 2
            sleep 0.1
        done
        echo "trayer: no panel after 5 s (attempt $attempt); windows:" >>"$logdir/session.log"
        xwininfo -root -tree >>"$logdir/session.log" 2>&1 || true
        stop_one trayer
    done
    [[ -n $traywin ]] || fail "trayer did not show its panel"

    cat >"$dir/pulse.pa" <<EOF
load-module module-native-protocol-unix socket=$dir/run/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=ktq_null rate=44100 channels=2 sink_properties=device.description=KTQ-null
set-default-sink ktq_null
set-default-source ktq_null.monitor
EOF
    spawn pulseaudio pulseaudio -n -F "$dir/pulse.pa" --daemonize=no --use-pid-file=no \
        --exit-idle-time=-1 --disallow-exit --log-target=stderr
    export PULSE_SERVER=unix:$dir/run/pulse/native
    wait_for 100 pactl info || fail "PulseAudio did not start"
    pactl list short sinks | grep -q ktq_null || fail "PulseAudio has no null sink"

    # Everything a test (and the player it starts) needs to find this desktop.
    cat >"$dir/env.tmp" <<EOF
DISPLAY=$DISPLAY
PULSE_SERVER=$PULSE_SERVER
KTQ_PULSE_SINK=ktq_null
KTQ_PULSE_MONITOR=ktq_null.monitor
KTQ_TRAY_WINDOW=$traywin
KTQ_SESSION_DIR=$dir
DBUS_SESSION_BUS_ADDRESS=disabled:
HOME=$dir/home
XDG_RUNTIME_DIR=$dir/run
QT_QPA_PLATFORM=xcb
LC_ALL=C.UTF-8
EOF
    mv "$dir/env.tmp" "$dir/env"

    # When ctest goes away without its cleanup (interrupted, killed), nothing is left behind.
    local owner=$PPID
    KTQ_SESSION_WATCHDOG=1 setsid bash -c '
        while kill -0 '"$owner"' 2>/dev/null && [[ -f "$1/env" ]]; do sleep 1; done
        exec bash "$2" stop "$1"' watchdog "$dir" "${BASH_SOURCE[0]}" \
        </dev/null >"$logdir/watchdog.log" 2>&1 &
    echo $! >"$piddir/watchdog.pid"

    echo "desktop session on $DISPLAY: openbox, trayer (window $traywin), PulseAudio null sink;" \
        "environment in $dir/env"
}

case $cmd in
    start) start ;;
    stop)
        stop_all
        echo "desktop session in $dir stopped"
        ;;
    *)
        echo "usage: $0 start|stop DIR" >&2
        exit 2
        ;;
esac
