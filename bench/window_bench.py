"""Whole-program measurements under a private X server, each against its
floor in the same run. Run inside its own D-Bus session:
    tests/e2e/private-session python3 bench/window_bench.py BUILD_DIR PROGRAM
Prints one line per figure: start-up against a bare toolkit window; a
batch in the real window from the busy text appearing to the end
timestamp appearing; each question a screen reader asks the memo through
AT-SPI after a batch of 5,000,000 x 20; the processor time each key typed
into the memo costs after that batch, and deleting and restoring the whole
text, with the accessibility bridge on and off; a batch with the bridge on and off, in elapsed and in processor time."""

import os
import re
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness.program import Events, Program  # noqa: E402
from harness.waits import wait_for  # noqa: E402
from harness.x11 import Display  # noqa: E402
import pyatspi  # noqa: E402

BUSY = "處理中......"
STAMP = re.compile(r"^\d{1,2}/\d{1,2}/\d{2}( \d{1,2}:\d{2}:\d{2} (AM|PM))?$")


class MapWatcher:
    """Times at which top-level windows are mapped, as the X server reports them."""

    def __init__(self, display):
        self.times = []
        self.xev = subprocess.Popen(["xev", "-root", "-event", "substructure"], env=display.env,
                                    stdout=subprocess.PIPE, text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()
        time.sleep(0.5)

    def _read(self):
        for line in self.xev.stdout:
            if line.startswith("MapNotify"):
                self.times.append(time.monotonic())

    def close(self):
        self.xev.kill()


def startup(display, exe, env):
    """Seconds from starting exe to its window being mapped."""
    watcher = MapWatcher(display)
    try:
        start = time.monotonic()
        proc = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: [t for t in watcher.times if t > start], timeout=30, step=0.005,
                 what="the window to be mapped")
        mapped = min(t for t in watcher.times if t > start)
        proc.kill()
        proc.wait()
        return mapped - start
    finally:
        watcher.close()


def real_window_batch(display, program_exe, passwords):
    """Seconds from the busy text appearing to the end timestamp appearing,
    less the 500 ms wait, for a batch in the real window (median of three)."""
    program = Program(display, exe=program_exe)
    try:
        program.type_into("edt_nPswd", str(passwords))
        label = program.control("LBL_END")

        def shown():
            label.clearCache()
            return label.name

        spans = []
        for _ in range(3):
            program.click("Button1")
            # The window answers only at its two repaint points, so each read
            # returns when what it reads has just been painted.
            wait_for(lambda: shown() == BUSY, timeout=60, step=0.001, what="the busy text")
            busy = time.monotonic()
            wait_for(lambda: STAMP.match(shown()), timeout=300, step=0.001,
                     what="the end timestamp")
            spans.append(time.monotonic() - busy - 0.5)
        return statistics.median(spans)
    finally:
        program.kill()


def pipeline(passwords):
    """The same output from a shell pipeline (median of three)."""
    spans = []
    for _ in range(3):
        start = time.monotonic()
        subprocess.run(["bash", "-c", "tr -dc 'A-HJ-NP-Z' </dev/urandom | fold -w 20 | head -n %d"
                        % passwords], stdout=subprocess.DEVNULL, check=True)
        spans.append(time.monotonic() - start)
    return statistics.median(spans)


def memo_questions(display, program_exe, passwords, typed):
    """Seconds each question to the memo takes through AT-SPI after a batch
    in the real window (median of five), the first question after the batch
    first. With typed, a character of two bytes is typed at the end first,
    so that the memo answers through its character index."""
    program = Program(display, exe=program_exe)
    try:
        program.type_into("edt_nPswd", str(passwords))
        program.click("Button1")
        wait_for(lambda: STAMP.match(program.label("LBL_END")), timeout=300,
                 what="the end timestamp")
        memo = program.control("Memo1")
        text = memo.queryText()
        if typed:
            memo.queryEditableText().insertText(text.characterCount, "é", 1)
        start = time.monotonic()
        count = text.characterCount
        times = [("first question: character count", time.monotonic() - start)]
        middle = count // 2
        LINE = pyatspi.TEXT_BOUNDARY_LINE_START
        x, y, _, _ = text.getCharacterExtents(0, pyatspi.DESKTOP_COORDS)
        questions = [
            ("character count", lambda: text.characterCount),
            ("caret offset", lambda: text.caretOffset),
            ("line at the middle", lambda: text.getTextAtOffset(middle, LINE)),
            ("line at the end", lambda: text.getTextAtOffset(count, LINE)),
            ("line before", lambda: text.getTextBeforeOffset(middle, LINE)),
            ("line after", lambda: text.getTextAfterOffset(middle, LINE)),
            ("word", lambda: text.getTextAtOffset(middle, pyatspi.TEXT_BOUNDARY_WORD_START)),
            ("sentence", lambda: text.getTextAtOffset(middle, pyatspi.TEXT_BOUNDARY_SENTENCE_START)),
            ("character", lambda: text.getTextAtOffset(middle, pyatspi.TEXT_BOUNDARY_CHAR)),
            ("100 characters", lambda: text.getText(middle, middle + 100)),
            ("whole text (bounded)", lambda: text.getText(0, -1)),
            ("character extents at the end", lambda: text.getCharacterExtents(count, 0)),
            ("character extents", lambda: text.getCharacterExtents(middle, 0)),
            ("range extents of a line", lambda: text.getRangeExtents(middle, middle + 32, 0)),
            ("offset at a point", lambda: text.getOffsetAtPoint(x + 3, y + 3, 0)),
            ("attribute run", lambda: text.getAttributeRun(middle, True)),
            ("selection", lambda: (text.getNSelections(), text.getSelection(0))),
        ]
        times.extend(median_answers(questions))
        return times
    finally:
        program.kill()


