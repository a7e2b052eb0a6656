// Draws texts as a label of the window draws them, for the whole-program
// cases of the Windows build: no accessibility bridge reaches a program under
// Wine from Linux, so those cases find the text they expect in the window's
// pixels, drawn here by the toolkit alone (not the program) with the same font
// and colours, under the same Wine and locale.
//
//   pwbatch_rendertext FAMILY PIXELSIZE RRGGBB LIST
//
// LIST is a UTF-8 file of texts, one a line; the n-th (from 0) is drawn into
// LIST.<n>.ppm: the text on one line in the system's window-text colour
// (QPalette::WindowText, as a label paints it), on a background of RRGGBB,
// with a margin all round.
#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 5) {
        std::fputs("usage: pwbatch_rendertext FAMILY PIXELSIZE RRGGBB LIST\n", stderr);
        return 2;
    }
    QFont font(args[1]);
    font.setPixelSize(args[2].toInt());
    const QColor background(QLatin1Char('#') + args[3]);
    QFile list(args[4]);
    if (!background.isValid() || !list.open(QIODevice::ReadOnly)) {
        std::fputs("pwbatch_rendertext: a bad colour, or a list that cannot be read\n", stderr);
        return 2;
    }
    const QStringList texts =
        QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    const QFontMetrics metrics(font);
    constexpr int margin = 4;
    for (qsizetype n = 0; n < texts.size(); ++n) {
        const QString& text = texts[n];
        // The backing store of a window on the windows platform is an RGB32
        // image too: the glyphs are blended the same way.
        QImage image(metrics.horizontalAdvance(text) + 2 * margin, metrics.height() + 2 * margin,
                     QImage::Format_RGB32);
        image.fill(background);
        {
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(ink);
            painter.drawText(QPoint(margin, margin + metrics.ascent()), text);
        }
        if (!image.save(QStringLiteral("%1.%2.ppm").arg(args[4]).arg(n), "PPM")) {
            std::fputs("pwbatch_rendertext: a picture could not be written\n", stderr);
            return 1;
        }
    }
    return 0;
}
