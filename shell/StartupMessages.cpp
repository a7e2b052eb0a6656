#include "shell/StartupMessages.h"

#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace shell {

namespace {

QtMessageHandler previousHandler = nullptr;
std::unique_ptr<QList<std::pair<QtMsgType, QString>>> held;

void holdMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "pwbatch: cannot show the window: no display could be opened (%s)\n",
                     display && *display ? display : "DISPLAY is not set");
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
    qInstallMessageHandler(previousHandler);
    if (held) {
        for (const auto& [type, message] : *held) {
            qt_message_output(type, QMessageLogContext(), message);
        }
        held.reset();
    }
}

} // namespace shell
