#include "clipboard/WaylandPrimaryBytes.h"

#include "clipboard/CopiedText.h"
#include "clipboard/SelectionText.h"
#include "clipboard/WaylandServingLoop.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace clipboard {

std::uint64_t PrimaryBytes::NewOffer(QObject* owner, SelectionSnapshot& snapshot) {
    owner_ = owner;
    snapshot_ = &snapshot;
    std::lock_guard lock(mutex_);
    // A new generation each time: bytes fixed for a middle click are of an
    // earlier selection.
    return ++offered_;
}

void PrimaryBytes::Fix() {
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        generation = offered_;
        if (generation == 0 || generation == fixedGeneration_ || generation == cancelled_) {
            return; // nothing offered, already taken, or another program's
        }
    }
    std::shared_ptr<const CopiedBytes> bytes = owner_ && snapshot_ ? snapshot_->Take() : nullptr;
    std::lock_guard lock(mutex_);
    fixed_ = std::move(bytes);
    fixedGeneration_ = generation;
}

void PrimaryBytes::Send(std::uint64_t generation, int fd) {
    {
        // Taken before a middle click: the window's thread may be reading
        // this very transfer through QWaylandClipboard, and cannot be asked.
        std::unique_lock lock(mutex_);
        if (fixedGeneration_ == generation) {
            std::shared_ptr<const CopiedBytes> bytes = fixed_;
            lock.unlock();
            loop_.Transfer(fd, std::move(bytes), "primary selection");
            return;
        }
    }
    waiting_.push_back({fd, generation});
    if (std::find(asked_.begin(), asked_.end(), generation) == asked_.end()) {
        asked_.push_back(generation);
        // Answered through the window's event loop; meanwhile the serving
        // thread goes on serving.
        QMetaObject::invokeMethod(
            &window_, [this, generation] { ask(generation); }, Qt::QueuedConnection);
    }
}

void PrimaryBytes::Cancelled(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    cancelled_ = std::max(cancelled_, generation);
}

void PrimaryBytes::Clear() {
    for (const Waiting& reader : waiting_) {
        close(reader.fd);
    }
    waiting_.clear();
    asked_.clear();
}

void PrimaryBytes::ask(std::uint64_t generation) {
    {
        std::unique_lock lock(mutex_);
        if (fixedGeneration_ == generation) {
            std::shared_ptr<const CopiedBytes> bytes = fixed_;
            lock.unlock();
            reply(generation, std::move(bytes));
            return;
        }
    }
    if (!owner_ || !snapshot_) {
        reply(generation, nullptr);
        return;
    }
    // The selection as it stands, also for a reader of an offer since
    // replaced by a newer one of the program's own.
    snapshot_->TakeInSlices([this, generation](std::shared_ptr<const CopiedBytes> bytes) {
        reply(generation, std::move(bytes));
    });
}

void PrimaryBytes::reply(std::uint64_t generation, std::shared_ptr<const CopiedBytes> bytes) {
    loop_.Post([this, generation, bytes = std::move(bytes)] { answered(generation, bytes); });
}

void PrimaryBytes::answered(std::uint64_t generation,
                            const std::shared_ptr<const CopiedBytes>& bytes) {
    std::erase(asked_, generation);
    std::erase_if(waiting_, [&](const Waiting& reader) {
        if (reader.generation != generation) {
            return false;
        }
        loop_.Transfer(reader.fd, bytes, "primary selection");
        return true;
    });
}

} // namespace clipboard
