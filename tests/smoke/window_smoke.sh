#!/usr/bin/env bash
# The window program under Xvfb: it starts with a fresh HOME, shows a window titled "Doroze" of
# 500x600, its page answers a command, and the process ends when the window is closed. Without
# a display it ends at once with status 101.
set -uo pipefail
doroze=$1
probe=$2

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
failed() {
  echo "window smoke test: $*"
  echo "--- program output:"
  cat "$work/doroze.log" 2>/dev/null
  echo "window smoke: 0 passed, 1 failed"
  exit 1
}

# No display: status 101 and one line on stderr.
env -u DISPLAY -u WAYLAND_DISPLAY "$doroze" >"$work/nodisplay.out" 2>"$work/nodisplay.err"
status=$?
[ "$status" -eq 101 ] || failed "without a display the status was $status, not 101"
[ "$(wc -l <"$work/nodisplay.err")" -eq 1 ] || failed "without a display stderr was: $(cat "$work/nodisplay.err")"

# A display of our own; Xvfb writes the number it took.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
exec 3>&-
[ -s "$work/display" ] || failed "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")

DOROZE_TRACE_CALLS=1 "$doroze" >"$work/doroze.log" 2>&1 &
app_pid=$!

size=$("$probe" size Doroze 90) || failed "no window titled Doroze appeared"
[ "$size" = "500x600" ] || failed "the window is $size, not 500x600"

answered=""
for _ in $(seq 300); do
  if grep -q "answered ok" "$work/doroze.log"; then answered=yes; break; fi
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.2
done
[ -n "$answered" ] || failed "the page answered no command"

"$probe" close Doroze 5 || failed "could not close the window"
for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then failed "the process lived on after its window closed"; fi
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || failed "the process ended with status $status"
[ -f "$HOME/.config/com.vuro.doroze/.window-state.json" ] || failed "no window state was saved"
echo "window smoke: 1 passed, 0 failed"
