"""Runs the real program in a private X server and reads it from outside.

Each test gets its own Xvfb display with openbox as window manager; input is
real X input through xdotool; the window is read back through the
accessibility tree (AT-SPI), so the test sees what a screen reader would.
The caller runs inside its own D-Bus session (dbus-run-session).
"""

import os
import signal
import subprocess
import time

import pyatspi

PROGRAM = os.environ.get("PWBATCH", "build/bin/pwbatch")
TITLE = "FIRE MONKEY  TEST"

# Children of the window, in creation order.
CONTROLS = ["Label1", "Label2", "Label3", "LBL_START", "LBL_END", "Memo1", "edt_nPswd",
            "edt_nChr", "chkbox_PSWD", "Button1", "ListBox1", "Label4", "Label5", "Label6"]


def wait_for(predicate, timeout=10.0, step=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(step)


class Display:
    """A private X server with a window manager."""

    def __enter__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        LANG="en_US.UTF-8")
        for var in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "LC_ALL", "LC_TIME"):
            self.env.pop(var, None)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self.run(["wmctrl", "-m"], check=False).returncode == 0,
                 what="window manager")
        # Bring the accessibility registry up before the program looks for it.
        pyatspi.Registry.getDesktop(0)
        return self

    def __exit__(self, *exc):
        for proc in (self.wm, self.xvfb):
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()

    def run(self, args, check=True):
        return subprocess.run(args, env=self.env, check=check, capture_output=True, text=True)

    def xdotool(self, *args):
        return self.run(["xdotool", *map(str, args)]).stdout.strip()

    def windows(self, name):
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"],
                       check=False).stdout.split()
        return out

    def screenshot(self, path, window="root"):
        self.run(["import", "-window", str(window), path])


class Program:
    """The program under test, started on a display."""

    def __init__(self, display, exe=PROGRAM, env=None):
        self.display = display
        self.proc = subprocess.Popen([exe], env=env or display.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)

    def wait(self, timeout=15):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise AssertionError("the program did not end")
        self.stdout, self.stderr = self.proc.communicate()
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.communicate()

    def window(self):
        ids = wait_for(lambda: self.display.windows(TITLE), what="the main window")
        return ids[0]

    # Accessibility ------------------------------------------------------

    def app(self):
        def find():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == self.proc.pid:
                    return app
            return None
        return wait_for(find, what="the program's accessibility tree")

    def form(self):
        def find():
            app = self.app()
            for i in range(app.childCount):
                child = app.getChildAtIndex(i)
                if child is not None and child.name == TITLE:
                    return child
            return None
        return wait_for(find, what="the window in the accessibility tree")

    def control(self, name):
        return self.form().getChildAtIndex(CONTROLS.index(name))

    def label(self, name):
        return self.control(name).name

    def text(self, name):
        text = self.control(name).queryText()
        return text.getText(0, -1)

    def checked(self, name):
        return self.control(name).getState().contains(pyatspi.STATE_CHECKED)

    def dialog_text(self):
        """The text of an open message box, or None."""
        app = self.app()
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is None or child.name == TITLE:
                continue
            for j in range(child.childCount):
                inner = child.getChildAtIndex(j)
                try:
                    return inner.queryText().getText(0, -1)
                except NotImplementedError:
                    continue
        return None

    # Real input ---------------------------------------------------------

    def click(self, name, repeat=1, delay_ms=100):
        self.window()
        # Screen coordinates: the bridge reports the same for window ones.
        extents = self.control(name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x = extents.x + extents.width // 2
        y = extents.y + extents.height // 2
        self.display.xdotool("mousemove", x, y)
        self.display.xdotool("click", "--repeat", repeat, "--delay", delay_ms, 1)

    def type_into(self, name, text):
        self.click(name)
        self.display.xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
        if text:
            self.display.xdotool("type", "--delay", 5, text)
        wait_for(lambda: self.text(name) == text, what=name + " to hold " + repr(text))

    def key(self, *keys):
        self.display.xdotool("key", *keys)


def letters(seed, count, skip=0):
    """The program's letter sequence from a generator state, computed here."""
    out = []
    while len(out) < skip + count:
        seed = (seed * 134775813 + 1) & 0xFFFFFFFF
        code = (seed * 91) >> 32
        if 65 <= code <= 90 and code not in (73, 79):
            out.append(chr(code))
    return "".join(out[skip:])


def password_lines(all_letters, n_pswd, n_chr):
    return ["%d,  %s, " % (i, all_letters[i * n_chr:(i + 1) * n_chr]) for i in range(n_pswd)]
