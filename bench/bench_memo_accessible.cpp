// Each question an assistive technology asks the memo, in process, after a
// batch of 5,000,000 passwords of 20 letters (164 MB of text), and the first
// question after it. With --typed, a character of two bytes is typed at the
// end first: the memo then answers through its character index, which that
// first question makes.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "accessibility/AccessibleFactory.h"
#include "accessibility/MemoAccessible.h"
#include "memo/Memo.h"

#include "TextQuestions.h"

namespace {

constexpr long Passwords = 5'000'000;
TMemo* memoUnderTest = nullptr;

// Looks the interface up at each call, so the timings below include that lookup.
QAccessibleTextInterface* text() {
    return QAccessible::queryAccessibleInterface(memoUnderTest)->textInterface();
}

using textbench::middle;

// Lines of the program's form, "N,  <20 letters>, ", written straight into
// the memo the way a batch is.
void fill(long passwords) {
    std::size_t total = 0;
    for (long i = 0; i < passwords; ++i) {
        // A line has 25 fixed bytes: three before the letters, the 20 letters and two after.
        // Newlines only separate lines, so 12 passwords give 14 digits + 300 + 11 = 325 bytes. The
        // sum must match what the lambda below writes.
        total += std::to_string(i).size() + 25 + (i + 1 < passwords ? 1 : 0);
    }
    // Outlives a single call of the lambda, so that a further call goes on with the next unwritten
    // number.
    long next = 0;
    memoUnderTest->Lines().BeginUpdate();
    memoUnderTest->Lines().Clear();
    memoUnderTest->Lines().AddLines(total, 64, [&](char* out, std::size_t room) {
        std::size_t at = 0;
        // Numbers here have at most 7 digits, so a line needs at most 7 + 25 + 1 = 33 bytes; with
        // 64 free, a whole line fits and none is split between calls.
        while (next < passwords && room - at >= 64) {
            const std::string number = std::to_string(next);
            std::memcpy(out + at, number.data(), number.size());
            at += number.size();
            std::memcpy(out + at, ",  ABCDEFGHJKLMNPQRSTUV, ", 25);
            at += 25;
            if (++next < passwords) {
                out[at++] = '\n';
            }
        }
        return at;
    });
    memoUnderTest->Lines().EndUpdate();
}

// One iteration asks two questions, so the time reported is their sum. The offset is worked out
// before the loop and not timed.
void BM_TextBeforeAndAfter(benchmark::State& state) {
    const int offset = middle();
    int start = 0;
    int end = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            text()->textBeforeOffset(offset, QAccessible::LineBoundary, &start, &end));
        benchmark::DoNotOptimize(
            text()->textAfterOffset(offset, QAccessible::WordBoundary, &start, &end));
    }
}

// Each iteration yields a QString of about 164 million UTF-16 units, some 328 MB.
void BM_WholeText(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(text()->text(0, text()->characterCount()));
    }
}

void BM_OffsetAtPoint(benchmark::State& state) {
    // The text interface takes screen coordinates, hence the mapping from the viewport.
    const QPoint point = memoUnderTest->viewport()->mapToGlobal(QPoint(30, 5));
    for (auto _ : state) {
        benchmark::DoNotOptimize(text()->offsetAtPoint(point));
    }
}

void BM_CaretAndSelection(benchmark::State& state) {
    text()->setSelection(0, middle(), middle() + 10);
    int start = 0;
    int end = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text()->cursorPosition());
        text()->selection(0, &start, &end);
    }
    // Leaves no selection behind for the benchmarks that run later.
    text()->removeSelection(0);
}

} // namespace

BENCHMARK(BM_TextBeforeAndAfter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OffsetAtPoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaretAndSelection)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    accessibility::InstallAccessibleFactory();
    TMemo view;
    memoUnderTest = &view;
    view.resize(560, 300);
    view.show();
    fill(Passwords);
    const bool typed = argc > 1 && std::strcmp(argv[1], "--typed") == 0;
    if (typed) {
        // Drops the option by moving the program name over it: "prog --typed x" becomes "prog x"
        // for the benchmark library.
        argv[1] = argv[0];
        --argc;
        ++argv;
        view.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, std::uintptr_t{2}, "\xc3\xa9");
    }
    // Nothing may ask for the text before this point, or the index would already be made and the
    // time printed too short.
    QElapsedTimer first;
    first.start();
    const int count = text()->characterCount();
    std::printf("%ld lines, %d characters%s; the first question took %.3f s\n", Passwords, count,
                typed ? " (one of two bytes typed at the end)" : "",
                double(first.nsecsElapsed()) * 1e-9);
    // middle() goes through this pointer, so this file's own benchmarks need it set before they
    // run, too.
    textbench::text = text;
    textbench::RegisterTextQuestions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
