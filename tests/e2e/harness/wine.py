"""Wine for the Windows build: a prefix made once with wineboot, and for each
test a session of its own on its own X display.

A session is a copy of the shared prefix (its program files hard links, its
registry and settings real copies) with a wineserver of its own: the
wineserver keeps one desktop per prefix, whose process (explorer.exe) holds
the X connection that serves the clipboard and whose foreground window is
the one Wine activates. Two tests sharing a prefix would share those even on
two displays, and take the focus from each other.
"""

import fcntl
import os
import shutil
import subprocess
import tempfile

from harness.waits import WAIT, Started, timed_out

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
# Wine brings a prefix up to date (wineboot --update, which writes its
# program files again) when the time of its wine.inf differs from the one
# the prefix recorded in .update-timestamp.
WINE_INF = "/usr/share/wine/wine.inf"

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
BUILD = os.environ.get("PWBATCH_WINDOWS_BUILD") or os.path.join(SOURCE, "build", "windows")
TOOLKIT = os.environ.get("PWBATCH_WINDOWS_TOOLKIT") or os.path.join(
    SOURCE, "build", "windows-toolkit", "prefix")

# What the DLLs of a program are found through: the toolkit's, and the
# mingw-w64 run-time's (libstdc++, libgcc_s, libwinpthread).
DLL_FOLDERS = (os.path.join(TOOLKIT, "bin"), "/usr/lib/gcc/x86_64-w64-mingw32/12-posix",
               "/usr/x86_64-w64-mingw32/lib")

# Files of a prefix Wine only reads once wineboot has written them: linked
# into each session's copy rather than copied (they are most of its 700 MB).
PROGRAM_FILES = (".dll", ".exe", ".drv", ".sys", ".ocx", ".cpl", ".acm", ".ax", ".tlb",
                 ".nls", ".ds", ".com", ".ttf", ".ttc", ".fon")

# Written into the shared prefix once wineboot has made it whole.
MADE = "pwbatch-prefix-made"

# No menu entries or file associations in the user's home, no offer to
# download Mono or Gecko (mscoree, mshtml), whose dialog would wait for an
# answer.
DLL_OVERRIDES = "winemenubuilder.exe=d;mscoree=d;mshtml=d"


