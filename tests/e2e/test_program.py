"""Whole-program tests: the real executable, a real X server, real input."""

import os
import subprocess
import time
import unittest

from harness.ctest import needs
from harness.oracle import letters, password_lines
from harness.program import DisplayTest, Events, PROGRAM, STAMP
from harness.waits import WAIT, wait_for

# Named e2e.<case>: the first whole-program cases, named before there were others.
NEEDS = needs(prefix="e2e", labels=("e2e",))

BUSY = "處理中......"
BROKEN = os.environ.get("PWBATCH_BROKEN", "")
# The memo's accessible name, as a screen reader reads it.
MEMO = "產生的密碼"


class ProgramTest(DisplayTest):
    def without_reseed(self, n_pswd, n_chr):
        """Starts the program with the counts typed and the check box cleared."""
        program = self.start()
        program.type_into("edt_nPswd", n_pswd)
        if n_chr is not None:
            program.type_into("edt_nChr", n_chr)
        program.click("chkbox_PSWD")
        wait_for(lambda: not program.checked("chkbox_PSWD"), what="the box to clear")
        return program

    def finished(self, program):
        """Waits for the run in progress to write its end timestamp."""
        wait_for(lambda: STAMP.match(program.label("LBL_END")),
                 what="the end timestamp")

    # Start and end ------------------------------------------------------

    def test_starts_with_one_window(self):
        program = self.start()
        window = program.window()
        info = self.display.run(["xwininfo", "-id", window]).stdout
        self.assertIn("Width: 600", info)
        self.assertIn("Height: 400", info)
        self.assertEqual(len(self.display.windows("FIRE MONKEY  TEST")), 1)
        self.assert_initial_state(program)

    def test_window_manager_close_ends_with_0(self):
        program = self.start()
        program.window()
        self.display.run(["wmctrl", "-c", "FIRE MONKEY  TEST"])
        self.assertEqual(program.wait(), 0)

    def test_alt_f4_ends_with_0(self):
        program = self.start()
        window = program.window()
        self.display.xdotool("windowactivate", "--sync", window)
        program.key("alt+F4")
        self.assertEqual(program.wait(), 0)

    @unittest.skipUnless(BROKEN, "no test build with a broken window description")
    def test_broken_description_reports_and_ends_with_1(self):
        program = self.start(exe=BROKEN)
        box = wait_for(lambda: self.display.windows("Application Error"), what="the error box")
        self.assertEqual(self.display.windows("FIRE MONKEY  TEST"), [])
        self.display.xdotool("windowactivate", "--sync", box[0])
        program.key("Return")
        self.assertEqual(program.wait(), 1)
        self.assertIn("Exception: The window description", program.stderr)

    def test_start_up_failure_names_its_cause(self):
        """The toolkit's own account of a failed start comes out, then the
        program's one line naming the cause, and the program ends with 1."""
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        rows = [
            ("no display", {},
             "pwbatch: cannot show the window: no display could be opened (DISPLAY is not set)"),
            ("no plugin of that name", {"QT_QPA_PLATFORM": "pwbatch-none"},
             'pwbatch: cannot show the window: there is no platform plugin "pwbatch-none" '
             "(the platform plugins here: "),
        ]
        for name, env, cause in rows:
            with self.subTest(name):
                result = subprocess.run([PROGRAM], env=dict(base, **env), capture_output=True,
                                        text=True, timeout=WAIT)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.strip().splitlines()
                self.assertTrue(lines[-1].startswith(cause), result.stderr)
                # The toolkit's fatal message, before the program's line.
                self.assertIn("no Qt platform plugin could be initialized", result.stderr)
                if env:
                    # The plugins Debian's toolkit ships, named by their keys.
                    self.assertIn("offscreen", lines[-1])
                    self.assertIn("xcb", lines[-1])

    # Runs ---------------------------------------------------------------

    def test_run_without_reseed_is_the_start_up_sequence(self):
        program = self.without_reseed("7", "5")
        clicked = time.monotonic()
        program.click("Button1")
        self.finished(program)
        self.assertGreaterEqual(time.monotonic() - clicked, 0.7)
        self.assertTrue(STAMP.match(program.label("LBL_START")), program.label("LBL_START"))
        self.assertEqual(program.text("Memo1").split("\n"),
                         password_lines(letters(0, 35), 7, 5))
        # A second run continues the sequence.
        program.click("Button1")
        wait_for(lambda: program.text("Memo1").split("\n") ==
                 password_lines(letters(0, 35, 35), 7, 5), what="the second batch")

    def test_click_during_first_wait_runs_inside(self):
        program = self.without_reseed("3", "4")
        program.click("Button1")  # the button keeps the focus
        program.key("Return")     # queued during the first wait
        # The inner run draws first; the outer batch, drawn after it, is shown.
        wait_for(lambda: program.text("Memo1").split("\n") ==
                 password_lines(letters(0, 12, 12), 3, 4), what="the outer batch")
        self.finished(program)

    def test_double_click_starts_two_runs(self):
        program = self.without_reseed("2", "3")
        program.click("Button1", repeat=2, delay_ms=60)
        wait_for(lambda: program.text("Memo1").split("\n") ==
                 password_lines(letters(0, 6, 6), 2, 3), what="the second batch")
        self.finished(program)
        time.sleep(1.0)  # a third run would have replaced the lines by now
        self.assertEqual(program.text("Memo1").split("\n"), password_lines(letters(0, 6, 6), 2, 3))

    def test_close_during_run_finishes_it_then_ends_with_0(self):
        program = self.start()
        program.window()
        clicked = time.monotonic()
        program.click("Button1")
        self.display.run(["wmctrl", "-c", "FIRE MONKEY  TEST"])
        self.assertEqual(program.wait(), 0)
        self.assertGreaterEqual(time.monotonic() - clicked, 0.7)

    def test_large_batch_read_back_line_by_line(self):
        program = self.without_reseed("500000", None)
        program.click("Button1")
        self.finished(program)
        lines = program.text("Memo1").split("\n")
        expected = password_lines(letters(0, 10_000_000), 500_000, 20)
        self.assertEqual(len(lines), len(expected))
        for number, (got, want) in enumerate(zip(lines, expected)):
            if got != want:
                self.fail("line %d: %r, expected %r" % (number, got, want))

    def test_screen_reader_is_told_once_of_a_batch(self):
        # Listening before the program starts, as a screen reader would be.
        events = Events("object:text-changed")
        self.addCleanup(events.close)
        # 60,000 lines (1.8 MB) reach the memo in many pieces.
        program = self.without_reseed("60000", None)
        batches = [password_lines(letters(0, 1_200_000, skip), 60_000, 20)
                   for skip in (0, 1_200_000)]
        for run, expected in enumerate(batches):
            events.seen.clear()
            program.click("Button1")
            # The news comes when the lines are in, before the second wait.
            events.wait_for(lambda: events.of(MEMO, "object:text-changed:insert"),
                            what="the memo's text-changed event")
            self.finished(program)
            # Time for any further event of the run to arrive, however slowly.
            events.pump(3.0)
            inserted = events.of(MEMO, "object:text-changed:insert")
            removed = events.of(MEMO, "object:text-changed:delete")
            self.assertEqual(len(inserted), 1, "run %d: %r" % (run, [e[:4] for e in inserted]))
            # From the start, with the first lines of the batch.
            _, _, start, length, text = inserted[0]
            self.assertEqual(start, 0)
            self.assertEqual(length, len(text))
            self.assertGreater(len(text), 1000)
            self.assertTrue("\n".join(expected).startswith(text))
            # The first run filled an empty memo; the second replaced the first's lines.
            self.assertEqual(len(removed), 1 if run else 0)
            if run:
                self.assertEqual(removed[0][2], 0)
                self.assertTrue("\n".join(batches[0]).startswith(removed[0][4]))
            # And the memo itself reads back whole.
            self.assertEqual(program.text("Memo1").split("\n"), expected)

    def test_typing_in_the_memo_is_told_in_characters(self):
        events = Events("object:text-changed")
        self.addCleanup(events.close)
        program = self.without_reseed("2", "3")
        program.click("Button1")
        self.finished(program)
        end = len(program.text("Memo1"))  # characters, all of one byte
        program.click("Memo1")
        events.pump(1.0)
        events.seen.clear()
        # A character of four bytes (two UTF-16 units) pasted, then one of
        # one typed: the second's offset counts the first as one character.
        subprocess.run(["xclip", "-selection", "clipboard"], input="\U0001F600".encode(),
                       env=self.display.env, check=True)
        program.key("ctrl+End", "ctrl+v", "x", "BackSpace")
        events.wait_for(lambda: events.of(MEMO, "object:text-changed:delete"),
                        what="the memo's text-changed events")
        # Where and what; the length the toolkit's bridge adds counts UTF-16
        # units, not characters, and is left out.
        told = [(kind.rsplit(":", 1)[1], start, text)
                for kind, source, start, _, text in events.seen if source == MEMO]
        self.assertEqual(told, [("insert", end, "\U0001F600"), ("insert", end + 1, "x"),
                                ("delete", end + 1, "x")])
        self.assertEqual(program.text("Memo1")[end:], "\U0001F600")

    def test_bad_count_shows_the_message(self):
        program = self.start()
        program.type_into("edt_nPswd", "12a ")
        program.click("Button1")
        text = wait_for(program.dialog_text, what="the message box")
        self.assertEqual(text, "''12a '' is not a valid integer value.")
        self.assertEqual(program.label("LBL_END"), BUSY)
        program.key("Return")
        wait_for(lambda: program.dialog_text() is None, what="the box to close")
        # The window takes input again and the next run is normal.
        program.type_into("edt_nPswd", "2")
        program.click("Button1")
        self.finished(program)
        self.assertEqual(len(program.text("Memo1").split("\n")), 2)


if __name__ == "__main__":
    unittest.main()
