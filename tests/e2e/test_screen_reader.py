"""The program with the real screen reader: what a blind user hears.

The installed screen reader listens to the program on a private display with
a speech server of its own; keys reach the program as real X input, and what
the screen reader spoke is read from its debug log. Each case prints how long
each key took to be spoken (from the key to the utterance in the log).
"""

import collections
import os
import re
import shutil
import signal
import unittest

import pyatspi
from gi.repository import GLib

from harness.ctest import needs
from harness.oracle import letters, password_lines
from harness.program import DisplayTest, STAMP
from harness.rerun import RunAgainAfterACrash
from harness.screen_reader import ScreenReader, SpeechServerEnded
from harness.waits import wait_for

NEEDS = needs(labels=("e2e", "screen-reader"))

# Texts of the window, as the window description gives them.
MEMO = "產生的密碼"
PSWD_LABEL = "產生幾組密碼"
CHR_LABEL = "單組密碼幾位元(字)"
END_CAPTION = "結束時間"
BUSY = "處理中......"
BUTTON = "1. 產生 A..Z,排除 I(73),O(79)"
# Say the current line: keypad 8, which is KP_Up while Num Lock is off.
SAY_LINE = "KP_Up"
# What the screen reader calls the roles it announces.
ALERT = "alert"
NOTIFICATION = "notification"
# The key's own name, said as it is pressed.
SPACE = "space"
# The controls that take the focus, in Tab order.
FOCUS_ORDER = ["Memo1", "edt_nPswd", "edt_nChr", "chkbox_PSWD", "Button1"]


# An utterance after a key: the log's mark before the key, when the key was
# sent and when the utterance was spoken (seconds since midnight), and what.
Heard = collections.namedtuple("Heard", "since sent stamp text")


def not_an_integer(text):
    return "''%s'' is not a valid integer value." % text


def status(text):
    """The status message in an utterance, or None. The screen reader says
    one as the notification that appears, "notification <text>" (Orca 43),
    or as an announcement, the text alone (Orca 48 and the toolkit's
    announcement event); any full stop at the end is its own."""
    if text.startswith(NOTIFICATION + " "):
        text = text[len(NOTIFICATION) + 1:]
    if text.endswith(".") and not text.endswith(".."):
        text = text[:-1]
    return text if text.startswith(END_CAPTION + " ") else None


def first_row(text):
    """The first row of what was said, without the spaces at its end."""
    return text.split("\n")[0].rstrip()


def besides_status(utterances):
    """What else was said: a role word spoken on its own before the status
    ("notification", Orca 48 for a notification that appears) counts as
    part of it."""
    return [text.strip() for text in utterances if status(text) is None
            and text.strip() != NOTIFICATION]


