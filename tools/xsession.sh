# Shared by tools/screenshot, tools/screenshot-windows, tests/valgrind/run,
# tests/desktop/run and tests/win32/run: a virtual X display (or XWayland on
# Weston, or two monitors on Xorg), a Wine prefix, a loopback server for the
# bank page, and typing into the program's window.
# Source it; call xsession_cleanup on exit. Everything started here is stopped
# by its process id.

# xdotool types through the locale: Chinese text needs a UTF-8 one.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
# A private runtime directory of this session's own, removed by xsession_cleanup.
xsession_runtime=$(mktemp -d)
export XDG_RUNTIME_DIR="$xsession_runtime"

# xsession_start_server FILE: serves FILE; sets bank_port.
xsession_start_server() {
  coproc BANK_SERVER { exec python3 tools/serve-bank.py "$1"; }
  server_pid=$BANK_SERVER_PID
  read -r bank_port <&"${BANK_SERVER[0]}"
}

# xsession_start_display [WM [WIDTHxHEIGHT]]: Xvfb on a display number it picks
# itself (no race with other displays), optionally a window manager; the screen
# is 600x320 unless given.
xsession_start_display() {
  local numfile number=
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${2:-600x320}x24" -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  # Xvfb writes the number and a line break once it accepts clients; read
  # succeeds only on a whole line. A minute only ends a hang.
  for _ in $(seq 1200); do IFS= read -r number <"$numfile" && break; sleep 0.05; done
  rm -f "$numfile"
  [[ -n "$number" ]] || { echo "Xvfb did not start"; return 1; }
  export DISPLAY=":$number"
  if [[ -n "${1:-}" ]]; then
    "$1" >/dev/null 2>&1 &
    wm_pid=$!
    # Up once it names itself to the desktop (as wmctrl, which closes windows
    # through it, needs).
    for _ in $(seq 600); do wmctrl -m >/dev/null 2>&1 && return 0; sleep 0.1; done
    echo "the window manager $1 did not start"
    return 1
  fi
}

# xsession_start_weston [WIDTHxHEIGHT]: Weston, headless and drawing with pixman,
# with XWayland (an X server whose root has no contents, as on GNOME and KDE's
# Wayland sessions); DISPLAY is its XWayland. The compositor's own window
# manager places the X windows; it has no seat: no keyboard, no pointer.
xsession_start_weston() {
  local size=${1:-1024x640} display=
  "weston" --backend=headless-backend.so --use-pixman --xwayland --idle-time=0 \
    --socket="vex-$$-$RANDOM" --width="${size%x*}" --height="${size#*x}" \
    --log="$xsession_runtime/weston.log" >/dev/null 2>&1 &
  weston_pid=$!
  # It names the X display it listens on (it starts XWayland at the first
  # client); a minute only ends a hang.
  for _ in $(seq 600); do
    display=$(grep -o 'xserver listening on display :[0-9]*' "$xsession_runtime/weston.log" \
      2>/dev/null) && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n "$display" ]] || { echo "weston did not start:"; cat "$xsession_runtime/weston.log"; return 1; }
  export DISPLAY=":${display##*:}"
}

# xsession_start_two_monitors: Xorg with the dummy video driver and two
# 1280x800 outputs side by side (DUMMY0 at 0,0, DUMMY1 at 1280,0), and jwm. Xvfb
# cannot make a second RandR output.
xsession_start_two_monitors() {
  local numfile number= conf="$xsession_runtime/xorg.conf"
  cat >"$conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "2560x800" 170.0 2560 2608 2640 2720 800 803 809 833
  Modeline "1280x800" 83.5 1280 1352 1480 1680 800 803 809 831
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "2560x800"
    Virtual 2560 800
  EndSubSection
EndSection
CONF
  numfile=$(mktemp)
  Xorg -displayfd 3 -config "$conf" -logfile "$xsession_runtime/xorg.log" -noreset -nolisten tcp \
    -novtswitch -sharevts 3>"$numfile" >/dev/null 2>&1 &
  xorg_pid=$!
  for _ in $(seq 1200); do IFS= read -r number <"$numfile" && break; sleep 0.05; done
  rm -f "$numfile"
  [[ -n "$number" ]] || { echo "Xorg did not start"; cat "$xsession_runtime/xorg.log"; return 1; }
  export DISPLAY=":$number"
  xrandr --addmode DUMMY1 1280x800
  xrandr --output DUMMY0 --mode 1280x800 --pos 0x0 --output DUMMY1 --mode 1280x800 --pos 1280x0
  jwm >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 600); do wmctrl -m >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "the window manager jwm did not start"
  return 1
}

# xsession_start_wine DIR: a Wine prefix of its own in DIR, whose UI faces draw
# Chinese with the installed CJK font (Wine's own have none).
xsession_start_wine() {
  export WINEPREFIX="$1/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # The Wine server makes the folder of its socket under TMPDIR (else /tmp, where
  # it would stay after the run): inside the caller's folder, removed with it.
  export TMPDIR="$1/tmp"
  mkdir -p "$TMPDIR"
  # Now and then a fresh prefix's first commands fail while its server and
  # services are still coming up (seen as a run that ended here without a
  # word): each is tried a few times, and what it said is shown when it never
  # works.
  xsession_wine_tries wine wineboot -i || return 1
  local face
  for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2"; do
    xsession_wine_tries wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" \
      /d 'WenQuanYi Micro Hei' /f || return 1
  done
}

# xsession_wine_tries COMMAND...: runs it, up to 5 times while it fails (a
# second apart); on the last failure prints what it said and fails.
xsession_wine_tries() {
  local out try
  for try in 1 2 3 4 5; do
    out=$("$@" 2>&1) && return 0
    sleep 1
  done
  echo "failed 5 times: $*"
  echo "$out"
  return 1
}

# xsession_type TEXT [TIMEOUT]: waits for the program's window and for it to
# have the keyboard, then types TEXT into it.
xsession_type() {
  local windows window
  windows=$(timeout "${2:-60}" xdotool search --sync --onlyvisible --name 'Vexmora') || {
    echo "no window to type into"
    return 1
  }
  window=${windows%%$'\n'*}
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window" ||
    true
  for _ in $(seq "$((${2:-60} * 10))"); do
    [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$window" ]] && break
    sleep 0.1
  done
  xdotool type --delay 150 "$1"
}

# Stops what was started, in reverse order, and waits for each to be gone.
xsession_cleanup() {
  local pid
  if [[ -n "${WINEPREFIX:-}" ]]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  for pid in "${wm_pid:-}" "${xvfb_pid:-}" "${weston_pid:-}" "${xorg_pid:-}" "${server_pid:-}"; do
    [[ -n "$pid" ]] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$xsession_runtime"
}
