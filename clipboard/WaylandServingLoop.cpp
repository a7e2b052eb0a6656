/*
 * Runs a poll loop on a thread of its own that dispatches one Wayland event queue, runs tasks
 * posted by other threads and feeds the readers' pipes. Make builds the queue and the wake-up
 * eventfd, RoundTrip may follow, and Start hands the queue to the thread. Post and Stop change
 * state under the mutex and then write to the eventfd, which brings poll back. Whatever ends the
 * loop goes through end(), which drops the transfers, runs the ending task and refuses further
 * posts.
 */
#include "clipboard/WaylandServingLoop.h"

#include "clipboard/ClipboardLog.h"
#include "clipboard/CopiedText.h"
#include "clipboard/PipeTransfer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace clipboard {

std::unique_ptr<WaylandServingLoop> WaylandServingLoop::Make(wl_display* display) {
    std::unique_ptr<WaylandServingLoop> loop(new WaylandServingLoop);
    loop->display_ = display;
    loop->queue_ = wl_display_create_queue(display);
    // Objects made through the wrapper start out on this queue. Setting the queue on the display
    // itself would also move the events Qt waits for.
    loop->displayOnQueue_ = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (!loop->queue_ || !loop->displayOnQueue_) {
        qCDebug(lcClipboard) << "no Wayland event queue of the program's own could be made";
        return nullptr;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(loop->displayOnQueue_), loop->queue_);
    loop->wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (loop->wake_ < 0) {
        qCDebug(lcClipboard) << "no eventfd for the Wayland serving thread:"
                             << std::strerror(errno);
        return nullptr;
    }
    return loop;
}

// The thread goes first because it uses the eventfd and the queue, and the wrapper goes before the
// queue it is attached to. Each handle is tested since Make can give up halfway; display_ is
// borrowed and stays open.
WaylandServingLoop::~WaylandServingLoop() {
    Stop();
    if (wake_ >= 0) {
        close(wake_);
    }
    if (displayOnQueue_) {
        wl_proxy_wrapper_destroy(displayOnQueue_);
    }
    if (queue_) {
        wl_event_queue_destroy(queue_);
    }
}

bool WaylandServingLoop::RoundTrip() {
    return wl_display_roundtrip_queue(display_, queue_) >= 0;
}

void WaylandServingLoop::Start(Task ending) {
    ending_ = std::move(ending);
    thread_ = std::thread([this] { run(); });
}

void WaylandServingLoop::Stop() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake();
        thread_.join();
    }
}

bool WaylandServingLoop::Post(Task task) {
    {
        std::lock_guard lock(mutex_);
        // Tested under the same lock in which end() sets ended_ and empties tasks_, so no task can
        // slip in after that and stay there unrun.
        if (ended_) {
            return false; // task goes on return, outside the lock
        }
        tasks_.push_back(std::move(task));
    }
    wake();
    return true;
}

bool WaylandServingLoop::Ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

