#include "clipboard/CompositorSelection.h"

#include <utility>

#include "clipboard/SelectionText.h"
#include "clipboard/WaylandSelection.h"

namespace clipboard {

bool OfferCopyThroughCompositor(std::shared_ptr<const CopiedBytes> bytes, bool rectangular) {
    // Refused once the serving thread has ended: QClipboard takes it then.
    WaylandSelection* wayland = WaylandSelection::Instance();
    return wayland && wayland->Offer(std::move(bytes), rectangular);
}

bool CompositorKeepsPrimary() {
    const WaylandSelection* wayland = WaylandSelection::Instance();
    return wayland && wayland->HasPrimary();
}

bool OfferPrimaryThroughCompositor(QObject* owner, SelectionSnapshot& snapshot) {
    WaylandSelection* wayland = WaylandSelection::Instance();
    if (!wayland || !wayland->HasPrimary()) {
        return false;
    }
    snapshot.Forget(); // what it held is read again when a reader asks
    return wayland->OfferPrimary(owner, snapshot);
}

} // namespace clipboard