class ScreenReaderTest(RunAgainAfterACrash, DisplayTest):
    """A case with the screen reader. The speech server of Debian 12
    (speech-dispatcher 0.11) now and then dies of a null pointer when speech
    is cut off while it plays; the screen reader then waits on it for ever.
    A case whose speech server crashed runs once more (harness/rerun.py)."""

    def crashed(self):
        reader = getattr(self, "reader", None)
        if reader is not None and reader.crashed is not None:
            return "the speech server (%s)" % reader.crashed.name
        return None

    def setUp(self):
        super().setUp()
        # Kept before it starts, so that crashed() sees a crash during the start too.
        self.reader = ScreenReader(self.display)
        self.reader.__enter__()
        self.addCleanup(self.reader.__exit__, None, None, None)
        self.addCleanup(self.keep_log)
        self.latencies = []
        self.program = None
        self.addCleanup(self.print_latencies)

    def keep_log(self):
        """Copies the screen reader's log into $PWBATCH_READER_LOGS, if set."""
        folder = os.environ.get("PWBATCH_READER_LOGS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            shutil.copy(self.reader.log_path, os.path.join(folder, self.id() + ".log"))

    def print_latencies(self):
        for what, seconds in self.latencies:
            print("%.3f s %s" % (seconds, what))

    def start_heard(self):
        """Starts the program and waits until the screen reader has
        presented its window (the memo has the focus at start)."""
        since = self.reader.mark()
        program = self.program = self.start()
        self.reader.watch(program)
        self.display.xdotool("windowactivate", "--sync", program.window())
        self.reader.wait_utterance(lambda text: MEMO in text, since, "the memo at start")
        self.reader.settle()
        return program

    def press(self, key, match, what):
        """Presses key and waits until an utterance matches; returns what
        was heard, and records how long it took to be spoken."""
        since, sent = self.reader.key(key)
        stamp, text = self.reader.wait_utterance(match, since, what, program=self.program)
        self.latencies.append(("from the key to " + what, round(stamp - sent, 3)))
        return Heard(since, sent, stamp, text)

    def caret_line(self, program):
        """The line the memo's caret is on (near the top of the text)."""
        memo = program.control("Memo1").queryText()
        return memo.getText(0, memo.caretOffset).count("\n")

    def focused(self, program):
        """The focused control, or None while it cannot be told: a busy
        program may leave the question for a control unanswered (None)."""
        for name in FOCUS_ORDER:
            control = program.control(name)
            if control is not None and control.getState().contains(pyatspi.STATE_FOCUSED):
                return name
        return None

    def tab_to_button(self, program):
        """Tabs forward until the button has the focus, each Tab once the
        focus has moved and the screen reader has said what it had to."""
        self.reader.settle()
        for _ in FOCUS_ORDER:
            before = self.focused(program)
            if before == "Button1":
                return
            self.display.xdotool("key", "Tab")
            wait_for(lambda: self.focused(program) not in (before, None),
                     what="the focus to leave " + str(before))
            self.reader.settle()
        self.fail("Tab never reached the button")

    def batch_without_reseed(self, program, n_pswd):
        program.type_into("edt_nPswd", str(n_pswd))
        program.click("chkbox_PSWD")
        wait_for(lambda: not program.checked("chkbox_PSWD"), what="the box to clear")
        self.tab_to_button(program)
        self.press("space", lambda text: status(text) and STAMP.match(
            status(text)[len(END_CAPTION) + 1:]), "the end of the %d x 20 run" % n_pswd)
        self.assertTrue(STAMP.match(program.label("LBL_END")))

    # The edit boxes -------------------------------------------------------

    def test_tab_into_each_edit_speaks_its_label_and_whole_value(self):
        program = self.start_heard()
        for label, value in ((PSWD_LABEL, "500"), (CHR_LABEL, "20")):
            with self.subTest(label):
                since = self.press("Tab", lambda text, label=label: label in text,
                                   "the label " + label).since
                self.reader.wait_utterance(lambda text, value=value: value in re.findall(
                    r"\d+", text), since, "the value " + value)
                self.reader.settle()
                # Every number heard is the whole value: none is cut short.
                heard = self.reader.spoken(since)
                self.assertEqual(set(re.findall(r"\d+", heard)), {value}, heard)
        # What the screen reader asked on the way changed no value.
        for name, value in (("edt_nPswd", "500"), ("edt_nChr", "20")):
            wait_for(lambda name=name: program.control(name), what="the edit box " + name)
            self.assertEqual(program.text(name), value)

    # The memo -------------------------------------------------------------

    def assert_memo_lines(self, n_pswd):
        """Tab into the memo, Down, Down, Up and say-line: each time the
        line under the caret, whole, as the generator formula gives it."""
        program = self.start_heard()
        self.batch_without_reseed(program, n_pswd)
        lines = password_lines(letters(0, 20 * 40), 40, 20)
        numbered = re.compile(r"^(\d+),  [A-Z]{20}, ?q?$")

        def line_of(text):
            found = numbered.match(text.rstrip("\n"))
            return int(found.group(1)) if found else None

        text = self.press("Tab", lambda text: line_of(text) is not None,
                          "a line of the memo on Tab at %d x 20" % n_pswd).text
        current = line_of(text)
        self.assertLess(current + 2, min(n_pswd, len(lines)), "the caret is on line %d" % current)
        self.assertEqual(text.rstrip(), lines[current].rstrip())
        for key, step in (("Down", 1), ("Down", 1), ("Up", -1)):
            current += step
            want = lines[current].rstrip()
            self.press(key, lambda text, want=want: first_row(text) == want,
                       "line %d on %s at %d x 20" % (current, key, n_pswd))
        # Say-line reads the screen's row in flat review: the memo's line
        # first, then what other controls show on the same row. The key can
        # reach the memo as well, as Up, when the screen reader takes it for
        # its own too late (a busy machine): then the caret goes a line up,
        # and the line read is the caret's, before or after.
        row = first_row(self.press(
            SAY_LINE, lambda text: line_of(first_row(text)) in (current, current - 1),
            "line %d on %s at %d x 20" % (current, SAY_LINE, n_pswd)).text)
        said = line_of(row)
        self.assertEqual(row, lines[said].rstrip())
        if said != current:
            self.assertEqual(self.caret_line(program), current - 1, "said line %d" % said)
        # A letter typed at the end of the last line is in that line when it
        # is read next. On Ctrl+End the screen reader says the line at the
        # caret, the last one, when it sees the key with Control still held,
        # and the character at the caret, "blank" at the end of the text,
        # when the Control key's release reaches it first: either is right.
        last = re.compile(r"^%d,  [A-Z]{20}, q$" % (n_pswd - 1))
        last_unchanged = re.compile(r"^%d,  [A-Z]{20}, ?$" % (n_pswd - 1))
        self.press("ctrl+End",
                   lambda text: text == "blank" or last_unchanged.match(first_row(text)),
                   "the end on Ctrl+End")
        self.press("q", lambda text: text.strip() == "q", "the letter typed at %d x 20" % n_pswd)
        self.reader.settle()
        heard = self.press(SAY_LINE, lambda text: line_of(first_row(text)) is not None,
                           "the last line with a letter typed, at %d x 20" % n_pswd)
        if not last.match(first_row(heard.text)):
            # The key reached the memo as well: the caret left the end, and
            # the screen reader read the line it went to. Down brings the
            # caret back, and the screen reader reads the last line.
            memo = program.control("Memo1").queryText()
            self.assertLess(memo.caretOffset, memo.characterCount, heard.text)
            self.press("Down", lambda text: last.match(first_row(text)) is not None,
                       "the last line with a letter typed, on Down at %d x 20" % n_pswd)
        self.assertIsNone(program.proc.poll(), "the program ended")

    def test_memo_lines_at_500(self):
        self.assert_memo_lines(500)

    def test_memo_lines_at_500000(self):
        self.assert_memo_lines(500_000)

    # A gigabyte and more under the sanitizers: in the release build only.
    @unittest.skipIf(os.environ.get("PWBATCH_SANITIZED") == "1", "too large for the sanitizers")
    def test_memo_lines_at_5000000(self):
        self.assert_memo_lines(5_000_000)

    # The end of a run -----------------------------------------------------

    def test_run_end_is_announced_as_a_status_without_moving_the_focus(self):
        program = self.start_heard()
        self.tab_to_button(program)
        heard = self.press("space", status, "the run's end as a status message")
        since, text = heard.since, heard.text
        # The run itself takes 0.7 s and more; from the news reaching the
        # screen reader (as a notification that appears, or an
        # announcement) to its speech:
        arrived = (self.reader.logged("object:state-changed:showing for [notification", since)
                   or self.reader.logged("object:announcement", since))
        self.assertIsNotNone(arrived, "the screen reader logged no news of the run's end")
        self.latencies.append(("from the news reaching the screen reader to the run's end",
                               round(heard.stamp - arrived, 3)))
        end = program.label("LBL_END")
        self.assertTrue(STAMP.match(end), end)
        self.assertEqual(status(text), "%s %s" % (END_CAPTION, end))
        self.assertTrue(program.control("Button1").getState().contains(pyatspi.STATE_FOCUSED))
        self.reader.settle()
        # Nothing else is presented: the focus did not move.
        self.assertEqual(besides_status([t for _, t in self.reader.utterances(since)]), [SPACE])
        # The status message is the window's last accessible child, after the
        # fourteen controls.
        message = program.form().getChildAtIndex(14)
        self.assertEqual(message.getRole(), pyatspi.ROLE_NOTIFICATION)
        self.assertEqual(message.name, "%s %s" % (END_CAPTION, end))

    # Failure boxes --------------------------------------------------------

    def test_failure_box_is_spoken_as_an_alert_with_its_message(self):
        program = self.start_heard()
        cases = [
            ("conversion failure", "abc", not_an_integer("abc")),
            ("refused counts", "-2147483648",
             "The counts -2147483648 and 20 are refused: a count must lie from "
             "-2147483647 to 2147483647."),
            ("a megabyte of text", "7" * 1_000_000, not_an_integer("7" * 1_000_000)),
        ]
        for name, typed, message in cases:
            with self.subTest(name):
                if len(typed) > 100:
                    program.paste_into("edt_nPswd", typed)
                else:
                    program.type_into("edt_nPswd", typed)
                self.tab_to_button(program)
                since, sent, _, said = self.press(
                    "space", status, "the busy text that stays (%s)" % name)
                self.assertEqual(status(said), "%s %s" % (END_CAPTION, BUSY))
                stamp, alert = self.reader.wait_utterance(
                    lambda text: text.startswith(ALERT + " "), since, "the alert")
                self.latencies.append(("from the key to the alert (%s)" % name,
                                       round(stamp - sent, 3)))
                spoken = alert[len(ALERT) + 1:]
                if len(message) <= 1000:
                    self.assertEqual(spoken, message)
                else:
                    # A bounded beginning of the text (the full stop is the
                    # screen reader's own, at the pause after the name).
                    spoken = spoken.rstrip(".")
                    self.assertTrue(message.startswith(spoken), spoken[-100:])
                    self.assertGreaterEqual(len(spoken), 100)
                    self.assertLessEqual(len(spoken), 1000)
                # "push button" (Orca 43) or "button" (Orca 48).
                self.reader.wait_utterance(lambda text: text in ("OK push button.", "OK button."),
                                           since, "the box's button")
                # The box as an assistive technology finds it.
                box = self.open_box(program)
                self.assertEqual(box.getRole(), pyatspi.ROLE_ALERT)
                self.assertEqual(box.name, spoken)
                self.display.xdotool("key", "Return")
                wait_for(lambda: self.open_box(program) is None, what="the box to close")
                self.reader.settle()

    def open_box(self, program):
        """The program's top-level object other than its window, or None."""
        app = program.app()
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            try:
                if child is not None and child.getRole() != pyatspi.ROLE_FILLER:
                    return child
            except GLib.GError:  # closed while we looked
                continue
        return None


class CrashedSpeechServerTest(unittest.TestCase):
    """What the harness does when the speech server crashes under a case."""

    def test_is_named_at_once_and_the_case_runs_again(self):
        runs, ended = [], []

        class Case(ScreenReaderTest):
            def runTest(inner):
                inner.start_heard()
                runs.append(inner.reader.speech.pid)
                if len(runs) == 1:
                    os.kill(inner.reader.speech.pid, signal.SIGSEGV)
                try:
                    inner.press("Tab", lambda text: PSWD_LABEL in text, "the count's label")
                except SpeechServerEnded as error:
                    ended.append(str(error))
                    raise

        result = unittest.TestResult()
        Case().run(result)
        self.assertTrue(result.wasSuccessful(), result.failures + result.errors)
        self.assertEqual(len(runs), 2, "the case ran %d times" % len(runs))
        self.assertNotEqual(runs[0], runs[1], "the second run had the first one's speech server")
        self.assertEqual(len(ended), 1, ended)
        self.assertTrue(ended[0].startswith(
            "the speech server ended (SIGSEGV) while the screen reader spoke through it"),
            ended[0][:300])


if __name__ == "__main__":
    unittest.main()