void WaylandServingLoop::wake() {
    const std::uint64_t one = 1;
    while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WaylandServingLoop::Transfer(int fd, std::shared_ptr<const CopiedBytes> bytes,
                                  const char* request) {
    if (!bytes) {
        close(fd); // nothing to give: the reader gets no bytes
        return;
    }
    // request is kept as a pointer, so its text must outlive the transfer.
    writing_.push_back({std::make_unique<PipeTransfer>(fd, std::move(bytes)), request});
    pump(writing_.back().transfer->Fd());
}

void WaylandServingLoop::pump(int fd) {
    // Looked up by descriptor, since erasing a finished transfer shifts the positions of those
    // after it.
    const auto open = std::find_if(writing_.begin(), writing_.end(),
                                   [fd](const Writing& w) { return w.transfer->Fd() == fd; });
    if (open == writing_.end()) {
        return;
    }
    const PipeTransfer& transfer = *open->transfer;
    switch (open->transfer->Pump()) {
    case PipeTransfer::State::Writing:
        return;
    case PipeTransfer::State::Failed:
        qCDebug(lcClipboard).nospace()
            << "the transfer of the " << open->request << " to a reader failed after "
            << transfer.Sent() << " of " << transfer.Size() << " bytes: "
            << (transfer.Error() == EPIPE ? "the reader went away"
                                          : std::strerror(transfer.Error()));
        break;
    case PipeTransfer::State::Done:
        break;
    }
    writing_.erase(open);
}

void WaylandServingLoop::run() {
    for (;;) {
        // Fails while the queue holds undispatched events, so they are handled before sleeping.
        // Once it succeeds, this thread must read or cancel, or other threads reading the display
        // would wait for it.
        while (wl_display_prepare_read_queue(display_, queue_) != 0) {
            if (wl_display_dispatch_queue_pending(display_, queue_) < 0) {
                end("wl_display_dispatch_queue_pending failed");
                return;
            }
        }
        // Requests made by handlers and tasks are only buffered; without this the thread could
        // sleep waiting for answers to requests never sent.
        wl_display_flush(display_);
        std::vector<pollfd> watched{{wl_display_get_fd(display_), POLLIN, 0}, {wake_, POLLIN, 0}};
        for (const Writing& w : writing_) {
            watched.push_back({w.transfer->Fd(), POLLOUT, 0});
        }
        if (poll(watched.data(), watched.size(), -1) < 0) {
            wl_display_cancel_read(display_);
            continue; // a signal
        }
        // Input is tried before hang-up, so last events sent before the socket closed are still
        // read.
        if (watched[0].revents & POLLIN) {
            if (wl_display_read_events(display_) < 0) {
                // The connection is gone, and the Qt client ends with it.
                end("wl_display_read_events failed");
                return;
            }
        } else {
            wl_display_cancel_read(display_);
            if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                end("the compositor closed the connection's socket");
                return;
            }
        }
        // Needed even when nothing was read here: Qt's thread may have read events for this queue.
        if (wl_display_dispatch_queue_pending(display_, queue_) < 0) {
            end("wl_display_dispatch_queue_pending failed");
            return;
        }
        if (watched[1].revents & POLLIN) {
            std::uint64_t count;
            // The counter is reset before the tasks are taken. Two posts leave it at 2 and one
            // read clears both; a post after the swap raises it to 1 again, so the next poll
            // returns at once.
            while (read(wake_, &count, sizeof count) < 0 && errno == EINTR) {
            }
            std::vector<Task> taken;
            bool ending;
            {
                std::lock_guard lock(mutex_);
                // Swapped out so that tasks run unlocked and may call Post themselves.
                taken.swap(tasks_);
                ending = quit_;
            }
            if (ending) {
                end("asked to");
                return;
            }
            for (const Task& task : taken) {
                task();
            }
        }
        // The pipes that can take more: each transfer goes on by itself.
        for (std::size_t i = 2; i < watched.size(); ++i) {
            // Error and hang-up count too, so a transfer whose reader left is pumped once more and
            // removed.
            if (watched[i].revents) {
                pump(watched[i].fd);
            }
        }
    }
}

void WaylandServingLoop::end(const char* why) {
    for (const Writing& w : writing_) {
        qCDebug(lcClipboard).nospace()
            << "the transfer of the " << w.request << " to a reader was cut short after "
            << w.transfer->Sent() << " of " << w.transfer->Size()
            << " bytes: the Wayland serving thread ended";
    }
    writing_.clear();
    if (ending_) {
        ending_();
    }
    // Sends the requests that the ending task may have buffered, as the loop will not flush again.
    wl_display_flush(display_);
    std::vector<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        dropped.swap(tasks_);
    }
    // What the tasks not run hold (a copy's bytes) goes here, outside the lock.
    dropped.clear();
    // The connection's error, once it has one: the errno of the failed call,
    // or EPROTO for a protocol error.
    const int error = wl_display_get_error(display_);
    qCDebug(lcClipboard).nospace() << "the Wayland serving thread ended: " << why
                                   << (error ? ": " : "") << (error ? std::strerror(error) : "");
}

} // namespace clipboard
