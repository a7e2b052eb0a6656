#pragma once
// Holds back the toolkit's messages while QGuiApplication loads its platform
// plugin and opens the display. When that fails (a qFatal), the toolkit's
// messages go out, then one line of the program's naming the cause (no
// plugin of the platform asked for, and which there are; or no display),
// and the program ends with 1 instead of an abort.

namespace shell {

// Call right before the application object is constructed ...
void HoldStartupMessages();
// ... and right after: the held messages go out as usual.
void ReleaseStartupMessages();

} // namespace shell
