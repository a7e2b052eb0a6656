"""Whole-program tests of the memo's selection and clipboard: a batch leaves
the program through another program's paste, exactly, on X11 (xclip, and an
X client of the test's own that reads the clipboard slowly) and on Wayland
(wl-paste, under Weston with a seat, and under sway, which keeps a primary
selection too)."""

import functools
import os
import re
import select
import signal
import subprocess
import time
import unittest

from Xlib import X
from Xlib import display as xdisplay

from harness.ctest import needs
from harness.oracle import letters, password_lines
from harness.program import DisplayTest, STAMP
from harness.waits import WAIT, wait_for
from harness.wayland import SwayDisplay, WaylandInputDisplay

NEEDS = needs(labels=("e2e", "clipboard"))

# A line of the memo, read independently of the program.
LINE = re.compile(r"(\d+),  ([A-HJ-NP-Z]*), ")
# Places in the window's client area (x, y, width, height).
MEMO = (104, 88, 209, 305)
BUTTON = (344, 192, 217, 22)
EDIT = (472, 72, 57, 22)
# More than one request can carry on an X server: the clipboard goes in parts.
LARGE = 600_000
# A copy far larger than the pipes between the program and a reader (16 MB).
STALLED = 500_000


class BatchText:
    """What the lines of a batch read back as, checked against the letters
    computed here from the generator's formula."""

    def __init__(self, test, n_pswd, n_chr, all_letters=None):
        self.test, self.n_pswd, self.n_chr = test, n_pswd, n_chr
        self.letters = (all_letters or letters(0, n_pswd * n_chr))[:n_pswd * n_chr]

    def check(self, text, what):
        lines = text.split("\n")
        self.test.assertEqual(len(lines), self.n_pswd, what + ": number of lines")
        got = []
        for number, line in enumerate(lines):
            match = LINE.fullmatch(line)
            if not match or int(match.group(1)) != number or len(match.group(2)) != self.n_chr:
                self.test.fail("%s: line %d reads %r" % (what, number, line[:80]))
            got.append(match.group(2))
        if "".join(got) != self.letters:
            wrong = next(i for i, (a, b) in enumerate(zip(got, password_lines(
                self.letters, self.n_pswd, self.n_chr))) if not b.endswith(a + ", "))
            self.test.fail("%s: line %d has other letters" % (what, wrong))


class SlowReader:
    """An X client of the test's own that asks for the clipboard as UTF-8
    and takes it in the incremental way, one part when told: between two
    parts the owner is in the middle of a transfer."""

    def __init__(self, name, selection="CLIPBOARD"):
        self.x = xdisplay.Display(name)
        screen = self.x.screen()
        self.window = screen.root.create_window(0, 0, 1, 1, 0, screen.root_depth,
                                                event_mask=X.PropertyChangeMask)
        self.property = self.x.intern_atom("PWBATCH_TEST_CLIPBOARD")
        self.incr = self.x.intern_atom("INCR")
        self.selection = self.x.intern_atom(selection)
        self.parts = []
        self.done = False

    def close(self):
        self.x.close()

    def event(self, kind):
        deadline = time.monotonic() + WAIT
        while True:
            while self.x.pending_events():
                event = self.x.next_event()
                if event.type == kind:
                    if kind != X.PropertyNotify or (event.atom == self.property and
                                                     event.state == X.PropertyNewValue):
                        return event
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no answer from the clipboard's owner")
            select.select([self.x.fileno()], [], [], min(left, 0.5))

    def take(self):
        value = self.window.get_full_property(self.property, X.AnyPropertyType)
        self.window.delete_property(self.property)
        self.x.flush()
        return value

    def start(self):
        """Asks; returns True when the answer comes in parts."""
        self.window.convert_selection(self.selection, self.x.intern_atom("UTF8_STRING"),
                                      self.property, X.CurrentTime)
        self.x.flush()
        notify = self.event(X.SelectionNotify)
        if notify.property == X.NONE:
            raise AssertionError("the owner refused to give the clipboard")
        value = self.take()
        if value.property_type != self.incr:
            self.parts.append(value.value)
            self.done = True
        return not self.done

    def next_part(self):
        # The news of a part may be that of one already taken: look first.
        value = self.window.get_full_property(self.property, X.AnyPropertyType)
        while value is None:
            self.event(X.PropertyNotify)
            value = self.window.get_full_property(self.property, X.AnyPropertyType)
        self.window.delete_property(self.property)
        self.x.flush()
        if not value.value:
            self.done = True
        else:
            self.parts.append(value.value)

    def text(self):
        while not self.done:
            self.next_part()
        return b"".join(self.parts).decode("utf-8")


