"""Whole-program tests on Wayland: the program as a native client of a
headless Weston, read back from the compositor and the accessibility tree."""

import os
import subprocess
import unittest

from harness.ctest import needs
from harness.oracle import letters, password_lines
from harness.program import DisplayTest, PROGRAM, STAMP, TITLE
from harness.waits import WAIT, wait_for
from harness.wayland import WaylandDisplay

NEEDS = needs(labels=("e2e", "wayland"))

APP_ID = os.environ.get("PWBATCH_APP_ID", "")
BUSY = "處理中......"


class WaylandTest(DisplayTest):
    display_class = WaylandDisplay

    def shown(self, program):
        """The main window as the compositor shows it, once it has content."""
        def mapped():
            if program.proc.poll() is not None:
                raise AssertionError("the program ended: " + program.errors())
            return [view for view in self.display.windows(TITLE)
                    if view["pid"] == program.proc.pid and view["opaque"]]
        views = wait_for(mapped, what="the main window on the compositor")
        self.assertEqual(len(views), 1, views)
        return views[0]

    def finished(self, program):
        wait_for(lambda: STAMP.match(program.label("LBL_END")),
                 what="the end timestamp")

    def test_window_has_its_title_app_id_and_client_area(self):
        program = self.start()
        view = self.shown(program)
        # The app id names the desktop entry, where the compositor finds the icon.
        self.assertTrue(APP_ID)
        self.assertEqual(view["app_id"], APP_ID)
        # The client area is the opaque part of the surface; the toolkit draws
        # the title bar and the border around it, inside the same surface.
        x1, y1, x2, y2 = view["opaque"]
        self.assertEqual((x2 - x1, y2 - y1), (600, 400))
        left, top, right, bottom = view["position"]
        self.assertTrue(left <= x1 and top < y1 and x2 <= right and y2 <= bottom, view)
        self.assert_initial_state(program)

    def test_runs_started_by_accessible_press_continue_the_start_up_sequence(self):
        program = self.start()
        self.shown(program)
        program.press("chkbox_PSWD")
        wait_for(lambda: not program.checked("chkbox_PSWD"), what="the box to clear")
        # The defaults: 500 passwords of 20 letters, from the state at start.
        program.press("Button1")
        self.finished(program)
        self.assertTrue(STAMP.match(program.label("LBL_START")), program.label("LBL_START"))
        self.assertEqual(program.text("Memo1").split("\n"),
                         password_lines(letters(0, 10_000), 500, 20))
        # New counts typed in; the next run goes on from where the first ended.
        program.set_text("edt_nPswd", "7")
        program.set_text("edt_nChr", "5")
        program.press("Button1")
        wait_for(lambda: program.text("Memo1").split("\n") ==
                 password_lines(letters(0, 35, 10_000), 7, 5),
                 what="the second batch")

    def test_bad_count_message_box_belongs_to_the_window(self):
        program = self.start()
        self.shown(program)
        program.set_text("edt_nPswd", "12a ")
        program.press("Button1")
        text = wait_for(program.dialog_text, what="the message box")
        self.assertEqual(text, "''12a '' is not a valid integer value.")
        self.assertEqual(program.label("LBL_END"), BUSY)
        boxes = wait_for(lambda: [view for view in self.display.toplevels()
                                  if view["pid"] == program.proc.pid and view["title"] != TITLE
                                  and view["opaque"]],
                         what="the message box on the compositor")
        self.assertEqual(len(boxes), 1, boxes)
        # Its parent keeps it above the main window.
        wait_for(lambda: self.display.parents().get(boxes[0]["title"]) == TITLE,
                 what="the main window as the box's parent")
        program.dialog_press("OK")
        wait_for(lambda: program.dialog_text() is None, what="the box to close")
        wait_for(lambda: len([view for view in self.display.toplevels()
                              if view["pid"] == program.proc.pid]) == 1,
                 what="the box to leave the compositor")
        # The window takes input again and the next run is normal.
        program.set_text("edt_nPswd", "2")
        program.press("Button1")
        self.finished(program)
        self.assertEqual(len(program.text("Memo1").split("\n")), 2)

    def test_no_compositor_is_a_clear_error(self):
        env = dict(self.display.env, WAYLAND_DISPLAY="pwbatch-absent")
        result = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=WAIT)
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.strip().splitlines()
        # The toolkit's own account, then the program's line naming the cause.
        self.assertIn("no Qt platform plugin could be initialized", result.stderr)
        self.assertEqual(lines[-1], "pwbatch: cannot show the window: no display could be opened "
                         "(pwbatch-absent)", result.stderr)


if __name__ == "__main__":
    unittest.main()
