"""A stopped accessibility bus, from outside.

The bus's daemon is stopped with SIGSTOP, as a wedged bus leaves it: it takes
connections and answers nothing. The program must come up and answer all the
same, without an accessibility bridge and with one line on standard error
saying so; and a bus that stops while the program runs must not hold a run or
a key. The window's answer is read as a window manager reads it (its answer
to _NET_WM_PING), keys are real X input, and what the program holds is read
back through the accessibility tree once the bus goes on.
"""

import os
import signal
import time
import unittest

import pyatspi

from harness.ctest import needs
from harness.faults import StoppedBus, WindowPing
from harness.oracle import letters, password_lines
from harness.program import DisplayTest, Events, STAMP
from harness.waits import wait_for

NEEDS = needs(labels=("e2e", "accessibility"))

# A window that does not answer its window manager within this long is hung;
# generous, so that a busy machine does not fail the test.
ANSWER_LIMIT = 10.0

LEAKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "toolkit-leaks.supp")
LEAK_OPTIONS = "print_suppressions=0:suppressions=" + LEAKS


class StoppedBusTest(DisplayTest):
    def ping(self, window):
        ping = WindowPing(self.display, window)
        self.addCleanup(ping.close)
        return ping

    def test_stopped_at_start_the_window_comes_up_without_a_bridge_and_says_so(self):
        with StoppedBus():
            started = time.monotonic()
            # Kept off the session bus, the toolkit leaks a little of its own.
            program = self.start(env=dict(self.display.env, LSAN_OPTIONS=LEAK_OPTIONS))
            window = program.window()
            mapped = time.monotonic() - started
            print("mapped %.2f s after start with the bus stopped" % mapped)
            self.assertIsNotNone(self.ping(window).ping(ANSWER_LIMIT), "no answer to the ping")
            # A key reaches it: Alt+F4 ends it as usual.
            self.display.xdotool("windowactivate", "--sync", window)
            program.key("alt+F4")
            self.assertEqual(program.wait(), 0, program.stderr)
        lines = program.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, program.stderr)
        self.assertIn("assistive technologies", lines[0])
        self.assertIn("did not answer", lines[0])

    def test_a_healthy_bus_gives_a_bridge_and_no_line(self):
        program = self.start()
        program.form()
        self.display.xdotool("windowactivate", "--sync", program.window())
        program.key("alt+F4")
        self.assertEqual(program.wait(), 0, program.stderr)
        self.assertNotIn("assistive technologies", program.stderr)

    def test_stopped_during_runs_no_run_or_key_is_held_and_no_line_is_lost(self):
        program = self.start()
        program.click("chkbox_PSWD")  # no reseeding: the letters are known
        wait_for(lambda: not program.checked("chkbox_PSWD"), what="the box to clear")
        passwords = 50_000
        program.type_into("edt_nPswd", str(passwords))
        program.type_into("edt_nChr", "20")
        # Where things are, read while the bus still answers.
        places = {}
        for name in ("Button1", "edt_nChr"):
            extents = program.control(name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            places[name] = (extents.x + extents.width // 2, extents.y + extents.height // 2)
        ping = self.ping(program.window())
        with StoppedBus():
            self.display.xdotool("mousemove", *places["Button1"])
            self.display.xdotool("click", 1)
            # The run draws, waits half a second twice and shows its lines.
            silence = ping.longest_silence(4.0, timeout=ANSWER_LIMIT)
            self.assertIsNotNone(silence, "the window stopped answering during a run")
            print("longest silence during a run with the bus stopped: %.3f s" % silence)
            self.display.xdotool("mousemove", *places["edt_nChr"])
            self.display.xdotool("click", 1)
            for key in ("ctrl+a", "BackSpace", "1", "2"):
                self.display.xdotool("key", key)
                self.assertIsNotNone(ping.ping(ANSWER_LIMIT), "no answer after " + key)
        # Every line of the run and every key is there.
        wait_for(lambda: STAMP.match(program.label("LBL_END")), what="the end timestamp")
        self.assertEqual(program.text("Memo1").split("\n"),
                         password_lines(letters(0, passwords * 20), passwords, 20))
        self.assertEqual(program.text("edt_nChr"), "12")

    def test_stopped_while_the_bridge_waits_on_it_costs_a_moment_and_a_line(self):
        # A listener comes while the program is held, so that the news of it
        # waits in the program's socket; the bus stops before the program
        # reads it. The bridge then asks the bus which listeners there are
        # and waits for the answer (the toolkit's limit is 25 s).
        program = self.start()
        program.form()
        ping = self.ping(program.window())
        bus = StoppedBus()
        os.kill(program.proc.pid, signal.SIGSTOP)
        try:
            events = Events("object:text-changed")
            self.addCleanup(events.close)
            time.sleep(0.5)
        finally:
            with bus:
                os.kill(program.proc.pid, signal.SIGCONT)
                silence = ping.longest_silence(3.0, timeout=ANSWER_LIMIT)
                self.assertIsNotNone(silence, "the window stopped answering")
                print("longest silence with the bridge waiting on the stopped bus: %.3f s"
                      % silence)
                self.display.xdotool("windowactivate", "--sync", program.window())
                program.key("alt+F4")
                self.assertEqual(program.wait(), 0, program.stderr)
        lines = program.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, program.stderr)
        self.assertIn("assistive technologies", lines[0])
        self.assertIn("stopped answering", lines[0])


if __name__ == "__main__":
    unittest.main()
