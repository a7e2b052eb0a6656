#include "shell/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace shell {

void PrepareFonts() {
    // The description names a Traditional Chinese Ming face by its Chinese
    // name; map it to the one Debian ships.
    QFont::insertSubstitutions(QStringLiteral("新細明體"),
                               {QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing HK"),
                                QStringLiteral("AR PL UMing CN")});
    // A Tahoma-metric face is shipped outside the font path on some systems;
    // take its regular and bold files from there when fontconfig lacks it.
    if (!QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
        for (const char* file :
             {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        }
    }
}

} // namespace shell
