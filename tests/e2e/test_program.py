"""Whole-program tests: the real executable, a real X server, real input."""

import os
import subprocess
import time
import unittest

from harness import DisplayTest, Program, PROGRAM, STAMP, letters, password_lines, wait_for

BUSY = "處理中......"
BROKEN = os.environ.get("PWBATCH_BROKEN", "")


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

    def test_no_display_is_a_clear_error(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        result = subprocess.run([PROGRAM], env=env, capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn("no display", lines[0])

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
