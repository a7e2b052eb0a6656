#pragma once
// Whether the main thread is away from its event loop's wait, told to
// another thread without waking either while the loop waits.
//
// A thread away from its loop for a while (handling one event at length,
// or held in a wait of its own) is what a watch must notice; a thread
// waiting in its loop is idle and must cost nothing. So a timer runs only
// while the thread is away: armed when it leaves the loop's wait, disarmed
// when it comes back to it. The moments are the glib main context's poll
// (g_main_context_set_poll_func, where QEventDispatcherGlib waits and then
// dispatches within one iteration) or, for QEventDispatcherUNIX, which
// dispatches posted events between the two, QAbstractEventDispatcher's
// awake and aboutToBlock.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace accessibilitybus {

class LoopAbsence {
public:
    // The main thread's, made on first use from it once the application
    // object exists; null without a timer or an event dispatcher. It stays
    // until the program ends, as does the thread that watches with it. The
    // thread counts as away until it first waits in its loop.
    static LoopAbsence* OfMainThread(std::chrono::milliseconds after,
                                     std::chrono::milliseconds every);

    // On the watching thread: returns once the main thread has been away
    // for after, and again every every while it stays away; false when the
    // timer fails.
    bool WaitAway() const;
    bool Away() const { return away_.load(std::memory_order_acquire); }
    // Changes with every turn of the main thread's loop: the same number
    // twice means the thread has not come round in between.
    std::uint64_t Turns() const { return turns_.load(std::memory_order_acquire); }

    // On the main thread, from the dispatcher's moments.
    void Left();
    void Returned();

    LoopAbsence(const LoopAbsence&) = delete;
    LoopAbsence& operator=(const LoopAbsence&) = delete;

private:
    LoopAbsence(int timer, std::chrono::milliseconds after, std::chrono::milliseconds every);
    void arm(bool on);

    const int timer_; // a timerfd
    const std::chrono::milliseconds after_;
    const std::chrono::milliseconds every_;
    bool armed_ = false; // the main thread's own
    std::atomic<bool> away_{true};
    std::atomic<std::uint64_t> turns_{0};
};

} // namespace accessibilitybus
