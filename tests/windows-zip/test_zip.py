"""The .zip for 64-bit Windows as make package-windows writes it: one folder
holding the program, the DLLs and plugins it loads and nothing else, each
import of each binary shipped or Windows' own, every binary stripped, and
the program started from the unpacked folder in a fresh Wine prefix.

Run by CTest in the windows build (tests/windows-zip/CMakeLists.txt), in a
D-Bus session of its own (tests/e2e/private-session) for the display of
harness.x11."""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile

from harness.waits import WAIT, stop, wait_for
from harness.x11 import Display

ZIP = os.environ.get("PWBATCH_ZIP", "")
VERSION = os.environ.get("PWBATCH_VERSION", "")
OBJDUMP = os.environ.get("PWBATCH_OBJDUMP", "x86_64-w64-mingw32-objdump")
SOURCE = os.environ.get("PWBATCH_SOURCE_DIR", "")
SCREENSHOT = os.environ.get("PWBATCH_SCREENSHOT", "")
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
# The window's title, as the window description gives it.
TITLE = "FIRE MONKEY  TEST"

# DLLs every 64-bit Windows 10 and 11 has in System32, by lower-case name,
# and the API sets the loader maps onto them. A program brings none of them.
WINDOWS_DLLS = {
    # the kernel, the C run-time the mingw-w64 programs use, the shell
    "kernel32.dll", "advapi32.dll", "msvcrt.dll", "shell32.dll", "shlwapi.dll", "shcore.dll",
    "ole32.dll", "oleaut32.dll", "userenv.dll", "version.dll", "authz.dll", "netapi32.dll",
    "mpr.dll", "ws2_32.dll", "winmm.dll", "wtsapi32.dll",
    # windows, drawing, text, themes, printing, input methods, common dialogs
    "user32.dll", "gdi32.dll", "uxtheme.dll", "dwmapi.dll", "imm32.dll", "comdlg32.dll",
    "winspool.drv", "dwrite.dll", "d3d9.dll", "d3d11.dll", "dxgi.dll",
}
API_SET = re.compile(r"^(api|ext)-ms-win-[a-z0-9-]+\.dll$")

# What the folder holds besides the binaries.
NOTES = {"README.txt", "LICENSE.txt", "licenses/LGPL-3.0.txt", "licenses/GPL-3.0.txt"}
# The plugins the program loads: the windows platform (no window without
# one), the style QApplication picks on Windows, and the .ico reader the
# window icon needs.
PLUGINS = {"platforms/qwindows.dll", "styles/qwindowsvistastyle.dll", "imageformats/qico.dll"}


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=WAIT, check=True, **kw)


def imports(path):
    """The DLL names a binary's import table gives, as objdump -p reads it."""
    table = run([OBJDUMP, "-p", path]).stdout
    return re.findall(r"^\tDLL Name: (\S+)$", table, re.M)


def windows_own(name):
    name = name.lower()
    return name in WINDOWS_DLLS or bool(API_SET.match(name))


