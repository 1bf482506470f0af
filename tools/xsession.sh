# Shared by tools/screenshot and tests/valgrind/run: a virtual X display, a
# loopback server for the bank page, and typing into the program's window.
# Source it; call xsession_cleanup on exit.

# xsession_start_server FILE: serves FILE; sets bank_port.
xsession_start_server() {
  coproc BANK_SERVER { exec python3 tools/serve-bank.py "$1"; }
  server_pid=$BANK_SERVER_PID
  read -r bank_port <&"${BANK_SERVER[0]}"
}

# xsession_start_display [WM]: Xvfb on a free display, optionally a window manager.
xsession_start_display() {
  local n
  for n in $(seq 90 190); do [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || break; done
  Xvfb ":$n" -screen 0 600x320x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  if [[ -n "${1:-}" ]]; then
    "$1" >/dev/null 2>&1 &
    wm_pid=$!
    sleep 0.5
  fi
}

# xsession_type TEXT [TIMEOUT]: waits for the program's window, types TEXT into it.
xsession_type() {
  timeout "${2:-60}" xdotool search --sync --onlyvisible --name 'Vexmora' >/dev/null
  sleep 1
  local window
  window=$(xdotool search --onlyvisible --name 'Vexmora' | head -1)
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus "$window" || true
  xdotool type --delay 150 "$1"
}

xsession_cleanup() {
  kill "${wm_pid:-}" "${xvfb_pid:-}" "${server_pid:-}" 2>/dev/null || true
}
