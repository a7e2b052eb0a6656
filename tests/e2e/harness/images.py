"""What the screen shows, measured without the program: dark pixels in a
grey picture, and the width of a text as ImageMagick draws it."""

import subprocess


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
