#pragma once
// The memo's copies offered as the Wayland clipboard through
// wl_data_device_manager, and its selection as the primary selection through
// zwp_primary_selection_device_manager_v1, both served from a thread of the
// program's own. Qt's QWaylandDataSource and QWaylandPrimarySelectionSourceV1
// write a transfer whole, in one blocking write on the window's thread, so a
// reader that stops reading would hold the window for as long as it stops. Here
// every transfer is written piece by piece as its pipe takes it
// (PipeTransfer), none waits for another, and the window's thread only hands
// the bytes over.
//
// The primary selection costs nothing while nobody reads it: its bytes are
// taken on the window's thread when a reader asks, a slice per turn of its
// event loop (the serving thread asks for them and waits for them without
// holding anything), or at once just before a middle click, which may paste
// it inside the program itself.

#include <memory>

class QObject;

namespace clipboard {

class CopiedBytes;
class SelectionSnapshot;

class WaylandSelection {
public:
    // The program's clipboard on Wayland, made on first use and ended with
    // the application; null when the program is not a Wayland client or the
    // compositor has no wl_data_device_manager.
    static WaylandSelection* Instance();

    // Makes bytes the clipboard, as of the last input event the window had
    // (a copy's key or click). The bytes are kept until another program (or
    // another copy) takes the clipboard and the last reader is done. False,
    // with bytes not kept, when the serving thread has ended (its connection
    // failed) or Qt knows no seat: then QClipboard is the one to offer them.
    bool Offer(std::shared_ptr<const CopiedBytes> bytes, bool rectangular);

    // Whether the compositor keeps a primary selection served here; when it
    // does not, or the serving thread has ended, QWaylandClipboard offers it
    // (or nothing does).
    bool HasPrimary() const;
    // Makes the primary selection plain text that snapshot gives when a
    // reader asks, taken on the window's thread a slice at a time, as of the
    // last input event the window had. Once owner is gone, readers get
    // nothing; snapshot lives as long as owner. False when it cannot be
    // served here, as for Offer.
    bool OfferPrimary(QObject* owner, SelectionSnapshot& snapshot);

    ~WaylandSelection();
    WaylandSelection(const WaylandSelection&) = delete;
    WaylandSelection& operator=(const WaylandSelection&) = delete;

private:
    struct Impl;
    explicit WaylandSelection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace clipboard
