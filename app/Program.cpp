#include "app/Program.h"

#include "accessibility/AccessibleFactory.h"
#include "accessibilitybus/BusGuard.h"
#include "accessibilitybus/BusWatch.h"
#include "bridge/RegionalSettings.h"
#include "shell/Application.h"
#include "shell/LastChance.h"
#include "window/Unit1.h"

namespace app {

int RunProgram(int& argc, char** argv, const QString& description) {
    bridge::LoadFormatSettings(); // once, before anything else runs
    // Half of the second the window may take to appear, whatever the bus.
    const accessibilitybus::BusProbe bus =
        accessibilitybus::GuardAccessibilityBus(std::chrono::milliseconds(500));
    TApplication application(argc, argv);
    accessibilitybus::WatchAccessibilityBus(bus);
    accessibility::InstallAccessibleFactory();
    // Wayland has no window icons: the compositor finds the icon and the menu
    // entry by the xdg_toplevel app id, which QtWayland takes from this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(PWBATCH_APP_ID));
    try {
        Application->Initialize();
        Application->CreateForm(Form1_FM, description);
        Application->Run();
    } catch (...) {
        return shell::ShowLastChance(std::current_exception());
    }
    return 0;
}

} // namespace app
