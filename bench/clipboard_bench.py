"""The memo's selection and clipboard after a large batch, measured from
outside: the program's processor time and memory from /proc, and the time
another program takes to read what it offers, against the same bytes passed
from one instance of that program to another in the same run. On X11 (a
private X server with a window manager, xclip) and on Wayland (Weston with a
seat, wl-clipboard). With "stalled", on Wayland: how long the window goes
without answering while a reader of the clipboard reads nothing for a while
(the window asked through the accessibility bus every 50 ms); with
"stalled-primary" the same for a reader of the primary selection, after
select all, under sway (Weston keeps no primary selection). Run each in its
own D-Bus session:
    tests/e2e/private-session python3 bench/clipboard_bench.py PROGRAM x11|wayland|stalled|stalled-primary [PASSWORDS]
Prints one line per figure, "name key value key value ..."."""

import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness.program import Program, STAMP  # noqa: E402
from harness.waits import wait_for  # noqa: E402
from harness.wayland import SwayDisplay, WaylandInputDisplay  # noqa: E402
from harness.x11 import Display  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
READS = 3
ROUNDS = 5
# How long the stalled reader reads nothing, and how often the window is asked.
STALL = 5.0
PROBE_EVERY = 0.05
# The memo in the window's client area (x, y, width, height).
MEMO = (104, 88, 209, 305)


def cpu_seconds(pid):
    """User and system time of the whole process, from /proc/<pid>/stat."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def run_ns(pid):
    """Time on a processor of all the process's threads, in nanoseconds
    (schedstat: finer than the clock ticks of stat)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
                total += int(stat.read().split()[0])
        except FileNotFoundError:  # the thread ended
            pass
    return total


def memory_kb(pid):
    """(resident, peak resident) in kB, from /proc/<pid>/status."""
    values = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0])
    return values["VmRSS"], values["VmHWM"]


def deleted_files_kb(pid):
    """Size in kB of the files without a name the process holds open in the
    temporary folder (not the window system's shared memory)."""
    total = 0
    folder = os.path.realpath(os.environ.get("TMPDIR") or "/tmp") + "/"
    for fd in os.listdir("/proc/%d/fd" % pid):
        path = "/proc/%d/fd/%s" % (pid, fd)
        try:
            target = os.readlink(path)
            if target.startswith(folder) and target.endswith(" (deleted)"):
                total += os.stat(path).st_size
        except OSError:
            pass
    return total // 1024


def settle(pid, quiet_ns=3_000_000, span=0.4):
    """Waits until the process uses less than quiet_ns of processor time in
    span seconds: what a key started is then done."""
    deadline = time.monotonic() + 600
    before = run_ns(pid)
    while time.monotonic() < deadline:
        time.sleep(span)
        now = run_ns(pid)
        if now - before < quiet_ns:
            return
        before = now
    raise AssertionError("the program did not become idle")


def reset_peak(pid):
    """Starts a new peak resident figure (5 to clear_refs)."""
    with open("/proc/%d/clear_refs" % pid, "w") as refs:
        refs.write("5")


def costed(pid, action):
    """Processor seconds (stat, schedstat) and memory after action() and the
    work it starts."""
    settle(pid)
    reset_peak(pid)
    ticks, ns = cpu_seconds(pid), run_ns(pid)
    action()
    settle(pid)
    rss, peak = memory_kb(pid)
    return {"cpu": cpu_seconds(pid) - ticks, "ns": (run_ns(pid) - ns) / 1e9, "rss": rss,
            "peak": peak, "file": deleted_files_kb(pid)}


def timed_read(env, command, path):
    """Seconds command takes to write everything it reads into path, and
    the bytes it wrote."""
    start = time.monotonic()
    with open(path, "wb") as out:
        subprocess.run(command, env=env, stdout=out, check=True, timeout=600)
    return time.monotonic() - start, os.path.getsize(path)


def reads(env, command, path, pid=None):
    """The median of READS timed reads, the bytes of the last, and the
    program's processor time and peak memory over all of them."""
    if pid:
        settle(pid)
        reset_peak(pid)
        ns = run_ns(pid)
    spans = []
    for _ in range(READS):
        seconds, size = timed_read(env, command, path)
        spans.append(seconds)
    figures = {"seconds": statistics.median(spans), "bytes": size}
    if pid:
        figures["cpu"] = (run_ns(pid) - ns) / 1e9 / READS
        settle(pid)
        figures["rss"], figures["peak"] = memory_kb(pid)
    return figures


def show(name, figures):
    print(name + "".join(" %s %s" % (key, ("%.4f" % value) if isinstance(value, float) else value)
                         for key, value in figures.items()), flush=True)


