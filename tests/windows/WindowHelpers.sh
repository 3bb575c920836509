# Sourced by the Windows tests that start Quillet.exe under Wine on Xvfb.

# wait_for_window NAME SECONDS: true once a visible window of that exact name is there.
wait_for_window() {
    local name="$1" seconds="$2"
    for _ in $(seq $((seconds * 10))); do
        if xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

# close_quillet PID: Alt+F4 on the "Quillet" window, as its close button does,
# until the process ends (ten tries, 3 s each); true when it ended.
close_quillet() {
    local pid="$1" window
    window=$(xdotool search --onlyvisible --name '^Quillet$' | head -1)
    for _ in $(seq 10); do
        xdotool windowactivate --sync "$window" >/dev/null 2>&1
        xdotool key --window "$window" alt+F4 >/dev/null 2>&1
        for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$pid" 2>/dev/null || return 0
    done
    return 1
}
