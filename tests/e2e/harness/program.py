"""The program under test on a display, driven and read through the
accessibility tree (AT-SPI) as a screen reader would, with real input where
the display has it; and the test case that gives each test a display and
ends the programs it started."""

import os
import re
import signal
import subprocess
import threading
import time
import unittest

import pyatspi
from gi.repository import GLib

from harness.waits import PROGRAMS, WAIT, timed_out, wait_for
from harness.x11 import Display

PROGRAM = os.environ.get("PWBATCH", "build/bin/pwbatch")
TITLE = "FIRE MONKEY  TEST"
# A timestamp as en_US writes it, the locale the displays run the program in.
STAMP = re.compile(r"^\d{1,2}/\d{1,2}/\d{2}( \d{1,2}:\d{2}:\d{2} (AM|PM))?$")

# Children of the window, in creation order.
CONTROLS = ["Label1", "Label2", "Label3", "LBL_START", "LBL_END", "Memo1", "edt_nPswd",
            "edt_nChr", "chkbox_PSWD", "Button1", "ListBox1", "Label4", "Label5", "Label6"]

# The most characters the memo gives in one answer.
MEMO_ANSWER_LIMIT = 1 << 20


def busy_is_none(ask):
    """ask()'s answer through the accessibility bus, or None when the program
    did not answer within the bus's time limit (it is busy): for a wait to
    ask again."""
    try:
        return ask()
    except GLib.Error as error:
        # The accessibility library's own failure of a call (no reply in
        # time), or the bus's.
        if error.domain in ("atspi_error", "g-dbus-error-quark", "g-io-error-quark"):
            return None
        raise


