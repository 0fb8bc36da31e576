#!/usr/bin/env bash
# Runs the player's benchmarks beside Audacious and VLC and prints one table.
#
#   bash bench/run.sh
#
# Settings (environment): BENCH_START_REPS (start-to-window runs per player, default 7),
# BENCH_REPS (idle and playing runs per player, default 3), BENCH_SOAK_FILES (files of the memory
# runs, default 500), BENCH_BUILD (build folder, default build-bench), BENCH_UID/BENCH_GID (the
# user the players run as, default 65534: VLC refuses to run as root, so all three run as the same
# unprivileged user), BENCH_KEEP=1 keeps the work folder.
#
# Everything runs on a private X server (Xvfb, no window manager) with a private PulseAudio whose
# only sink is a null sink. Every process started here is ended on exit.

set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BENCH_BUILD:-$ROOT/build-bench}
START_REPS=${BENCH_START_REPS:-7}
REPS=${BENCH_REPS:-3}
SOAK_FILES=${BENCH_SOAK_FILES:-500}
RUN_UID=${BENCH_UID:-65534}
RUN_GID=${BENCH_GID:-65534}

say() { printf '%s\n' "$*" >&2; }

WORK=$(mktemp -d /tmp/vorendal-bench.XXXXXX)
chmod 755 "$WORK"
SERVICE_PIDS=()
cleanup() {
    local pid
    for pid in "${SERVICE_PIDS[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${SERVICE_PIDS[@]}"; do
        wait "$pid" 2>/dev/null
    done
    if [ "${BENCH_KEEP:-0}" = 1 ]; then say "work folder kept: $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- tools and players --------------------------------------------------------------------------
need=()
for pair in Xvfb:xvfb xdotool:xdotool pactl:pulseaudio-utils pulseaudio:pulseaudio \
            ffmpeg:ffmpeg audacious:audacious vlc:vlc cmake:cmake ninja:ninja-build; do
    command -v "${pair%%:*}" >/dev/null || need+=("${pair#*:}")
done
[ -e /usr/include/X11/Xlib.h ] || need+=(libx11-dev)
if [ ${#need[@]} -gt 0 ]; then
    say "installing: ${need[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}" >"$WORK/apt.log" 2>&1 ||
        { say "apt-get failed, see $WORK/apt.log"; BENCH_KEEP=1; exit 1; }
fi

say "building in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTQ_TESTS=OFF \
    -DKTQ_BENCH=ON >"$WORK/cmake.log" 2>&1 || { say "cmake failed:"; tail -20 "$WORK/cmake.log" >&2; exit 1; }
ninja -C "$BUILD" bench-session >"$WORK/build.log" 2>&1 || { say "bench-session does not build"; tail -20 "$WORK/build.log" >&2; exit 1; }
SESSION=$BUILD/bench/bench-session
OURS=$BUILD/vorendal-player
PARTS=$BUILD/bench/bench-parts
ninja -C "$BUILD" vorendal-player ktq_mpv >>"$WORK/build.log" 2>&1 || { say "the player does not build yet: its column stays empty"; OURS=; }
ninja -C "$BUILD" bench-parts >>"$WORK/build.log" 2>&1 || { say "bench-parts does not build yet"; PARTS=; }

# --- media and folders --------------------------------------------------------------------------
mkdir -p "$WORK/music" "$WORK/music2" "$WORK/empty" "$WORK/run" "$WORK/many"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=30" -ac 2 -b:a 128k "$WORK/music/tone.mp3"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=660:duration=30" -ac 2 -b:a 128k "$WORK/music2/other.mp3"
# For MIDI: 30 s of digital silence, and two MIDI files that sound from their first moment.
mkdir -p "$WORK/midi"
ffmpeg -loglevel error -f lavfi -i "anullsrc=r=44100:cl=stereo" -t 30 -b:a 128k "$WORK/midi/quiet.mp3"
# The memory soak's media: tones of 50 ms, WAV and MP3 in turn; a short video and a picture.
mkdir -p "$WORK/soak"
TONES=()
for i in $(seq 0 9); do
    for ext in wav mp3; do
        ffmpeg -loglevel error -f lavfi -i "sine=frequency=$((300 + 40 * i)):duration=0.05" "$WORK/soak/tone$i.$ext"
        TONES+=("$WORK/soak/tone$i.$ext")
    done
done
ffmpeg -loglevel error -f lavfi -i "testsrc=size=320x240:rate=25:duration=0.5" -pix_fmt yuv420p "$WORK/soak/clip.avi"
ffmpeg -loglevel error -f lavfi -i "color=c=blue:size=320x240" -frames:v 1 "$WORK/soak/picture.png"
MIXED=("$WORK/soak/tone0.wav" "$WORK/soak/clip.avi" "$WORK/soak/picture.png" "$WORK/soak/tone1.mp3")
for p in ours audacious vlc; do mkdir -p "$WORK/home-$p"; done
chown -R "$RUN_UID:$RUN_GID" "$WORK/home-"* "$WORK/run"
chmod 700 "$WORK/run"

# --- X server and sound server ------------------------------------------------------------------
# Xvfb picks a free display number itself and writes it to fd 3 once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
SERVICE_PIDS+=($!)
for _ in $(seq 200); do [ -s "$WORK/display" ] && break; sleep 0.05; done
[ -s "$WORK/display" ] || { say "Xvfb did not start (see $WORK/xvfb.log)"; BENCH_KEEP=1; exit 1; }
export DISPLAY=:$(head -n1 "$WORK/display")

export PULSE_SERVER=unix:$WORK/run/pulse.sock
setpriv --reuid="$RUN_UID" --regid="$RUN_GID" --clear-groups \
    env HOME="$WORK/home-ours" XDG_RUNTIME_DIR="$WORK/run" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
    -L "module-null-sink sink_name=bench" \
    -L "module-native-protocol-unix socket=$WORK/run/pulse.sock auth-anonymous=1" \
    >"$WORK/pulse.log" 2>&1 &
SERVICE_PIDS+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null 2>&1 || { say "PulseAudio did not start (see $WORK/pulse.log)"; BENCH_KEEP=1; exit 1; }

export DBUS_SESSION_BUS_ADDRESS=disabled:
export XDG_RUNTIME_DIR=$WORK/run
unset SESSION_MANAGER XDG_SESSION_ID WAYLAND_DISPLAY QT_QPA_PLATFORM

# --- the runs -----------------------------------------------------------------------------------
RESULTS=$WORK/results.txt
FINDINGS=$WORK/findings.txt
: >"$RESULTS"
: >"$FINDINGS"
PLAYERS=(ours audacious vlc)
[ -n "$OURS" ] || PLAYERS=(audacious vlc)

# session PLAYER KIND [options...]: runs bench-session for PLAYER; records its figures as KIND.
session() {
    local player=$1 kind=$2
    shift 2
    local cmd=() cwd=$WORK/empty
    case $player in
    ours) cmd=("$OURS"); cwd=$WORK/music ;;
    audacious) cmd=(audacious) ;;
    vlc) cmd=(vlc --no-qt-privacy-ask) ;;
    esac
    local opts=() file=
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do opts+=("$1"); shift; done
    [ $# -gt 0 ] && { shift; file=$1; }
    [ -n "$file" ] && cmd+=("$file")
    local line
    line=$(HOME=$WORK/home-$player "$SESSION" --uid "$RUN_UID" --gid "$RUN_GID" --cwd "$cwd" \
        --log "$WORK/$player.log" "${opts[@]}" -- "${cmd[@]}" 2>"$WORK/session.err")
    if [ -s "$WORK/session.err" ]; then
        sed "1s/^/($kind) /" "$WORK/session.err" >>"$FINDINGS.$player"
    fi
    say "  $player $kind: $line"
    printf '%s %s %s\n' "$player" "$kind" "$line" >>"$RESULTS"
}

say "start to window: $START_REPS runs each (after one warm-up run)"
for p in "${PLAYERS[@]}"; do session "$p" warmup; done
for _ in $(seq "$START_REPS"); do
    for p in "${PLAYERS[@]}"; do session "$p" start; done
done

say "idle: memory 3 s after the window, then CPU over 10 s ($REPS runs each)"
for r in $(seq "$REPS"); do
    for p in "${PLAYERS[@]}"; do
        extra=()
        [ "$r" = 1 ] && extra+=(--smaps-top 12)
        [ "$p" = ours ] && extra+=(--lib-check libmpv --lib-check ktq-mpv-engine --lib-check libfluidsynth)
        session "$p" idle --rss-at-ms 3000 --cpu-ms 10000 "${extra[@]}"
    done
done

say "playing a 30 s MP3: CPU over 10 s from 3 s after the window ($REPS runs each)"
for r in $(seq "$REPS"); do
    for p in "${PLAYERS[@]}"; do
        if [ "$p" = ours ]; then
            # The file list starts on the current folder, which holds only the MP3: a click on
            # its first row plays it.
            extra=()
            [ "$r" = 1 ] && extra+=(--smaps-top 12 --threads)
            session ours play --click 60,178 --click-delay-ms 1000 --rss-at-ms 2000 \
                --cpu-ms 10000 --audio-check --lib-check libmpv --lib-check libfluidsynth "${extra[@]}"
        else
            extra=()
            [ "$r" = 1 ] && extra+=(--threads)
            session "$p" play --rss-at-ms 3000 --cpu-ms 10000 --audio-check "${extra[@]}" -- "$WORK/music/tone.mp3"
        fi
    done
done

PARTS_OUT=$WORK/parts.txt
: >"$PARTS_OUT"
if [ -n "$PARTS" ]; then
    say "ours alone: URL write to playing (5 fresh processes, 4 warm switches each)"
    for _ in 1 2 3 4 5; do
        line=$(timeout 60 "$PARTS" click "$WORK/music/tone.mp3" "$WORK/music2/other.mp3" 4 2>>"$WORK/parts.log")
        say "  click: $line"
        printf 'click %s\n' "$line" >>"$PARTS_OUT"
    done
    say "ours alone: first URL 500 ms after the user's first press (5 fresh processes)"
    for _ in 1 2 3 4 5; do
        line=$(timeout 60 "$PARTS" click-after-use "$WORK/music/tone.mp3" "$WORK/music2/other.mp3" 500 2>>"$WORK/parts.log")
        say "  click-after-use: $line"
        printf 'afteruse %s\n' "$line" >>"$PARTS_OUT"
    done
    # Where the first URL's time goes (findings only): the engine module on its own, then the
    # rest; and the same first URL with Qt's OpenGL integration switched off.
    line=$(timeout 60 "$PARTS" click-split "$WORK/music/tone.mp3" "$WORK/music2/other.mp3" 0 2>>"$WORK/parts.log")
    printf 'split %s\n' "$line" >>"$PARTS_OUT"
    line=$(QT_XCB_GL_INTEGRATION=none timeout 60 "$PARTS" click "$WORK/music/tone.mp3" "$WORK/music2/other.mp3" 0 2>>"$WORK/parts.log")
    printf 'nogl %s\n' "$line" >>"$PARTS_OUT"
    say "ours alone: 100,000-file folder in the file list beside a readdir loop"
    "$PARTS" mkfiles "$WORK/many" 100000
    line=$(timeout 120 "$PARTS" filelist "$WORK/many" 5 2>>"$WORK/parts.log")
    say "  filelist: $line"
    printf 'filelist %s\n' "$line" >>"$PARTS_OUT"
    "$PARTS" mkmidi "$WORK/midi/a.mid" 20 && "$PARTS" mkmidi "$WORK/midi/b.mid" 20
    say "ours alone: MIDI click to sound (5 fresh processes: the first MIDI file, then 4 more)"
    for _ in 1 2 3 4 5; do
        line=$(timeout 60 "$PARTS" click-midi "$WORK/midi/quiet.mp3" "$WORK/midi/a.mid" "$WORK/midi/b.mid" 4 2>>"$WORK/parts.log")
        say "  click-midi: $line"
        printf 'midi %s\n' "$line" >>"$PARTS_OUT"
    done
    say "ours alone: a MIDI file as the first file, 500 ms after the first press and cold (5 each)"
    for ms in 500 0; do
        for _ in 1 2 3 4 5; do
            line=$(timeout 60 "$PARTS" click-midi-first "$WORK/midi/a.mid" "$ms" 2>>"$WORK/parts.log")
            say "  click-midi-first $ms: $line"
            printf 'midifirst%s %s\n' "$ms" "$line" >>"$PARTS_OUT"
        done
    done
    say "ours alone: memory over $SOAK_FILES short files, each played to its end (one process)"
    line=$(timeout 1200 "$PARTS" soak "$SOAK_FILES" "${TONES[@]}" 2>>"$WORK/parts.log")
    say "  soak: $line"
    printf 'soak %s\n' "$line" >>"$PARTS_OUT"
    say "ours alone: memory over $SOAK_FILES switches between sound, video and picture (one process)"
    line=$(timeout 1200 "$PARTS" switch "$SOAK_FILES" "${MIXED[@]}" 2>>"$WORK/parts.log")
    say "  switch: $line"
    printf 'switch %s\n' "$line" >>"$PARTS_OUT"
fi

# --- the table ----------------------------------------------------------------------------------
python3 - "$RESULTS" "$PARTS_OUT" <<'EOF'
import re, statistics, sys

def fields(line):
    return dict(re.findall(r'(\S+?)=("[^"]*"|\S+)', line))

runs = {}
for line in open(sys.argv[1]):
    player, kind, rest = (line.rstrip('\n').split(' ', 2) + [''])[:3]
    runs.setdefault((player, kind), []).append(fields(rest))
parts = {}
for line in open(sys.argv[2]):
    kind, rest = (line.rstrip('\n').split(' ', 1) + [''])[:2]
    parts.setdefault(kind, []).append(fields(rest))

def values(player, kind, key):
    out = []
    for f in runs.get((player, kind), []):
        try:
            out.append(float(f[key]))
        except (KeyError, ValueError):
            pass
    return out

def cell(v):
    if not v:
        return 'n/a'
    return f'{min(v):.1f}/{statistics.median(v):.1f}'

def med(v):
    return statistics.median(v) if v else None

def flag(ok):
    return '-' if ok is None else ('yes' if ok else 'NO')

rows = []
players = ['ours', 'audacious', 'vlc']
def row(name, kind, key, target_text, judge):
    v = {p: values(p, kind, key) for p in players}
    ok = judge(med(v['ours']), med(v['audacious'])) if v['ours'] else None
    rows.append([name] + [cell(v[p]) for p in players] + [target_text, flag(ok)])

def leq(limit):
    return lambda o, a: o <= limit
row('start to mapped window (ms)', 'start', 'map_ms', '<= audacious',
    lambda o, a: a is not None and o <= a)
row('resident memory, idle (MiB)', 'idle', 'rss_mib', '<= 57', leq(57))
row('CPU idle, per 10 s (ms)', 'idle', 'cpu_ms', '<= 20', leq(20))
row('CPU playing MP3, per 10 s (ms)', 'play', 'cpu_ms', '<= audacious',
    lambda o, a: a is not None and o <= a)
row('resident memory, playing (MiB)', 'play', 'rss_mib', '(info)', lambda o, a: None)

def audio_cell(p):
    v = values(p, 'play', 'audio_streams')
    return 'n/a' if not v else ('yes' if min(v) >= 1 else 'NO') + f' ({int(min(v))}-{int(max(v))})'
rows.append(['sound stream while playing'] + [audio_cell(p) for p in players] + ['>= 1 stream', '-'])

clicks = parts.get('click', [])
cold = [float(f['cold_ms']) for f in clicks if 'cold_ms' in f and float(f['cold_ms']) >= 0]
warm = [float(x) for f in clicks for x in f.get('warm_ms', '').split(',') if x and float(x) >= 0]
failed = sum(1 for f in clicks for x in [f.get('cold_ms', '-1')] + f.get('warm_ms', '').split(',') if x and float(x) < 0)
after_use = [float(f['cold_ms']) for f in parts.get('afteruse', []) if 'cold_ms' in f and float(f['cold_ms']) >= 0]
for name, v in [('URL write to playing, cold (ms)', cold),
                ('URL write to playing, first file after first use (ms)', after_use),
                ('URL write to playing, warm (ms)', warm)]:
    rows.append([name, cell(v), '', '', '< 50', flag(None if not v else (med(v) < 50 and not failed))])
fl = parts.get('filelist', [])
if fl:
    lst = [float(x) for x in fl[0].get('list_ms', '').split(',') if x]
    rd = [float(x) for x in fl[0].get('readdir_ms', '').split(',') if x]
    ok = None
    if lst and rd:
        ok = min(lst) <= 2 * min(rd)
    rows.append([f"100,000-file list, {fl[0].get('listed','?')} listed (ms)", cell(lst), '', '',
                 f'<= 2 x readdir ({cell(rd)})', flag(ok)])
else:
    rows.append(['100,000-file list (ms)', 'n/a', '', '', '<= 2 x readdir', '-'])

def series(kind, key):
    return [float(x) for f in parts.get(kind, []) for x in f.get(key, '').split(',') if x]
midi_rows = [('MIDI click to sound, first MIDI file (ms)', series('midi', 'first_sound_ms')),
             ('MIDI click to sound, next MIDI files (ms)', series('midi', 'sound_ms')),
             ('MIDI click to sound, first file after first use (ms)',
              series('midifirst500', 'first_sound_ms')),
             ('MIDI click to sound, cold (ms)', series('midifirst0', 'first_sound_ms'))]
for name, v in midi_rows:
    ok = None if not v else (med(v) < 100 and min(v) >= 0)
    rows.append([name, cell([x for x in v if x >= 0]), '', '', '< 100', flag(ok)])
# Memory over a long run: resident memory after the first files and after all of them. What the
# first files leave (libraries' first use, the video surface, allocator arenas) is in the first
# reading, taken after 10 files played through, after 100 switches (a switch brings the video
# surface and its buffers, which take longer to settle); beyond it the target is no growth but
# noise.
SOAK_NOISE_MIB = 2.0
for kind, name, after in [('soak', 'resident memory, short files played through', 10),
                          ('switch', 'resident memory, switches sound/video/picture', 100)]:
    f = (parts.get(kind) or [{}])[0]
    try:
        trace = [float(x) for x in f.get('rss_trace', '').split(',') if x]
        first = float(f['rss10_kib']) if after == 10 else trace[0]
        first, last = first / 1024, float(f['rss_kib']) / 1024
    except (KeyError, ValueError, IndexError):
        rows.append([f'{name} (MiB)', 'n/a', '', '', f'+<= {SOAK_NOISE_MIB:g}', '-'])
        continue
    ok = last - first <= SOAK_NOISE_MIB and 'stuck' not in f
    rows.append([f"{name}, {after} -> {f.get('files', '?')} (MiB)",
                 f'{first:.1f} -> {last:.1f} ({last - first:+.1f})', '', '',
                 f'+<= {SOAK_NOISE_MIB:g} (noise)', flag(ok)])

head = ['figure', 'ours', 'audacious', 'vlc', 'target', 'met?']
widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
print('values: min/median over the runs')
for r in [head] + rows:
    print(' | '.join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())
EOF

echo
echo "findings:"
for kind in idle play; do
    grep "^ours $kind " "$RESULTS" | grep -o 'mapped\[[^]]*\]=[a-z]*' | sort | uniq -c |
        sed "s/^ */  ours $kind runs: /"
done
if [ -n "$OURS" ]; then
    echo "  vorendal-player linked with libmpv: $(ldd "$OURS" | grep -q libmpv && echo yes || echo no)"
fi
if [ -s "$PARTS_OUT" ]; then
    grep '^click ' "$PARTS_OUT" | grep -o 'engine_loaded_before=[a-z]*' | sort | uniq -c |
        sed 's/^ */  engine module loaded before the first URL (runs): /'
    grep -h '^split ' "$PARTS_OUT" | sed 's/^split /  first URL, split: engine module load + rest: /; s/ warm_ms=[^ ]*//; s/ engine_loaded_before=[a-z]*//'
    grep -h '^nogl ' "$PARTS_OUT" | sed 's/^nogl /  first URL with QT_XCB_GL_INTEGRATION=none (no GL stack): /; s/ warm_ms=[^ ]*//; s/ engine_loaded_before=[a-z]*//'
    python3 - "$PARTS_OUT" <<'EOF'
import re, statistics, sys
parts = {}
for line in open(sys.argv[1]):
    kind, rest = (line.rstrip('\n').split(' ', 1) + [''])[:2]
    if not kind.startswith('midi'):
        continue
    for key, value in re.findall(r'(\S+?)=(\S+)', rest):
        parts.setdefault((kind, key), []).extend(float(x) for x in value.split(',') if x)
def cell(kind, key):
    v = [x for x in parts.get((kind, key), []) if x >= 0]
    return f'{min(v):.1f}/{statistics.median(v):.1f}' if v else 'n/a'
if any(k[0].startswith('midi') for k in parts):
    print('  MIDI click to playing (PlayStateChange(3), ms, min/median): first MIDI file '
          f"{cell('midi', 'first_play_ms')}, next {cell('midi', 'play_ms')}, first file after "
          f"first use {cell('midifirst500', 'first_play_ms')}, cold {cell('midifirst0', 'first_play_ms')}")
EOF
fi
if [ -s "$PARTS_OUT" ]; then
    # The memory runs' readings every 100 files (MiB), and the heap in use after 10 and after all.
    for kind in soak switch; do
        grep "^$kind " "$PARTS_OUT" | python3 -c '
import re, sys
for line in sys.stdin:
    f = dict(re.findall(r"(\S+?)=(\S+)", line))
    kind = line.split()[0]
    trace = ", ".join(f"{int(v) / 1024:.1f}" for v in f.get("rss_trace", "").split(",") if v)
    h10, hall = int(f.get("heap10_kib", 0)) / 1024, int(f.get("heap_kib", 0)) / 1024
    heap = f"{h10:.1f} -> {hall:.1f}"
    print(f"  {kind}: resident every 100 files (MiB): {trace}; heap in use 10 -> all (MiB): {heap}")
'
    done
fi
for p in "${PLAYERS[@]}"; do
    if [ -s "$FINDINGS.$p" ]; then sed 's/^/  /' "$FINDINGS.$p"; fi
done
