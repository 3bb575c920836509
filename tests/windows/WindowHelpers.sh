# Sourced by the Windows tests that run Quillet under Wine on Xvfb.

# wine_folder NAME: the Windows path in the environment variable NAME (C:\...).
# A Wine start that races a wineserver going down prints a ShellExecuteEx error
# instead, so the answer is checked and asked again (five tries); empty if
# Wine never answers with a path.
wine_folder() {
    local name="$1" answer
    for _ in 1 2 3 4 5; do
        answer="$(wine cmd /c "echo %$name%" 2>/dev/null </dev/null | tr -d '\r')"
        if [[ "$answer" =~ ^[A-Za-z]:\\[^$'\n']*$ ]]; then printf '%s' "$answer"; return 0; fi
        sleep 1
    done
    return 1
}

# unix_path WINDOWS_PATH: where that path is in the prefix.
unix_path() { winepath -u "$1" 2>/dev/null </dev/null | tr -d '\r'; }

# restart_wineserver: stops the prefix's wineserver and every program in it,
# and starts a persistent one again, so the next test does not race a server
# that is going down.
restart_wineserver() {
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    wineserver -p >/dev/null 2>&1 </dev/null
    wine cmd /c exit >/dev/null 2>&1 </dev/null
}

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
