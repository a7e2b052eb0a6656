#!/usr/bin/env python3
"""Copies an .ico, stating in each bitmap image's header (biSizeImage) the
size of its colour bitmap and AND mask together.

    fix-ico-image-sizes.py <in.ico> <out.ico>

icotool, like ImageMagick and netpbm, states the colour bitmap alone there,
though an icon's bitmap is both (hence its doubled height). The program's
icon states the whole. Nothing else changes.
"""

import struct
import sys

DIRECTORY = "<HHH"  # reserved, type (1: icon), image count
ENTRY = "<BBBBHHII"  # width, height, colours, reserved, planes, bits, bytes, offset
INFO_HEADER = "<IiiHHIIiiII"  # BITMAPINFOHEADER


def fix(data: bytearray) -> None:
    reserved, kind, count = struct.unpack_from(DIRECTORY, data, 0)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    for i in range(count):
        entry = struct.unpack_from(ENTRY, data, 6 + 16 * i)
        size, offset = entry[6], entry[7]
        header = struct.unpack_from(INFO_HEADER, data, offset)
        if header[0] != 40:
            continue  # a PNG image has no such field
        width, height, bits, colours = header[1], header[2], header[4], header[9]
        if bits <= 8 and colours == 0:
            colours = 1 << bits
        palette = 4 * colours if bits <= 8 else 0
        rows = height // 2
        colour_bytes = (width * bits + 31) // 32 * 4 * rows
        mask_bytes = (width + 31) // 32 * 4 * rows
        if 40 + palette + colour_bytes + mask_bytes != size:
            raise ValueError(f"image {i + 1}: its {size} bytes are not header, palette and bitmaps")
        struct.pack_into("<I", data, offset + 20, colour_bytes + mask_bytes)


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        data = bytearray(f.read())
    try:
        fix(data)
    except (ValueError, struct.error) as e:
        print(f"{sys.argv[1]}: {e}", file=sys.stderr)
        return 1
    with open(sys.argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