class Events:
    """Accessibility events of the given kinds ("object:text-changed"), as a
    screen reader receives them. They arrive only while pump() runs."""

    def __init__(self, *kinds):
        self.kinds = kinds
        self.seen = []
        for kind in kinds:
            pyatspi.Registry.registerEventListener(self._record, kind)

    def _record(self, event):
        try:
            source = event.source.name
        except Exception:  # the object is gone already
            source = None
        self.seen.append((event.type, source, event.detail1, event.detail2, event.any_data))

    def pump(self, seconds):
        """Delivers the events that arrive within the given time."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.iteration(False):
                pass
            time.sleep(0.01)

    def wait_for(self, predicate, timeout=WAIT, what="events"):
        """Pumps until predicate() holds, or fails after timeout seconds."""
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise timed_out(what, timeout)
            self.pump(0.05)

    def of(self, source, kind):
        return [e for e in self.seen if e[1] == source and e[0] == kind]

    def close(self):
        for kind in self.kinds:
            pyatspi.Registry.deregisterEventListener(self._record, kind)


class Program:
    """The program under test, started on a display: exe itself, or the
    command that starts it (a Windows program under Wine)."""

    # How long the end of the program's output is awaited once it has ended.
    output_grace = WAIT

    def __init__(self, display, exe=PROGRAM, env=None, command=None):
        self.display = display
        self.proc = subprocess.Popen(command or [exe], env=env or display.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # Read as the program writes: a pipe nobody reads holds the program
        # at its 64 KiB-th byte of messages.
        self._written = {"stdout": [], "stderr": []}
        self._readers = [threading.Thread(target=self._drain, args=(stream, self._written[name]),
                                          daemon=True)
                         for name, stream in (("stdout", self.proc.stdout),
                                              ("stderr", self.proc.stderr))]
        for reader in self._readers:
            reader.start()
        PROGRAMS.append(self)

    @staticmethod
    def _drain(stream, into):
        for line in stream:
            into.append(line)

    def errors(self):
        """What the program has written on standard error so far."""
        return "".join(self._written["stderr"])

    def _collect(self):
        if self in PROGRAMS:
            PROGRAMS.remove(self)
        for reader in self._readers:
            reader.join(self.output_grace)
        self.stdout = "".join(self._written["stdout"])
        self.stderr = self.errors()

    def wait(self, timeout=WAIT):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            error = timed_out("the program to end", timeout)
            self.proc.kill()
            raise error from None
        self._collect()
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
        self._collect()

    def window(self):
        ids = wait_for(lambda: self.display.windows(TITLE), what="the main window")
        return ids[0]

    # Accessibility ------------------------------------------------------

    def app(self):
        def find():
            if self.proc.poll() is not None:
                raise AssertionError("the program ended with %d: %s"
                                     % (self.proc.returncode, self.errors()))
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
        """A control of the window, once the window answers for it: a window
        busy past the accessibility bus's own time limit (a megabyte being
        laid out under the sanitizers on a loaded machine) gives no child, or
        an error, and is asked again."""
        index = CONTROLS.index(name)
        return wait_for(lambda: busy_is_none(lambda: self.form().getChildAtIndex(index)),
                        what=name + " in the accessibility tree")

    def label(self, name):
        return self.control(name).name

    def text(self, name):
        """A control's whole text, read in the bounded pieces the memo gives."""
        text = self.control(name).queryText()
        count = text.characterCount
        parts, start = [], 0
        while True:
            part = text.getText(start, count)
            parts.append(part)
            start += len(part)
            if len(part) < MEMO_ANSWER_LIMIT or start >= count:
                return "".join(parts)

    def checked(self, name):
        return self.control(name).getState().contains(pyatspi.STATE_CHECKED)

    def press(self, name):
        """Presses a control through its accessible action, as a screen reader does."""
        action = self.control(name).queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for i, action_name in enumerate(names):
            if action_name.lower() in ("press", "toggle"):
                action.doAction(i)
                return
        raise AssertionError("%s has no press action, only %r" % (name, names))

    def set_text(self, name, text):
        """Replaces an edit box's text through the accessible editable text."""
        self.control(name).queryEditableText().setTextContents(text)
        wait_for(lambda: self.text(name) == text, what=name + " to hold " + repr(text))

    def dialog_press(self, name):
        """Presses a button of the open message box through its accessible action."""
        app = self.app()
        for i in range(app.childCount):
            box = app.getChildAtIndex(i)
            if box is None or box.name == TITLE:
                continue
            for j in range(box.childCount):
                button = box.getChildAtIndex(j)
                if button is not None and button.name == name:
                    action = button.queryAction()
                    for k in range(action.nActions):
                        if action.getName(k).lower() == "press":
                            action.doAction(k)
                            return
        raise AssertionError("no message box with a button " + repr(name))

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
        # A screen reader sees each key before the program does, so keys can
        # arrive after a later click: wait for each step to land.
        wait_for(lambda: self.text(name) == "", what=name + " to be emptied")
        if text:
            self.display.xdotool("type", "--delay", 5, "--", text)
        wait_for(lambda: self.text(name) == text, what=name + " to hold " + repr(text))

    def paste_into(self, name, text):
        """Pastes text into an edit box from the clipboard, replacing its text."""
        subprocess.run(["xclip", "-selection", "clipboard"], input=text.encode(),
                       env=self.display.env, check=True)
        self.click(name)
        self.display.xdotool("key", "--clearmodifiers", "ctrl+a", "ctrl+v")
        wait_for(lambda: busy_is_none(lambda: len(self.text(name)) == len(text)),
                 what=name + " to hold the pasted text")

    def key(self, *keys):
        self.display.xdotool("key", *keys)


class DisplayTest(unittest.TestCase):
    """A test with a display of its own (Display by default), and the
    programs it starts ended after it."""

    display_class = Display

    def setUp(self):
        self.display = self.display_class().__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)

    def start(self, **kw):
        program = Program(self.display, **kw)
        self.addCleanup(program.kill)
        return program

    def assert_initial_state(self, program):
        """What the window shows at start, as a screen reader reads it."""
        self.assertEqual(program.label("LBL_START"), "LBL_START")
        self.assertEqual(program.label("LBL_END"), "LBL_END")
        self.assertEqual(program.text("edt_nPswd"), "500")
        self.assertEqual(program.text("edt_nChr"), "20")
        self.assertTrue(program.checked("chkbox_PSWD"))
        self.assertEqual(program.text("Memo1"), "")
