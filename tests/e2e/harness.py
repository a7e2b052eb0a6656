"""Runs the real program in a private display and reads it from outside.

Each test gets its own Xvfb display with openbox as window manager, or its own
headless Weston compositor; input on X is real X input through xdotool; the
window is read back through the accessibility tree (AT-SPI), so the test sees
what a screen reader would. The caller runs inside its own D-Bus session
with its own runtime folder (tests/e2e/private-session).
"""

import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest
from datetime import datetime

import pyatspi
from gi.repository import Gio, GLib

PROGRAM = os.environ.get("PWBATCH", "build/bin/pwbatch")
# The tests' own virtual pointer for sway (tests/e2e/wl-pointer.c).
WL_POINTER = os.environ.get("PWBATCH_WL_POINTER", "build/release/tests/pwbatch_wlpointer")
TITLE = "FIRE MONKEY  TEST"
# A timestamp as en_US writes it, the locale the displays run the program in.
STAMP = re.compile(r"^\d{1,2}/\d{1,2}/\d{2}( \d{1,2}:\d{2}:\d{2} (AM|PM))?$")

# Children of the window, in creation order.
CONTROLS = ["Label1", "Label2", "Label3", "LBL_START", "LBL_END", "Memo1", "edt_nPswd",
            "edt_nChr", "chkbox_PSWD", "Button1", "ListBox1", "Label4", "Label5", "Label6"]


# The most characters the memo gives in one answer.
MEMO_ANSWER_LIMIT = 1 << 20

# Waits end as soon as their condition holds; the limits are generous so that
# a machine busy with other work, running the sanitizer build, does not fail a
# test. A wait that does time out says what every process of the session was
# doing (see report()).
WAIT = 120.0

# Log files of the session's helpers, by name, whose last lines a report gives.
LOGS = {}
LOG_LINES = 12
# The programs under test still running, whose standard error a report gives.
PROGRAMS = []
# The X displays up, whose focus and windows a report gives.
DISPLAYS = []


def _session_root():
    """The process the session's processes descend from: the private D-Bus
    session's launcher when the tests run in one (tests/e2e/private-session),
    so that its bus and the accessibility services are included."""
    try:
        with open("/proc/%d/comm" % os.getppid()) as comm:
            if comm.read().strip().startswith("dbus-run-sessio"):  # cut to 15 letters
                return os.getppid()
    except OSError:
        pass
    return os.getpid()


def _proc_stat(pid, task=None):
    """(name, state, parent, CPU seconds) of a process from /proc/<pid>/stat,
    or of one of its threads."""
    path = "/proc/%d/task/%s/stat" % (pid, task) if task else "/proc/%d/stat" % pid
    with open(path) as stat:
        head, tail = stat.read().rsplit(")", 1)
    fields = tail.split()
    ticks = int(fields[11]) + int(fields[12])
    return head.split("(", 1)[1], fields[0], int(fields[1]), ticks / os.sysconf("SC_CLK_TCK")


def processes():
    """[(depth, pid, name, state, wchan, CPU seconds)] of every process of the
    session, as a tree from its root."""
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stats[int(entry)] = _proc_stat(int(entry))
            except (OSError, IndexError, ValueError):
                continue  # gone meanwhile
    children = {}
    for pid, (_, _, parent, _) in stats.items():
        children.setdefault(parent, []).append(pid)
    out = []

    def visit(pid, depth):
        name, state, _, cpu = stats[pid]
        try:
            with open("/proc/%d/wchan" % pid) as wchan:
                where = wchan.read().strip() or "-"
        except OSError:
            where = "?"
        out.append((depth, pid, name, state, where, cpu))
        for child in sorted(children.get(pid, [])):
            visit(child, depth + 1)
    root = _session_root()
    if root in stats:
        visit(root, 0)
    return out


def _tail(path, lines=LOG_LINES):
    try:
        with open(path, "rb") as log:
            log.seek(0, os.SEEK_END)
            log.seek(max(0, log.tell() - 16384))
            text = log.read().decode("utf-8", "replace")
    except OSError as error:
        return "  (%s)" % error
    return "\n".join("  " + line[:300] for line in text.splitlines()[-lines:]) or "  (empty)"


def activity(pids):
    """(CPU seconds used, whether any thread is runnable or in an
    uninterruptible wait) of the given processes, all their threads."""
    used, runnable = 0.0, False
    for pid in pids:
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue  # gone
        for task in tasks:
            try:
                _, state, _, cpu = _proc_stat(pid, task)
            except (OSError, IndexError, ValueError):
                continue
            used += cpu
            runnable = runnable or state in ("R", "D")
    return used, runnable


def report():
    """What the session's processes were doing, for a failure message: each
    one's state and where in the kernel it waits (from /proc), the machine's
    load, and the last lines of the helpers' logs."""
    parts = []
    try:
        with open("/proc/loadavg") as load:
            parts.append("load average: " + load.read().strip())
    except OSError:
        pass
    parts.append("processes (state: R running, S sleeping, D in I/O, T stopped, Z ended; "
                 "wchan; CPU seconds):")
    for depth, pid, name, state, where, cpu in processes():
        parts.append("  %s%d %s %s %s %.2f s" % ("  " * depth, pid, name, state, where, cpu))
    for name, path in sorted(LOGS.items()):
        if os.path.isdir(path):
            for entry in sorted(os.listdir(path)):
                parts.append("last lines of %s (%s):" % (name, entry))
                parts.append(_tail(os.path.join(path, entry)))
        else:
            parts.append("last lines of %s:" % name)
            parts.append(_tail(path))
    for display in DISPLAYS:
        parts.append(display.state())
    for program in PROGRAMS:
        parts.append("last lines of the program (%d) on standard error:" % program.proc.pid)
        lines = program.errors().splitlines()[-LOG_LINES:]
        parts.append("\n".join("  " + line[:300] for line in lines) or "  (empty)")
    return "\n".join(parts)


def timed_out(what, timeout, detail=""):
    """The failure of a wait: what was awaited, for how long, and the report."""
    return AssertionError("timed out after %.0f s waiting for %s%s\n%s" %
                          (timeout, what, "\n" + detail if detail else "", report()))


