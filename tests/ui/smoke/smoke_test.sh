#!/bin/sh
# Starts the real desktop program on a virtual X server with an empty home
# and one image named on its command line, waits for its main window,
# converts with F3 and finds the completion dialog under its exact caption
# (nothing appended by the platform), closes it and the program with Alt+F4
# and checks that it ended cleanly and wrote its settings file with the
# window placement. With the desktop entry as second argument, the window's
# WM class must be the entry's StartupWMClass, so that docks and task bars
# match the two.
set -eu

program=$1
wmclass=$(sed -n "s/^StartupWMClass=//p" "${2:-/dev/null}")
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "smoke test: $tool is missing (make deps installs it)"; exit 1; }
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

printf 'P3\n2 2\n255\n255 0 0 0 255 0 0 0 255 255 255 255\n' >"$home/red.ppm"

xvfb-run -a -s "-screen 0 1280x1024x24" sh -eu -c '
  "$1" "$3" &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Rasterra\$" | head -n 1)
  [ -n "$window" ] || { echo "smoke test: no main window appeared"; kill $pid; exit 1; }
  if [ -n "$2" ] && ! xdotool search --onlyvisible --class "^$2\$" | grep -qx "$window"; then
    echo "smoke test: the main window'"'"'s WM class is not $2"; kill $pid; exit 1
  fi
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers F3
  done=$(timeout 30 xdotool search --sync --onlyvisible --name "^Conversion is complete\$" | head -n 1) || true
  [ -n "$done" ] || { echo "smoke test: no window captioned exactly \"Conversion is complete\""; kill $pid; exit 1; }
  xdotool windowfocus --sync "$done"
  xdotool key --clearmodifiers Escape
  sleep 0.5
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers alt+F4
  status=0
  timeout 30 sh -c "while kill -0 $pid 2>/dev/null; do sleep 0.2; done" || { echo "smoke test: still running after Alt+F4"; kill $pid; exit 1; }
  wait $pid || status=$?
  [ $status -eq 0 ] || { echo "smoke test: exit status $status"; exit 1; }
' smoke "$program" "$wmclass" "$home/red.ppm"

settings="$home/.config/Rasterra/rasterraSystem.dat"
[ -f "$settings" ] || { echo "smoke test: $settings was not written"; exit 1; }
grep -q '^\[System\]' "$settings" && grep -q '^OutputFormat=1' "$settings" && grep -q '^\[Form\]' "$settings" &&
  grep -q '^width=' "$settings" || { echo "smoke test: settings file incomplete:"; cat "$settings"; exit 1; }
echo "smoke test: window opened, converted, completion caption exact, closed with Alt+F4, settings written"
