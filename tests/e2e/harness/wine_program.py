"""The Windows program under Wine, read from outside. No accessibility
bridge reaches a program under Wine from Linux, so:

- its controls are found where the window description (window/Unit1.ui)
  puts them, and clicked there with real X input;
- a label is read by its pixels: the texts it may show are drawn by the
  toolkit alone (tests/e2e/RenderText.cpp) with the label's font and colours
  under the same Wine and locale, and the label must show one of them, pixel
  for pixel, and nothing beside it;
- an edit box's, the memo's and a message box's text by a copy, read back
  from the clipboard Wine hands to X;
- the regional settings as Wine gives them to the program's thread
  (tests/e2e/LocaleInfo.cpp).
"""

import collections
import datetime
import os
import subprocess
import xml.etree.ElementTree as ElementTree

from harness import wine
from harness.program import TITLE, Program
from harness.waits import wait_for

PROGRAM = os.environ.get("PWBATCH", os.path.join(wine.BUILD, "bin", "pwbatch.exe"))
RENDERTEXT = os.environ.get("PWBATCH_RENDERTEXT",
                            os.path.join(wine.BUILD, "tests", "pwbatch_rendertext.exe"))
LOCALEINFO = os.environ.get("PWBATCH_LOCALEINFO",
                            os.path.join(wine.BUILD, "tests", "pwbatch_localeinfo.exe"))
DESCRIPTION = os.path.join(wine.SOURCE, "window", "Unit1.ui")
# The X class Wine gives the windows of a program: its file name.
WINDOW_CLASS = os.path.basename(PROGRAM)


class Picture:
    """Pixels as 8-bit RGB, row by row."""

    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise AssertionError("%d bytes for a picture of %dx%d" % (len(rgb), width, height))
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    @classmethod
    def read_ppm(cls, path):
        """A binary PPM (P6, 8 bits), as QImage writes it."""
        with open(path, "rb") as ppm:
            data = ppm.read()
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise AssertionError("%s is no 8-bit binary PPM" % path)
        width, height = int(fields[1]), int(fields[2])
        return cls(width, height, data[at + 1:at + 1 + width * height * 3])

    def row(self, y, x=0, width=None):
        width = self.width - x if width is None else width
        start = (y * self.width + x) * 3
        return self.rgb[start:start + width * 3]

    def crop(self, x, y, width, height):
        x, y = max(0, x), max(0, y)
        width, height = min(width, self.width - x), min(height, self.height - y)
        return Picture(width, height, b"".join(self.row(y + k, x, width) for k in range(height)))

    def pixels(self):
        return (self.rgb[i:i + 3] for i in range(0, len(self.rgb), 3))

    def background(self):
        """The commonest colour."""
        return collections.Counter(self.pixels()).most_common(1)[0][0]

    def ink_box(self, background):
        """(x, y, width, height) of the pixels of another colour than the
        background, or None."""
        box = None
        for y in range(self.height):
            row = self.row(y)
            xs = [x for x in range(self.width) if row[x * 3:x * 3 + 3] != background]
            if xs:
                if box is None:
                    box = [xs[0], y, xs[-1], y]
                else:
                    box = [min(box[0], xs[0]), box[1], max(box[2], xs[-1]), y]
        if box is None:
            return None
        return box[0], box[1], box[2] - box[0] + 1, box[3] - box[1] + 1

    def png(self, path):
        """Writes the picture as a PNG, through ImageMagick."""
        subprocess.run(["convert", "-size", "%dx%d" % (self.width, self.height), "-depth", "8",
                        "rgb:-", path], input=self.rgb, check=True)


def description():
    """{control: ((x, y, width, height), font family, font pixel size)} from
    the window description; a control without a font of its own has the
    window's."""
    root = ElementTree.parse(DESCRIPTION).getroot().find("widget")

    def properties(widget):
        return {p.get("name"): p for p in widget.findall("property")}
    own = properties(root)
    family = own["font"].find("font/family").text
    size = int(own["fontPixelSize"].find("number").text)
    controls = {}
    for widget in root.findall("widget"):
        props = properties(widget)
        rect = props["geometry"].find("rect")
        geometry = tuple(int(rect.find(k).text) for k in ("x", "y", "width", "height"))
        font = props.get("font")
        pixels = props.get("fontPixelSize")
        controls[widget.get("name")] = (
            geometry,
            (font.findtext("font/family") if font is not None else None) or family,
            int(pixels.findtext("number")) if pixels is not None else size)
    return controls


