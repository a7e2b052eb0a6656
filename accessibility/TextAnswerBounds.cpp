/*
 * Tells requests apart by counting event loop wakes, and limits each run of rectangle questions by
 * that count.
 */
#include "accessibility/TextAnswerBounds.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QPointer>
#include <QThread>

namespace accessibility {

namespace {
unsigned wakes = 0;
} // namespace

unsigned RequestWakes() {
    // Counted from the first question on: the ones before it do not matter.
    static QPointer<QAbstractEventDispatcher> counted;
    auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    // Connecting once per dispatcher keeps a wake from being counted several times.
    if (dispatcher && dispatcher != counted) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [] { ++wakes; });
        counted = dispatcher;
    }
    return wakes;
}

bool RectRun::Past(int offset) {
    const unsigned wake = RequestWakes();
    // A new wake or a skipped or repeated offset starts a new run, whose 65537th question is the
    // first one past.
    if (wake_ != wake || offset != lastOffset_ + 1) {
        wake_ = wake;
        run_ = 0;
    }
    lastOffset_ = offset;
    return ++run_ > TextAnswerBounds::MaxRectRun;
}

} // namespace accessibility
