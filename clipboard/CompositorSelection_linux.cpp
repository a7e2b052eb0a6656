#include "clipboard/CompositorSelection.h"

#include <utility>

#include "clipboard/SelectionText.h"
#include "clipboard/WaylandSelection.h"

namespace clipboard {

bool OfferCopyThroughCompositor(std::shared_ptr<const CopiedBytes> bytes, bool rectangular) {
    WaylandSelection* wayland = WaylandSelection::Instance();
    if (!wayland) {
        return false;
    }
    wayland->Offer(std::move(bytes), rectangular);
    return true;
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
    wayland->OfferPrimary(owner, snapshot);
    return true;
}

} // namespace clipboard