def coff_symbols(path):
    """(number of COFF symbols, the strings of the COFF string table) from a
    PE file's own header. Once stripped there are no symbols, and the string
    table holds only the section names longer than eight letters."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"MZ":
        raise AssertionError(path + " is not a PE file")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise AssertionError(path + " has no PE header")
    machine, _, _, table, count = struct.unpack_from("<HHIII", data, pe + 4)
    if machine != 0x8664:
        raise AssertionError("%s is not for x86-64 (machine %#x)" % (path, machine))
    strings = []
    if table:
        at = table + 18 * count
        size = struct.unpack_from("<I", data, at)[0]
        strings = [s.decode("latin-1") for s in data[at + 4:at + size].split(b"\0") if s]
    return count, strings


class ZipTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(ZIP):
            raise AssertionError("no .zip at %r (scripts/package-windows writes it)" % ZIP)
        cls.folder_name = "pwbatch-%s-windows-x64" % VERSION
        cls.root = tempfile.mkdtemp(prefix="pwbatch-zip-")
        with zipfile.ZipFile(ZIP) as archive:
            cls.names = archive.namelist()
            archive.extractall(cls.root)
        cls.folder = os.path.join(cls.root, cls.folder_name)
        # Every file of the folder, by its path in it with forward slashes.
        cls.files = set()
        for where, _, files in os.walk(cls.folder):
            for name in files:
                path = os.path.relpath(os.path.join(where, name), cls.folder)
                cls.files.add(path.replace(os.sep, "/"))
        cls.binaries = sorted(f for f in cls.files if f.lower().endswith((".exe", ".dll")))
        cls.beside = {f.lower(): f for f in cls.files if "/" not in f}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    # What the .zip holds -------------------------------------------------

    def test_one_folder_named_for_the_version(self):
        self.assertTrue(VERSION, "PWBATCH_VERSION is not set")
        self.assertEqual(os.path.basename(ZIP), self.folder_name + ".zip")
        outside = [n for n in self.names if not n.startswith(self.folder_name + "/")]
        self.assertEqual(outside, [])

    def test_the_program_the_plugins_and_the_notes(self):
        self.assertIn("pwbatch.exe", self.files)
        self.assertEqual({f for f in self.files if "/" in f and f.endswith(".dll")}, PLUGINS)
        others = {f for f in self.files if not f.lower().endswith((".exe", ".dll"))}
        self.assertEqual(others, NOTES)

    def test_notes_are_windows_text(self):
        for note in sorted(NOTES):
            with self.subTest(note=note):
                with open(self.path(note), "rb") as f:
                    data = f.read()
                data.decode("ascii")
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "a line end without CR")
                self.assertTrue(data.endswith(b"\r\n"))

    def test_notes_say_what_is_what(self):
        with open(self.path("README.txt"), encoding="ascii") as f:
            readme = f.read()
        self.assertIn("pwbatch %s" % VERSION, readme)
        self.assertIn(self.folder_name, readme)
        self.assertIn("LICENSE.txt", readme)
        with open(self.path("LICENSE.txt"), encoding="ascii") as f:
            licence = " ".join(f.read().split())
        # The program's own terms, as the repository's Debian copyright file
        # states them for all its files.
        with open(os.path.join(SOURCE, "debian", "copyright"), encoding="utf-8") as f:
            copyright_file = f.read()
        stanza = re.search(r"^Files: \*\nCopyright: (.+)\nLicense: \S+\n((?: .+\n)+)",
                           copyright_file, re.M)
        self.assertIsNotNone(stanza, "debian/copyright has no stanza for all files")
        self.assertIn("Copyright " + stanza.group(1), licence)
        self.assertIn(" ".join(stanza.group(2).split()), licence)
        # Every library shipped is named where its licence is given.
        for binary in self.binaries:
            with self.subTest(binary=binary):
                self.assertIn(binary.replace("/", "\\"), licence)
        for name, first_line in (("LGPL-3.0.txt", "GNU LESSER GENERAL PUBLIC LICENSE"),
                                 ("GPL-3.0.txt", "GNU GENERAL PUBLIC LICENSE")):
            with self.subTest(licence=name):
                with open(self.path("licenses/" + name), encoding="ascii") as f:
                    text = f.read()
                self.assertEqual(text.split("\n", 1)[0].strip(), first_line)
                self.assertIn("Version 3, 29 June 2007", text)
                self.assertIn("licenses\\" + name, licence)

    # The binaries ---------------------------------------------------------

    def test_every_import_is_beside_the_program_or_windows_own(self):
        # Windows looks for a plugin's imports in the program's folder too,
        # not in the plugin's.
        for binary in self.binaries:
            with self.subTest(binary=binary):
                names = imports(self.path(binary))
                self.assertTrue(names, "no import table read")
                missing = [n for n in names if not windows_own(n) and n.lower() not in self.beside]
                self.assertEqual(missing, [])

    def test_every_dll_beside_the_program_is_imported(self):
        # From the program and the plugins, through the imports of what
        # they import: every DLL beside the program is reached.
        reached, queue = set(), ["pwbatch.exe"] + sorted(PLUGINS)
        while queue:
            for name in imports(self.path(queue.pop())):
                shipped = self.beside.get(name.lower())
                if shipped and shipped not in reached:
                    reached.add(shipped)
                    queue.append(shipped)
        dlls = {f for f in self.beside.values() if f.lower().endswith(".dll")}
        self.assertEqual(dlls - reached, set())
        self.assertEqual(reached - dlls, set())

    def test_binaries_are_stripped(self):
        for binary in self.binaries:
            with self.subTest(binary=binary):
                count, strings = coff_symbols(self.path(binary))
                self.assertEqual(count, 0)
                sections = re.findall(r"^\s*\d+\s+(\S+)", run([OBJDUMP, "-h", self.path(binary)])
                                      .stdout, re.M)
                self.assertIn(".text", sections)
                self.assertEqual([s for s in sections if s.startswith(".debug")], [])
                self.assertEqual([s for s in strings if s not in sections], [])

    # The program, started ---------------------------------------------------

    def test_starts_in_a_fresh_wine_prefix(self):
        home = tempfile.mkdtemp(prefix="pwbatch-wine-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        with Display() as display:
            env = dict(display.env, WINEPREFIX=os.path.join(home, "prefix"), WINEDEBUG="-all")
            env.pop("WINEPATH", None)
            self.addCleanup(self.end_wine, env)
            # Without Wine's Mono and Gecko, which a fresh prefix offers to
            # download: the program needs neither.
            began = time.monotonic()
            run([WINE, "wineboot", "-i"], env=dict(env, WINEDLLOVERRIDES="mscoree,mshtml="),
                cwd=home)
            booted = time.monotonic() - began

            # Started from another folder than its own, as a shortcut may: the
            # DLLs are found beside the program, not in the working folder.
            trace_path = os.path.join(home, "loaddll.log")
            began = time.monotonic()
            with open(trace_path, "w") as trace:
                program = subprocess.Popen([WINE, self.path("pwbatch.exe")], cwd=home,
                                           env=dict(env, WINEDEBUG="-all,+loaddll"),
                                           stdout=trace, stderr=subprocess.STDOUT)
            self.addCleanup(stop, program)

            def trace_tail():
                with open(trace_path, errors="replace") as f:
                    return "".join(f.readlines()[-30:])

            def shown():
                if program.poll() is not None:
                    return "ended"
                return display.windows(TITLE)
            windows = wait_for(shown, what="the window titled %r" % TITLE, detail=trace_tail)
            if windows == "ended":
                self.fail("the program ended (%d) before its window showed:\n%s"
                          % (program.returncode, trace_tail()))
            to_window = time.monotonic() - began
            self.assertEqual(len(windows), 1, windows)
            window = windows[0]

            # Drawn: more than the background's grey level (the captions'
            # text, the boxes' frames).
            def drawn():
                _, _, pixels = display.grab_gray(window)
                return len(set(pixels)) > 8
            wait_for(drawn, what="the window to be drawn", detail=trace_tail)
            if SCREENSHOT:
                os.makedirs(os.path.dirname(SCREENSHOT), exist_ok=True)
                display.screenshot(SCREENSHOT)
            print("\nwineboot -i: %.1f s; pwbatch.exe to its window: %.1f s; screenshot: %s"
                  % (booted, to_window, SCREENSHOT or "none"))

            display.run(["wmctrl", "-i", "-c", window])
            try:
                status = program.wait(WAIT)
            except subprocess.TimeoutExpired:
                self.fail("the program did not end when its window was closed:\n" + trace_tail())
            self.assertEqual(status, 0, trace_tail())

        # Every binary of the folder was loaded, from the folder, and no
        # other but Wine's own.
        with open(trace_path, errors="replace") as f:
            # Wine's trace writes the path as a C string: each backslash doubled.
            loaded = [p.replace("\\\\", "\\") for p in
                      re.findall(r'Loaded L"([^"]+)" at \S+: native', f.read())]
        folder = "z:" + self.folder.replace("/", "\\").lower() + "\\"
        outside = [p for p in loaded if not p.lower().startswith(folder)]
        self.assertEqual(outside, [])
        self.assertEqual({p.lower()[len(folder):].replace("\\", "/") for p in loaded},
                         {b.lower() for b in self.binaries})

    @staticmethod
    def end_wine(env):
        """Ends what Wine still runs for the test's prefix, and waits for it."""
        subprocess.run([WINESERVER, "-k"], env=env, capture_output=True, timeout=WAIT)
        subprocess.run([WINESERVER, "-w"], env=env, capture_output=True, timeout=WAIT)


if __name__ == "__main__":
    unittest.main()
