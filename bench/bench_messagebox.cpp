// The message box for texts of growing length: built, laid out and shown
// (offscreen), as a failure report for a pasted text would be.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include <cstdio>

#include "shell/MessageBox.h"

namespace {

void BM_MessageBox(benchmark::State& state) {
    const auto digits = static_cast<qsizetype>(state.range(0));
    const QString text =
        "''" + QString(digits, QLatin1Char('7')) + "'' is not a valid integer value.";
    for (auto _ : state) {
        shell::MessageBox box(text);
        box.show();
        QApplication::processEvents();
        box.hide();
    }
}

} // namespace

BENCHMARK(BM_MessageBox)->Arg(10)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

QtMessageHandler standardMessages = nullptr;

// The offscreen platform warns at every fixed-size box it shows.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains(QLatin1String("propagateSizeHints"))) {
        return;
    }
    if (standardMessages) {
        standardMessages(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    standardMessages = qInstallMessageHandler(quietMessages);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