def busy_is_none(ask):
    """ask()'s answer through the accessibility bus, or None when the program
    did not answer within the bus's time limit (it is busy): for a wait to
    ask again."""
    try:
        return ask()
    except GLib.Error as error:
        # The accessibility library's own failure of a call (no reply in
        # time), or the bus's.
        if error.domain in ("atspi_error", "g-dbus-error-quark", "g-io-error-quark"):
            return None
        raise


def wait_for(predicate, timeout=WAIT, step=0.05, what="condition", detail=None):
    """Waits until predicate() holds and returns its value; on a timeout the
    failure says what was awaited, detail() when given, and the report."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise timed_out(what, timeout, detail() if detail else "")
        time.sleep(step)


class Events:
    """Accessibility events of the given kinds ("object:text-changed"), as a
    screen reader receives them. They arrive only while pump() runs."""

    def __init__(self, *kinds):
        self.kinds = kinds
        self.seen = []
        for kind in kinds:
            pyatspi.Registry.registerEventListener(self._record, kind)

    def _record(self, event):
        try:
            source = event.source.name
        except Exception:  # the object is gone already
            source = None
        self.seen.append((event.type, source, event.detail1, event.detail2, event.any_data))

    def pump(self, seconds):
        """Delivers the events that arrive within the given time."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.iteration(False):
                pass
            time.sleep(0.01)

    def wait_for(self, predicate, timeout=WAIT, what="events"):
        """Pumps until predicate() holds, or fails after timeout seconds."""
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise timed_out(what, timeout)
            self.pump(0.05)

    def of(self, source, kind):
        return [e for e in self.seen if e[1] == source and e[0] == kind]

    def close(self):
        for kind in self.kinds:
            pyatspi.Registry.deregisterEventListener(self._record, kind)


def stop(*procs, grace=10):
    """Ends the given processes (None ones are skipped), politely first."""
    for proc in procs:
        if proc is None:
            continue
        proc.terminate()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class PrivateServer:
    """A display server of the test's own: entering starts it, and a start
    that fails leaves nothing behind."""

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def run(self, args, check=True):
        try:
            return subprocess.run(args, env=self.env, check=check, capture_output=True,
                                  text=True, timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise timed_out(" ".join(args[:3]) + " to answer", WAIT) from None

    def log_file(self, name):
        """A log file of one of the server's processes, in a folder of the
        server's own, whose last lines a failure report gives."""
        if not getattr(self, "logs", None):
            self.logs = tempfile.mkdtemp(prefix="pwbatch-logs-")
        path = os.path.join(self.logs, name + ".log")
        LOGS["%s (%s)" % (name, self.logs)] = path
        return open(path, "w")

    def forget_logs(self):
        logs = getattr(self, "logs", None)
        if logs:
            for key in [key for key, path in LOGS.items() if path.startswith(logs + os.sep)]:
                del LOGS[key]
            shutil.rmtree(logs, ignore_errors=True)
            self.logs = None


class Display(PrivateServer):
    """A private X server with a window manager (or without one)."""

    wm = xvfb = None

    def __init__(self, window_manager=True, screen="1280x800x24"):
        self.window_manager = window_manager
        self.screen = screen

    def start(self):
        read, write = os.pipe()
        with self.log_file("Xvfb") as log:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0", self.screen, "-nolisten",
                 "tcp"], pass_fds=(write,), stdout=log, stderr=subprocess.STDOUT)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        LANG="en_US.UTF-8")
        for var in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "LC_ALL", "LC_TIME"):
            self.env.pop(var, None)
        DISPLAYS.append(self)
        if self.window_manager:
            self.start_window_manager()
        # Bring the accessibility registry up before the program looks for it.
        pyatspi.Registry.getDesktop(0)
        return self

    def start_window_manager(self, attempts=3):
        """Starts openbox and waits until it manages the screen. Once in a
        while on a loaded machine openbox finds no display on a server that
        has said it is ready; it is started again then, and the server's
        answer and the window manager's log go to standard error."""
        for attempt in range(1, attempts + 1):
            with self.log_file("openbox") as log:
                self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                           stdout=log, stderr=subprocess.STDOUT)

            def managing():
                if self.wm.poll() is not None:
                    return "ended"
                return self.run(["wmctrl", "-m"], check=False).returncode == 0
            if wait_for(managing, what="the window manager") is True:
                self.settle_keyboard()
                return
            answer = self.run(["xdpyinfo"], check=False)
            print("openbox ended (%d) at attempt %d; xdpyinfo said %d: %s\n%s" % (
                self.wm.returncode, attempt, answer.returncode, answer.stderr.strip(),
                report()), file=sys.stderr)
        raise AssertionError("openbox ended (%d) at each of %d attempts" % (
            self.wm.returncode, attempts))

    def settle_keyboard(self):
        """The first key sent through XTEST after openbox starts makes the
        server tell every client that the keyboard map changed; openbox then
        lets go of all its key bindings and takes them back one at a time. A
        key pressed meanwhile goes to the focused window instead of to openbox
        (an Alt+F4 that closes nothing). So one key that does nothing is sent
        now, and then a request that openbox answers from its own event queue,
        behind that notice (the frame extents of a window of our own, never
        shown): once it is answered, the bindings are back.

        The request is sent again until it is answered: what reaches openbox
        while it is still starting can wait in its queue until the next event
        wakes it, and nothing else would come."""
        from Xlib import X, display as xdisplay
        from Xlib.protocol import event
        self.xdotool("key", "shift")
        conn = xdisplay.Display(self.name)
        try:
            root = conn.screen().root
            probe = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
            extents = conn.intern_atom("_NET_FRAME_EXTENTS")
            request = event.ClientMessage(
                window=probe, client_type=conn.intern_atom("_NET_REQUEST_FRAME_EXTENTS"),
                data=(32, [0, 0, 0, 0, 0]))
            asked = [0.0]

            def answered():
                if probe.get_full_property(extents, X.AnyPropertyType):
                    return True
                if time.monotonic() - asked[0] >= 0.25:
                    root.send_event(request, event_mask=X.SubstructureRedirectMask
                                    | X.SubstructureNotifyMask)
                    conn.flush()
                    asked[0] = time.monotonic()
                return False
            wait_for(answered, what="the window manager to answer a request for frame extents")
            probe.destroy()
        finally:
            conn.close()

    def __exit__(self, *exc):
        if self in DISPLAYS:
            DISPLAYS.remove(self)
        stop(self.wm, self.xvfb, grace=5)
        self.forget_logs()

    def state(self):
        """Where the keyboard goes on the display, as the server and as the
        window manager have it, and the windows the window manager manages:
        for a report. Each question has a short limit of its own, as the
        server may be the process that hangs."""
        def ask(*args):
            try:
                out = subprocess.run(args, env=self.env, capture_output=True, text=True,
                                     timeout=5)
            except (OSError, subprocess.TimeoutExpired) as error:
                return "(%s)" % error
            return out.stdout.strip() or out.stderr.strip() or "(nothing)"
        focus = ask("xdotool", "getwindowfocus")
        if focus.isdigit():
            focus = hex(int(focus))
        active = ask("xprop", "-root", "_NET_ACTIVE_WINDOW").split("#")[-1].strip()
        managed = ask("wmctrl", "-lp").splitlines()
        return "\n".join(["display %s: input focus %s, active window %s; windows managed:"
                          % (self.name, focus, active)] + ["  " + line for line in managed])

    def xdotool(self, *args):
        return self.run(["xdotool", *map(str, args)]).stdout.strip()

    def windows(self, name):
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"],
                       check=False).stdout.split()
        return out

    def screenshot(self, path, window="root"):
        self.run(["import", "-window", str(window), path])

    # What the window manager and the screen show ------------------------

    def geometry(self, window):
        """(x, y, width, height) of a window's client area, as X has it."""
        info = self.run(["xwininfo", "-id", str(window)]).stdout
        values = {}
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            values[key] = int(re.search(key + r":\s+(-?\d+)", info).group(1))
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"],
                values["Width"], values["Height"])

    def caption(self, window):
        """The caption the window manager reads (_NET_WM_NAME), or None."""
        out = self.run(["xprop", "-id", str(window), "_NET_WM_NAME"], check=False).stdout.strip()
        if out.endswith("="):  # set, and empty
            return ""
        match = re.search(r'= "(.*)"$', out)
        return match.group(1) if match else None

    def grab_gray(self, window):
        """The window's pixels as 8-bit grey levels: (width, height, bytes)."""
        raw = subprocess.run(["import", "-window", str(window), "-colorspace", "Gray",
                              "-depth", "8", "gray:-"], env=self.env, check=True,
                             capture_output=True).stdout
        _, _, width, height = self.geometry(window)
        if len(raw) != width * height:
            raise AssertionError("unexpected picture size %d for %dx%d" % (len(raw), width, height))
        return width, height, raw


