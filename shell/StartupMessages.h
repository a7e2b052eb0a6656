#pragma once
// Holds back the toolkit's messages while it opens the display, so that a
// failure to open one ends in one clear line instead of an abort.

namespace shell {

// Call right before the application object is constructed ...
void HoldStartupMessages();
// ... and right after: the held messages go out as usual.
void ReleaseStartupMessages();

} // namespace shell
