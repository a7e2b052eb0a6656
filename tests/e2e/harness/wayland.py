"""The Wayland compositors of a test: a headless Weston (read through its
debug protocol), Weston drawn into a private X server so that it has a seat,
and a headless sway, which keeps a primary selection."""

import json
import os
import re
import select
import shutil
import subprocess
import tempfile

import pyatspi

from harness.server import PrivateServer
from harness.waits import LOGS, WAIT, stop, wait_for
from harness.x11 import Display

# The tests' own virtual pointer for sway (tests/e2e/wl-pointer.c).
WL_POINTER = os.environ.get("PWBATCH_WL_POINTER", "build/release/tests/pwbatch_wlpointer")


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