class WaylandDisplay(PrivateServer):
    """A private headless Weston compositor; the program is a native client.

    Weston runs with its debug protocol, so that the test reads from the
    compositor itself which windows it shows, with their titles, app ids,
    places and opaque regions. Weston's headless output has no input devices:
    the program is driven through the accessibility tree only.
    """

    SOCKET = "pwbatch-test"
    BACKEND = "headless-backend.so"

    recorder = weston = log = runtime = None

    def start(self):
        self.runtime = tempfile.mkdtemp(prefix="pwbatch-xdg-")  # mode 0700
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.SOCKET,
                        QT_QPA_PLATFORM="wayland", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        LANG="en_US.UTF-8")
        for var in ("DISPLAY", "LC_ALL", "LC_TIME"):
            self.env.pop(var, None)
        self.env.update(self.backend_env())
        self.log = open(os.path.join(self.runtime, "weston.log"), "w")
        LOGS["weston (%s)" % self.runtime] = self.log.name
        self.weston = subprocess.Popen(
            ["weston", "--backend=" + self.BACKEND, "--use-pixman", "--no-config",
             "--idle-time=0", "--debug", "--socket=" + self.SOCKET, "--width=1280",
             "--height=800"],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT)

        def up():
            if self.weston.poll() is not None:
                raise RuntimeError("weston ended: " + self.weston_log())
            return self.run(["weston-debug", "--list"], check=False).returncode == 0
        wait_for(up, what="the compositor")
        # Every request of every client, as the compositor receives it.
        self.protocol_log = os.path.join(self.runtime, "protocol.log")
        self.recorder = subprocess.Popen(
            ["weston-debug", "--output", self.protocol_log, "proto"], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pyatspi.Registry.getDesktop(0)
        return self

    def backend_env(self):
        return {}

    def __exit__(self, *exc):
        stop(self.recorder, self.weston)
        if self.log:
            self.log.close()
            LOGS.pop("weston (%s)" % self.runtime, None)
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)

    def weston_log(self):
        with open(os.path.join(self.runtime, "weston.log")) as log:
            return log.read()

    def toplevels(self):
        """The compositor's top-level windows, from its scene graph."""
        graph = self.run(["weston-debug", "scene-graph"]).stdout
        views = []
        for block in re.split(r"\n\t*(?=View \d+ \()", graph):
            head = re.match(r"View \d+ \(role xdg_toplevel, PID (\d+), surface ID \d+, "
                            r"top-level window(?: '(.*)')?(?: of (\S+))?, 0x[0-9a-f]+\):", block)
            if not head:
                continue
            view = {"pid": int(head.group(1)), "title": head.group(2) or "",
                    "app_id": head.group(3) or "", "position": None, "opaque": None}
            box = r"\((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)"
            position = re.search(r"position: " + box, block)
            if position:
                view["position"] = tuple(int(v) for v in position.groups())
            opaque = re.search(r"\[opaque: " + box + r"\]", block)
            if opaque:
                view["opaque"] = tuple(int(v) for v in opaque.groups())
            views.append(view)
        return views

    def windows(self, name):
        return [view for view in self.toplevels() if view["title"] == name]

    def parents(self):
        """Each top-level's title, with the title of the top-level it was
        given as parent (or None), from the requests the compositor took."""
        with open(self.protocol_log, errors="replace") as log:
            requests = log.read()
        titles, parents = {}, {}
        # A request as Weston 10 writes it, "client 0x5581… rq xdg_toplevel@…",
        # or as Weston 14 does, with the client's process: "client 0x… (PID 9) rq …".
        for client, toplevel, request, argument in re.findall(
                r"client (\S+)(?: \(PID \d+\))? rq "
                r"xdg_toplevel@(\d+)\.(set_title|set_parent)\((.*)\)$", requests, re.M):
            key = (client, toplevel)
            if request == "set_title":
                titles[key] = argument.strip('"')
            else:
                parent = re.match(r"xdg_toplevel@(\d+)", argument)
                parents[key] = (client, parent.group(1)) if parent else None
        return {titles.get(key, ""): (titles.get(parents.get(key)) if parents.get(key) else None)
                for key in titles}


