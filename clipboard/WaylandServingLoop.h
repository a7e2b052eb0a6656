#pragma once
// The thread that serves the program's Wayland selections. It has a
// wl_event_queue of its own on the Qt client's wl_display, so that the events
// of every proxy made from Display() (sources, devices, wl_callback) are
// dispatched here and never on the window's thread; it polls the display's
// socket, an eventfd that wakes it for the tasks other threads hand over,
// and the readers' pipes, each written by a PipeTransfer as it takes more.

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct wl_display;
struct wl_event_queue;

namespace clipboard {

class CopiedBytes;
class PipeTransfer;

class WaylandServingLoop {
public:
    using Task = std::function<void()>;

    // A queue on display; null when libwayland cannot make one (or no
    // eventfd is left).
    static std::unique_ptr<WaylandServingLoop> Make(wl_display* display);
    // Stops the thread.
    ~WaylandServingLoop();
    WaylandServingLoop(const WaylandServingLoop&) = delete;
    WaylandServingLoop& operator=(const WaylandServingLoop&) = delete;

    // A wrapper of the display on this queue: what wl_display_get_registry
    // and wl_display_sync are called on here.
    wl_display* Display() const { return displayOnQueue_; }
    // wl_display_roundtrip_queue on this queue, before Start: false when the
    // connection failed.
    bool RoundTrip();

    // Starts the thread. ending runs on it when it ends, for whatever reason,
    // to destroy what was made on it.
    void Start(Task ending);
    // Asks the thread to end, if it runs, and waits for it.
    void Stop();
    // Runs task on the thread, after the ones handed over before; false,
    // with task let go at once, once the thread has ended (the connection
    // failed, or Stop).
    bool Post(Task task);
    bool Ended() const;

    // On the thread: writes bytes to a reader's pipe fd (taken, and closed
    // once done) as it takes them; request names the selection, for the log.
    void Transfer(int fd, std::shared_ptr<const CopiedBytes> bytes, const char* request);

private:
    WaylandServingLoop() = default;
    void run();
    void wake();
    void pump(int fd);
    // Ends the thread: its transfers and what ending destroys go.
    void end(const char* why);

    struct Writing {
        std::unique_ptr<PipeTransfer> transfer;
        const char* request;
    };

    wl_display* display_ = nullptr;
    wl_event_queue* queue_ = nullptr;
    wl_display* displayOnQueue_ = nullptr;
    int wake_ = -1;
    std::thread thread_;
    Task ending_;

    // Handed over between the threads.
    mutable std::mutex mutex_;
    std::vector<Task> tasks_;
    bool quit_ = false;
    bool ended_ = false;

    // The thread's own.
    std::vector<Writing> writing_;
};

} // namespace clipboard
