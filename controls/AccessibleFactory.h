#pragma once
// Puts the controls' own accessible interfaces in front of the toolkit's.

namespace controls {

// Installs the factory; each control calls it when it is made, before
// any assistive technology can ask for it.
void InstallAccessibleFactory();

} // namespace controls