class WaylandInputDisplay(WaylandDisplay):
    """Weston with a seat: its X11 backend draws the compositor into a window
    of a private X server (no window manager), and the keys and clicks that
    xdotool gives that window reach the focused client as Wayland input. The
    headless backend has no seat at all: there a client can neither be given
    keys nor own the clipboard, and wl-paste finds nothing to read."""

    BACKEND = "x11-backend.so"
    x = None

    def backend_env(self):
        # A screen larger than the compositor's window, so that the pointer
        # can enter that window: the compositor follows it only from then on.
        self.x = Display(window_manager=False, screen="1400x900x24").__enter__()
        return {"DISPLAY": self.x.name}

    def __exit__(self, *exc):
        super().__exit__(*exc)
        if self.x:
            self.x.__exit__(*exc)

    def xdotool(self, *args):
        return self.run(["xdotool", *map(str, args)]).stdout.strip()

    def focus_compositor(self):
        """Gives the compositor's window the X input focus, so that keys from
        xdotool go to it, and brings the pointer into it from outside."""
        window = wait_for(lambda: self.run(["xdotool", "search", "--class", "weston"],
                                           check=False).stdout.split(),
                          what="the compositor's window")[0]
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("mousemove", "--sync", 1390, 890)
        self.xdotool("mousemove", "--sync", 640, 400)

    def click(self, x, y):
        """A click at (x, y) of the compositor's output."""
        self.focus_compositor()
        self.xdotool("mousemove", "--sync", x, y, "click", 1)


