// The batch in the real window (offscreen): a run from the end of its first
// wait to the start of its second, with the waits skipped.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "FakeRuntime.h"
#include "accessibility/AccessibleFactory.h"
#include "controls/StdCtrls.h"
#include "memo/Memo.h"
#include "shell/Application.h"
#include "window/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits take no time; the span between them is the batch.
Clock::time_point firstWaitEnded;
Clock::duration batch{};
// The same span in processor time of the one thread: what other programs on
// a shared machine take from it does not count.
double cpuAtFirstWait = 0;
double batchCpu = 0;

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void timeBetweenWaits(int, std::uint32_t ms) {
    if (ms == 200) {
        firstWaitEnded = Clock::now();
        cpuAtFirstWait = threadCpuSeconds();
    } else {
        batch = Clock::now() - firstWaitEnded;
        batchCpu = threadCpuSeconds() - cpuAtFirstWait;
    }
}

TForm1_FM* form = nullptr;

void BM_Batch(benchmark::State& state) {
    const auto passwords = state.range(0);
    const auto letters = state.range(1);
    form->edt_nPswd->setText(QString::number(passwords));
    form->edt_nChr->setText(QString::number(letters));
    for (auto _ : state) {
        form->Button1->click();
        state.SetIterationTime(std::chrono::duration<double>(batch).count());
    }
    if (form->Memo1->Lines().Count() != passwords) {
        state.SkipWithError("the memo does not hold the batch");
    }
    state.counters["letters/s"] = benchmark::Counter(double(passwords * letters),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_Batch)
    ->Args({500, 20})
    ->Args({100'000, 20})
    ->Args({500'000, 20})
    ->Args({5'000'000, 20})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// With --once N [C]: one run of N passwords of C letters (default 20) and
// nothing else, for measuring a whole process (peak memory) from outside; it
// also times one repaint of the memo showing the batch. With --once-indexed
// the same, with a character of two bytes typed at the end of the memo before
// and after the run and the memo asked for its character count each time, as
// an assistive technology does, so that its character index is made.
int main(int argc, char** argv) {
    // Offscreen unless told otherwise: a run under a real X server measures
    // the accessibility bridge.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TApplication app(argc, argv);
    app.Initialize();
    accessibility::InstallAccessibleFactory();
    FakeRuntime clocks;
    clocks.onSleep = timeBetweenWaits;
    TForm1_FM window;
    form = &window;
    window.show();
    // On a display the bridge comes up once it has reached the accessibility
    // bus, whether asked for or because the desktop says a screen reader may
    // listen; wait for it and say which it is, so that a comparison of on
    // and off can check both.
    const bool alwaysOn = qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    if (alwaysOn || QGuiApplication::platformName() == QLatin1String("xcb")) {
        QElapsedTimer waited;
        waited.start();
        while (!QAccessible::isActive() && waited.elapsed() < (alwaysOn ? 10'000 : 2'000)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        std::printf("accessibility bridge %s\n", QAccessible::isActive() ? "on" : "off");
    }
    const bool indexed = argc >= 3 && std::strcmp(argv[1], "--once-indexed") == 0;
    if ((argc == 3 || argc == 4) && (std::strcmp(argv[1], "--once") == 0 || indexed)) {
        const char* letters = argc == 4 ? argv[3] : "20";
        window.edt_nPswd->setText(QString::fromLatin1(argv[2]));
        window.edt_nChr->setText(QString::fromLatin1(letters));
        const auto typeAndAsk = [&window] {
            window.Memo1->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, std::uintptr_t{2},
                                        "\xc3\xa9");
            return QAccessible::queryAccessibleInterface(window.Memo1)
                ->textInterface()
                ->characterCount();
        };
        if (indexed) {
            typeAndAsk();
        }
        window.Button1->click();
        if (indexed) {
            QElapsedTimer made;
            made.start();
            const int count = typeAndAsk();
            std::printf("the memo holds %d characters; its character index took %.3f s\n", count,
                        double(made.nsecsElapsed()) * 1e-9);
        }
        const auto paintStart = Clock::now();
        window.Memo1->grab();
        const auto paint = Clock::now() - paintStart;
        std::printf("batch of %s x %s: %.3f s, %.3f s of processor time, %d lines, one repaint "
                    "%.3f s\n",
                    argv[2], letters, std::chrono::duration<double>(batch).count(), batchCpu,
                    window.Memo1->Lines().Count(), std::chrono::duration<double>(paint).count());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
