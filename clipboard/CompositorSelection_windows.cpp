// On Windows there is no compositor's clipboard for the program: the
// toolkit's own (OleSetClipboard) takes every copy, and there is no primary
// selection.
#include "clipboard/CompositorSelection.h"

namespace clipboard {

bool OfferCopyThroughCompositor(std::shared_ptr<const CopiedBytes> /*bytes*/,
                                bool /*rectangular*/) {
    return false;
}

bool CompositorKeepsPrimary() {
    return false;
}

bool OfferPrimaryThroughCompositor(QObject* /*owner*/, SelectionSnapshot& /*snapshot*/) {
    return false;
}

} // namespace clipboard
