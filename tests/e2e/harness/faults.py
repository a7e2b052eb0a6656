"""Faults of the desktop a test makes and measures: a window manager's
ping that the window must answer (_NET_WM_PING), and the accessibility bus's
daemon stopped as a wedged bus leaves it."""

import os
import signal
import time

from harness.waits import WAIT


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
