#!/usr/bin/env bash
# Runs the real window on a virtual X server of its own: checks the title and the icon,
# pastes a picture that another program put on the clipboard (Alt+P), copies it back
# (Alt+C) and compares the pixels, then closes the window as a window manager would and
# checks that the run left nothing in its home or temporary folder, nor do runs ended by
# SIGTERM and SIGHUP. An SVG on the clipboard that names another file is refused. Leaves screenshots and logs in OUTPUT_FOLDER.
#
#   window_end_to_end.sh PROGRAM OUTPUT_FOLDER CLOSE_WINDOW
#
# Exit status: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -euo pipefail

program=$1
out=$2
close_window=$3

for tool in Xvfb xclip xdotool xprop import convert compare identify; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/setup.sh installs it)"
    # CI installs every tool: there a missing one is a broken set-up, not a skip.
    [[ -n ${CI:-} ]] && exit 1
    exit 77
  fi
done

rm -rf "$out"
mkdir -p "$out/runtime" "$out/home/.config"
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

# Xvfb picks a free display number itself and writes it to fd 3 once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" 2>"$out/xvfb.log" &
pids+=($!)
poll 100 test -s "$out/display" || fail "Xvfb did not start (see $out/xvfb.log)"
export DISPLAY=":$(tr -d '[:space:]' <"$out/display")"
export XDG_RUNTIME_DIR="$out/runtime"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# A home of its own: whatever the run keeps for later runs would show up there; and a
# temporary folder of its own: whatever a run leaves behind would show up there.
mkdir -p "$out/tmp"
export TMPDIR="$out/tmp"
HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" "$program" >"$out/program.log" 2>&1 &
program_pid=$!
pids+=($program_pid)

window=
find_window() {
  window=$(xdotool search --onlyvisible --name '^Pallarizer V1\.01$' 2>/dev/null | head -n1)
  [[ -n $window ]]
}
poll 150 find_window || fail "no window titled \"Pallarizer V1.01\" appeared"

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
pids+=($!)
clipboard_offers() { xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qxF "$1"; }
poll 50 clipboard_offers image/png || fail "xclip did not take the clipboard"

# Without a window manager the window gets the focus from the pointer and XSetInputFocus.
xdotool mousemove --window "$window" 160 200
timeout 5 xdotool windowfocus --sync "$window" || true

# Picture pixel (2, 1) is drawn over the view's bottom right sixth; the view's top left
# is (8, 40) in the window.
pixel_at() { import -window "$window" -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null | tail -n1; }
pasted() { [[ $(pixel_at 268 270) == *'#102030'* ]]; }
xdotool key --clearmodifiers alt+p
poll 100 pasted || fail "Alt+P did not show the pasted picture (pixel: $(pixel_at 268 270))"

# Once the program holds the clipboard it offers Qt's own image type as well.
xdotool key --clearmodifiers alt+c
poll 100 clipboard_offers application/x-qt-image || fail "Alt+C did not take the clipboard"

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
  HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" "$program" >>"$out/program.log" 2>&1 &
  program_pid=$!
  pids+=($program_pid)
  poll 150 find_window || fail "no window appeared for SIG$signal"
  kill -s "$signal" "$program_pid"
  poll 50 ended || fail "the program did not end on SIG$signal"
  left=$(find "$out/tmp" "$out/home" -mindepth 1 ! -path "$out/home/.config")
  [[ -z $left ]] || fail "SIG$signal left:"$'\n'"$left"
done
echo "PASS: title, icon, Alt+P paste, Alt+C copy, close and signals on $DISPLAY; screenshots in $out"
