#pragma once
// The bytes of the memo's primary selection for Wayland readers: taken on
// the window's thread from a SelectionSnapshot when the serving thread asks
// for them (a slice per turn of the event loop, so that the window goes on
// answering), or at once before a middle click; then handed to the serving
// thread, which writes them to the readers that wait for them.
//
// Each offer has a generation of its own: a reader of an offer gets the
// selection as it stands when asked, or the bytes fixed for that offer.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace clipboard {

class CopiedBytes;
class SelectionSnapshot;
class WaylandServingLoop;

class PrimaryBytes {
public:
    // Made on the window's thread.
    explicit PrimaryBytes(WaylandServingLoop& loop) : loop_(loop) {}
    PrimaryBytes(const PrimaryBytes&) = delete;
    PrimaryBytes& operator=(const PrimaryBytes&) = delete;

    // On the window's thread: a new offer of the selection snapshot gives
    // while owner lives (snapshot lives as long as owner); its generation.
    std::uint64_t NewOffer(QObject* owner, SelectionSnapshot& snapshot);
    // On the window's thread: takes the bytes of the offer in place now,
    // unless another program's selection has replaced it.
    void Fix();

    // On the serving thread: a reader's pipe fd for the offer of generation.
    void Send(std::uint64_t generation, int fd);
    // On the serving thread: another program replaced the offer.
    void Cancelled(std::uint64_t generation);
    // On the serving thread as it ends: the waiting readers get nothing.
    void Clear();

private:
    void ask(std::uint64_t generation);
    void reply(std::uint64_t generation, std::shared_ptr<const CopiedBytes> bytes);
    void answered(std::uint64_t generation, const std::shared_ptr<const CopiedBytes>& bytes);

    WaylandServingLoop& loop_;

    // The window's thread's own: where the serving thread's questions are
    // answered, and what answers them.
    QObject window_;
    QPointer<QObject> owner_;
    SelectionSnapshot* snapshot_ = nullptr;

    // Handed over between the threads.
    std::mutex mutex_;
    std::uint64_t offered_ = 0;   // the newest offer
    std::uint64_t cancelled_ = 0; // the newest one another program replaced
    // The bytes taken before a middle click, for the offer then in place.
    std::shared_ptr<const CopiedBytes> fixed_;
    std::uint64_t fixedGeneration_ = 0;

    // The serving thread's own: readers whose bytes the window's thread has
    // been asked for, and the generations asked for.
    struct Waiting {
        int fd;
        std::uint64_t generation;
    };
    std::vector<Waiting> waiting_;
    std::vector<std::uint64_t> asked_;
};

} // namespace clipboard
