// Entry point: the application object, the main window, the message loop.
#include "app/Application.h"
#include "app/RegionalSettings.h"
#include "app/StartUp.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
    app::LoadFormatSettings(); // once, before anything else runs
    TApplication application(argc, argv);
    try {
#ifdef PWBATCH_TEST_DESCRIPTION
        // Test builds only: a window description that cannot be built.
        TForm1_FM::DescriptionPath = QStringLiteral(PWBATCH_TEST_DESCRIPTION);
#endif
        Application->Initialize();
        Application->CreateForm(Form1_FM);
        Application->Run();
    } catch (...) {
        return app::ShowLastChance(std::current_exception());
    }
    return 0;
}
