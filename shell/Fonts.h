#pragma once
// The faces the window description names, found on this system.

namespace shell {

// Maps the Traditional Chinese Ming face to the one the system ships and
// makes a Tahoma-metric face available; call once, before any window.
void PrepareFonts();

} // namespace shell
