"""The Debian package as built: the checks Debian applies to it, what it
installs, and the installed program started from an unpacked copy."""

import gzip
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

from harness.ctest import needs
from harness.program import Program, TITLE
from harness.waits import wait_for
from harness.x11 import Display

# Checks the package the package.build test makes, so not in the sanitizer
# build; only the last case needs a display.
NEEDS = needs(prefix="package", sanitizers=False, fixtures=("debian_package",), timeout=180,
              lock=None, labels=("package",))

PACKAGE_DIR = os.environ.get("PWBATCH_PACKAGE_DIR", "build/package")
VERSION = os.environ.get("PWBATCH_VERSION", "")
APP_ID = os.environ.get("PWBATCH_APP_ID", "")
ICON_SIZES = (16, 24, 32, 48, 256)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kw)


def png_size(path):
    """Width and height from a PNG's header chunk."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(path + " is not a PNG file")
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
        cls.deb = os.path.join(PACKAGE_DIR, "pwbatch_%s_%s.deb" % (VERSION, arch))
        cls.changes = os.path.join(PACKAGE_DIR, "pwbatch_%s_%s.changes" % (VERSION, arch))
        if not os.path.isfile(cls.deb):
            raise AssertionError("no package %s: %s" % (cls.deb, os.listdir(PACKAGE_DIR)))
        cls.root = tempfile.mkdtemp(prefix="pwbatch-root-")
        run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def installed(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def field(self, name):
        return run(["dpkg-deb", "--field", self.deb, name], check=True).stdout.strip()

    # Debian's checks ------------------------------------------------------

    def test_lintian_finds_no_error_or_warning(self):
        # The upload description covers the debug symbols package as well.
        target = self.changes if os.path.isfile(self.changes) else self.deb
        result = run(["lintian", "--fail-on", "error,warning", target])
        tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(tags, [], result.stdout + result.stderr)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_desktop_entry_validates(self):
        path = self.installed("/usr/share/applications/%s.desktop" % APP_ID)
        result = run(["desktop-file-validate", path])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_appstream_metadata_validates(self):
        path = self.installed("/usr/share/metainfo/%s.metainfo.xml" % APP_ID)
        for command in (["appstreamcli", "validate", "--no-net", path],
                        ["appstreamcli", "validate-tree", "--no-net", self.root]):
            result = run(command)
            problems = [line for line in result.stdout.splitlines()
                        if line.lstrip()[:2] in ("E:", "W:")]
            self.assertEqual(problems, [], result.stdout + result.stderr)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_appstream_metadata_has_no_remark_but_the_known_ones(self):
        # What one AppStream release only remarks on, another warns about
        # (1.0 warns of a missing home page), so the pedantic remarks are held
        # to the two that stay: the example domain the desktop id starts with
        # is no known top-level domain, and AppStream 0.16 does not know the
        # <developer> tag yet, which 1.0 asks for.
        known = {("cid-maybe-not-rdns", APP_ID), ("unknown-tag", "developer")}
        path = self.installed("/usr/share/metainfo/%s.metainfo.xml" % APP_ID)
        result = run(["appstreamcli", "validate", "--no-net", "--pedantic", path])
        remarks = {tuple(line.split()[2:4]) for line in result.stdout.splitlines()
                   if line[:2] in ("E:", "W:", "I:", "P:")}
        self.assertEqual(remarks - known, set(), result.stdout + result.stderr)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    # What it is and what it installs -----------------------------------------

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "pwbatch")
        # The Debian changelog and the build give one version.
        self.assertEqual(self.field("Version"), VERSION)
        depends = [d.strip().split(" ")[0] for d in self.field("Depends").split(",")]
        # The fonts the window is drawn with, and libraries found by dh_shlibdeps.
        for package in ("fonts-wine", "fonts-arphic-uming", "libqt6widgets6",
                        "libqscintilla2-qt6-15", "libc6"):
            self.assertIn(package, depends)
        self.assertIn("qt6-wayland", self.field("Recommends"))

    def test_installs_exactly_the_program_and_its_desktop_files(self):
        listing = run(["dpkg-deb", "--contents", self.deb], check=True).stdout
        files = sorted(line.split()[-1].lstrip(".") for line in listing.splitlines()
                       if not line.startswith("d"))
        expected = sorted(
            ["/usr/bin/pwbatch",
             "/usr/share/applications/%s.desktop" % APP_ID,
             "/usr/share/metainfo/%s.metainfo.xml" % APP_ID,
             "/usr/share/man/man1/pwbatch.1.gz",
             "/usr/share/doc/pwbatch/copyright",
             "/usr/share/doc/pwbatch/changelog.gz"] +
            ["/usr/share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in ICON_SIZES])
        self.assertEqual(files, expected)

    def test_metainfo_describes_this_release(self):
        with open(self.installed("/usr/share/metainfo/%s.metainfo.xml" % APP_ID)) as f:
            text = f.read()
        self.assertIn('<release version="%s"' % VERSION, text)
        self.assertIn("<id>%s</id>" % APP_ID, text)
        self.assertIn("after-run.png</image>", text)

    def test_manual_page_says_the_passwords_are_not_secrets(self):
        path = self.installed("/usr/share/man/man1/pwbatch.1.gz")
        with gzip.open(path, "rt") as f:
            source = f.read()
        self.assertIn(".SH NAME\npwbatch \\- ", source)
        self.assertIn('"pwbatch %s"' % VERSION, source.splitlines()[0])
        env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8")
        page = run(["man", "--warnings", "-l", path], env=env)
        self.assertEqual(page.returncode, 0, page.stderr)
        self.assertEqual(page.stderr, "")
        self.assertIn("NOT SECRETS", page.stdout)

    def test_desktop_entry_resolves_to_installed_files(self):
        entry = desktop_entry(self.installed("/usr/share/applications/%s.desktop" % APP_ID))
        command = entry["Exec"].split()[0]
        self.assertNotIn("/", command)  # found on the PATH, which holds /usr/bin
        program = self.installed("/usr/bin/" + command)
        self.assertTrue(os.path.isfile(program) and os.access(program, os.X_OK), program)
        for size in ICON_SIZES:
            icon = self.installed("/usr/share/icons/hicolor/%dx%d/apps/%s.png"
                                  % (size, size, entry["Icon"]))
            self.assertTrue(os.path.isfile(icon), icon)
            self.assertEqual(png_size(icon), (size, size), icon)

    # The installed program --------------------------------------------------

    @needs(lock="xdisplay")
    def test_installed_program_shows_its_window(self):
        entry = desktop_entry(self.installed("/usr/share/applications/%s.desktop" % APP_ID))
        with Display() as display:
            env = dict(display.env)
            env.pop("LD_LIBRARY_PATH", None)
            program = Program(display, exe=self.installed("/usr/bin/" + entry["Exec"].split()[0]),
                              env=env)
            try:
                window = wait_for(lambda: display.windows(TITLE),
                                  what="the installed program's window")[0]
                # The window manager matches the window to the entry by its class.
                wm_class = display.run(["xprop", "-id", window, "WM_CLASS"]).stdout
                self.assertIn('"%s"' % entry["StartupWMClass"], wm_class)
            finally:
                program.kill()
