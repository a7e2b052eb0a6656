"""Wake-ups of the idle window, beside a bare toolkit window with the same
focus, measured from outside under a private X server. Run inside its own
D-Bus session:
    tests/e2e/private-session python3 bench/idle_bench.py PROGRAM BARE_WINDOW
Prints one line per idle state and bus: the wake-ups a second of all the
process's threads (voluntary context switches, from /proc/PID/task/*/status)
over IDLE_SECONDS (default 10) of idling. The buses: none (no session bus),
a running accessibility bus as on every GNOME desktop, and the same with the
toolkit's accessibility bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), as for
a screen-reader user. The window is driven only with X input, so that no
assistive technology of the bench's own listens to it."""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness.waits import wait_for, wakeups  # noqa: E402
from harness.x11 import Display  # noqa: E402

SECONDS = float(os.environ.get("IDLE_SECONDS", "10"))
SETTLE = 1.5

# Where to click, from the window's top left corner: the description's
# geometry for the program, bench/bare_window.cpp's for the bare window.
MEMO, EDIT, BUTTON = (200, 200), (500, 83), (452, 203)
BARE_TEXT, BARE_EDIT, BARE_BUTTON = (200, 200), (500, 83), (509, 180)


class Window:
    def __init__(self, display, exe, env):
        self.display = display
        self.proc = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

        def shown():
            out = display.run(["xdotool", "search", "--onlyvisible", "--pid",
                               str(self.proc.pid)], check=False).stdout.split()
            return out[0] if out else None
        self.id = wait_for(shown, timeout=30, what="the window")
        self.x, self.y, _, _ = display.geometry(self.id)

    def windows(self):
        return display_windows(self.display, self.proc.pid)

    def click(self, at):
        self.display.xdotool("mousemove", self.x + at[0], self.y + at[1], "click", "1")

    def type(self, at, text):
        self.click(at)
        self.display.xdotool("key", "ctrl+a", "BackSpace", "type", "--delay", "5", text)

    def idle(self):
        time.sleep(SETTLE)
        before = wakeups(self.proc.pid)
        time.sleep(SECONDS)
        return (wakeups(self.proc.pid) - before) / SECONDS

    def close(self):
        self.proc.kill()
        self.proc.wait()


def display_windows(display, pid):
    return display.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                       check=False).stdout.split()


def program_states(window):
    """The program's idle states, each with the bare window's state of the
    same focus."""
    yield "at start", "edit", window.idle()
    window.click(MEMO)
    yield "memo focused", "text", window.idle()
    window.click(EDIT)
    yield "edit focused", "edit", window.idle()
    window.click(BUTTON)
    yield "after a run", "button", window.idle()
    window.type(EDIT, "abc")
    window.click(BUTTON)
    wait_for(lambda: len(window.windows()) > 1, what="the failure box")
    yield "failure box open", "button", window.idle()


def bare_states(window):
    yield "edit", window.idle()
    window.click(BARE_TEXT)
    yield "text", window.idle()
    window.click(BARE_BUTTON)
    yield "button", window.idle()


def environments(display, runtime):
    quiet = dict(display.env)
    for var in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"):
        quiet.pop(var, None)
    quiet["XDG_RUNTIME_DIR"] = runtime
    bus = dict(display.env)
    bus.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    bridge = dict(display.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    return [("no session bus", quiet), ("accessibility bus", bus),
            ("accessibility bus and bridge", bridge)]


def main():
    program, bare = sys.argv[1], sys.argv[2]
    # The accessibility bus is started, as a desktop session starts it.
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with Display() as display, tempfile.TemporaryDirectory() as runtime:
        for name, env in environments(display, runtime):
            window = Window(display, bare, env)
            try:
                floor = dict(bare_states(window))
            finally:
                window.close()
            window = Window(display, program, env)
            try:
                for state, focus, rate in program_states(window):
                    print("idle %s, %s: %.1f wake-ups/s, bare window (%s focused) %.1f"
                          % (state, name, rate, focus, floor[focus]))
            finally:
                window.close()


if __name__ == "__main__":
    main()