def expected_size(passwords):
    return sum(len("%d,  %s, " % (i, "A" * 20)) + 1 for i in range(passwords)) - 1


def run_batch(program, pid):
    program.press("Button1")
    wait_for(lambda: STAMP.match(program.label("LBL_END")), timeout=600, what="the end timestamp")
    settle(pid)
    return memory_kb(pid)


def rounds(copy, ours, take, floor):
    """ROUNDS rounds of: copy() in the program, ours() timed, another
    program takes the clipboard with the same bytes (take()), floor() timed.
    Interleaved, so that a busy moment of the machine weighs on both; the
    medians, and the median of the rounds' ratios."""
    spans, floors, ratios = [], [], []
    for _ in range(ROUNDS):
        copy()
        spans.append(ours())
        stop_taker = take()
        try:
            floors.append(floor())
        finally:
            stop_taker()
        ratios.append(spans[-1] / floors[-1])
    return {"seconds": statistics.median(spans), "floor": statistics.median(floors),
            "ratio": statistics.median(ratios)}


def x11(program_exe, passwords, scratch):
    ours, floor = os.path.join(scratch, "ours"), os.path.join(scratch, "floor")
    read_clipboard = ["xclip", "-o", "-selection", "clipboard"]
    with Display() as display:
        program = Program(display, exe=program_exe)
        pid = program.proc.pid
        try:
            program.type_into("edt_nPswd", str(passwords))
            rss, peak = run_batch(program, pid)
            show("x11.run", {"rss": rss, "peak": peak})
            # A run that replaces a run: what every later run holds.
            plain, _ = run_batch(program, pid)
            show("x11.plain", {"rss": plain})
            program.click("Memo1")
            show("x11.selectall", costed(pid, lambda: program.key("ctrl+a")))
            show("x11.primary", reads(display.env, ["xclip", "-o", "-selection", "primary"], ours,
                                      pid))
            copy = costed(pid, lambda: program.key("ctrl+c"))
            show("x11.copy", copy)
            read = reads(display.env, read_clipboard, ours, pid)
            read["from_key"] = copy["ns"] + read["seconds"]
            show("x11.read", read)

            def take():
                """xclip takes the clipboard with the bytes the program gave."""
                server = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-quiet",
                                           ours], env=display.env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
                wait_for(lambda: display.run(["xclip", "-o", "-selection", "clipboard", "-t",
                                              "TARGETS"], check=False).stdout.strip() != "",
                         what="xclip to own the clipboard")

                def stop_server():
                    server.kill()
                    server.wait()
                return stop_server

            stop_server = take()
            try:
                settle(pid)
                rss, _ = memory_kb(pid)
                show("x11.taken", {"rss": rss, "plain": plain, "ratio": rss / plain,
                                   "file": deleted_files_kb(pid)})
            finally:
                stop_server()

            def copy_again():
                program.key("ctrl+c")
                settle(pid)
            show("x11.transfer", rounds(
                copy_again, lambda: timed_read(display.env, read_clipboard, ours)[0], take,
                lambda: timed_read(display.env, read_clipboard, floor)[0]))
            # Copied again, then the memo's text replaced by a new run.
            program.click("Memo1")
            program.key("ctrl+a")
            program.key("ctrl+c")
            rss, _ = run_batch(program, pid)
            show("x11.replaced", {"rss": rss, "plain": plain, "ratio": rss / plain,
                                  "file": deleted_files_kb(pid)})
        finally:
            program.kill()


