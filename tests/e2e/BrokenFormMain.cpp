// The program, started with a window description that cannot be built.
#include "app/Program.h"

int main(int argc, char** argv) {
    return app::RunProgram(argc, argv, QStringLiteral(":/broken/Broken.ui"));
}
