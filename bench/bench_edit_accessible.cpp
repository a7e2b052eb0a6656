// Each question an assistive technology asks an edit box, in process, once a
// megabyte of digits is pasted into it (the caret at the end), and with the
// box masking its text.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>

#include "accessibility/AccessibleFactory.h"
#include "controls/StdCtrls.h"

#include "TextQuestions.h"

namespace {

constexpr int Characters = 1'000'000;
TEdit* editUnderTest = nullptr;

QAccessibleTextInterface* text() {
    return QAccessible::queryAccessibleInterface(editUnderTest)->textInterface();
}

void BM_HundredCharacters(benchmark::State& state) {
    const int offset = textbench::middle();
    for (auto _ : state) {
        benchmark::DoNotOptimize(text()->text(offset, offset + 100));
    }
}

// The box measures once for each request: each question here is one.
void BM_CharacterRectOfANewRequest(benchmark::State& state) {
    if (state.range(1)) {
        editUnderTest->setEchoMode(QLineEdit::Password);
    }
    const int offset = state.range(0) ? text()->characterCount() : 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text()->characterRect(offset));
        // The next request, the box's own work on the way left out.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    editUnderTest->setEchoMode(QLineEdit::Normal);
}

void BM_OffsetAtPoint(benchmark::State& state) {
    const QRect last = text()->characterRect(text()->characterCount() - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(text()->offsetAtPoint(last.center()));
    }
}

} // namespace

BENCHMARK(BM_HundredCharacters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharacterRectOfANewRequest)
    ->ArgNames({"atEnd", "masked"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OffsetAtPoint)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    accessibility::InstallAccessibleFactory();
    TEdit edit;
    editUnderTest = &edit;
    edit.resize(200, 24);
    edit.show();
    edit.setText(QString(Characters, u'7'));
    QCoreApplication::processEvents();
    textbench::text = text;
    textbench::RegisterTextQuestions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