class Batches:
    """A batch made the way the display takes input, for a clipboard test
    (a DisplayTest): its class says how a count is entered (enter) and how a
    control is pressed (press)."""

    def without_reseed(self, n_pswd):
        """Starts the program with the count entered and the check box cleared."""
        program = self.start()
        self.enter(program, "edt_nPswd", n_pswd)
        self.press(program, "chkbox_PSWD")
        wait_for(lambda: not program.checked("chkbox_PSWD"), what="the box to clear")
        return program

    def run_batch(self, program):
        self.press(program, "Button1")
        wait_for(lambda: STAMP.match(program.label("LBL_END")), what="the end timestamp")


class X11ClipboardTest(Batches, DisplayTest):
    """Under X, with real keys and clicks."""

    def enter(self, program, name, text):
        program.type_into(name, text)

    def press(self, program, name):
        program.click(name)

    def xclip(self, selection):
        return self.display.run(["xclip", "-o", "-selection", selection]).stdout

    def test_default_batch_leaves_through_both_selections_exactly(self):
        program = self.without_reseed("500")
        self.run_batch(program)
        batch = BatchText(self, 500, 20)
        program.click("Memo1")
        program.key("ctrl+a")
        batch.check(self.xclip("primary"), "the primary selection")
        program.key("ctrl+c")
        batch.check(self.xclip("clipboard"), "the clipboard")
        # Nothing selected: the primary selection offers nothing, the
        # clipboard keeps what was copied, and a copy changes nothing.
        program.key("Right", "ctrl+c")
        self.assertEqual(self.display.run(["xclip", "-o", "-selection", "primary"],
                                          check=False).stdout, "")
        batch.check(self.xclip("clipboard"), "the clipboard after a copy of nothing")

    def test_middle_click_pastes_the_selection_where_it_is_clicked(self):
        program = self.without_reseed("3")
        program.type_into("edt_nChr", "4")
        self.run_batch(program)
        lines = password_lines(letters(0, 12), 3, 4)
        program.click("Memo1")
        program.key("ctrl+Home", "shift+End")
        self.assertEqual(self.xclip("primary"), lines[0])
        # Below the last line, far right: the end of the text.
        memo = program.control("Memo1").queryComponent().getExtents(0)
        self.display.xdotool("mousemove", memo.x + memo.width - 10, memo.y + memo.height - 10,
                             "click", 2)
        wait_for(lambda: program.text("Memo1") == "\n".join(lines) + lines[0],
                 what="the pasted line at the end")

    def test_large_batch_copy_read_in_parts_while_a_run_starts(self):
        program = self.without_reseed(str(LARGE))
        self.run_batch(program)
        # This batch's letters, then those of 7 more passwords.
        sequence = letters(0, LARGE * 20 + 140)
        first = BatchText(self, LARGE, 20, sequence)
        program.click("Memo1")
        program.key("ctrl+a")
        first.check(self.xclip("primary"), "the primary selection")
        program.key("ctrl+c")
        # The next run's count, typed before the transfer starts, and where
        # the button is: the owner gives up a transfer left waiting 5 s.
        program.type_into("edt_nPswd", "7")
        button = program.control("Button1").queryComponent().getExtents(0)
        reader = SlowReader(self.display.name)
        self.addCleanup(reader.close)
        self.assertTrue(reader.start(), "the clipboard did not come in parts")
        reader.next_part()
        # In the middle of the transfer, a click on the button: a run as usual.
        self.display.xdotool("mousemove", button.x + button.width // 2,
                             button.y + button.height // 2, "click", 1)
        copied = reader.text()
        first.check(copied, "the clipboard read while a run started")
        wait_for(lambda: STAMP.match(program.label("LBL_END")), what="the second run's end")
        self.assertEqual(program.text("Memo1").split("\n"),
                         password_lines(sequence[LARGE * 20:], 7, 20))
        # What was copied stays what the clipboard offers.
        self.assertEqual(self.xclip("clipboard"), copied)


def started_reader(test, options):
    """A wl-paste with options, in a process group of its own, whose first
    64 KiB have arrived (its transfer is under way), and those bytes; ended
    with the test."""
    reader = subprocess.Popen(["wl-paste", *options], env=test.display.env,
                              stdout=subprocess.PIPE, start_new_session=True)
    test.addCleanup(lambda: reader.poll() is None and os.killpg(reader.pid, signal.SIGKILL))
    test.addCleanup(reader.stdout.close)
    head = b""
    while len(head) < 65536:
        part = reader.stdout.read(65536 - len(head))
        test.assertTrue(part, "the reader got nothing")
        head += part
    return reader, head


@needs(labels=("wayland",))
class WaylandClipboardTest(Batches, DisplayTest):
    """Under Weston, whose X11 backend gives keys and clicks only to its
    own window: counts and presses go through the accessibility tree."""

    display_class = WaylandInputDisplay

    def enter(self, program, name, text):
        program.set_text(name, text)

    def press(self, program, name):
        program.press(name)

    def click(self, program, place):
        view = wait_for(lambda: [v for v in self.display.toplevels()
                                 if v["pid"] == program.proc.pid and v["opaque"]],
                        what="the window on the compositor")[0]
        left, top = view["opaque"][:2]
        x, y, width, height = place
        self.display.click(left + x + width // 2, top + y + height // 2)

    def copy_all(self, program):
        # A paster takes the keyboard for a moment: the window gets it back.
        self.click(program, MEMO)
        self.display.xdotool("key", "ctrl+a", "ctrl+c")

    def paste(self):
        return self.display.run(["wl-paste", "-n"], check=False).stdout

    def test_default_batch_leaves_through_the_clipboard_exactly(self):
        program = self.without_reseed("500")
        self.run_batch(program)
        self.copy_all(program)
        BatchText(self, 500, 20).check(wait_for(self.paste, what="the clipboard"), "the clipboard")

    def test_large_batch_copy_read_while_a_run_starts(self):
        program = self.without_reseed(str(LARGE))
        self.run_batch(program)
        sequence = letters(0, LARGE * 20 + 140)
        first = BatchText(self, LARGE, 20, sequence)
        program.set_text("edt_nPswd", "7")
        self.copy_all(program)
        first.check(wait_for(self.paste, what="the clipboard"), "the clipboard")
        # A reader that takes its time: its first bytes, then a click on the
        # button (real input: the toolkit writes a transfer whole before the
        # window answers anything), then the rest.
        reader = subprocess.Popen(["wl-paste", "-n"], env=self.display.env,
                                  stdout=subprocess.PIPE)
        self.addCleanup(reader.kill)
        head = reader.stdout.read(65536)
        self.click(program, BUTTON)
        rest, _ = reader.communicate(timeout=WAIT)
        first.check((head + rest).decode("utf-8"), "the clipboard read while a run started")
        wait_for(lambda: STAMP.match(program.label("LBL_END")), what="the second run's end")
        self.assertEqual(program.text("Memo1").split("\n"),
                         password_lines(sequence[LARGE * 20:], 7, 20))
        first.check(self.paste(), "the clipboard after the run")

    def test_copy_pastes_inside_the_program(self):
        # The program's own paste reads the clipboard from the compositor
        # too, on the window's thread, while the copy is written from
        # another: memo to memo, and one line to an edit box.
        program = self.without_reseed("3")
        self.run_batch(program)
        text = "\n".join(password_lines(letters(0, 60), 3, 20))
        self.copy_all(program)
        self.display.xdotool("key", "ctrl+End", "ctrl+v")
        wait_for(lambda: program.text("Memo1") == text + text, what="the memo pasted into itself")
        self.display.xdotool("key", "ctrl+Home", "shift+End", "ctrl+c")
        self.click(program, EDIT)
        self.display.xdotool("key", "ctrl+a", "ctrl+v")
        wait_for(lambda: program.text("edt_nPswd") == text.split("\n")[0],
                 what="the line pasted into the edit box")

    def reader(self):
        """A wl-paste of the clipboard whose transfer is under way."""
        return started_reader(self, ["-n"])

    def copy_then_run_seven(self, program):
        """A large run copied whole, then, the next run's count set: the
        copy's lines, checked independently, and the next run's."""
        self.run_batch(program)
        sequence = letters(0, STALLED * 20 + 140)
        program.set_text("edt_nPswd", "7")
        self.copy_all(program)
        # The copy of a large batch takes a while under the sanitizers: a
        # reader started before it stands would find an empty clipboard.
        wait_for(lambda: "text/plain" in self.display.run(["wl-paste", "--list-types"],
                                                          check=False).stdout,
                 what="the copy offered on the clipboard")
        return BatchText(self, STALLED, 20, sequence), password_lines(sequence[STALLED * 20:], 7, 20)

    def assert_answers_while(self, program, next_lines, what):
        # Real input: the button clicked, a run made and shown. Before, the
        # window's thread sat in the write to the reader's pipe and nothing
        # of this happened until the reader went on.
        self.click(program, BUTTON)
        wait_for(lambda: program.text("Memo1").split("\n") == next_lines,
                 what="the run's lines " + what)
        wait_for(lambda: STAMP.match(program.label("LBL_END")), what="the run's end " + what)

    def test_stalled_reader_stops_only_its_own_transfer(self):
        program = self.without_reseed(str(STALLED))
        copied, next_lines = self.copy_then_run_seven(program)
        stalled, head = self.reader()
        # Nobody reads on from this reader: the pipes between it and the
        # program fill and its transfer waits. Another reader gets it all,
        # and the window answers real input.
        copied.check(self.paste(), "a second reader beside a stalled one")
        self.assert_answers_while(program, next_lines, "beside a stalled reader")
        # The stalled reader goes on: it gets every byte of the copy.
        rest, _ = stalled.communicate(timeout=WAIT)
        copied.check((head + rest).decode("utf-8"), "the stalled reader once it went on")
        copied.check(self.paste(), "the clipboard afterwards")

    def test_reader_that_goes_away_leaves_the_program_answering(self):
        program = self.without_reseed(str(STALLED))
        copied, next_lines = self.copy_then_run_seven(program)
        gone, _ = self.reader()
        os.killpg(gone.pid, signal.SIGKILL)
        gone.wait(timeout=WAIT)
        # Its transfer ends at the closed pipe, without the pipe's signal
        # ending the program.
        self.assert_answers_while(program, next_lines, "after a reader went away")
        self.assertIsNone(program.proc.poll(), "the program ended")
        copied.check(self.paste(), "the clipboard after a reader went away")
        # Another program takes the clipboard: no transfer is left holding
        # the copy, whose file goes.
        self.assertTrue(self.nameless_files(program), "the copy is not in a file")
        subprocess.run(["wl-copy", "other"], env=self.display.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=WAIT)
        wait_for(lambda: not self.nameless_files(program), what="the copy's file to go")

    @staticmethod
    def nameless_files(program):
        return nameless_files(program)


def nameless_files(program):
    """The files with no name the program holds open (a copy's, or the
    selection's)."""
    folder = os.path.realpath(os.environ.get("TMPDIR") or "/tmp") + "/"
    fds = "/proc/%d/fd" % program.proc.pid
    targets = []
    for fd in os.listdir(fds):
        try:
            targets.append(os.readlink(os.path.join(fds, fd)))
        except OSError:
            pass  # closed meanwhile
    return [t for t in targets if t.startswith(folder) and t.endswith(" (deleted)")]


@needs(labels=("wayland",))
class WaylandSelectionsTest(DisplayTest):
    """The clipboard and the primary selection on a compositor that keeps
    both (sway): a reader that stops reading holds neither the window nor
    another reader, and gets every byte once it goes on; one that goes away
    ends only its own transfer. Before, the toolkit wrote a primary-selection
    transfer whole on the window's thread: a stalled reader held the window
    for as long as it stalled."""

    # A virtual pointer too, for selections made by dragging.
    display_class = functools.partial(SwayDisplay, pointer=True)

    # selection: (wl-paste's options, the keys that offer the memo's text
    # after select all, what the selection offers once the memo's text is a
    # new run's, with nothing selected: the copy, or nothing)
    SELECTIONS = {
        "clipboard": (["-n"], ["ctrl+c"], "copy"),
        "primary": (["-n", "--primary"], [], ""),
    }

    def paste(self, selection):
        options = self.SELECTIONS[selection][0]
        return self.display.run(["wl-paste", *options], check=False).stdout

    def offer_large_run(self, selection):
        """A STALLED x 20 run made, the next run's count set, and the memo's
        text offered as selection: the run's lines, checked independently,
        and the next run's."""
        program = self.start()
        program.set_text("edt_nPswd", str(STALLED))
        program.press("chkbox_PSWD")
        wait_for(lambda: not program.checked("chkbox_PSWD"), what="the box to clear")
        program.press("Button1")
        wait_for(lambda: STAMP.match(program.label("LBL_END")), what="the end timestamp")
        sequence = letters(0, STALLED * 20 + 140)
        program.set_text("edt_nPswd", "7")
        self.assertTrue(program.control("Memo1").queryComponent().grabFocus(),
                        "the memo did not take the focus")
        self.display.keys("ctrl+a", *self.SELECTIONS[selection][1])
        copied = BatchText(self, STALLED, 20, sequence)
        copied.check(wait_for(lambda: self.paste(selection), what="the " + selection),
                     "the " + selection)
        return program, copied, password_lines(sequence[STALLED * 20:], 7, 20)

    def reader(self, selection):
        """A wl-paste of selection whose transfer is under way."""
        return started_reader(self, self.SELECTIONS[selection][0])

    def assert_answers(self, program, next_lines, what):
        # The button pressed through its accessible action, which the window's
        # thread carries out: a run made and shown.
        program.press("Button1")
        wait_for(lambda: program.text("Memo1").split("\n") == next_lines,
                 what="the run's lines " + what)
        wait_for(lambda: STAMP.match(program.label("LBL_END")), what="the run's end " + what)

    def assert_afterwards(self, program, selection, copied):
        if self.SELECTIONS[selection][2] == "copy":
            copied.check(self.paste(selection), "the %s after the run" % selection)
        else:
            self.assertEqual(self.paste(selection), "", "the %s with nothing selected" % selection)
            # Its bytes go once nothing is selected and no reader holds them.
            wait_for(lambda: not nameless_files(program), what="the selection's file to go")

    def stalled_reader(self, selection):
        program, copied, next_lines = self.offer_large_run(selection)
        stalled, head = self.reader(selection)
        # Nobody reads on from this reader: the pipes between it and the
        # program fill and its transfer waits. Another reader gets it all,
        # and the window answers.
        copied.check(self.paste(selection), "a second reader beside a stalled one")
        self.assert_answers(program, next_lines, "beside a stalled reader")
        # The stalled reader goes on: it gets every byte, as offered when it
        # asked.
        rest, _ = stalled.communicate(timeout=WAIT)
        copied.check((head + rest).decode("utf-8"), "the stalled reader once it went on")
        self.assert_afterwards(program, selection, copied)

    def reader_goes_away(self, selection):
        program, copied, next_lines = self.offer_large_run(selection)
        gone, _ = self.reader(selection)
        os.killpg(gone.pid, signal.SIGKILL)
        gone.wait(timeout=WAIT)
        # Its transfer ends at the closed pipe, without the pipe's signal
        # ending the program; the next reader gets it all.
        copied.check(self.paste(selection), "the %s after a reader went away" % selection)
        self.assert_answers(program, next_lines, "after a reader went away")
        self.assertIsNone(program.proc.poll(), "the program ended")
        self.assert_afterwards(program, selection, copied)

    def test_stalled_clipboard_reader_holds_only_its_own_transfer(self):
        self.stalled_reader("clipboard")

    def test_stalled_primary_reader_holds_only_its_own_transfer(self):
        self.stalled_reader("primary")

    def test_clipboard_reader_that_goes_away_leaves_the_program_answering(self):
        self.reader_goes_away("clipboard")

    def test_primary_reader_that_goes_away_leaves_the_program_answering(self):
        self.reader_goes_away("primary")

    # Lines as long as the program makes them: a drag selects far more than
    # the pipes between the program and a reader hold (a stalled one takes
    # a few hundred KiB) in a few hundred lines.
    DRAG_LINES, DRAG_LETTERS = 400, 5000
    DRAGGED = 1 << 20

    def test_stalled_primary_reader_of_a_dragged_selection_holds_only_its_own_transfer(self):
        # A drag is the memo's text control's own: it claims the primary
        # selection with the toolkit's source at each step, which wrote a
        # transfer whole on the window's thread. Before, a stalled reader
        # of a dragged selection held the window.
        program = self.start()
        program.set_text("edt_nPswd", str(self.DRAG_LINES))
        program.set_text("edt_nChr", str(self.DRAG_LETTERS))
        program.press("chkbox_PSWD")
        wait_for(lambda: not program.checked("chkbox_PSWD"), what="the box to clear")
        program.press("Button1")
        wait_for(lambda: STAMP.match(program.label("LBL_END")), what="the end timestamp")
        drawn = self.DRAG_LINES * self.DRAG_LETTERS
        sequence = letters(0, drawn + 140)
        text = "\n".join(password_lines(sequence, self.DRAG_LINES, self.DRAG_LETTERS))
        program.set_text("edt_nPswd", "7")
        program.set_text("edt_nChr", "20")
        next_lines = password_lines(sequence[drawn:], 7, 20)
        # The memo shown from its first line.
        memo = program.control("Memo1")
        self.assertTrue(memo.queryComponent().grabFocus(), "the memo did not take the focus")
        self.display.keys("ctrl+Home")
        caret = memo.queryText()
        wait_for(lambda: caret.caretOffset == 0, what="the caret at the start")

        # From near the memo's top left corner to far below it, where the
        # control scrolls on while the button is held, until the selection
        # holds DRAGGED characters.
        left, top = self.display.client_origin(program.proc.pid)
        x, y = left + MEMO[0] + 8, top + MEMO[1] + 8

        def selected():
            return caret.getNSelections() and caret.getSelection(0)
        self.display.drag((x, y), (x, top + MEMO[1] + MEMO[3] + 300),
                          held=lambda: selected() and
                          selected()[1] - selected()[0] >= self.DRAGGED)
        # The release reaches the program after the pointer has answered,
        # and sets the selection's end where the button came up: the
        # selection is read once it has stood for a second.
        seen = {"value": None, "since": time.monotonic()}

        def settled():
            value = selected()
            if value != seen["value"]:
                seen.update(value=value, since=time.monotonic())
                return None
            return value if value and time.monotonic() - seen["since"] >= 1 else None
        start, end = wait_for(settled, what="the dragged selection to stand")
        dragged = text[start:end]
        self.assertGreaterEqual(len(dragged), self.DRAGGED)

        stalled, head = self.reader("primary")
        self.assertEqual(self.paste("primary"), dragged, "a second reader beside a stalled one")
        self.assert_answers(program, next_lines, "beside a stalled reader")
        rest, _ = stalled.communicate(timeout=WAIT)
        self.assertEqual((head + rest).decode("utf-8"), dragged,
                         "the stalled reader once it went on")
        self.assertEqual(self.paste("primary"), "", "the primary with nothing selected")

    def test_selections_offered_while_another_program_takes_them_keep_the_connection(self):
        # Each selection the memo offers goes through a device of the
        # program's own that it lets go once the compositor has taken the
        # selection. A device let go on the program's side alone still gets
        # the compositor's announcement of another program's selection
        # (a new object); libwayland drops that announcement unread and its
        # count of the compositor's objects falls behind, and the next one
        # ends the connection ("not a valid new object id"): the program
        # died. Here the memo's selection changes over and over while
        # another program takes the primary selection over and over.
        program = self.start()
        program.set_text("edt_nPswd", "50")
        program.press("Button1")
        wait_for(lambda: STAMP.match(program.label("LBL_END")), what="the end timestamp")
        memo = program.control("Memo1")
        self.assertTrue(memo.queryComponent().grabFocus(), "the memo did not take the focus")
        text = memo.queryText()
        taken = 0
        until = time.monotonic() + 8
        while time.monotonic() < until and program.proc.poll() is None:
            taker = subprocess.Popen(["wl-copy", "--primary", "taken %d" % taken],
                                     env=self.display.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            try:
                for end in range(1, 40):
                    text.setSelection(0, 0, end + taken % 7)
            except Exception:
                if program.proc.poll() is None:
                    raise
            taker.wait(timeout=WAIT)
            taken += 1
        self.assertIsNone(program.proc.poll(), "the program ended: " + program.errors())
        # The program still offers its selection, and another program reads
        # it: selected with a key, whose serial the compositor takes the
        # selection back with.
        self.display.keys("ctrl+a")
        whole = text.getText(0, -1)
        wait_for(lambda: self.paste("primary") == whole,
                 what="the memo's selection as the primary selection")
        print("the primary selection taken by another program %d times" % taken)

if __name__ == "__main__":
    unittest.main()