def winpath(path):
    """A path of this machine as a Windows program names it (Wine's Z: drive)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def check_wine():
    if not os.access(WINE, os.X_OK):
        raise SystemExit("%s is missing (scripts/install-deps --windows installs Wine)" % WINE)


def _wine_env(prefix, tmp, base=None):
    env = dict(os.environ if base is None else base)
    env.update(WINEPREFIX=prefix, WINEDEBUG=env.get("WINEDEBUG", "-all"),
               WINEDLLOVERRIDES=DLL_OVERRIDES, WINEPATH=";".join(map(winpath, DLL_FOLDERS)),
               # Debian's Wine puts the wineserver's socket folder under
               # TMPDIR: one of the session's own, kept short, as a socket's
               # path has room for 108 bytes.
               TMPDIR=tmp)
    return env


def _stamp():
    try:
        return "%d" % os.stat(WINE_INF).st_mtime
    except OSError:
        return "unknown"


def _made_by_this_wine(prefix):
    try:
        with open(os.path.join(prefix, MADE)) as made:
            return made.read().strip() == _stamp()
    except OSError:
        return False


def shared_prefix():
    """The build's Wine prefix: made once with wineboot (without a display,
    so no dialog can wait), and made again only when this machine's Wine is
    another than the one that made it. Safe when several tests ask at once."""
    check_wine()
    path = os.path.join(BUILD, "wine")
    os.makedirs(BUILD, exist_ok=True)
    with open(path + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if _made_by_this_wine(path):
            return path
        shutil.rmtree(path, ignore_errors=True)
        making = tempfile.mkdtemp(prefix="wine.", dir=BUILD)
        tmp = tempfile.mkdtemp(prefix="pwbatch-wineboot-")
        try:
            # wineboot wants to make the prefix's folder itself.
            os.rmdir(making)
            env = _wine_env(making, tmp)
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
            done = subprocess.run([WINE, "wineboot", "--init"], env=env, capture_output=True,
                                  text=True, timeout=600)
            subprocess.run([WINESERVER, "-w"], env=env, timeout=600)
            if done.returncode != 0 or not os.path.isfile(os.path.join(making, "system.reg")):
                raise RuntimeError("wineboot could not make a prefix (%d): %s"
                                   % (done.returncode, done.stderr.strip()))
            # Debian's record of where this prefix's wineserver listened.
            _remove(os.path.join(making, "wineserver"))
            with open(os.path.join(making, MADE), "w") as made:
                made.write(_stamp() + "\n")
            os.rename(making, path)
        finally:
            shutil.rmtree(making, ignore_errors=True)
            shutil.rmtree(tmp, ignore_errors=True)
    return path


def _remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def clone_prefix(template, into):
    """A prefix of its own at into, from the shared one: folders made,
    symbolic links kept, program files linked (copied when the two are on
    different file systems), everything else copied."""
    for root, dirs, files in os.walk(template):
        rel = os.path.relpath(root, template)
        target = os.path.normpath(os.path.join(into, rel))
        os.makedirs(target, exist_ok=True)
        for name in list(dirs) + files:
            source = os.path.join(root, name)
            if os.path.islink(source):
                os.symlink(os.readlink(source), os.path.join(target, name))
                if name in dirs:
                    dirs.remove(name)
        for name in files:
            source = os.path.join(root, name)
            if os.path.islink(source) or (rel == "." and name in ("wineserver", MADE)):
                continue
            destination = os.path.join(target, name)
            if name.lower().endswith(PROGRAM_FILES):
                try:
                    os.link(source, destination)
                    continue
                except OSError:
                    pass
            shutil.copy2(source, destination)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def _remove_abandoned(folder, prefix):
    """Sessions a killed test left behind: named after a process that is gone."""
    try:
        names = os.listdir(folder)
    except OSError:
        return
    for name in names:
        if not name.startswith(prefix):
            continue
        pid = name[len(prefix):].split("-", 1)[0]
        if pid.isdigit() and not _alive(int(pid)):
            shutil.rmtree(os.path.join(folder, name), ignore_errors=True)


class WineSession(Started):
    """A Wine prefix and wineserver of the test's own, on the given X display
    (its name, ":5"). base is the environment its programs start from (this
    process's by default)."""

    prefix = tmp = None

    def __init__(self, display, base=None):
        self.display = display
        self.base = dict(os.environ if base is None else base)

    def start(self):
        template = shared_prefix()
        sessions = os.path.join(BUILD, "wine-sessions")
        os.makedirs(sessions, exist_ok=True)
        _remove_abandoned(sessions, "")
        _remove_abandoned(tempfile.gettempdir(), "pwbatch-wine-")
        self.prefix = tempfile.mkdtemp(prefix="%d-" % os.getpid(), dir=sessions)
        self.tmp = tempfile.mkdtemp(prefix="pwbatch-wine-%d-" % os.getpid())
        clone_prefix(template, self.prefix)
        self.env = _wine_env(self.prefix, self.tmp, self.base)
        self.env["DISPLAY"] = self.display
        # The wineserver first: Debian's Wine makes the socket's folder when a
        # program finds no server, and two programs starting at once would
        # each make one, the program of the one that lost ending at once with
        # "chdir to ... No such file or directory". Started alone it returns
        # once it listens, and waits for its first program however long that
        # takes; -p2 ends it, with the desktop and services it started, two
        # seconds after its last program, as Wine does when a program starts
        # the server itself.
        subprocess.run([WINESERVER, "-p2"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=WAIT)
        return self

    def environment(self, **changes):
        """The session's environment with changes; a value of None removes
        the variable."""
        env = dict(self.env)
        for key, value in changes.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def command(self, exe, *args):
        return [WINE, exe, *map(str, args)]

    def run(self, exe, *args, env=None, timeout=WAIT, **kw):
        """Runs a Windows program to its end in the session."""
        try:
            return subprocess.run(self.command(exe, *args), env=env or self.env,
                                  timeout=timeout, **kw)
        except subprocess.TimeoutExpired:
            raise timed_out("%s under Wine to end" % os.path.basename(exe), timeout) from None

    def end_processes(self):
        """Ends every process of the prefix, the desktop's among them, and
        its wineserver, before the display goes. A program that was still
        starting when the server was told can bring a new server up: it is
        told again until none is left."""
        quiet = dict(env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(int(WAIT / 5)):
            subprocess.run([WINESERVER, "-k"], timeout=WAIT, **quiet)
            try:
                subprocess.run([WINESERVER, "-w"], timeout=5, **quiet)
                return
            except subprocess.TimeoutExpired:
                continue
        raise timed_out("the wineserver of %s to end" % self.prefix, WAIT)

    def __exit__(self, *exc):
        if self.prefix and getattr(self, "env", None):
            self.end_processes()
        for folder in (self.prefix, self.tmp):
            if folder:
                shutil.rmtree(folder, ignore_errors=True)
        self.prefix = self.tmp = None
