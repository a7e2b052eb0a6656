#include "accessibilitybus/LoopAbsence.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <glib.h>
#include <pthread.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

namespace accessibilitybus {

namespace {

LoopAbsence* mainThreadAbsence = nullptr;
pthread_t mainThread;
GPollFunc glibPoll = nullptr;

timespec Of(std::chrono::milliseconds span) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
    return {static_cast<time_t>(seconds.count()),
            static_cast<long>(std::chrono::nanoseconds(span - seconds).count())};
}

// The main context's poll, where QEventDispatcherGlib waits. A poll that may
// wait is the main thread's wait in its loop; whatever poll it was, what
// follows it is g_main_context_dispatch, away from the wait. A poll that
// does not wait (something was ready already) marks nothing before it, so
// that a handler dispatched after it counts as away too: the bridge's
// questions are mostly asked from such handlers. Other threads' loops pass
// straight through.
gint PollMarkingAbsence(GPollFD* fds, guint count, gint timeout) {
    if (!pthread_equal(pthread_self(), mainThread)) {
        return glibPoll(fds, count, timeout);
    }
    if (timeout != 0) {
        mainThreadAbsence->Returned();
    }
    const gint ready = glibPoll(fds, count, timeout);
    mainThreadAbsence->Left();
    return ready;
}

} // namespace

LoopAbsence* LoopAbsence::OfMainThread(std::chrono::milliseconds after,
                                       std::chrono::milliseconds every) {
    if (mainThreadAbsence) {
        return mainThreadAbsence;
    }
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        return nullptr;
    }
    const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (timer < 0) {
        return nullptr;
    }
    // Never deleted: the watching thread may be reading its timer as the
    // program ends.
    mainThreadAbsence = new LoopAbsence(timer, after, every);
    mainThread = pthread_self();
    LoopAbsence* absence = mainThreadAbsence;
    absence->Left();
    // QEventDispatcherGlib waits in the main context's poll and dispatches
    // after it within one g_main_context_iteration, between its aboutToBlock
    // and awake: only the poll tells the wait from the dispatch.
    // QEventDispatcherUNIX (QT_NO_GLIB=1) dispatches posted events between
    // awake and aboutToBlock, and waits after aboutToBlock.
    if (dispatcher->inherits("QEventDispatcherGlib")) {
        GMainContext* context = g_main_context_default();
        glibPoll = g_main_context_get_poll_func(context);
        g_main_context_set_poll_func(context, PollMarkingAbsence);
    } else {
        const auto left = [absence] { absence->Left(); };
        const auto returned = [absence] { absence->Returned(); };
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, left,
                         Qt::DirectConnection);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, returned,
                         Qt::DirectConnection);
    }
    return absence;
}

LoopAbsence::LoopAbsence(int timer, std::chrono::milliseconds after,
                         std::chrono::milliseconds every)
    : timer_(timer), after_(after), every_(every) {}

bool LoopAbsence::WaitAway() const {
    std::uint64_t expired = 0;
    for (;;) {
        const ssize_t n = ::read(timer_, &expired, sizeof expired);
        if (n == sizeof expired) {
            return true;
        }
        if (n < 0 && errno != EINTR) {
            return false;
        }
    }
}

void LoopAbsence::Left() {
    turns_.fetch_add(1, std::memory_order_release);
    away_.store(true, std::memory_order_release);
    arm(true);
}

void LoopAbsence::Returned() {
    turns_.fetch_add(1, std::memory_order_release);
    away_.store(false, std::memory_order_release);
    arm(false);
}

void LoopAbsence::arm(bool on) {
    if (armed_ == on) {
        return; // a syscall only when the state changes
    }
    itimerspec when{};
    if (on) {
        when.it_value = Of(after_);
        when.it_interval = Of(every_);
    }
    armed_ = ::timerfd_settime(timer_, 0, &when, nullptr) == 0 ? on : armed_;
}

} // namespace accessibilitybus
