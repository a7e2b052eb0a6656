#pragma once
// The memo's copies offered as the Wayland clipboard through the
// compositor's data-device protocol, served from a thread of the program's
// own. The toolkit's own data source writes a transfer whole, in one
// blocking write on the window's thread, so a reader that stops reading
// would hold the window for as long as it stops. Here every transfer is
// written piece by piece as its pipe takes it (PipeTransfer), none waits for
// another, and the window's thread only hands the copy over.
//
// The primary selection is left to the toolkit: what the memo offers there
// is read from the memo as it stands, on the window's thread.

#include <memory>

namespace clipboard {

class CopiedBytes;

class WaylandSelection {
public:
    // The program's clipboard on Wayland, made on first use and ended with
    // the application; null when the program is not a Wayland client or the
    // compositor has no data device.
    static WaylandSelection* Instance();

    // Makes bytes the clipboard, as of the last input event the window had
    // (a copy's key or click). The bytes are kept until another program (or
    // another copy) takes the clipboard and the last reader is done.
    void Offer(std::shared_ptr<const CopiedBytes> bytes, bool rectangular);

    ~WaylandSelection();
    WaylandSelection(const WaylandSelection&) = delete;
    WaylandSelection& operator=(const WaylandSelection&) = delete;

private:
    struct Impl;
    explicit WaylandSelection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace clipboard
