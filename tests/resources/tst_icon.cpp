// The generated application icon: the .ico structure as Windows reads it, the
// picture in each image, the PNGs for the desktop and the embedded copy.

#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QSet>
#include <QtTest>

#include <cstdlib>

#include "resources/Resources.h"
#include "tests/resources/IcoFile.h"
#include "tests/resources/ReadFile.h"

using namespace icofile;

namespace {

// The nine images the icon must have: {size, bits per pixel}.
const QList<QPair<int, int>> kImages = {{48, 8},  {32, 8},  {24, 8},  {16, 8}, {256, 32},
                                        {48, 32}, {32, 32}, {24, 32}, {16, 32}};
const QList<int> kPngSizes = {16, 24, 32, 48, 256};

QString PngPath(int size) {
    return QStringLiteral(PWBATCH_PNG_PREFIX "%1.png").arg(size);
}

// The chunk types of a PNG file, in order.
QStringList PngChunkTypes(const QByteArray& png) {
    QStringList types;
    qsizetype at = 8; // past the signature
    while (at + 8 <= png.size()) {
        qsizetype length = 0;
        for (int i = 0; i < 4; ++i) {
            length = length << 8 | quint8(png[at + i]);
        }
        types << QString::fromLatin1(png.mid(at + 4, 4));
        at += 12 + length;
    }
    return types;
}

} // namespace

class TestIcon : public QObject {
    Q_OBJECT

private:
    QByteArray file_;
    Directory dir_;

    int IndexOf(int size, int bits) const {
        for (int i = 0; i < dir_.entries.size(); ++i) {
            if (dir_.entries[i].Size() == size && dir_.entries[i].bitCount == bits) {
                return i;
            }
        }
        return -1;
    }
    QByteArray ImageBytes(int index) const {
        const Entry& e = dir_.entries[index];
        return file_.mid(e.offset, e.bytes);
    }
    Dib Decode(int size, int bits) const {
        const int index = IndexOf(size, bits);
        if (index < 0) {
            qFatal("no %d px %d-bit image", size, bits);
        }
        QString error;
        const auto dib = ReadDib(ImageBytes(index), &error);
        if (!dib) {
            qFatal("%d px %d-bit image: %s", size, bits, qPrintable(error));
        }
        return *dib;
    }

private slots:
    void initTestCase() {
        file_ = ReadAll(QStringLiteral(PWBATCH_ICON_FILE));
        QVERIFY2(!file_.isEmpty(), PWBATCH_ICON_FILE);
        const auto dir = ReadDirectory(file_);
        QVERIFY(dir);
        dir_ = *dir;
    }

