"""The installed screen reader (Orca) on a test's X display, with a speech
server of its own, and what it spoke, read from its debug log."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import tty
from datetime import datetime

from gi.repository import Gio, GLib

from harness.rerun import CRASHES
from harness.waits import LOGS, WAIT, Started, activity, report, stop, timed_out, wait_for
from harness.x11 import StartupNotices


class SpeechServerEnded(AssertionError):
    """The speech server ended while the screen reader spoke through it:
    the screen reader, left waiting on it, says nothing more."""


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


class ScreenReader(Started):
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
    # The signal the speech server crashed of before the harness stopped it
    # (rerun.CRASHES), or None.
    crashed = None

    def __init__(self, display):
        self.display = display
        self.watched = []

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
        if self.speech.poll() is not None:
            ended = self.speech.returncode
            raise SpeechServerEnded(
                "the speech server ended (%s) while the screen reader spoke through it\n%s" %
                (signal.Signals(-ended).name if ended < 0 else "status %d" % ended, report()))
        if self.reader.poll() is not None:
            with open(self.errors_path, errors="replace") as errors:
                raise RuntimeError("the screen reader ended (%d):\n%s\n%s" %
                                   (self.reader.returncode, self.log()[-3000:],
                                    errors.read()[-3000:]))
        return True

    def __exit__(self, *exc):
        if self.speech is not None and self.speech.poll() is not None and \
                -self.speech.returncode in CRASHES:
            self.crashed = signal.Signals(-self.speech.returncode)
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
