#include "clipboard/WaylandToolkit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QtGui/qguiapplication_platform.h>
#endif
#include <qpa/qplatformnativeinterface.h>

namespace clipboard {

// A selection is set as of the seat's last event, with the serial Qt sets
// its own with. That is the last event of any kind, a button's or a key's
// release included, not the last press that
// QWaylandApplication::lastInputSerial tells: a compositor refuses a
// selection set with a serial older than that of the one it holds, so an
// offer made after a drag with the press's serial would lose to
// QWaylandDataSource's, made at the release. Only this function knows how
// each version of Qt gives them.
WaylandSeat ToolkitSeat() {
    WaylandSeat found;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) {
        return found;
    }
    wl_seat* const defaultSeat =
        static_cast<wl_seat*>(native->nativeResourceForIntegration("wl_seat"));
    found.display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    found.seat = defaultSeat;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#if QT_CONFIG(wayland)
    if (auto* wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
        wayland && wayland->lastInputSeat() && wayland->lastInputSeat() != defaultSeat) {
        // Another seat's: only its last press is told.
        found.seat = wayland->lastInputSeat();
        found.serial = wayland->lastInputSerial();
        return found;
    }
#endif
#endif
    // The default seat's serial, as QWaylandInputDevice keeps it.
    found.serial = static_cast<std::uint32_t>(
        reinterpret_cast<quintptr>(native->nativeResourceForIntegration("serial")));
    return found;
}

void MiddleClickWatch::Install() {
    if (!installed_) {
        installed_ = true;
        qApp->installEventFilter(this);
    }
}

bool MiddleClickWatch::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
        pressed_();
    }
    return false;
}

} // namespace clipboard