def regional_settings(session, env):
    """{LOCALE_…: value} as Wine gives them to a program's thread in env."""
    path = os.path.join(session.tmp, "localeinfo.txt")
    if os.path.exists(path):
        os.remove(path)
    session.run(LOCALEINFO, wine.winpath(path), env=env, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, check=True)
    with open(path, encoding="utf-8") as text:
        return dict(line.rstrip("\n").split("=", 1) for line in text if "=" in line)


class WineProgram(Program):
    """pwbatch.exe started in a Wine session, on the session's display."""

    # The processes Wine starts for the program (its desktop, its services)
    # inherit the program's output and keep it open while any program of the
    # session runs: what the program wrote is read by then, and the end of
    # the output is awaited a few seconds only.
    output_grace = 5.0

    def __init__(self, display, session, env=None):
        self.session = session
        self.env = env or session.env
        self.controls = description()
        self._drawn = {}
        self._renders = 0
        super().__init__(display, env=self.env, command=session.command(PROGRAM))

    # The window -----------------------------------------------------------

    def grab(self, window=None):
        """The pixels of a window of the program (the main one by default)."""
        window = window or self.window()
        _, _, width, height = self.display.geometry(window)
        raw = subprocess.run(["import", "-window", str(window), "-depth", "8", "rgb:-"],
                             env=self.display.env, check=True, capture_output=True).stdout
        return Picture(width, height, raw)

    def dialogs(self):
        """The program's windows on screen besides the main one."""
        main = self.display.windows(TITLE)
        out = self.display.run(["xdotool", "search", "--onlyvisible", "--class",
                                "^%s$" % WINDOW_CLASS.replace(".", r"\.")],
                               check=False).stdout.split()
        return [w for w in out if w not in main]

    def activate(self, window=None):
        """Makes a window of the program the active one, and waits until the X
        input focus is there too: openbox says a window is active before it
        has the focus, and a key binding of its own (Alt+F4) pressed
        meanwhile acts on no window."""
        window = window or self.window()
        self.display.xdotool("windowactivate", "--sync", window)
        wait_for(lambda: self.display.xdotool("getwindowfocus") == str(window),
                 what="the input focus on the window")
        return window

    def click_at(self, window, x, y):
        """Clicks a window of the program at (x, y) of its own, and waits
        until it has the input focus, so that keys pressed next reach it."""
        self.display.xdotool("mousemove", "--window", window, x, y)
        self.display.xdotool("click", 1)
        wait_for(lambda: self.display.xdotool("getwindowfocus") == str(window),
                 what="the input focus on the window clicked")

    def click(self, name, x=None):
        """Clicks a control where the description puts it: at its middle, or
        x pixels from its left edge."""
        (left, top, width, height), _, _ = self.controls[name]
        self.click_at(self.window(), left + (width // 2 if x is None else x), top + height // 2)

    def key(self, *keys):
        self.display.xdotool("key", "--clearmodifiers", *keys)

    # The clipboard --------------------------------------------------------

    def clipboard(self):
        """What the clipboard holds as text, or None."""
        out = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.display.env,
                             capture_output=True)
        return out.stdout.decode("utf-8") if out.returncode == 0 else None

    def copied(self, copy):
        """The text that copy() puts on the clipboard: the clipboard is given
        a text of the test's own first, so that the copy is seen to land."""
        marker = "pwbatch-test: nothing copied yet"
        subprocess.run(["xclip", "-selection", "clipboard"], input=marker.encode(),
                       env=self.display.env, check=True)
        wait_for(lambda: self.clipboard() == marker, what="the clipboard to hold the marker")
        copy()

        def landed():
            # A copy of nothing leaves the clipboard as it was: never seen.
            text = self.clipboard()
            return text if text not in (None, marker) else None
        return wait_for(landed, what="the copy to reach the clipboard")

    def text(self, name):
        """A control's whole text: selected and copied."""
        def copy():
            self.click(name)
            self.key("ctrl+a", "ctrl+c")
        return self.copied(copy)

    def type_into(self, name, text):
        """Replaces an edit box's text by typing, and waits until it holds it."""
        self.click(name)
        self.key("ctrl+a", "BackSpace")
        self.display.xdotool("type", "--delay", 5, "--", text)
        wait_for(lambda: self.text(name) == text, what=name + " to hold " + repr(text))

    # Labels ---------------------------------------------------------------

    def drawn(self, texts, family, pixel_size, background):
        """{text: Picture of its ink} as the toolkit draws each text."""
        key = (family, pixel_size, background)
        missing = [t for t in texts if (key, t) not in self._drawn]
        if missing:
            self._renders += 1
            listing = os.path.join(self.session.tmp, "texts-%d.txt" % self._renders)
            with open(listing, "w", encoding="utf-8") as out:
                out.write("".join(t + "\n" for t in missing))
            self.session.run(RENDERTEXT, family, pixel_size, background.hex(),
                             wine.winpath(listing), env=self.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, check=True)
            for n, text in enumerate(missing):
                picture = Picture.read_ppm("%s.%d.ppm" % (listing, n))
                box = picture.ink_box(background)
                if box is None:
                    raise AssertionError("the toolkit draws nothing of %r" % text)
                self._drawn[key, text] = picture.crop(*box)
        return {t: self._drawn[key, t] for t in texts}

    def label_area(self, name, picture=None):
        """The row of the window a label's text stands in, from its place in
        the description to the window's right edge."""
        picture = picture or self.grab()
        (left, top, _, height), _, _ = self.controls[name]
        return picture.crop(left - 2, top - 2, picture.width, height + 6)

    def label_shows(self, name, texts):
        """Which of texts the label shows, alone, or None."""
        area = self.label_area(name)
        background = area.background()
        shown = area.ink_box(background)
        if shown is None:
            return None
        _, family, size = self.controls[name]
        # The label's ink, cropped as the drawn texts are.
        ink = area.crop(*shown)
        for text, drawn in self.drawn(texts, family, size, background).items():
            if (drawn.width, drawn.height, drawn.rgb) == (ink.width, ink.height, ink.rgb):
                return text
        return None


# Timestamps as the regional settings write them ---------------------------

def date_text(picture, when):
    """A date as a short-date picture of the regional settings writes it
    (d, dd, M, MM, yy, yyyy, quoted words and any other sign as it is)."""
    out, at = [], 0
    while at < len(picture):
        sign = picture[at]
        if sign == "'":
            end = picture.index("'", at + 1)
            out.append(picture[at + 1:end])
            at = end + 1
            continue
        run = 1
        while at + run < len(picture) and picture[at + run] == sign:
            run += 1
        if sign == "d" and run <= 2:
            out.append("%0*d" % (run, when.day))
        elif sign == "M" and run <= 2:
            out.append("%0*d" % (run, when.month))
        elif sign == "y" and run in (2, 4):
            out.append("%02d" % (when.year % 100) if run == 2 else "%04d" % when.year)
        elif sign.isalpha():
            raise AssertionError("the short-date picture %r has %s, which this test does not "
                                 "write" % (picture, sign * run))
        else:
            out.append(sign * run)
        at += run
    return "".join(out)


def time_text(settings, when):
    """A time of day as the regional settings write it: 24-hour or 12-hour
    (LOCALE_ITIME), the hour with a leading zero or without (LOCALE_ITLZERO),
    the AM or PM designator before or after the time (LOCALE_ITIMEMARKPOSN,
    LOCALE_S1159, LOCALE_S2359), the parts parted by LOCALE_STIME."""
    twenty_four = settings["LOCALE_ITIME"] == "1"
    hour = when.hour if twenty_four else when.hour % 12 or 12
    parts = ["%02d" % hour if settings["LOCALE_ITLZERO"] == "1" else "%d" % hour,
             "%02d" % when.minute, "%02d" % when.second]
    text = settings["LOCALE_STIME"].join(parts)
    if twenty_four:
        return text
    mark = settings["LOCALE_S1159"] if when.hour < 12 else settings["LOCALE_S2359"]
    return mark + " " + text if settings["LOCALE_ITIMEMARKPOSN"] == "1" else text + " " + mark


def timestamp_texts(settings, second):
    """The texts a timestamp taken within the given second may have: the
    date and the time; at midnight itself, the date alone as well."""
    date = date_text(settings["LOCALE_SSHORTDATE"], second)
    texts = [date + " " + time_text(settings, second)]
    if (second.hour, second.minute, second.second) == (0, 0, 0):
        texts.append(date)
    return texts


def wait_for_timestamp(program, label, settings, since, what):
    """Waits until the label shows a timestamp of a second from since on,
    as settings write it, and returns the text."""
    ahead = datetime.timedelta(seconds=5)
    first = since.replace(microsecond=0)

    def candidates():
        texts, second = [], first
        while second <= datetime.datetime.now() + ahead:
            texts += timestamp_texts(settings, second)
            second += datetime.timedelta(seconds=1)
        return texts

    def detail():
        # The label as it stood, beside the window's pictures.
        path = os.path.join(wine.BUILD, "screenshots", "%s-unread.png" % label)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        program.label_area(label).png(path)
        return "the last texts looked for: %s; the label's row is in %s" % (
            ", ".join(candidates()[-4:]), path)

    return wait_for(lambda: program.label_shows(label, candidates()), what=what, detail=detail)