def median_answers(questions, rounds=5):
    """Each (name, question) asked rounds times: its name and median seconds."""
    times = []
    for name, question in questions:
        spans = []
        for _ in range(rounds):
            start = time.monotonic()
            question()
            spans.append(time.monotonic() - start)
        times.append((name, statistics.median(spans)))
    return times


def main_thread_seconds(pid):
    """Processor time of a process's main thread, in seconds, to the
    nanosecond (/proc/PID/schedstat)."""
    with open("/proc/%d/schedstat" % pid) as stat:
        return int(stat.read().split()[0]) / 1e9


def settled_cost(display, pid, keys, quiet=0.6):
    """Processor seconds the program spends on keys, counted until it has
    been quiet for quiet seconds. A blinking caret costs about a millisecond
    every half second, and does not count as work (each step of 50 ms that
    costs under 3 ms is quiet); what it costs in the window is counted, so
    the figure is a little high, never low."""
    before = main_thread_seconds(pid)
    display.xdotool("key", *keys)
    last, since = before, time.monotonic()
    while time.monotonic() - since < quiet:
        time.sleep(0.05)
        now = main_thread_seconds(pid)
        if now - last > 0.003:
            since = time.monotonic()
        last = now
    return last - before


def peak_resident_kb(pid):
    """The process's peak resident size so far (VmHWM), in kB."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


# What is typed at the end of the memo, in order: (what, keys, how many
# presses, keys that undo one press before the next). A press that happens
# once (the first two-byte letter makes the memo's character index; the whole
# text deleted and restored) is a cost of its own, not a key's.
TYPING = [
    ("a letter", ["a"], 5, ["BackSpace"]),
    ("Backspace", ["BackSpace"], 5, None),
    ("Enter", ["Return"], 5, ["BackSpace"]),
    ("Up", ["Up"], 5, None),
    ("Ctrl+End", ["ctrl+End"], 5, None),
    ("a two-byte letter", ["eacute"], 1, None),
    ("a letter after it", ["b"], 5, ["BackSpace"]),
    ("Backspace after it", ["BackSpace"], 5, None),
    ("Ctrl+A then Delete", ["ctrl+a", "Delete"], 1, None),
    ("Ctrl+Z", ["ctrl+z"], 1, None),
]


def typing_costs(display, program_exe, passwords, bridge_on):
    """Processor milliseconds each entry of TYPING costs after a batch in the
    real window (the median of its presses), with the program's peak resident
    size in kB after it."""
    program = Program(display, exe=program_exe)
    try:
        # Where things are, read with the bridge on; the window manager puts
        # the window at the same place every time.
        places = {}
        for name in ("edt_nPswd", "Button1", "Memo1"):
            e = program.control(name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            places[name] = (e.x + e.width // 2, e.y + e.height // 2)
        if not bridge_on:
            program.kill()
            program = Program(display, exe=program_exe, env=bridge_env(display, False))
            program.window()
            time.sleep(2)
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == program.proc.pid:
                    raise AssertionError("the accessibility bridge is on")

        def click(name):
            display.xdotool("mousemove", *places[name])
            display.xdotool("click", 1)

        pid = program.proc.pid
        click("edt_nPswd")
        display.xdotool("key", "ctrl+a", "BackSpace")
        display.xdotool("type", str(passwords))
        click("Button1")
        time.sleep(1)
        settled_cost(display, pid, ["shift"], quiet=3)  # the batch, done
        click("Memo1")
        settled_cost(display, pid, ["ctrl+End"])
        costs = []
        for name, keys, presses, undo in TYPING:
            spans = []
            for _ in range(presses):
                spans.append(settled_cost(display, pid, keys))
                if undo:
                    settled_cost(display, pid, undo)
            costs.append((name, statistics.median(spans) * 1000, peak_resident_kb(pid)))
        return costs
    finally:
        program.kill()


def bridge_env(display, bridge_on):
    """The environment of a program with the accessibility bridge on, or
    off. The private session's accessibility bus says that assistive
    technologies are enabled, so a program there comes up with the bridge on
    unless asked otherwise; off, it is given no D-Bus session at all."""
    env = dict(display.env)
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    if bridge_on:
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    else:
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent"
    return env


def bridge_batch(display, bench, passwords, bridge_on, runs):
    """The batch (bench_window --once) on the real X server, with the
    accessibility bridge on and a listener for text changes, or off: the
    medians of its elapsed and of its processor time."""
    env = dict(bridge_env(display, bridge_on), QT_QPA_PLATFORM="xcb")
    spans, cpu = [], []
    for _ in range(runs):
        events = Events("object:text-changed") if bridge_on else None
        proc = subprocess.Popen([bench, "--once", str(passwords), "20"], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        while proc.poll() is None:
            if events:
                events.pump(0.05)
            else:
                time.sleep(0.05)
        out = proc.stdout.read()
        if events:
            events.close()
        state = "accessibility bridge " + ("on" if bridge_on else "off")
        if state not in out:
            raise AssertionError("expected %s: %s" % (state, out))
        found = re.search(r": ([0-9.]+) s, ([0-9.]+) s of processor time", out)
        spans.append(float(found.group(1)))
        cpu.append(float(found.group(2)))
    return statistics.median(spans), statistics.median(cpu)


def main():
    build, program = sys.argv[1], sys.argv[2]
    with Display() as display:
        plain = bridge_env(display, False)
        ours, bare = [], []
        for _ in range(int(os.environ.get("STARTUP_RUNS", "7"))):
            ours.append(startup(display, program, plain))
            bare.append(startup(display, os.path.join(build, "bench", "bench_bare_window"), plain))
        ours_s, bare_s = statistics.median(ours), statistics.median(bare)
        print("startup %.4f bare %.4f ratio %.2f" % (ours_s, bare_s, ours_s / bare_s))

        window = real_window_batch(display, program, 500000)
        tr = pipeline(500000)
        print("realwindow500k %.4f tr %.4f ratio %.2f" % (window, tr, window / tr))

        for typed in (False, True):
            answers = memo_questions(display, program, 5000000, typed)
            what = "memo5000000" + (" with a typed character" if typed else "")
            for name, seconds in answers:
                print("%s %s: %.1f ms" % (what, name, seconds * 1000))
            print("%s slowest question %.1f ms" % (what, max(t for _, t in answers[1:]) * 1000))

        for bridge_on in (True, False):
            what = "typing5000000 bridge " + ("on" if bridge_on else "off")
            costs = typing_costs(display, program, 5000000, bridge_on)
            for (name, ms, peak), (_, _, presses, _) in zip(costs, TYPING):
                print("%s %s: %.1f ms%s" % (what, name, ms,
                                            "" if presses > 1 else ", peak %d kB" % peak))
            print("%s dearest key %.1f ms" % (what, max(
                ms for (_, ms, _), (_, _, presses, _) in zip(costs, TYPING) if presses > 1)))

        bench = os.path.join(build, "bench", "bench_window")
        # On and off in turn: a run is now and then twice as slow, all of it
        # in the kernel zeroing fresh memory pages, and that should weigh on
        # both sides alike.
        for passwords, runs in ((500000, 3), (5000000, 5)):
            on_runs, off_runs = [], []
            for _ in range(runs):
                on_runs.append(bridge_batch(display, bench, passwords, True, 1))
                off_runs.append(bridge_batch(display, bench, passwords, False, 1))
            on, on_cpu = (statistics.median(r[i] for r in on_runs) for i in (0, 1))
            off, off_cpu = (statistics.median(r[i] for r in off_runs) for i in (0, 1))
            print("bridge%d on %.4f off %.4f ratio %.2f" % (passwords, on, off, on / off))
            print("bridge%d processor time on %.4f off %.4f ratio %.2f"
                  % (passwords, on_cpu, off_cpu, on_cpu / off_cpu))


if __name__ == "__main__":
    main()
