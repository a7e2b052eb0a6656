#pragma once
// The program from start to end: regional settings, the application object,
// the main window built from its description, the message loop.

#include <QString>

#include "window/Unit1.h"

namespace app {

// Runs the program and returns its exit code. The main window is built from
// description; only a test names another one.
int RunProgram(int& argc, char** argv, const QString& description = TForm1_FM::StoredDescription);

} // namespace app