def wayland(program_exe, passwords, scratch):
    ours, floor = os.path.join(scratch, "ours"), os.path.join(scratch, "floor")
    paste = ["wl-paste", "-n"]
    with WaylandInputDisplay() as display:
        program = Program(display, exe=program_exe)
        pid = program.proc.pid
        try:
            program.set_text("edt_nPswd", str(passwords))
            rss, peak = run_batch(program, pid)
            show("wayland.run", {"rss": rss, "peak": peak})
            plain, _ = run_batch(program, pid)
            show("wayland.plain", {"rss": plain})
            views = wait_for(lambda: [view for view in display.toplevels()
                                      if view["pid"] == pid and view["opaque"]],
                             what="the window on the compositor")
            left, top = views[0]["opaque"][:2]
            memo = (left + MEMO[0] + MEMO[2] // 2, top + MEMO[1] + MEMO[3] // 2)

            def click_memo():
                display.click(*memo)

            click_memo()
            show("wayland.selectall", costed(pid, lambda: display.xdotool("key", "ctrl+a")))
            copy = costed(pid, lambda: display.xdotool("key", "ctrl+c"))
            show("wayland.copy", copy)
            read = reads(display.env, paste, ours, pid)
            read["from_key"] = copy["ns"] + read["seconds"]
            show("wayland.read", read)

            def take():
                with open(ours, "rb") as source:
                    subprocess.run(["wl-copy"], env=display.env, stdin=source, check=True,
                                   stderr=subprocess.DEVNULL, timeout=600)
                return lambda: None

            take()
            settle(pid)
            rss, _ = memory_kb(pid)
            show("wayland.taken", {"rss": rss, "plain": plain, "ratio": rss / plain,
                                   "file": deleted_files_kb(pid)})

            def copy_again():
                # The paster took the keyboard focus; the window gets it back.
                click_memo()
                display.xdotool("key", "ctrl+a", "ctrl+c")
                settle(pid)
            show("wayland.transfer", rounds(
                copy_again, lambda: timed_read(display.env, paste, ours)[0], take,
                lambda: timed_read(display.env, paste, floor)[0]))
            copy_again()
            rss, _ = run_batch(program, pid)
            show("wayland.replaced", {"rss": rss, "plain": plain, "ratio": rss / plain,
                                      "file": deleted_files_kb(pid)})
        finally:
            program.kill()


def probes(ask, seconds):
    """Asks every PROBE_EVERY seconds for seconds; each answer's (start from
    the first, seconds it took)."""
    answers = []
    first = time.monotonic()
    while time.monotonic() - first < seconds:
        start = time.monotonic()
        ask()
        took = time.monotonic() - start
        answers.append((start - first, took))
        time.sleep(max(0.0, PROBE_EVERY - took))
    return answers


def stalled(program_exe, passwords, scratch, primary=False):
    out = os.path.join(scratch, "stalled")
    with (SwayDisplay() if primary else WaylandInputDisplay()) as display:
        program = Program(display, exe=program_exe)
        pid = program.proc.pid
        try:
            program.set_text("edt_nPswd", str(passwords))
            run_batch(program, pid)
            if primary:
                # Only selected: the reader asks for what the memo offers.
                program.control("Memo1").queryComponent().grabFocus()
                display.keys("ctrl+a")
            else:
                view = wait_for(lambda: [v for v in display.toplevels()
                                         if v["pid"] == pid and v["opaque"]],
                                what="the window on the compositor")[0]
                left, top = view["opaque"][:2]
                display.click(left + MEMO[0] + MEMO[2] // 2, top + MEMO[1] + MEMO[3] // 2)
                display.xdotool("key", "ctrl+a", "ctrl+c")
            settle(pid)
            # A question the window's thread answers, never from a cache: the
            # text of an edit box.
            text = program.control("edt_nChr").queryText()

            def ask():
                if text.getText(0, -1) != "20":
                    raise AssertionError("the edit box does not read 20")
            idle = probes(ask, 1.0)
            # A reader whose output nobody takes for STALL seconds, then all of it.
            start = time.monotonic()
            reader = subprocess.Popen(
                ["sh", "-c", 'wl-paste -n $2 | { sleep "$1"; cat > "$0"; }', out, str(STALL),
                 "--primary" if primary else ""],
                env=display.env)
            ended = []
            waiter = threading.Thread(target=lambda: ended.append(
                reader.wait(timeout=600) is not None and time.monotonic() - start))
            waiter.start()
            during = probes(ask, STALL + 2.0)
            waiter.join()
            show("stalled", {
                "selection": "primary" if primary else "clipboard",
                "passwords": passwords, "stall": STALL,
                "idle_max": max(took for _, took in idle),
                "max": max(took for _, took in during),
                "stalled_max": max([took for at, took in during if at < STALL] or [0.0]),
                "probes": len(during), "reader_seconds": ended[0],
                "bytes": os.path.getsize(out), "expected": expected_size(passwords),
                "alive": int(program.proc.poll() is None)})
        finally:
            program.kill()


def main():
    program_exe, system = sys.argv[1], sys.argv[2]
    passwords = int(sys.argv[3]) if len(sys.argv) > 3 else 5_000_000
    show("text", {"passwords": passwords, "bytes": expected_size(passwords)})
    # The readers' output in memory: a disk's write-back would slow them down.
    shm = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(prefix="pwbatch-clip-", dir=shm) as scratch:
        {"x11": x11, "wayland": wayland, "stalled": stalled,
         "stalled-primary": lambda *args: stalled(*args, primary=True)}[system](
            program_exe, passwords, scratch)


if __name__ == "__main__":
    main()
