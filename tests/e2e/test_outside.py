"""What a person sees and what the machine pays, observed from outside the
program: pixels on the screen, captions as the window manager reads them,
and the CPU time the process uses while it waits."""

import os
import time
import unittest

from harness.ctest import needs
from harness.images import dark_box, text_width
from harness.oracle import letters, password_lines
from harness.program import DisplayTest, Program
from harness.waits import activity, cpu_ticks, wait_for, wakeups

NEEDS = needs(prefix="e2e", labels=("e2e",))

BROKEN = os.environ.get("PWBATCH_BROKEN", "")
TITLE = "FIRE MONKEY  TEST"
HZ = os.sysconf("SC_CLK_TCK")
# A blinking caret wakes the window's thread and the toolkit's X event reader
# about six times a second, as in a bare toolkit window; a watch or a timer
# that polls for as long as the program runs wakes it 20 times or more.
WAKEUPS_PER_SECOND = 8
# A screen is 1280 pixels wide: the box text wraps at half of that.
HALF_SCREEN = 640
# Rows at the bottom of a box that hold its button, not its text.
BUTTON_ROWS = 45


class OutsideTest(DisplayTest):
    def start(self, **kw):
        program = super().start(**kw)
        program.window()
        return program

    def boxes(self, program, main):
        ids = self.display.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(program.proc.pid)], check=False).stdout.split()
        return [w for w in ids if w != main and self.display.caption(w) != TITLE]

    def assert_idle(self, program, state, seconds=3.0):
        """Under 2 % of a core over a few seconds, and no more wake-ups than
        a blinking caret's, once the program has finished what it was doing
        (asleep, with no thread waiting for the processor, and no processor
        time used for half a second)."""
        quiet = {"cpu": None, "since": 0.0}

        def settled():
            used, runnable = activity([program.proc.pid])
            now = time.monotonic()
            if runnable or used != quiet["cpu"]:
                quiet.update(cpu=used, since=now)
                return False
            return now - quiet["since"] >= 0.5
        wait_for(settled, what="the program to finish %s" % state)
        before, woke = cpu_ticks(program.proc.pid), wakeups(program.proc.pid)
        time.sleep(seconds)
        used = (cpu_ticks(program.proc.pid) - before) / HZ
        woke = (wakeups(program.proc.pid) - woke) / seconds
        self.assertLess(used, 0.02 * seconds, "%.2f s of CPU in %.0f s %s" % (used, seconds, state))
        self.assertLessEqual(woke, WAKEUPS_PER_SECOND,
                             "%.1f wake-ups a second %s" % (woke, state))

    def wait_painted(self, box, text):
        """Waits until the box's text area holds painted text as wide as the
        text should be: the box is painted."""
        expected = min(text_width(text[:300]), HALF_SCREEN)

        def painted():
            width, height, raw = self.display.grab_gray(box)
            found = dark_box(width, height, raw, rows=(0, max(1, height - BUTTON_ROWS)))
            return found and found[2] - found[0] + 1 >= 0.85 * expected
        wait_for(painted, what="the box's text to be painted")

    def assert_box_shows(self, box, text):
        """The box is as wide as its text on one line, up to half the screen,
        and its text area really holds painted text that wide."""
        width, height, raw = self.display.grab_gray(box)
        expected = min(text_width(text[:300]), HALF_SCREEN)
        painted = dark_box(width, height, raw, rows=(0, max(1, height - BUTTON_ROWS)))
        self.assertIsNotNone(painted, "no text painted in the box")
        painted_width = painted[2] - painted[0] + 1
        self.assertGreaterEqual(width, expected, "box %dx%d for a text %d wide" %
                                (width, height, expected))
        self.assertGreaterEqual(painted_width, 0.85 * expected,
                                "painted text %d wide, the text is %d" % (painted_width, expected))
        return width, height, painted

    # Failure boxes --------------------------------------------------------

    def test_failure_boxes_paint_their_text(self):
        cases = [
            ("conversion failure", "abc", "''abc'' is not a valid integer value."),
            ("refused counts", "-2147483648",
             "The counts -2147483648 and 20 are refused: a count must lie from "
             "-2147483647 to 2147483647."),
            ("a megabyte of text", "7" * 1_000_000,
             "''" + "7" * 1_000_000 + "'' is not a valid integer value."),
        ]
        for name, typed, message in cases:
            with self.subTest(name):
                program = self.start()
                main = program.window()
                self.assertEqual(self.display.caption(main), TITLE)
                if len(typed) > 100:
                    program.paste_into("edt_nPswd", typed)
                else:
                    program.type_into("edt_nPswd", typed)
                clicked = time.monotonic()
                program.click("Button1")
                box = wait_for(lambda: self.boxes(program, main),
                               what="the box")[0]
                # Leaves the 200 ms wait and the run's start out of the figure.
                print("%s: the box was up %.2f s after the click" %
                      (name, time.monotonic() - clicked))
                wait_for(lambda: program.dialog_text() is not None,
                         what="the box's text")
                self.wait_painted(box, message)
                self.assertEqual(self.display.caption(box), "")
                self.assertEqual(program.dialog_text().replace("\n", ""), message)
                width, height, painted = self.assert_box_shows(box, message)
                if len(message) > 10_000:
                    # Most of the screen's height, then it scrolls.
                    self.assertGreater(painted[3] - painted[1], 300)
                    self.assertLessEqual(height, 800)
                self.display.xdotool("windowactivate", "--sync", box)
                program.key("Return")
                wait_for(lambda: not self.boxes(program, main), what="the box to close")
                program.kill()

    @unittest.skipUnless(BROKEN, "no test build with a broken window description")
    def test_startup_failure_box_paints_its_text(self):
        program = Program(self.display, exe=BROKEN)
        self.addCleanup(program.kill)
        box = wait_for(lambda: self.display.windows("Application Error"),
                       what="the error box")[0]
        wait_for(lambda: dark_box(*self.display.grab_gray(box)), what="the box's painting")
        width, height, raw = self.display.grab_gray(box)
        painted = dark_box(width, height, raw, rows=(0, height - BUTTON_ROWS))
        self.assertIsNotNone(painted, "no text painted in the box")
        self.assertGreater(painted[2] - painted[0], 150, "painted %r in %dx%d" %
                           (painted, width, height))
        self.display.xdotool("windowactivate", "--sync", box)
        program.key("Return")
        self.assertEqual(program.wait(), 1)

    # The CPU the process uses while nothing happens -----------------------

    def test_idle_in_every_state(self):
        program = self.start()
        main = program.window()
        self.assert_idle(program, "at start")
        for n_pswd, n_chr in (("500", "20"), ("3", "0"), ("20000", "50")):
            program.type_into("edt_nPswd", n_pswd)
            program.type_into("edt_nChr", n_chr)
            before = program.label("LBL_END")
            program.click("Button1")
            wait_for(lambda: program.label("LBL_END") not in (before, "處理中......"),
                     what="the run to end")
            self.assert_idle(program, "after %s x %s" % (n_pswd, n_chr))
        program.type_into("edt_nPswd", "x")
        program.click("Button1")
        box = wait_for(lambda: self.boxes(program, main), what="the box")[0]
        self.assert_idle(program, "with a box open")
        self.display.xdotool("windowactivate", "--sync", box)
        program.key("Return")
        wait_for(lambda: not self.boxes(program, main), what="the box to close")
        self.assert_idle(program, "after the box closed")

    # Keys ------------------------------------------------------------------

    def test_keypad_enter_presses_the_focused_button(self):
        program = self.start()
        program.type_into("edt_nPswd", "4")
        program.type_into("edt_nChr", "3")
        program.key("KP_Enter")  # in an edit box: nothing
        program.click("chkbox_PSWD")
        wait_for(lambda: not program.checked("chkbox_PSWD"), what="the box to clear")
        time.sleep(1.5)
        self.assertEqual(program.label("LBL_END"), "LBL_END")
        program.key("Tab")  # from the check box to the button
        program.key("KP_Enter")
        wait_for(lambda: program.text("Memo1").split("\n") ==
                 password_lines(letters(0, 12), 4, 3), what="the run's lines")


if __name__ == "__main__":
    unittest.main()