class SwayDisplay(PrivateServer):
    """A private headless sway: unlike Weston, it keeps a primary selection.
    It has no input devices of its own; keys come from wtype (a virtual
    keyboard) and go to the focused window, which is the newest one. One
    virtual keyboard stays for the compositor's whole life: otherwise each
    wtype would give the seat its only keyboard, and its keys could arrive
    before a client has made its keyboard object for it.

    Sway refuses to run as root, so a root test runs it as nobody, in a
    folder of nobody's own; clients reach its socket by its full path.

    With pointer, a virtual pointer of the tests' own (WL_POINTER) stays too,
    for the same reason: its commands are answered once sway has taken them."""

    sway = log = runtime = folder = keyboard = pointer = None

    def __init__(self, pointer=False):
        self.with_pointer = pointer

    def start(self):
        self.folder = tempfile.mkdtemp(prefix="pwbatch-sway-")
        self.runtime = tempfile.mkdtemp(prefix="pwbatch-xdg-")
        config = os.path.join(self.folder, "config")
        with open(config, "w") as out:
            out.write("output * bg #000000 solid_color\n")
        sway_env = dict(os.environ, XDG_RUNTIME_DIR=self.folder, WLR_BACKENDS="headless",
                        WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        for var in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK"):
            sway_env.pop(var, None)
        command = ["sway", "-c", config]
        if os.getuid() == 0:
            nobody = 65534
            os.chown(self.folder, nobody, nobody)
            command = ["setpriv", "--reuid=%d" % nobody, "--regid=%d" % nobody,
                       "--clear-groups"] + command
        self.log = self.log_file("sway")
        self.sway = subprocess.Popen(command, env=sway_env, stdout=self.log,
                                     stderr=subprocess.STDOUT)

        def socket():
            if self.sway.poll() is not None:
                raise RuntimeError("sway ended (%d)" % self.sway.returncode)
            names = [n for n in os.listdir(self.folder)
                     if n.startswith("wayland-") and not n.endswith(".lock")]
            return names[0] if names else None
        name = wait_for(socket, what="the compositor's socket")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime,
                        WAYLAND_DISPLAY=os.path.join(self.folder, name),
                        QT_QPA_PLATFORM="wayland", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        LANG="en_US.UTF-8")
        for var in ("DISPLAY", "LC_ALL", "LC_TIME"):
            self.env.pop(var, None)
        wait_for(lambda: self.run(["wl-paste", "--list-types"], check=False).returncode
                 in (0, 1), what="the compositor to answer")
        # A keyboard that types nothing for a day.
        self.keyboard = subprocess.Popen(["wtype", "-s", "86400000"], env=self.env)
        if self.with_pointer:
            self.pointer = subprocess.Popen([WL_POINTER], env=self.env, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, text=True)
            self._pointer_answer("ready")
        pyatspi.Registry.getDesktop(0)
        return self

    def _pointer_answer(self, expected):
        ready, _, _ = select.select([self.pointer.stdout], [], [], WAIT)
        line = self.pointer.stdout.readline() if ready else ""
        if not line.startswith(expected):
            raise AssertionError("the virtual pointer answered %r, not %r (exit %r)"
                                 % (line, expected, self.pointer.poll()))

    def pointer_do(self, *commands):
        """Pointer commands ("move X Y" in the output's pixels, "down",
        "up"), each taken in by sway before the next."""
        for command in commands:
            self.pointer.stdin.write(command + "\n")
            self.pointer.stdin.flush()
            self._pointer_answer("ok")

    def drag(self, start, end, held=None, steps=8):
        """The left button pressed at start and moved in steps to end; then,
        once held() holds (at once when not given), released there."""
        (x0, y0), (x1, y1) = start, end
        moves = ["move %d %d" % (x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
                 for i in range(1, steps + 1)]
        self.pointer_do("move %d %d" % start, "down", *moves)
        if held:
            wait_for(held, what="the pointer's drag")
        self.pointer_do("up")

    def client_origin(self, pid):
        """Where the client area of the window of process pid lies in the
        output, from sway's own tree."""
        def nodes(node):
            yield node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield from nodes(child)

        def find():
            tree = json.loads(self.swaymsg("-t", "get_tree"))
            return next((n for n in nodes(tree) if n.get("pid") == pid), None)
        view = wait_for(find, what="the window in sway's tree")
        return (view["rect"]["x"] + view["window_rect"]["x"],
                view["rect"]["y"] + view["window_rect"]["y"])

    def swaymsg(self, *args):
        sockets = [n for n in os.listdir(self.folder) if n.startswith("sway-ipc.")]
        return self.run(["swaymsg", "-s", os.path.join(self.folder, sockets[0]), "-r",
                         *args]).stdout

    def __exit__(self, *exc):
        if self.pointer:
            self.pointer.stdin.close()
            self.pointer.stdout.close()
        stop(self.pointer, self.keyboard, self.sway)
        if self.log:
            self.log.close()
        self.forget_logs()
        for folder in (self.folder, self.runtime):
            if folder:
                shutil.rmtree(folder, ignore_errors=True)

    def keys(self, *keys):
        """Keys as xdotool names them ("ctrl+a", "End"), typed by a virtual
        keyboard into the focused window."""
        for key in keys:
            *modifiers, name = key.split("+")
            args = ["wtype"]
            for modifier in modifiers:
                args += ["-M", modifier]
            args += ["-k", name] if len(name) > 1 else [name]
            for modifier in reversed(modifiers):
                args += ["-m", modifier]
            self.run(args)


class StartupNotices:
    """The startup notifications of an X display (freedesktop.org startup
    notification): a program started with DESKTOP_STARTUP_ID in its
    environment broadcasts "remove: ID=…" to the root window once it has
    started. Read through an X connection of the test's own."""

    def __init__(self, display_name):
        from Xlib import X, display as xdisplay
        self.X = X
        self.conn = xdisplay.Display(display_name)
        self.begin = self.conn.intern_atom("_NET_STARTUP_INFO_BEGIN")
        self.more = self.conn.intern_atom("_NET_STARTUP_INFO")
        self.conn.screen().root.change_attributes(event_mask=X.PropertyChangeMask)
        self.conn.sync()
        self.parts = {}
        self.messages = []

    def poll(self):
        """The messages received so far, whole."""
        while self.conn.pending_events():
            event = self.conn.next_event()
            if event.type != self.X.ClientMessage or event.client_type not in (self.begin,
                                                                                 self.more):
                continue
            # A message comes in pieces of 20 bytes, the first marked as such;
            # a zero byte ends it.
            key = event.window.id
            if event.client_type == self.begin:
                self.parts[key] = b""
            if key not in self.parts:
                continue
            self.parts[key] += bytes(event.data[1])
            if b"\0" in self.parts[key]:
                text = self.parts.pop(key).split(b"\0", 1)[0]
                self.messages.append(text.decode("utf-8", "replace"))
        return self.messages

    def close(self):
        self.conn.close()


def a11y_bus():
    """A connection to the accessibility bus, whose address the session's
    accessibility service gives."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1,
                                None).unpack()[0]
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def listened_events(bus, pid):
    """The events that the process pid listens to, as the accessibility
    registry has them ("Window:Activate:", …): what the registry tells every
    application, so that it sends them."""
    registered = bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                               "org.a11y.atspi.Registry", "GetRegisteredEvents", None, None,
                               Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    names = {entry[0] for entry in registered}
    owners = {}
    for name in names:
        try:
            owners[name] = bus.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), None,
                Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        except GLib.Error:
            continue  # gone meanwhile
    return {entry[1] for entry in registered if owners.get(entry[0]) == pid}


class ScreenReader:
    """The installed screen reader, listening to a display, with a speech
    server of its own, and what it spoke read from its debug log.

    Everything lives in one private folder: the speech server's socket,
    configuration and log, and the screen reader's home, preferences and
    XDG folders; settings are kept in memory. The speech synthesizer plays
    to ALSA's null device, so no sound hardware is needed. Only the two
    processes started here are ever stopped.

    The screen reader is started as its users start it, through its own
    command with its public options: its preferences folder and its debug
    log. The log is a terminal whose output is copied into a file here, so
    that each line is in the file as soon as it is written (to a file the
    screen reader writes through a block buffer). Its command refuses to
    start while another screen reader runs for the same user (another test
    run, or the user's own): it asks pgrep, and a pgrep in front of the
    system's on its PATH answers that question with none. It is ready once
    it is on the accessibility bus with its listeners registered and has
    said it has started the way every X program says so, by startup
    notification.
    """

    COMMAND = "orca"
    # The events by which it follows windows and the focus: registered with
    # the accessibility registry by every version of it.
    FOLLOWS = {"Window:Activate:", "Object:StateChanged:Focused"}
    # A timestamped line of the debug log, and what the speech line holds.
    STAMPED = re.compile(r"^(\d\d):(\d\d):(\d\d)\.(\d{6}) - (.*)$")
    # What follows the text is the voice, as a dictionary, or for a text of
    # several parts (a flat-review line) a list of them.
    SPOKEN = re.compile(r"^SPEECH OUTPUT: '(.*)'(?: voice=\w+)? ?(?:\{.*\}|\[\{.*\}\])$", re.S)
    CONTINUED = " " * 18

    speech = reader = root = copier = terminal = None

    def __init__(self, display):
        self.display = display
        self.watched = []

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def start(self):
        self.root = tempfile.mkdtemp(prefix="pwbatch-reader-")
        folders = {}
        for name in ("home", "config", "data", "cache", "runtime", "speech", "speech/modules",
                     "prefs", "logs", "bin"):
            folders[name] = os.path.join(self.root, name)
            os.makedirs(folders[name], mode=0o700)
        socket = os.path.join(folders["runtime"], "speechd.sock")
        with open(os.path.join(folders["speech"], "speechd.conf"), "w") as conf:
            conf.write('CommunicationMethod "unix_socket"\n'
                       'SocketPath "%s"\n'
                       'LogLevel 2\n'
                       'LogDir "%s"\n'
                       'AudioOutputMethod "alsa"\n'
                       'AudioALSADevice "null"\n'
                       'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                       'DefaultModule espeak-ng\n'
                       'DefaultLanguage "en"\n' % (socket, folders["logs"]))
        open(os.path.join(folders["speech"], "modules", "espeak-ng.conf"), "w").close()
        # The question whether another screen reader runs for this user is
        # answered with none; every other question goes to the real pgrep.
        pgrep = os.path.join(folders["bin"], "pgrep")
        with open(pgrep, "w") as shim:
            shim.write('#!/bin/sh\n'
                       'case " $* " in *" -x %s "*) exit 1 ;; esac\n'
                       'exec /usr/bin/pgrep "$@"\n' % self.COMMAND)
        os.chmod(pgrep, 0o755)
        self.startup_id = "pwbatch-reader-%d-%d" % (os.getpid(), time.monotonic_ns())
        self.env = dict(self.display.env, HOME=folders["home"], XDG_CONFIG_HOME=folders["config"],
                        XDG_DATA_HOME=folders["data"], XDG_CACHE_HOME=folders["cache"],
                        XDG_RUNTIME_DIR=folders["runtime"], GSETTINGS_BACKEND="memory",
                        SPEECHD_ADDRESS="unix_socket:" + socket,
                        PATH=folders["bin"] + os.pathsep + os.environ.get("PATH", "/usr/bin"),
                        DESKTOP_STARTUP_ID=self.startup_id)
        LOGS["speech-dispatcher (%s)" % self.root] = folders["logs"]
        self.speech = subprocess.Popen(
            ["speech-dispatcher", "--run-single", "--timeout", "0", "--communication-method",
             "unix_socket", "--socket-path", socket, "--config-dir", folders["speech"],
             "--log-dir", folders["logs"], "--pid-file",
             os.path.join(folders["runtime"], "speechd.pid")],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def listening():
            if self.speech.poll() is not None:
                raise RuntimeError("the speech server ended (%d)\n%s" %
                                   (self.speech.returncode, report()))
            return os.path.exists(socket)
        wait_for(listening, what="the speech server")

        self.log_path = os.path.join(self.root, "reader.log")
        self.errors_path = os.path.join(self.root, "reader.err")
        LOGS["the screen reader (%s)" % self.root] = self.log_path
        LOGS["the screen reader's output (%s)" % self.root] = self.errors_path
        self.terminal = self._log_terminal()
        notices = StartupNotices(self.display.name)
        try:
            with open(self.errors_path, "w") as errors:
                self.reader = subprocess.Popen(
                    [self.COMMAND, "--debug-file", os.ttyname(self.terminal),
                     "--user-prefs", folders["prefs"]],
                    env=self.env, stdin=subprocess.DEVNULL, stdout=errors, stderr=errors)
            bus = a11y_bus()
            wait_for(lambda: self._alive() and self._started(notices.poll()),
                     what="the screen reader's startup notification")
            wait_for(lambda: self._alive() and
                     self.FOLLOWS <= listened_events(bus, self.reader.pid),
                     what="the screen reader's listeners on the accessibility bus",
                     detail=lambda: "it listens to: %s" % sorted(listened_events(
                         bus, self.reader.pid)))
            # And the speech server speaks for it.
            wait_for(lambda: self._alive() and self.spoken(), what="the screen reader to speak")
        finally:
            notices.close()
        return self

    def _started(self, messages):
        return any(message.startswith("remove:") and self.startup_id in message
                   for message in messages)

    def _log_terminal(self):
        """A terminal the screen reader writes its debug log to, line by
        line, and a thread here that copies it into the log file as it
        comes. Returns the terminal's own end."""
        master, terminal = os.openpty()
        tty.setraw(terminal)  # the lines as written, without carriage returns

        def copy():
            with open(self.log_path, "wb", buffering=0) as log:
                while True:
                    try:
                        chunk = os.read(master, 65536)
                    except OSError:  # every writer has closed the terminal
                        break
                    if not chunk:
                        break
                    log.write(chunk)
            os.close(master)
        open(self.log_path, "wb").close()
        self.copier = threading.Thread(target=copy, daemon=True)
        self.copier.start()
        return terminal

    def _alive(self):
        if self.reader.poll() is not None:
            with open(self.errors_path, errors="replace") as errors:
                raise RuntimeError("the screen reader ended (%d):\n%s\n%s" %
                                   (self.reader.returncode, self.log()[-3000:],
                                    errors.read()[-3000:]))
        return True

    def __exit__(self, *exc):
        stop(self.reader, self.speech, grace=10)
        if self.terminal is not None:
            # The last writer gone, the copy reads the end and stops.
            os.close(self.terminal)
            self.terminal = None
            self.copier.join(WAIT)
        if self.root:
            for key in [key for key in LOGS if key.endswith("(%s)" % self.root)]:
                del LOGS[key]
            shutil.rmtree(self.root, ignore_errors=True)

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def mark(self):
        """A position in the log: what is spoken after it is read with since()."""
        return len(self.log())

    def utterances(self, since=0):
        """[(seconds since midnight, text)] of what was spoken after the mark."""
        entries = []
        for line in self.log()[since:].split("\n"):
            stamped = self.STAMPED.match(line)
            if stamped:
                entries.append([stamped.groups()[:4], stamped.group(5)])
            elif entries and line.startswith(self.CONTINUED):
                # A text of several lines goes on, indented, in the next ones.
                entries[-1][1] += "\n" + line[len(self.CONTINUED):]
        out = []
        for stamp, entry in entries:
            spoken = self.SPOKEN.match(entry)
            if spoken:
                h, m, s, us = (int(v) for v in stamp)
                out.append((h * 3600 + m * 60 + s + us / 1e6, spoken.group(1)))
        return out

    def logged(self, fragment, since=0):
        """Seconds since midnight of the first stamped log line after the
        mark that holds fragment, or None."""
        for line in self.log()[since:].split("\n"):
            stamped = self.STAMPED.match(line)
            if stamped and fragment in stamped.group(5):
                h, m, s, us = (int(v) for v in stamped.groups()[:4])
                return h * 3600 + m * 60 + s + us / 1e6
        return None

    def spoken(self, since=0):
        """What was spoken after the mark, one utterance a line."""
        return "\n".join(text for _, text in self.utterances(since))

    def wait_utterance(self, match, since, what, timeout=WAIT, program=None):
        """Waits for the first utterance after the mark for which match(text)
        holds; returns (seconds since midnight, text). On a timeout, or as
        soon as the program (when given) has ended, the failure quotes
        everything spoken after the mark."""
        deadline = time.monotonic() + timeout
        while True:
            self._alive()
            ended = program.proc.poll() if program else None
            utterances = self.utterances(since)
            for stamp, text in utterances:
                if match(text):
                    return stamp, text
            if ended is not None or time.monotonic() > deadline:
                said = "it said:\n" + ("\n".join(text for _, text in utterances) or "(nothing)")
                if ended is None:
                    raise timed_out("the screen reader to say " + what, timeout, said)
                program.wait()
                errors = program.stderr
                raise AssertionError(
                    "the program ended (%d), saying:\n%s\nwhile waiting for the screen reader "
                    "to say %s; %s" % (ended, errors[-4000:], what, said))
            time.sleep(0.05)

    def settle(self, quiet=1.0, timeout=WAIT):
        """Waits until the screen reader has had nothing more to say about
        the last change: for quiet seconds its log has not grown, and
        neither it nor the program it reads (see watch()) has used the
        processor or been waiting for it. A process that a busy machine
        keeps waiting for the processor is runnable, not quiet."""
        deadline = time.monotonic() + timeout
        pids = [self.reader.pid] + [p.proc.pid for p in self.watched if p.proc.poll() is None]
        size, cpu, since = -1, None, time.monotonic()
        while True:
            self._alive()
            now_size = os.path.getsize(self.log_path)
            now_cpu, runnable = activity(pids)
            if now_size != size or runnable or cpu is None or now_cpu - cpu > 0.05:
                size, cpu, since = now_size, now_cpu, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            if time.monotonic() > deadline:
                raise timed_out("the screen reader to fall quiet", timeout)
            time.sleep(0.05)

    def watch(self, program):
        """Counts the program in when waiting for quiet (settle())."""
        self.watched.append(program)

    def key(self, *keys):
        """Presses keys on the display; returns the log's mark and the wall
        clock just before, in seconds since midnight (for latencies)."""
        since = self.mark()
        now = datetime.now()
        sent = now.hour * 3600 + now.minute * 60 + now.second + now.microsecond / 1e6
        self.display.xdotool("key", *keys)
        return since, sent


class Program:
    """The program under test, started on a display."""

    def __init__(self, display, exe=PROGRAM, env=None):
        self.display = display
        self.proc = subprocess.Popen([exe], env=env or display.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        # Read as the program writes: a pipe nobody reads holds the program
        # at its 64 KiB-th byte of messages.
        self._written = {"stdout": [], "stderr": []}
        self._readers = [threading.Thread(target=self._drain, args=(stream, self._written[name]),
                                          daemon=True)
                         for name, stream in (("stdout", self.proc.stdout),
                                              ("stderr", self.proc.stderr))]
        for reader in self._readers:
            reader.start()
        PROGRAMS.append(self)

    @staticmethod
    def _drain(stream, into):
        for line in stream:
            into.append(line)

    def errors(self):
        """What the program has written on standard error so far."""
        return "".join(self._written["stderr"])

    def _collect(self):
        if self in PROGRAMS:
            PROGRAMS.remove(self)
        for reader in self._readers:
            reader.join(WAIT)
        self.stdout = "".join(self._written["stdout"])
        self.stderr = self.errors()

    def wait(self, timeout=WAIT):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            error = timed_out("the program to end", timeout)
            self.proc.kill()
            raise error from None
        self._collect()
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
        self._collect()

    def window(self):
        ids = wait_for(lambda: self.display.windows(TITLE), what="the main window")
        return ids[0]

    # Accessibility ------------------------------------------------------

    def app(self):
        def find():
            if self.proc.poll() is not None:
                raise AssertionError("the program ended with %d: %s"
                                     % (self.proc.returncode, self.errors()))
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == self.proc.pid:
                    return app
            return None
        return wait_for(find, what="the program's accessibility tree")

    def form(self):
        def find():
            app = self.app()
            for i in range(app.childCount):
                child = app.getChildAtIndex(i)
                if child is not None and child.name == TITLE:
                    return child
            return None
        return wait_for(find, what="the window in the accessibility tree")

    def control(self, name):
        """A control of the window, once the window answers for it: a window
        busy past the accessibility bus's own time limit (a megabyte being
        laid out under the sanitizers on a loaded machine) gives no child, or
        an error, and is asked again."""
        index = CONTROLS.index(name)
        return wait_for(lambda: busy_is_none(lambda: self.form().getChildAtIndex(index)),
                        what=name + " in the accessibility tree")

    def label(self, name):
        return self.control(name).name

    def text(self, name):
        """A control's whole text, read in the bounded pieces the memo gives."""
        text = self.control(name).queryText()
        count = text.characterCount
        parts, start = [], 0
        while True:
            part = text.getText(start, count)
            parts.append(part)
            start += len(part)
            if len(part) < MEMO_ANSWER_LIMIT or start >= count:
                return "".join(parts)

    def checked(self, name):
        return self.control(name).getState().contains(pyatspi.STATE_CHECKED)

    def press(self, name):
        """Presses a control through its accessible action, as a screen reader does."""
        action = self.control(name).queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for i, action_name in enumerate(names):
            if action_name.lower() in ("press", "toggle"):
                action.doAction(i)
                return
        raise AssertionError("%s has no press action, only %r" % (name, names))

    def set_text(self, name, text):
        """Replaces an edit box's text through the accessible editable text."""
        self.control(name).queryEditableText().setTextContents(text)
        wait_for(lambda: self.text(name) == text, what=name + " to hold " + repr(text))

    def dialog_press(self, name):
        """Presses a button of the open message box through its accessible action."""
        app = self.app()
        for i in range(app.childCount):
            box = app.getChildAtIndex(i)
            if box is None or box.name == TITLE:
                continue
            for j in range(box.childCount):
                button = box.getChildAtIndex(j)
                if button is not None and button.name == name:
                    action = button.queryAction()
                    for k in range(action.nActions):
                        if action.getName(k).lower() == "press":
                            action.doAction(k)
                            return
        raise AssertionError("no message box with a button " + repr(name))

    def dialog_text(self):
        """The text of an open message box, or None."""
        app = self.app()
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is None or child.name == TITLE:
                continue
            for j in range(child.childCount):
                inner = child.getChildAtIndex(j)
                try:
                    return inner.queryText().getText(0, -1)
                except NotImplementedError:
                    continue
        return None

    # Real input ---------------------------------------------------------

    def click(self, name, repeat=1, delay_ms=100):
        self.window()
        # Screen coordinates: the bridge reports the same for window ones.
        extents = self.control(name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x = extents.x + extents.width // 2
        y = extents.y + extents.height // 2
        self.display.xdotool("mousemove", x, y)
        self.display.xdotool("click", "--repeat", repeat, "--delay", delay_ms, 1)

    def type_into(self, name, text):
        self.click(name)
        self.display.xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
        # A screen reader sees each key before the program does, so keys can
        # arrive after a later click: wait for each step to land.
        wait_for(lambda: self.text(name) == "", what=name + " to be emptied")
        if text:
            self.display.xdotool("type", "--delay", 5, "--", text)
        wait_for(lambda: self.text(name) == text, what=name + " to hold " + repr(text))

    def paste_into(self, name, text):
        """Pastes text into an edit box from the clipboard, replacing its text."""
        subprocess.run(["xclip", "-selection", "clipboard"], input=text.encode(),
                       env=self.display.env, check=True)
        self.click(name)
        self.display.xdotool("key", "--clearmodifiers", "ctrl+a", "ctrl+v")
        wait_for(lambda: busy_is_none(lambda: len(self.text(name)) == len(text)),
                 what=name + " to hold the pasted text")

    def key(self, *keys):
        self.display.xdotool("key", *keys)


def dark_box(width, height, raw, rows=None, level=96):
    """Bounding box (left, top, right, bottom) of the pixels darker than level
    in the given rows (all by default), or None when there are none."""
    top, bottom = rows or (0, height)
    box = None
    for y in range(top, bottom):
        row = raw[y * width:(y + 1) * width]
        xs = [x for x, v in enumerate(row) if v < level]
        if xs:
            if box is None:
                box = [xs[0], y, xs[-1], y]
            else:
                box = [min(box[0], xs[0]), box[1], max(box[2], xs[-1]), y]
    return box


def text_width(text, points=9, dpi=96):
    """The one-line width of text in the desktop's default sans face, measured
    by ImageMagick, independently of the program and its toolkit."""
    font = subprocess.run(["fc-match", "Sans Serif", "--format", "%{file}"], check=True,
                          capture_output=True, text=True).stdout
    out = subprocess.run(["convert", "-density", str(dpi), "-pointsize", str(points),
                          "-font", font, "label:" + text.replace("%", "%%"), "-trim",
                          "-format", "%w", "info:"], check=True, capture_output=True,
                         text=True).stdout
    return int(out)


def cpu_ticks(pid):
    """User and system CPU time of a process, in clock ticks, from /proc."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


class DisplayTest(unittest.TestCase):
    """A test with a display of its own (Display by default), and the
    programs it starts ended after it."""

    display_class = Display

    def setUp(self):
        self.display = self.display_class().__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)

    def start(self, **kw):
        program = Program(self.display, **kw)
        self.addCleanup(program.kill)
        return program

    def assert_initial_state(self, program):
        """What the window shows at start, as a screen reader reads it."""
        self.assertEqual(program.label("LBL_START"), "LBL_START")
        self.assertEqual(program.label("LBL_END"), "LBL_END")
        self.assertEqual(program.text("edt_nPswd"), "500")
        self.assertEqual(program.text("edt_nChr"), "20")
        self.assertTrue(program.checked("chkbox_PSWD"))
        self.assertEqual(program.text("Memo1"), "")


def letters(seed, count, skip=0):
    """The program's letter sequence from a generator state, computed here."""
    out = []
    while len(out) < skip + count:
        seed = (seed * 134775813 + 1) & 0xFFFFFFFF
        code = (seed * 91) >> 32
        if 65 <= code <= 90 and code not in (73, 79):
            out.append(chr(code))
    return "".join(out[skip:])


def password_lines(all_letters, n_pswd, n_chr):
    return ["%d,  %s, " % (i, all_letters[i * n_chr:(i + 1) * n_chr]) for i in range(n_pswd)]


class WindowPing:
    """Asks a window on an X display whether its program answers, as a
    window manager does (_NET_WM_PING): the program's main thread sends the
    message back to the root window."""

    def __init__(self, display, window):
        from Xlib import X, display as xdisplay
        self.X = X
        self.conn = xdisplay.Display(display.name)
        self.root = self.conn.screen().root
        self.window = self.conn.create_resource_object("window", int(window, 0)
                                                       if isinstance(window, str) else window)
        self.root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
        self.ping_atom = self.conn.intern_atom("_NET_WM_PING")
        self.protocols = self.conn.intern_atom("WM_PROTOCOLS")
        self.stamp = 0

    def ping(self, timeout=WAIT):
        """Seconds until the window answered one ping; None after timeout."""
        from Xlib.protocol import event
        self.stamp += 1
        message = event.ClientMessage(window=self.window, client_type=self.protocols,
                                      data=(32, [self.ping_atom, self.stamp, self.window.id, 0, 0]))
        start = time.monotonic()
        self.window.send_event(message, event_mask=self.X.NoEventMask)
        self.conn.flush()
        while time.monotonic() - start < timeout:
            while self.conn.pending_events():
                answer = self.conn.next_event()
                if (answer.type == self.X.ClientMessage and answer.client_type == self.protocols
                        and answer.data[1][0] == self.ping_atom
                        and answer.data[1][1] == self.stamp):
                    return time.monotonic() - start
            time.sleep(0.002)
        return None

    def longest_silence(self, seconds, timeout=WAIT):
        """Pings one after another for about seconds; the longest wait for an
        answer (None when one never came within timeout)."""
        longest = 0.0
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            took = self.ping(timeout)
            if took is None:
                return None
            longest = max(longest, took)
        return longest

    def close(self):
        self.conn.close()


def accessibility_bus_daemon():
    """The process id of the accessibility bus's daemon of this test's D-Bus
    session (tests/e2e/private-session gives each run its own runtime folder,
    where the daemon puts its socket)."""
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                args = cmdline.read().split(b"\0")
        except OSError:
            continue
        if (args and args[0].endswith(b"dbus-daemon")
                and any(b"at-spi2/accessibility.conf" in a for a in args)
                and (not runtime or any(runtime.encode() in a for a in args))):
            found.append(int(pid))
    if len(found) != 1:
        raise AssertionError("expected one accessibility bus daemon, found %r" % found)
    return found[0]


class StoppedBus:
    """The accessibility bus's daemon stopped (as a wedged bus leaves it) for
    as long as the block runs, and resumed after it."""

    def __init__(self):
        self.pid = accessibility_bus_daemon()

    def __enter__(self):
        os.kill(self.pid, signal.SIGSTOP)
        return self

    def __exit__(self, *exc):
        os.kill(self.pid, signal.SIGCONT)
