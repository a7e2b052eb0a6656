"""Whole-program cases of the Windows build: pwbatch.exe under Wine, on a
private Xvfb with openbox, driven with real X input and read from outside
(the window manager, the window's pixels, the clipboard Wine hands to X;
harness/wine_program.py). Pictures of the window go to
build/windows/screenshots/."""

import datetime
import os
import unittest

from harness.ctest import needs
from harness.oracle import letters, password_lines
from harness.program import TITLE
from harness.waits import wait_for
from harness.wine import BUILD, WineSession
from harness.wine_program import WineProgram, regional_settings, wait_for_timestamp
from harness.x11 import Display

NEEDS = needs(prefix="e2e.wine", platforms=("windows",), labels=("e2e", "windows"))

SCREENSHOTS = os.path.join(BUILD, "screenshots")
BUSY = "處理中......"


class WineTest(unittest.TestCase):
    def setUp(self):
        # Cleanups run last first: the program, then the Wine session, then
        # the display.
        self.display = Display(accessibility=False).__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)
        self.session = WineSession(self.display.name, base=self.display.env).__enter__()
        self.addCleanup(self.session.__exit__, None, None, None)

    def start(self, **env):
        program = WineProgram(self.display, self.session, env=self.session.environment(**env))
        self.addCleanup(program.kill)
        return program

    def screenshot(self, name):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        self.display.screenshot(os.path.join(SCREENSHOTS, name + ".png"))

    def run_batch(self, program, settings):
        """Presses Button1 and waits for the end timestamp; returns it."""
        since = datetime.datetime.now()
        program.click("Button1")
        return wait_for_timestamp(program, "LBL_END", settings, since, "the end timestamp")

    def control_pixels(self, program, name):
        """The pixels of the window where the description puts a control."""
        (x, y, width, height), _, _ = program.controls[name]
        return program.grab().crop(x, y, width, height).rgb

    def test_window_appears_with_its_title(self):
        program = self.start()
        window = program.window()
        self.assertEqual(self.display.caption(window), TITLE)
        self.assertEqual(self.display.geometry(window)[2:], (600, 400))
        self.assertEqual(self.display.windows(TITLE), [window])
        self.assertEqual(program.dialogs(), [])
        # What the window shows at start.
        for label in ("LBL_START", "LBL_END"):
            self.assertEqual(program.label_shows(label, [label]), label)
        self.assertEqual(program.text("edt_nPswd"), "500")
        self.assertEqual(program.text("edt_nChr"), "20")

    def test_run_without_reseed_is_read_back_through_the_clipboard(self):
        program = self.start()
        window = program.window()
        settings = regional_settings(self.session, program.env)
        # Cleared by a click on its box: the box's pixels change.
        box = self.control_pixels(program, "chkbox_PSWD")
        program.click("chkbox_PSWD", x=7)
        wait_for(lambda: self.control_pixels(program, "chkbox_PSWD") != box,
                 what="the check box to clear")
        self.run_batch(program, settings)
        self.screenshot("after-run")
        lines = program.text("Memo1").split("\n")
        self.assertEqual(lines, password_lines(letters(0, 500 * 20), 500, 20))
        self.assertEqual(self.display.windows(TITLE), [window])

    def test_end_timestamp_follows_the_regional_settings(self):
        # The time as each locale has it in Wine's regional settings; the
        # date as its short-date picture there writes it.
        rows = [
            ("en_US.UTF-8", "en-US",
             {"LOCALE_ITIME": "0", "LOCALE_ITLZERO": "0", "LOCALE_ITIMEMARKPOSN": "0",
              "LOCALE_S1159": "AM", "LOCALE_S2359": "PM", "LOCALE_STIME": ":"}),
            ("de_DE.UTF-8", "de-DE",
             {"LOCALE_ITIME": "1", "LOCALE_ITLZERO": "1", "LOCALE_STIME": ":"}),
            ("zh_TW.UTF-8", "zh-TW",
             {"LOCALE_ITIME": "0", "LOCALE_ITLZERO": "0", "LOCALE_ITIMEMARKPOSN": "1",
              "LOCALE_S1159": "上午", "LOCALE_S2359": "下午", "LOCALE_STIME": ":"}),
        ]
        for unix, windows, time_settings in rows:
            with self.subTest(unix):
                env = self.session.environment(LANG=unix, LC_ALL=unix)
                settings = regional_settings(self.session, env)
                self.assertEqual(settings["LOCALE_SNAME"], windows)
                self.assertEqual({k: settings[k] for k in time_settings}, time_settings)
                program = self.start(LANG=unix, LC_ALL=unix)
                program.window()
                shown = self.run_batch(program, settings)
                self.screenshot("timestamp-" + windows)
                print("%s: %s" % (windows, shown))
                program.kill()

    def test_bad_count_shows_the_message_box(self):
        program = self.start()
        settings = regional_settings(self.session, program.env)
        program.window()
        program.type_into("edt_nPswd", "abc")
        program.click("Button1")
        box = wait_for(program.dialogs, what="the message box")[0]
        self.screenshot("message-box")
        # The box's text is selectable: a click into its first line, then a copy.
        picture = program.grab(box)
        background = picture.background()
        _, top, _, _ = picture.ink_box(background)
        x, y, _, _ = picture.crop(0, top, picture.width, 8).ink_box(background)
        y += top
        text = program.copied(lambda: (program.click_at(box, x + 2, y + 4),
                                       program.key("ctrl+a", "ctrl+c")))
        self.assertEqual(text, "''abc'' is not a valid integer value.")
        program.key("Return")
        wait_for(lambda: not program.dialogs(), what="the message box to close")
        self.assertEqual(program.label_shows("LBL_END", [BUSY]), BUSY)
        # The window takes input again, and the next run is a run.
        program.type_into("edt_nPswd", "2")
        self.run_batch(program, settings)
        self.assertEqual(len(program.text("Memo1").split("\n")), 2)

    def test_alt_f4_ends_with_0(self):
        program = self.start()
        program.activate()
        program.key("alt+F4")
        self.assertEqual(program.wait(), 0)


if __name__ == "__main__":
    unittest.main()
