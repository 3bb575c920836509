#!/usr/bin/env bash
# with-receiver.sh RECEIVER COMMAND...: starts the Linux quillet-receiver on a free
# loopback port answering 201, runs the command with QUILLET_RECEIVER_PORT set (a
# Windows program under Wine reaches it: Wine shares the loopback), then stops the
# receiver. The command's exit status is the script's.
set -uo pipefail
receiver="$1"
shift
out=$(mktemp)
"$receiver" --port 0 --status 201 > "$out" 2>&1 &
pid=$!
for _ in $(seq 200); do grep -q listening "$out" && break; sleep 0.05; done
port=$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$out" | head -1)
if [ -z "$port" ]; then
    echo "with-receiver: the receiver did not start"; cat "$out"; kill "$pid" 2>/dev/null; exit 1
fi
QUILLET_RECEIVER_PORT="$port" "$@"
rc=$?
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
echo "== the receiver got:"; cat "$out"; rm -f "$out"
exit $rc
