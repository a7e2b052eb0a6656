#include "shell/StartupMessages.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QList>
#include <QPluginLoader>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace shell {

namespace {

struct Held {
    QtMsgType type;
    QByteArray category;
    QString message;
    QString text; // as the message pattern formats it
};

QtMessageHandler previousHandler = nullptr;
std::unique_ptr<QList<Held>> held;

QString environment(const char* name) {
    return qEnvironmentVariable(name);
}

// The folders QGuiApplication looks for platform plugins in: those of
// QT_QPA_PLATFORM_PLUGIN_PATH, then "platforms" under each plugin folder
// (QT_PLUGIN_PATH's, the toolkit's own, the program's).
QStringList platformPluginFolders() {
    QStringList folders =
        environment("QT_QPA_PLATFORM_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    QStringList roots =
        environment("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    roots << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    for (const QString& root : roots) {
        folders << root + QStringLiteral("/platforms");
    }
    return folders;
}

// The names of the platform plugins installed, from each plugin's metadata
// (QPluginLoader::metaData reads it without loading the plugin).
QStringList platformPlugins() {
    QStringList names;
    for (const QString& folder : platformPluginFolders()) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            for (const auto key : meta.value(QLatin1String("MetaData"))
                                      .toObject()
                                      .value(QLatin1String("Keys"))
                                      .toArray()) {
                if (!names.contains(key.toString(), Qt::CaseInsensitive)) {
                    names << key.toString();
                }
            }
        }
    }
    names.sort();
    return names;
}

// Why the window cannot be shown: no plugin for any platform the program
// was told to use (QT_QPA_PLATFORM, a list tried in turn, each name perhaps
// with arguments after a colon), or else no display to show it on. The
// default platform's plugin comes with the toolkit itself.
std::string cause() {
    const QString asked = environment("QT_QPA_PLATFORM");
    if (!asked.isEmpty()) {
        const QStringList installed = platformPlugins();
        QStringList missing;
        bool any = false;
        for (const QString& entry : asked.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
            if (installed.contains(name, Qt::CaseInsensitive)) {
                any = true;
            } else {
                missing << QLatin1Char('"') + name + QLatin1Char('"');
            }
        }
        if (!any) {
            const bool wayland = asked.startsWith(QLatin1String("wayland"));
            return QStringLiteral(
                       "there is no platform plugin %1 (the platform plugins here: %2)%3")
                .arg(missing.join(QLatin1String(", ")),
                     installed.isEmpty() ? QStringLiteral("none")
                                         : installed.join(QLatin1String(", ")),
                     wayland ? QStringLiteral("; the package qt6-wayland provides Wayland's")
                             : QString())
                .toStdString();
        }
    }
    // Name the display of the platform that was asked for: Wayland's when
    // the program was told to run on Wayland, X11's otherwise.
    const bool wayland = asked.startsWith(QLatin1String("wayland"));
    const char* variable = wayland ? "WAYLAND_DISPLAY" : "DISPLAY";
    const char* display = std::getenv(variable);
    return "no display could be opened (" +
           (display && *display ? std::string(display) : std::string(variable) + " is not set") +
           ")";
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString text = qFormatLogMessage(type, context, message);
    if (type != QtFatalMsg) {
        held->append({type, context.category, message, text});
        return;
    }
    // The toolkit's own account first, then the program's line naming the
    // cause; the program ends with 1 rather than with the toolkit's abort.
    for (const Held& earlier : *held) {
        std::fprintf(stderr, "%s\n", earlier.text.toLocal8Bit().constData());
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fprintf(stderr, "pwbatch: cannot show the window: %s\n", cause().c_str());
    std::_Exit(1);
}

} // namespace

void HoldStartupMessages() {
    held = std::make_unique<QList<Held>>();
    previousHandler = qInstallMessageHandler(holdMessage);
}

void ReleaseStartupMessages() {
    qInstallMessageHandler(previousHandler);
    if (held) {
        // Through the handler now in place, as if they had come just now.
        for (const Held& message : *held) {
            const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
            qt_message_output(message.type, context, message.message);
        }
        held.reset();
    }
}

} // namespace shell
