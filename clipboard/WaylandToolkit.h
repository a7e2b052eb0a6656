#pragma once
// What the Wayland selections take from the Qt client: its wl_display, the
// wl_seat and serial a selection is set with, and its middle clicks.

#include <QObject>

#include <cstdint>
#include <functional>

struct wl_display;
struct wl_seat;

namespace clipboard {

struct WaylandSeat {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    std::uint32_t serial = 0;
};

// The Qt client's connection, its seat and the serial of the seat's last
// input event, as of now; all null when Qt is not a Wayland client.
WaylandSeat ToolkitSeat();

// Calls pressed before any widget sees a press of the middle button: Qt's
// QWaylandClipboard pastes the primary selection by reading it from the
// compositor on the window's thread, which then could not take its bytes
// when the serving thread asks for them.
class MiddleClickWatch : public QObject {
public:
    explicit MiddleClickWatch(std::function<void()> pressed) : pressed_(std::move(pressed)) {}
    // Installed on the application once, at the first call.
    void Install();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> pressed_;
    bool installed_ = false;
};

} // namespace clipboard
