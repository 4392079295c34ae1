#!/usr/bin/env bash
# Runs the real window on virtual X servers of its own. First where it opens: at its
# place on a large screen, moved just enough on a 1366 x 768 one and at a scale factor of
# 2. Then, with a screen reader's view of it through at-spi on a private D-Bus session:
# checks the title, the icon, the empty view's frame and the accessibility tree; pastes a
# picture that another program put on the clipboard (Alt+P), copies it back (Alt+C) and
# compares the pixels; loads a large RLE file and watches the buttons and the cursor while
# it loads; then closes the window as a window manager would and checks that the run
# left nothing in its home or temporary folder, nor do runs ended by SIGTERM and SIGHUP. An
# SVG on the clipboard that names another file is refused. Leaves screenshots and logs in
# OUTPUT_FOLDER.
#
#   window_end_to_end.sh PROGRAM OUTPUT_FOLDER CLOSE_WINDOW X_CURSOR ACCESSIBILITY_SCRIPT
#
# Exit status: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -euo pipefail

program=$1
out=$2
close_window=$3
x_cursor=$4
accessibility=$5
# Debian's own Python, which has pyatspi, whatever python3 comes first in PATH.
python=/usr/bin/python3

for tool in Xvfb xclip xdotool xprop xwininfo xdpyinfo import convert compare identify dbus-daemon \
  dbus-send "$python"; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/setup.sh installs it)"
    # CI installs every tool: there a missing one is a broken set-up, not a skip.
    [[ -n ${CI:-} ]] && exit 1
    exit 77
  fi
done
if ! "$python" -c 'import pyatspi' 2>/dev/null; then
  echo "SKIP: python3-pyatspi is missing (scripts/setup.sh installs it)"
  [[ -n ${CI:-} ]] && exit 1
  exit 77
fi

rm -rf "$out"
mkdir -p "$out/runtime" "$out/home/.config" "$out/a11y-home"
chmod 700 "$out/runtime"

pids=()
cleanup() {
  # Newest first: the program and xclip go before their X server.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [[ -n ${DISPLAY:-} ]] && import -window root "$out/failure.png" 2>/dev/null || true
  echo "--- program log ---" >&2
  cat "$out/program.log" >&2 2>/dev/null || true
  echo "--- X server log ---" >&2
  tail -n 20 "$out/xvfb.log" >&2 2>/dev/null || true
  exit 1
}

