#pragma once
// A small reader of .ico files, written apart from the tool that makes them,
// so that the tests see the bytes as a Windows loader would.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace icofile {

// Little-endian fields, put together byte by byte: a read of several bytes
// at once through constData() makes GCC warn (-Warray-bounds) that it may
// run past the one-byte array an empty QByteArray points to, though every
// caller has checked the size first.
inline quint8 U8(const QByteArray& b, qsizetype at) {
    return static_cast<quint8>(b[at]);
}
inline quint16 U16(const QByteArray& b, qsizetype at) {
    return static_cast<quint16>(U8(b, at) | U8(b, at + 1) << 8);
}
inline quint32 U32(const QByteArray& b, qsizetype at) {
    return U16(b, at) | quint32(U16(b, at + 2)) << 16;
}

// ICONDIRENTRY as stored (a width or height of 256 is stored as 0).
struct Entry {
    int width = 0, height = 0, colourCount = 0, reserved = 0, planes = 0, bitCount = 0;
    quint32 bytes = 0, offset = 0;
    int Size() const { return width == 0 ? 256 : width; }
};

struct Directory {
    int reserved = -1, type = -1;
    QList<Entry> entries;
};

// Reads ICONDIR and its entries; nothing if the file is too short for them.
inline std::optional<Directory> ReadDirectory(const QByteArray& file) {
    if (file.size() < 6) {
        return std::nullopt;
    }
    Directory dir;
    dir.reserved = U16(file, 0);
    dir.type = U16(file, 2);
    const int count = U16(file, 4);
    if (file.size() < 6 + 16 * count) {
        return std::nullopt;
    }
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + 16 * i;
        Entry e;
        e.width = U8(file, at);
        e.height = U8(file, at + 1);
        e.colourCount = U8(file, at + 2);
        e.reserved = U8(file, at + 3);
        e.planes = U16(file, at + 4);
        e.bitCount = U16(file, at + 6);
        e.bytes = U32(file, at + 8);
        e.offset = U32(file, at + 12);
        dir.entries.append(e);
    }
    return dir;
}

// BITMAPINFOHEADER
struct InfoHeader {
    quint32 size = 0;
    qint32 width = 0, height = 0;
    int planes = 0, bitCount = 0;
    quint32 compression = 0, sizeImage = 0, clrUsed = 0;
};

// One decoded DIB image of an icon: header, palette, XOR pixels and AND mask.
struct Dib {
    InfoHeader header;
    QList<QRgb> palette;   // 8-bit images only
    QList<quint32> pixels; // palette index or 0xAARRGGBB, rows top to bottom
    QList<bool> mask;      // true where the AND mask leaves the screen showing
    int size = 0;
    qsizetype paletteBytes = 0, xorBytes = 0, andBytes = 0;

    // The colour the XOR bitmap gives a pixel (alpha included for 32 bits).
    QRgb Colour(int x, int y) const {
        const quint32 v = pixels[y * size + x];
        return header.bitCount == 8 ? palette[int(v)] : QRgb(v);
    }
    bool Masked(int x, int y) const { return mask[y * size + x]; }

    // As a loader shows it: alpha from the alpha channel for 32 bits, from the
    // AND mask for palette images.
    QImage ToImage() const {
        QImage image(size, size, QImage::Format_ARGB32);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                QRgb c = Colour(x, y);
                if (header.bitCount == 8) {
                    c = Masked(x, y) ? qRgba(0, 0, 0, 0) : (c | 0xFF000000u);
                }
                image.setPixel(x, y, c);
            }
        }
        return image;
    }
};

// Decodes an uncompressed 8- or 32-bit square icon image; sets *error and
// returns nothing when the data does not hold what its header says.
inline std::optional<Dib> ReadDib(const QByteArray& data, QString* error) {
    const auto fail = [error](const QString& why) {
        *error = why;
        return std::nullopt;
    };
    if (data.size() < 40) {
        return fail(QStringLiteral("shorter than a BITMAPINFOHEADER"));
    }
    Dib dib;
    InfoHeader& h = dib.header;
    h.size = U32(data, 0);
    h.width = qint32(U32(data, 4));
    h.height = qint32(U32(data, 8));
    h.planes = U16(data, 12);
    h.bitCount = U16(data, 14);
    h.compression = U32(data, 16);
    h.sizeImage = U32(data, 20);
    h.clrUsed = U32(data, 32);
    if (h.size != 40) {
        return fail(QStringLiteral("header size %1").arg(h.size));
    }
    if (h.width <= 0 || h.width > 256 || h.height != 2 * h.width) {
        return fail(
            QStringLiteral("%1 x %2 is not a square icon bitmap").arg(h.width).arg(h.height));
    }
    if (h.compression != 0) {
        return fail(QStringLiteral("compression %1").arg(h.compression));
    }
    if (h.bitCount != 8 && h.bitCount != 32) {
        return fail(QStringLiteral("%1 bits per pixel").arg(h.bitCount));
    }
    const int n = h.width;
    dib.size = n;
    const int colours = h.bitCount == 8 ? (h.clrUsed ? int(h.clrUsed) : 256) : 0;
    const qsizetype xorStride = (qsizetype(n) * h.bitCount / 8 + 3) / 4 * 4;
    const qsizetype andStride = (n + 31) / 32 * 4;
    dib.paletteBytes = 4 * colours;
    dib.xorBytes = xorStride * n;
    dib.andBytes = andStride * n;
    if (data.size() < 40 + dib.paletteBytes + dib.xorBytes + dib.andBytes) {
        return fail(
            QStringLiteral("%1 bytes cannot hold palette, XOR and AND bitmaps").arg(data.size()));
    }
    for (int i = 0; i < colours; ++i) {
        const qsizetype at = 40 + 4 * i;
        dib.palette.append(qRgb(U8(data, at + 2), U8(data, at + 1), U8(data, at)));
    }
    const qsizetype xorAt = 40 + dib.paletteBytes;
    const qsizetype andAt = xorAt + dib.xorBytes;
    dib.pixels.resize(n * n);
    dib.mask.resize(n * n);
    for (int y = 0; y < n; ++y) {
        const int row = n - 1 - y; // bottom-up
        for (int x = 0; x < n; ++x) {
            if (h.bitCount == 8) {
                const int index = U8(data, xorAt + row * xorStride + x);
                if (index >= colours) {
                    return fail(QStringLiteral("index %1 past the palette").arg(index));
                }
                dib.pixels[y * n + x] = quint32(index);
            } else {
                const qsizetype at = xorAt + row * xorStride + 4 * x;
                dib.pixels[y * n + x] =
                    qRgba(U8(data, at + 2), U8(data, at + 1), U8(data, at), U8(data, at + 3));
            }
            dib.mask[y * n + x] = (U8(data, andAt + row * andStride + x / 8) & (0x80 >> (x % 8)));
        }
    }
    return dib;
}

} // namespace icofile
