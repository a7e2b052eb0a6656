"""The window against a stopped accessibility bus and a pasted megabyte,
measured from outside under a private X server. Run inside its own D-Bus
session:
    tests/e2e/private-session python3 bench/bus_bench.py PROGRAM
Prints one line per figure: start-up to the window mapped with the bus
answering and with its daemon stopped (SIGSTOP); the longest the window
leaves its window manager's ping unanswered during a run of 500,000 x 20
with the bus answering and stopped, and when a listener comes and the bus
stops while the program holds its news; and each question to an edit box
holding 1,000,000 pasted characters through AT-SPI, with the slowest."""

import os
import signal
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness.faults import StoppedBus, WindowPing  # noqa: E402
from harness.program import Events, Program, STAMP  # noqa: E402
from harness.waits import wait_for  # noqa: E402
from harness.x11 import Display  # noqa: E402
from window_bench import median_answers, startup  # noqa: E402
import pyatspi  # noqa: E402

RUNS = int(os.environ.get("STARTUP_RUNS", "5"))


def startups(display, program):
    healthy, stopped = [], []
    for _ in range(RUNS):
        healthy.append(startup(display, program, display.env))
        with StoppedBus():
            stopped.append(startup(display, program, display.env))
    return statistics.median(healthy), statistics.median(stopped), max(stopped)


def run_silence(display, program_exe, passwords, stop_bus):
    """The longest wait for the window's answer to a ping, from the click on
    the button to the end timestamp of a run."""
    program = Program(display, exe=program_exe)
    try:
        program.type_into("edt_nPswd", str(passwords))
        extents = program.control("Button1").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        ping = WindowPing(display, program.window())
        bus = StoppedBus() if stop_bus else None
        if bus:
            bus.__enter__()
        try:
            display.xdotool("mousemove", extents.x + extents.width // 2,
                            extents.y + extents.height // 2)
            display.xdotool("click", 1)
            longest = ping.longest_silence(4.0, timeout=120)
        finally:
            if bus:
                bus.__exit__(None, None, None)
        wait_for(lambda: STAMP.match(program.label("LBL_END")), what="the end timestamp")
        ping.close()
        return longest
    finally:
        program.kill()


def listener_silence(display, program_exe):
    """A listener registers while the program is held (SIGSTOP), and the bus
    stops before the program reads the news: the longest wait for the
    window's answer to a ping after the program goes on."""
    program = Program(display, exe=program_exe)
    try:
        ping = WindowPing(display, program.window())
        program.form()
        bus = StoppedBus()
        os.kill(program.proc.pid, signal.SIGSTOP)
        events = Events("object:text-changed")
        time.sleep(0.5)
        with bus:
            os.kill(program.proc.pid, signal.SIGCONT)
            longest = ping.longest_silence(3.0, timeout=120)
        events.close()
        ping.close()
        return longest
    finally:
        program.kill()


def edit_questions(display, program_exe, characters):
    """Seconds each question to edt_nPswd takes through AT-SPI once it holds
    characters pasted digits (median of five)."""
    program = Program(display, exe=program_exe)
    try:
        program.paste_into("edt_nPswd", "7" * characters)
        text = program.control("edt_nPswd").queryText()
        count = text.characterCount
        middle = count // 2
        x, y, w, h = text.getCharacterExtents(count - 1, pyatspi.DESKTOP_COORDS)
        WORD = pyatspi.TEXT_BOUNDARY_WORD_START
        questions = [
            ("character count", lambda: text.characterCount),
            ("caret offset", lambda: text.caretOffset),
            ("word at the middle", lambda: text.getTextAtOffset(middle, WORD)),
            ("word at the end", lambda: text.getTextAtOffset(count, WORD)),
            ("character", lambda: text.getTextAtOffset(middle, pyatspi.TEXT_BOUNDARY_CHAR)),
            ("100 characters", lambda: text.getText(middle, middle + 100)),
            ("last 100 characters", lambda: text.getText(count - 100, count)),
            ("character extents at the start", lambda: text.getCharacterExtents(0, 0)),
            ("character extents at the end", lambda: text.getCharacterExtents(count, 0)),
            ("range extents of the last 100", lambda: text.getRangeExtents(count - 100, count, 0)),
            ("range extents of the whole text (bounded)",
             lambda: text.getRangeExtents(0, count, 0)),
            ("offset at a point", lambda: text.getOffsetAtPoint(x + w // 2, y + h // 2, 0)),
            ("attribute run", lambda: text.getAttributeRun(middle, True)),
        ]
        return median_answers(questions)
    finally:
        program.kill()


def main():
    program = sys.argv[1]
    with Display() as display:
        healthy, stopped, worst = startups(display, program)
        print("startup bus answering %.3f s, bus stopped %.3f s (slowest of %d: %.3f s)"
              % (healthy, stopped, RUNS, worst))
        for stop_bus in (False, True):
            print("longest unanswered ping during a run of 500000 x 20, bus %s: %.3f s"
                  % ("stopped" if stop_bus else "answering",
                     run_silence(display, program, 500000, stop_bus)))
        print("longest unanswered ping after a listener came and the bus stopped: %.3f s"
              % listener_silence(display, program))
        answers = edit_questions(display, program, 1_000_000)
        for name, seconds in answers:
            print("edit1000000 %s: %.1f ms" % (name, seconds * 1000))
        print("edit1000000 slowest question %.1f ms" % (max(t for _, t in answers) * 1000))


if __name__ == "__main__":
    main()
