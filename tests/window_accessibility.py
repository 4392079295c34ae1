#!/usr/bin/python3
"""What a screen reader finds in the Pallarizer window, read from the at-spi tree.

  window_accessibility.py tree
      Checks the window's roles, names and order, and prints the tree.
  window_accessibility.py view-name
      Prints the accessible name of the view.
  window_accessibility.py load FILE X_CURSOR
      Loads FILE through the open dialog (the focus to "Load RAW", Enter, the name typed,
      Enter). Until the view tells the new picture's size, it samples the four buttons'
      states and the pointer's cursor (X_CURSOR prints it): while the load runs the
      buttons must be shown disabled and the cursor must differ from the one at rest;
      afterwards both are as before, and the view's new name (FILE is 8192 x 8192 pixels)
      has been announced.

Exit status 0 passed, 1 failed, with the reason on stderr."""
import subprocess
import sys
import threading
import time

import pyatspi
from gi.repository import GLib

WINDOW = "Pallarizer V1.01"
EXPECTED = [("push button", "Load RAW"), ("push button", "Save RAW"), ("image", None),
            ("push button", "Copy"), ("push button", "Paste")]


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def describe(node, depth=0):
    lines = [f"{'  ' * depth}{node.getRoleName()} {node.name!r} {node.description!r}"]
    for child in node:
        if child is not None:
            lines += describe(child, depth + 1)
    return lines


def find_window():
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "Pallarizer":
                continue
            for window in app:
                if window is not None and window.name == WINDOW:
                    return app, window
        time.sleep(0.1)
    fail(f'no application "Pallarizer" with a window "{WINDOW}" in the at-spi tree')


def controls(window):
    if window.childCount != 1:
        fail("the window should hold one panel of controls:\n" + "\n".join(describe(window)))
    return list(window[0])


def check_tree():
    _, window = find_window()
    tree = "\n".join(describe(window))
    if window.getRoleName() != "frame":
        fail(f'the window is a "{window.getRoleName()}", not a "frame":\n{tree}')
    found = [(c.getRoleName(), c.name) for c in controls(window)]
    expected = [(role, name or "No picture") for role, name in EXPECTED]
    if found != expected:
        fail(f"expected the controls {expected}, found {found}:\n{tree}")
    view = controls(window)[2]
    if view.description != "No picture":
        fail(f"the empty view's description is {view.description!r}")
    print(tree)


def view_name():
    _, window = find_window()
    print(controls(window)[2].name)


def load(path, x_cursor):
    app, window = find_window()
    items = controls(window)
    buttons = [c for c in items if c.getRoleName() == "push button"]
    view = items[2]

    def cursor():
        return subprocess.run([x_cursor], check=True, capture_output=True, text=True).stdout.strip()

    def enabled():
        # Asked afresh each time: the client's cache may lag behind the window.
        for b in buttons:
            b.clearCache()
        return [b.getState().contains(pyatspi.STATE_SENSITIVE) for b in buttons]

    at_rest = cursor()
    before = view.name
    if enabled() != [True] * 4:
        fail(f"before the load the buttons are {enabled()}")

    def xdotool(*args):
        subprocess.run(["xdotool", *args], check=True)

    buttons[0].queryComponent().grabFocus()
    time.sleep(0.2)
    xdotool("key", "--clearmodifiers", "Return")
    deadline = time.monotonic() + 15
    while not any(w is not None and w.getRoleName() == "dialog" for w in app):
        if time.monotonic() > deadline:
            fail("Enter on \"Load RAW\" opened no dialog:\n" + "\n".join(describe(app)))
        time.sleep(0.1)
    time.sleep(0.5)  # the dialog's name field takes the focus
    xdotool("type", "--delay", "5", path)

    announced = []

    def on_name(event):
        if event.source is not None and event.source.getRoleName() == "image":
            announced.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    samples = []
    deadline = time.monotonic() + 90
    done = []
    # Enter goes to the dialog from inside the loop that samples, so that the first sample
    # comes as the load begins: a load takes a fraction of a second.
    enter = []

    # The pointer's cursor is the X server's to tell, and is asked on a thread of its own:
    # each sample of the buttons waits for the busy window to answer, so a load that ends
    # within one sample would leave the cursor seen only after it.
    cursors = []
    sampling = threading.Event()

    def sample_cursors():
        while not sampling.is_set():
            cursors.append(cursor())

    cursor_thread = threading.Thread(target=sample_cursors)

    def tick():
        if not enter:
            cursor_thread.start()
            enter.append(subprocess.Popen(["xdotool", "key", "--clearmodifiers", "Return"]))
            return True
        if done:
            # Over: the announcement may still be on its way.
            if done[0] in announced or time.monotonic() > done[1]:
                pyatspi.Registry.stop()
            return True
        view.clearCache()
        sample = (enabled(), cursor(), view.name)
        samples.append(sample)
        if sample[2] != before and sample[0] == [True] * 4:
            done.extend([sample[2], time.monotonic() + 5])
        elif time.monotonic() > deadline:
            pyatspi.Registry.stop()
        return True

    GLib.timeout_add(20, tick)
    pyatspi.Registry.start()
    if enter[0].wait() != 0:
        fail("xdotool could not press Enter in the open dialog")
    pyatspi.Registry.deregisterEventListener(on_name, "object:property-change:accessible-name")
    sampling.set()
    cursor_thread.join()

    # A sample asks the buttons one after the other, and the load may end between two of
    # them: each button must be seen disabled in some sample, the cursor changed in some.
    disabled = [any(not s[0][i] for s in samples) for i in range(4)]
    busy_cursors = [c for c in cursors if c != at_rest]
    last = samples[-1]
    report = f"cursor at rest {at_rest}; samples (buttons, cursor, view):\n" + "\n".join(
        map(str, samples[:10] + samples[-3:]))
    if not all(disabled) or not busy_cursors:
        fail("no sample during the load showed disabled buttons and another cursor; " + report +
             f"\nbuttons seen disabled: {disabled}; cursors: {sorted(set(cursors))}")
    if last[0] != [True] * 4 or last[1] != at_rest:
        fail("after the load the buttons or the cursor did not come back; " + report)
    if last[2] != "Picture, 8192 x 8192 pixels":
        fail("the view never told the loaded picture's size; " + report)
    if last[2] not in announced:
        fail(f"the view's new name was not announced (heard {announced}); " + report)
    print(f"{len(busy_cursors)} of {len(cursors)} cursors busy; view: {last[2]}; "
          f"cursor {at_rest} at rest, {busy_cursors[0]} busy")


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "tree":
        check_tree()
    elif command == "view-name":
        view_name()
    elif command == "load" and len(sys.argv) == 4:
        load(sys.argv[2], sys.argv[3])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
