# Sourced by the benchmark scripts: start_private_display starts a virtual display (Xvfb) of
# this script's own and exports DISPLAY for it; display_pid and display_file are left for the
# caller's clean-up.
start_private_display() {
    display_file=$(mktemp)
    Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$display_file" 2>/dev/null &
    display_pid=$!
    for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$display_file")"
}