# Runs the command until it succeeds, at most $1 times, a tenth of a second apart.
poll() {
  local tries=$1
  shift
  for ((try = 0; try < tries; try++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# start_x WIDTHxHEIGHT: a virtual X server of that size; DISPLAY names it. Xvfb picks a
# free display number itself and writes it to fd 3 once it is ready. -noreset: without a
# window manager the server resets whenever its last client leaves (xdpyinfo below, the
# program's own check that the display answers), and refuses whoever connects meanwhile.
start_x() {
  rm -f "$out/display"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$out/display" 2>>"$out/xvfb.log" &
  x_pid=$!
  pids+=($x_pid)
  poll 100 test -s "$out/display" || fail "Xvfb did not start (see $out/xvfb.log)"
  export DISPLAY=":$(tr -d '[:space:]' <"$out/display")"
  # Answering, not only listening: a program started earlier could not open it.
  poll 100 xdpyinfo >/dev/null 2>&1 || fail "Xvfb on $DISPLAY does not answer (see $out/xvfb.log)"
}
export XDG_RUNTIME_DIR="$out/runtime"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR DBUS_SESSION_BUS_ADDRESS

# start_program [VARIABLE=VALUE...]: the program, with a home of its own (whatever the run
# keeps for later runs would show up there), and its window found.
window=
find_window() {
  window=$(xdotool search --onlyvisible --name '^Pallarizer V1\.01$' 2>/dev/null | head -n1)
  [[ -n $window ]]
}
# It has a temporary folder of its own too: whatever a run leaves behind would show up there.
mkdir -p "$out/tmp"
launch() {
  env HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" TMPDIR="$out/tmp" "$@" "$program" \
    >>"$out/program.log" 2>&1 &
  program_pid=$!
  pids+=($program_pid)
}
start_program() {
  launch "$@"
  poll 150 find_window && return 0
  # Once, a loaded CI machine saw the program find no X server that xdpyinfo had just
  # reached. Say what the server was doing then, and try a second time only in that case.
  if ! kill -0 "$program_pid" 2>/dev/null && grep -q 'nothing answers there' "$out/program.log"; then
    echo "note: the program found no X server on $DISPLAY; xdpyinfo: $(xdpyinfo >/dev/null 2>&1 &&
      echo answers || echo 'does not answer'); Xvfb $(kill -0 "$x_pid" 2>/dev/null &&
      echo 'is running' || echo 'has ended'); its log:" >&2
    tail -n 20 "$out/xvfb.log" >&2
    : >"$out/program.log"
    launch "$@"
    poll 150 find_window && return 0
  fi
  fail "no window titled \"Pallarizer V1.01\" appeared"
}

stop() {
  kill "$@" 2>/dev/null || true
  wait "$@" 2>/dev/null || true
}

# The window's top-left corner on the screen, in the screen's pixels.
place() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    END { print x "," y }'
}

# Where it opens: its place when the whole window fits there (there is no window manager
# here, so the frame is as stored), else moved up or left just enough.
for run in "1366x768 - 314,348" "1280x1024 QT_SCALE_FACTOR=2 608,184"; do
  read -r screen setting expected <<<"$run"
  start_x "$screen"
  settings=()
  [[ $setting != - ]] && settings=("$setting")
  start_program "${settings[@]}"
  # Poll: the window may still be on its way to its place when it first shows.
  at_place() { [[ $(place) == "$expected" ]]; }
  poll 20 at_place || fail "on a $screen screen ($setting) the window opened at $(place), not $expected"
  stop "$program_pid"
  stop "$x_pid"
done

start_x 1280x1024

# A D-Bus session of its own with the accessibility bus started on it: Qt joins that bus
# only when it is already there. Both keep their files in a home of their own.
HOME="$out/a11y-home" XDG_CACHE_HOME="$out/a11y-home/.cache" dbus-daemon --session --nofork \
  --print-address=4 4>"$out/bus" 2>"$out/dbus.log" &
pids+=($!)
poll 50 test -s "$out/bus" || fail "dbus-daemon did not start (see $out/dbus.log)"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$out/bus")
dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress \
  >/dev/null || fail "the accessibility bus did not start (see $out/dbus.log)"
a11y() { HOME="$out/a11y-home" XDG_CACHE_HOME="$out/a11y-home/.cache" "$python" "$accessibility" "$@"; }

start_program QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
[[ $(place) == 314,466 ]] || fail "on a 1280x1024 screen the window opened at $(place), not 314,466"

# The title exactly, with nothing appended, and the program's name as the window class.
names=$(xprop -id "$window" _NET_WM_NAME WM_NAME WM_CLASS)
for expected in '_NET_WM_NAME(UTF8_STRING) = "Pallarizer V1.01"' \
  'WM_NAME(STRING) = "Pallarizer V1.01"' 'WM_CLASS(STRING) = "pallarizer", "Pallarizer"'; do
  grep -qxF "$expected" <<<"$names" || fail "expected $expected, got:"$'\n'"$names"
done

# The program's own icon, also when it runs from the build tree.
has_icon() { xprop -id "$window" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = '; }
poll 50 has_icon || fail "the window has no icon"

# A picture of six colours, put on the clipboard by xclip as another program would.
printf 'P3\n3 2\n255\n0 0 0  255 0 0  0 255 0\n0 0 255  255 255 255  16 32 48\n' >"$out/in.ppm"
convert "$out/in.ppm" "png24:$out/in.png"
xclip -quiet -selection clipboard -t image/png -i "$out/in.png" >/dev/null 2>&1 &
xclip_pid=$!
pids+=($xclip_pid)
clipboard_offers() { xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qxF "$1"; }
poll 50 clipboard_offers image/png || fail "xclip did not take the clipboard"

# Without a window manager the window gets the focus from the pointer and XSetInputFocus.
xdotool mousemove --window "$window" 160 200
timeout 5 xdotool windowfocus --sync "$window" || true

# Picture pixel (2, 1) is drawn over the view's bottom right sixth; the view's top left
# is (8, 40) in the window.
pixel_at() { import -window "$window" -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null | tail -n1; }
colour_at() { pixel_at "$@" | grep -o '#[0-9A-F]\{6\}'; }

# The empty view: a frame round the button face.
background=$(colour_at 4 200)
[[ $(colour_at 8 200) != "$background" && $(colour_at 320 40) != "$background" ]] ||
  fail "the empty view has no frame (edge $(colour_at 8 200), background $background)"
[[ $(colour_at 100 200) == "$background" ]] || fail "the empty view is not the button face inside"

# Roles, names and order as a screen reader finds them.
a11y tree >"$out/accessibility.txt" || fail "the accessibility tree is wrong (above)"
pasted() { [[ $(pixel_at 268 270) == *'#102030'* ]]; }
xdotool key --clearmodifiers alt+p
poll 100 pasted || fail "Alt+P did not show the pasted picture (pixel: $(pixel_at 268 270))"
[[ $(a11y view-name) == "Picture, 3 x 2 pixels" ]] || fail "the view is named $(a11y view-name)"

# Copy offers one format, a PNG: no other needs making.
xdotool key --clearmodifiers alt+c
xclip_owner_gone() { ! kill -0 "$xclip_pid" 2>/dev/null; }
poll 100 xclip_owner_gone || fail "Alt+C did not take the clipboard"
targets=$(xclip -selection clipboard -t TARGETS -o | grep -v -x -e TARGETS -e MULTIPLE \
  -e TIMESTAMP -e SAVE_TARGETS | sort | tr '\n' ' ')
[[ $targets == "image/png " ]] || fail "the copy offers $targets, not only image/png"

xclip -selection clipboard -t image/png -o >"$out/out.png" || fail "no PNG on the clipboard"
size=$(identify -format '%wx%h' "$out/out.png")
[[ $size == 3x2 ]] || fail "the copied picture is $size, not 3x2"
differing=$(compare -metric AE "$out/in.png" "$out/out.png" null: 2>&1) || true
[[ $differing == 0 ]] || fail "the copied picture differs from the pasted one in $differing pixels"

# Neither box showed: the error display is captioned "Pallarizer" alone.
if boxes=$(xdotool search --onlyvisible --name '^(Pallarizer|Error|Warning|Confirm)$' 2>/dev/null); then
  fail "unexpected box: $(xprop -id "${boxes%%$'\n'*}" WM_NAME)"
fi

import -window root "$out/screenshot.png"
import -window "$window" "$out/window.png"

# An SVG that names another file is no picture to paste: the file is not reached.
convert -size 3x2 xc:'#00FF00' "png24:$out/secret.png"
printf '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="3" height="2"><image width="3" height="2" xlink:href="%s"/></svg>\n' \
  "$out/secret.png" >"$out/reaching.svg"
xclip -quiet -selection clipboard -t image/svg -i "$out/reaching.svg" >/dev/null 2>&1 &
pids+=($!)
poll 50 clipboard_offers image/svg || fail "xclip did not take the clipboard for the SVG"
xdotool key --clearmodifiers alt+p
box=
find_box() {
  box=$(xdotool search --onlyvisible --name '^Pallarizer$' 2>/dev/null | head -n1)
  [[ -n $box ]]
}
poll 100 find_box || fail "pasting an SVG that names another file showed no error (pixel: $(pixel_at 268 270))"
[[ $(pixel_at 268 270) == *'#102030'* ]] || fail "the view changed: $(pixel_at 268 270)"
timeout 5 xdotool windowfocus --sync "$box" || true
xdotool key --clearmodifiers Return
gone() { ! xdotool search --onlyvisible --name '^Pallarizer$' >/dev/null 2>&1; }
poll 50 gone || fail "the error box did not close"

# A 64-megapixel RLE file of noise, a run byte a pixel: long enough a load to watch the
# buttons shown disabled and the wait cursor, the view's new name announced, and both
# back as before once it is over.
"$python" - "$out/noise.RAW" <<'EOF_RLE'
import os, struct, sys
side = 8192
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<ii", side, side))
    f.write(b"".join(struct.pack("<i", 4 * side + k * (side - 4)) for k in range(side)))
    f.write(os.urandom(side * side).translate(bytes(4 | (i & 3) for i in range(256))))
EOF_RLE
xdotool mousemove --window "$window" 160 200
a11y load "$out/noise.RAW" "$x_cursor" >"$out/load.txt" || fail "the load was not shown busy (above)"
rm -f "$out/noise.RAW"

# Closed, the program ends at once and leaves nothing in its home for a later run.
"$close_window" "$window" || fail "could not ask the window to close"
ended() { ! kill -0 "$program_pid" 2>/dev/null; }
poll 50 ended || fail "the program did not end when its window was closed"
left=$(find "$out/home" -mindepth 1 ! -path "$out/home/.config")
[[ -z $left ]] || fail "the run left in its home folder:"$'\n'"$left"
left=$(find "$out/tmp" -mindepth 1)
[[ -z $left ]] || fail "the run left in its temporary folder:"$'\n'"$left"

# Ended by a signal (a logout sends SIGHUP), it leaves nothing behind either.
for signal in TERM HUP; do
  start_program
  kill -s "$signal" "$program_pid"
  poll 50 ended || fail "the program did not end on SIG$signal"
  left=$(find "$out/tmp" "$out/home" -mindepth 1 ! -path "$out/home/.config")
  [[ -z $left ]] || fail "SIG$signal left:"$'\n'"$left"
done
echo "PASS: places, title, icon, accessibility, Alt+P paste, SVG refusal, Alt+C copy, busy load," \
  "close and signals; screenshots in $out"