    void directory() {
        QCOMPARE(dir_.reserved, 0);
        QCOMPARE(dir_.type, 1);
        QList<QPair<int, int>> found;
        for (const Entry& e : dir_.entries) {
            found.append({e.Size(), e.bitCount});
        }
        QList<QPair<int, int>> expected = kImages;
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(found, expected);

        // The images follow the directory back to back and end with the file.
        QList<Entry> byOffset = dir_.entries;
        std::sort(byOffset.begin(), byOffset.end(),
                  [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
        quint32 next = 6 + 16 * quint32(dir_.entries.size());
        for (const Entry& e : byOffset) {
            QCOMPARE(e.offset, next);
            next += e.bytes;
        }
        QCOMPARE(qsizetype(next), file_.size());
    }

    void image_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("bits");
        for (const auto& [size, bits] : kImages) {
            QTest::addRow("%dpx %d-bit", size, bits) << size << bits;
        }
    }

    // Each image is a plain DIB whose sizes agree everywhere they are stated.
    void image() {
        QFETCH(int, size);
        QFETCH(int, bits);
        const int index = IndexOf(size, bits);
        QVERIFY(index >= 0);
        const Entry& e = dir_.entries[index];
        QCOMPARE(e.width, size % 256);
        QCOMPARE(e.height, size % 256);
        QCOMPARE(e.colourCount, 0);
        QCOMPARE(e.reserved, 0);
        QCOMPARE(e.planes, 1);

        const QByteArray data = ImageBytes(index);
        QVERIFY2(!data.startsWith("\x89PNG"), "PNG-compressed image");
        QString error;
        const auto dib = ReadDib(data, &error);
        QVERIFY2(dib, qPrintable(error));
        const InfoHeader& h = dib->header;
        QCOMPARE(h.width, size);
        QCOMPARE(h.height, 2 * size);
        QCOMPARE(h.planes, 1);
        QCOMPARE(h.bitCount, bits);
        QCOMPARE(h.compression, 0u); // BI_RGB
        QCOMPARE(dib->paletteBytes, bits == 8 ? 1024 : 0);
        QCOMPARE(qsizetype(e.bytes), 40 + dib->paletteBytes + dib->xorBytes + dib->andBytes);
        if (h.sizeImage != 0) {
            QCOMPARE(qsizetype(h.sizeImage), dib->xorBytes + dib->andBytes);
        }
    }

    void palette_data() {
        QTest::addColumn<int>("size");
        for (const auto& [size, bits] : kImages) {
            if (bits == 8) {
                QTest::addRow("%dpx", size) << size;
            }
        }
    }

    // The palette image shows the same picture as the 32-bit one of its
    // size, within what 256 colours and a 1-bit mask allow.
    void palette() {
        QFETCH(int, size);
        const Dib indexed = Decode(size, 8);
        const Dib full = Decode(size, 32);
        QSet<QRgb> distinct(indexed.palette.begin(), indexed.palette.end());
        QVERIFY2(distinct.size() >= 16, "palette is nearly empty");

        int maskDisagrees = 0, visible = 0;
        qint64 error = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb want = full.Colour(x, y);
                const bool shown = !indexed.Masked(x, y);
                if (shown != (qAlpha(want) >= 128)) {
                    ++maskDisagrees;
                }
                if (shown && qAlpha(want) == 255) {
                    const QRgb got = indexed.Colour(x, y);
                    error += std::abs(qRed(got) - qRed(want)) +
                             std::abs(qGreen(got) - qGreen(want)) +
                             std::abs(qBlue(got) - qBlue(want));
                    ++visible;
                }
            }
        }
        QVERIFY(visible > size * size / 2);
        QVERIFY2(maskDisagrees <= size * size / 50,
                 qPrintable(QStringLiteral("%1 pixels masked wrongly").arg(maskDisagrees)));
        const double meanError = double(error) / (3.0 * visible);
        QVERIFY2(meanError < 4.0, qPrintable(QStringLiteral("mean error %1").arg(meanError)));
    }

    void mask_data() { image_data(); }

    // Without alpha blending a loader draws (screen AND mask) XOR colour, so
    // the colour under the mask must be black, and the mask must cover
    // exactly the see-through part.
    void mask() {
        QFETCH(int, size);
        QFETCH(int, bits);
        const Dib dib = Decode(size, bits);
        int masked = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb c = dib.Colour(x, y);
                if (dib.Masked(x, y)) {
                    ++masked;
                    QCOMPARE(c & 0xFFFFFFu, 0u);
                }
                if (bits == 32) {
                    if (qAlpha(c) == 0) {
                        QVERIFY2(dib.Masked(x, y), "transparent pixel not masked");
                    } else if (qAlpha(c) == 255) {
                        QVERIFY2(!dib.Masked(x, y), "opaque pixel masked");
                    }
                }
            }
        }
        QVERIFY2(masked > 0, "nothing is see-through: no rounded corners");
        QVERIFY2(masked < size * size / 2, "most of the icon is masked out");
    }

    void alpha_data() {
        QTest::addColumn<int>("size");
        for (const auto& [size, bits] : kImages) {
            if (bits == 32) {
                QTest::addRow("%dpx", size) << size;
            }
        }
    }

    // The 32-bit images carry real alpha: see-through corners, an opaque
    // body, smoothed edges, and a picture with contrast on it.
    void alpha() {
        QFETCH(int, size);
        const Dib dib = Decode(size, 32);
        int clear = 0, opaque = 0, partial = 0, darkest = 255, lightest = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb c = dib.Colour(x, y);
                const int a = qAlpha(c);
                clear += a == 0;
                opaque += a == 255;
                partial += a > 0 && a < 255;
                if (a == 255) {
                    darkest = std::min(darkest, qGray(c));
                    lightest = std::max(lightest, qGray(c));
                }
            }
        }
        QVERIFY(clear > 0);
        QVERIFY(opaque > size * size / 2);
        QVERIFY(partial > 0);
        QVERIFY2(lightest - darkest > 128, "the picture is flat");
        QCOMPARE(dib.Colour(0, 0), qRgba(0, 0, 0, 0));
        QCOMPARE(qAlpha(dib.Colour(size / 2, size / 2)), 255);
    }

    void qtReads_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < dir_.entries.size(); ++i) {
            const Entry& e = dir_.entries[i];
            QTest::addRow("#%d %dpx %d-bit", i, e.Size(), e.bitCount) << i;
        }
    }

    // Qt's own decoder sees the same nine images, pixel for pixel.
    void qtReads() {
        QFETCH(int, index);
        QImageReader reader(QStringLiteral(PWBATCH_ICON_FILE), "ico");
        QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
        QCOMPARE(reader.imageCount(), dir_.entries.size());
        QVERIFY(reader.jumpToImage(index));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        const Entry& e = dir_.entries[index];
        QCOMPARE(image.size(), QSize(e.Size(), e.Size()));
        QString error;
        const auto dib = ReadDib(ImageBytes(index), &error);
        QVERIFY2(dib, qPrintable(error));
        // Qt keeps icons premultiplied, which rounds colours at low alpha.
        const auto format = QImage::Format_ARGB32_Premultiplied;
        QCOMPARE(image.convertToFormat(format), dib->ToImage().convertToFormat(format));
    }

    void png_data() {
        QTest::addColumn<int>("size");
        for (int size : kPngSizes) {
            QTest::addRow("%dpx", size) << size;
        }
    }

    // The desktop PNGs hold the same pictures as the 32-bit icon images.
    void png() {
        QFETCH(int, size);
        QImageReader reader(PngPath(size));
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image.convertToFormat(QImage::Format_ARGB32), Decode(size, 32).ToImage());
    }

    void pngUndated_data() { png_data(); }

    // The same drawing makes the same bytes at every build: no PNG records
    // when it was made, neither as a time chunk nor as text, where image
    // tools put their dates.
    void pngUndated() {
        QFETCH(int, size);
        const QStringList chunks = PngChunkTypes(ReadAll(PngPath(size)));
        QVERIFY(!chunks.isEmpty());
        QCOMPARE(chunks.first(), QStringLiteral("IHDR"));
        QCOMPARE(chunks.last(), QStringLiteral("IEND"));
        for (const char* dated : {"tIME", "tEXt", "zTXt", "iTXt"}) {
            QVERIFY2(!chunks.contains(QLatin1String(dated)), dated);
        }
    }

    void embeddedCopy() {
        InitResources();
        InitResources(); // a second call must do no harm
        const QByteArray embedded = ReadAll(QStringLiteral(":/icons/MAINICON.ico"));
        QVERIFY2(!embedded.isEmpty(), "no :/icons/MAINICON.ico");
        QVERIFY(embedded == file_);
    }

    void qicon() {
        InitResources();
        const QIcon icon(QStringLiteral(":/icons/MAINICON.ico"));
        QVERIFY(!icon.isNull());
        const QList<QSize> available = icon.availableSizes();
        for (int size : kPngSizes) {
            QVERIFY2(available.contains(QSize(size, size)), qPrintable(QString::number(size)));
            QCOMPARE(icon.pixmap(QSize(size, size)).size(), QSize(size, size));
        }
    }
};

QTEST_MAIN(TestIcon)
#include "tst_icon.moc"
