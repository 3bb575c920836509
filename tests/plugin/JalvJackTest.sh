#!/usr/bin/env bash
# JalvJackTest.sh FOLDER URI RECEIVER: the LV2 bundle in FOLDER in a real host,
# end to end: a JACK server with its dummy backend (no sound card), jalv hosting
# the plug-in, and a small JACK client (python3-jack-client) that sends it ten
# "Mute" controller messages through JACK MIDI, about 100 ms apart, while feeding
# its audio inputs a level of 0.25. Checks:
#  1. the receiver got the ten requests, in order, the state toggling 1, 0, 1, ...;
#  2. the plug-in's audio outputs carried the level through (not silenced);
#  3. jalv ends on SIGINT, and the plug-in's log shows the ten posts.
# A bundle built with the sanitizers cannot run in jalv: JUCE's LV2 wrapper reads
# jalv's atom events at addresses UBSan calls misaligned, and the build stops at
# the first such report. The package's test runs this on the installed plug-in.
set -uo pipefail
folder="$(realpath "$1")"
uri="$2"
receiver="$3"
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
failures=0

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export JACK_DEFAULT_SERVER="quillet-test-$$" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
export LV2_PATH="$folder"
mkdir -p "$HOME/Documents/Marrowick/Quillet" "$XDG_CONFIG_HOME"

# The receiver, on a free port; the examples' configuration pointed at it.
"$receiver" --port 0 --status 201 > "$work/received" 2>&1 &
pids+=($!)
for _ in $(seq 200); do grep -q listening "$work/received" && break; sleep 0.05; done
port="$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/received" | head -1)"
[ -n "$port" ] || { echo "FAIL: the receiver did not start"; cat "$work/received"; exit 1; }
examples="$(dirname "$0")/../../examples"
cp "$examples"/*.csv "$HOME/Documents/Marrowick/Quillet/"
sed -i "s|^Service,.*|Service,http://127.0.0.1:$port/api/json|" "$HOME/Documents/Marrowick/Quillet/DC.csv"

# JACK, with no sound card: the dummy backend keeps time.
jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done
jack_lsp > /dev/null 2>&1 || { echo "FAIL: jackd did not start"; cat "$work/jackd.log"; exit 1; }

# jalv's console quits at the end of its standard input: a FIFO held open.
mkfifo "$work/stdin"
sleep 600 > "$work/stdin" &
pids+=($!)
jalv -n quillet "$uri" < "$work/stdin" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)
for _ in $(seq 300); do jack_lsp 2>/dev/null | grep -q "^quillet:in$" && break; sleep 0.1; done
jack_lsp 2>/dev/null | grep -q "^quillet:in$" || { echo "FAIL: jalv did not load $uri"; cat "$work/jalv.log"; exit 1; }

# The sender: MIDI out and audio out into the plug-in, its audio back in.
/usr/bin/python3 - > "$work/sender.log" 2>&1 << 'EOF'
import struct, sys, threading, time
import jack

client = jack.Client("quillet-sender", no_start_server=True)
midi = client.midi_outports.register("midi")
audio = [client.outports.register(f"audio_{i}") for i in (1, 2)]
back = [client.inports.register(f"back_{i}") for i in (1, 2)]
level = struct.pack(f"{client.blocksize}f", *([0.25] * client.blocksize))
lock = threading.Lock()
state = {"due": 0, "sent": 0, "cycles": 0, "back": [0.0, 0.0]}

@client.set_process_callback
def process(frames):
    midi.clear_buffer()
    for port in audio:
        port.get_buffer()[:] = level
    with lock:
        state["cycles"] += 1
        # Once the output has settled, the level that came back.
        if state["cycles"] > 20:
            for i, port in enumerate(back):
                samples = memoryview(port.get_buffer()).cast("f")
                state["back"][i] = max(state["back"][i], max(samples))
        if state["sent"] < state["due"]:
            midi.write_midi_event(0, bytes([0xB0, 20, 127]))
            state["sent"] += 1

with client:
    for i in (1, 2):
        client.connect(f"quillet-sender:audio_{i}", f"quillet:audio_in_{i}")
        client.connect(f"quillet:audio_out_{i}", f"quillet-sender:back_{i}")
    client.connect("quillet-sender:midi", "quillet:in")
    time.sleep(0.3)
    for n in range(1, 11):
        with lock:
            state["due"] = n
        time.sleep(0.1)
    time.sleep(0.5)
    with lock:
        print("sent", state["sent"])
        print("back", " ".join(f"{v:.3f}" for v in state["back"]))
EOF
sender_rc=$?
cat "$work/sender.log"
[ $sender_rc -eq 0 ] || fail "the sender exited with $sender_rc"
grep -qx "sent 10" "$work/sender.log" || fail "the sender did not send ten messages"
grep -qx "back 0.250 0.250" "$work/sender.log" || fail "the plug-in did not pass the audio through"

# 1. The ten requests, in order.
mutes="$(sed -n 's|.*"mix/chan/0/matrix/mute":\([01]\)}.*|\1|p' "$work/received" | tr -d '\n')"
[ "$mutes" = "1010101010" ] || fail "the receiver got the mute states \"$mutes\", not 1010101010"

# 3. jalv ends on SIGINT; the plug-in's log holds the posts.
kill -INT "$jalv_pid"
for _ in $(seq 100); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$jalv_pid" 2>/dev/null; then fail "jalv did not end on SIGINT"; fi
logs="$(find "$HOME" -name 'Quillet*.txt' 2>/dev/null | sort -u)"
if [ -z "$logs" ]; then
    fail "no log of the plug-in"
else
    answered="$(cat $logs | grep -c "HTTP status: 201")"
    [ "$answered" -eq 10 ] || fail "the plug-in's log shows $answered posts answered 201, not 10"
fi

if [ "$failures" -ne 0 ]; then
    echo "== jalv:"; cat "$work/jalv.log"; echo "== received:"; cat "$work/received"
fi
echo "$failures failed"
[ "$failures" -eq 0 ]
