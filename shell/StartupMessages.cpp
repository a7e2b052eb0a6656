/*
 * Queues the toolkit's log messages in a shared list from the hold until the release, which
 * replays them in order through the earlier handler, while a fatal message prints one line naming
 * the display and ends the process with status 1.
 */
#include "shell/StartupMessages.h"

#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace shell {

namespace {

QtMessageHandler previousHandler = nullptr;
std::unique_ptr<QList<std::pair<QtMsgType, QString>>> held;

void holdMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        // Name the display of the platform that was asked for: Wayland's when
        // the program was told to run on Wayland, X11's otherwise.
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        const bool wayland = platform && std::strncmp(platform, "wayland", 7) == 0;
        const char* variable = wayland ? "WAYLAND_DISPLAY" : "DISPLAY";
        const char* display = std::getenv(variable);
        const std::string which =
            display && *display ? display : std::string(variable) + " is not set";
        std::fprintf(stderr, "pwbatch: cannot show the window: no display could be opened (%s)\n",
                     which.c_str());
        // Qt aborts when a handler returns from a fatal message, so the process ends here, without
        // running destructors.
        std::_Exit(1);
    }
    held->append({type, message});
}

} // namespace

void HoldStartupMessages() {
    held = std::make_unique<QList<std::pair<QtMsgType, QString>>>();
    previousHandler = qInstallMessageHandler(holdMessage);
}

void ReleaseStartupMessages() {
    // Must come before the replay: holdMessage would append to the list being walked.
    qInstallMessageHandler(previousHandler);
    if (held) {
        for (const auto& [type, message] : *held) {
            qt_message_output(type, QMessageLogContext(), message);
        }
        held.reset();
    }
}

} // namespace shell
