#pragma once
// The clipboard and primary selection a compositor keeps for the program
// itself, where there is one: on Linux under Wayland, WaylandSelection; on
// Windows none, and the toolkit's own clipboard serves.

#include <memory>

class QObject;

namespace clipboard {

class CopiedBytes;
class SelectionSnapshot;

// Offers bytes as the clipboard through the compositor: false when the
// program has no such clipboard and the toolkit's must take the copy.
bool OfferCopyThroughCompositor(std::shared_ptr<const CopiedBytes> bytes, bool rectangular);

// Whether the compositor keeps a primary selection for the program.
bool CompositorKeepsPrimary();

// Offers the selection that snapshot gives, afresh, as the compositor's
// primary selection: false when there is none, and the toolkit's is left to
// serve.
bool OfferPrimaryThroughCompositor(QObject* owner, SelectionSnapshot& snapshot);

} // namespace clipboard
