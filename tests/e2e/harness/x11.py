"""The X display of a test: a private Xvfb with openbox as window manager,
real input through xdotool, and the startup notifications a program sends
on it."""

import os
import re
import subprocess
import sys
import time

import pyatspi

from harness.server import PrivateServer
from harness.waits import DISPLAYS, report, stop, wait_for


class Display(PrivateServer):
    """A private X server with a window manager (or without one), and the
    accessibility registry up for the programs on it (or not, for programs
    that do not speak AT-SPI: those under Wine)."""

    wm = xvfb = None

    def __init__(self, window_manager=True, screen="1280x800x24", accessibility=True):
        self.window_manager = window_manager
        self.screen = screen
        self.accessibility = accessibility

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
        if self.accessibility:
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
