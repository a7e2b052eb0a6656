// Many runs through the real button, and input arriving faster than runs
// finish: nothing may grow, crash or end in a mixed-up window.
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>

#include <functional>

#include "FormFixture.h"
#include "TestWorld.h"
#include "controls/ListBox.h"
#include "controls/StdCtrls.h"
#include "memo/Memo.h"
#include "support/ResidentMemory.h"
#include "window/Unit1.h"

namespace {

// The memo and the list come from the same run, and both labels are done.
void verifyConsistent(TForm1_FM* form, int runsBefore, int runsAfter) {
    QVERIFY(runsAfter > runsBefore);
    const std::int32_t n = form->edt_nPswd->text().toInt();
    const std::int32_t c = form->edt_nChr->text().toInt();
    // Read the memo back line by line: consecutive numbers, c letters each,
    // and together exactly the letters of the list, in order.
    const QStringList lines = QString::fromStdString(form->Memo1->Lines().Text()).split('\n');
    QCOMPARE(lines.size(), n);
    const QRegularExpression shape(QStringLiteral("^(\\d+),  ([A-HJ-NP-Z]*), $"));
    QString letters;
    for (int i = 0; i < n; ++i) {
        const QRegularExpressionMatch m = shape.match(lines[i]);
        QVERIFY2(m.hasMatch(), qPrintable(lines[i]));
        QCOMPARE(m.captured(1), QString::number(i));
        QCOMPARE(m.captured(2).size(), c);
        letters += m.captured(2);
    }
    const controls::ListBoxItems& items = form->ListBox1->Items();
    QCOMPARE(letters.size(), qsizetype{items.Count()});
    QCOMPARE(letters.toStdString(), std::string(items.Text()));
    QVERIFY(form->LBL_START->text().contains(QLatin1Char('/')));
    QVERIFY(form->LBL_END->text().contains(QLatin1Char('/')));
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void thousandRunsEachComplete();
    void thousandRunsKeepMemoryFlat();
    void hundredClicksQueuedDuringOneRun();
    void repeatedDoubleClicks();

private:
    int thousandRuns(const std::function<void(int run)>& afterRun);

    std::unique_ptr<TestWorld> world;
    std::unique_ptr<TForm1_FM> form;
    std::unique_ptr<MessageWatcher> boxes;
    int runs = 0;
};

void TestSoak::init() {
    world = std::make_unique<TestWorld>();
    runs = 0;
    world->onSleep = [this](int, std::uint32_t ms) { runs += ms == 200 ? 1 : 0; };
    form = std::make_unique<TForm1_FM>();
    form->show();
    boxes = std::make_unique<MessageWatcher>();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestSoak::cleanup() {
    boxes.reset();
    form.reset();
    world.reset();
}

// A thousand runs through the button with counts that alternate between
// good and refused ones; afterRun is called after each.
int TestSoak::thousandRuns(const std::function<void(int run)>& afterRun) {
    struct Input {
        const char* nPSWD;
        const char* nChr;
        bool fails;
    };
    const Input inputs[] = {
        {"500", "20", false},     {"abc", "20", true}, {"37", "13", false}, {"20", "x", true},
        {"65536", "65536", true}, {"0", "5", false},   {"-3", "-4", false}, {"$10", "0x8", false},
        {"100000001", "1", true}, {"1", "5001", true}, {"3", "0", false},
    };
    int failures = 0;
    for (int run = 1; run <= 1000; ++run) {
        const Input& in = inputs[run % std::size(inputs)];
        form->edt_nPswd->setText(QString::fromLatin1(in.nPSWD));
        form->edt_nChr->setText(QString::fromLatin1(in.nChr));
        if (run % 7 == 0) {
            form->chkbox_PSWD->toggle();
        }
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCoreApplication::processEvents(); // let the box be answered
        failures += in.fails ? 1 : 0;
        afterRun(run);
    }
    return failures;
}

void TestSoak::thousandRunsEachComplete() {
    const int failures = thousandRuns([](int) {});
    QCOMPARE(runs, 1000);
    QCOMPARE(boxes->texts.size(), failures);
}

// Measured on the program's own operator new, which this test links as the
// program does.
void TestSoak::thousandRunsKeepMemoryFlat() {
    if (PWBATCH_SANITIZED) {
        QSKIP("the sanitizer's allocator holds freed memory back on purpose");
    }
    long afterTenth = 0;
    thousandRuns([&](int run) {
        if (run == 10) {
            afterTenth = support::ResidentKiB();
        }
    });
    QVERIFY2(afterTenth > 0, "the resident memory could not be read");
    const long growth = support::ResidentKiB() - afterTenth;
    qInfo("resident memory after run 10: %ld KiB, growth to run 1000: %ld KiB", afterTenth, growth);
    QVERIFY2(growth < 4 * 1024, qPrintable(QString::number(growth)));
}

void TestSoak::hundredClicksQueuedDuringOneRun() {
    form->edt_nPswd->setText("40");
    form->edt_nChr->setText("5");
    bool queued = false;
    world->onSleep = [&](int, std::uint32_t ms) {
        runs += ms == 200 ? 1 : 0;
        if (!queued) {
            queued = true;
            for (int i = 0; i < 100; ++i) {
                postClick(form->Button1);
            }
        }
    };
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(runs, 101);
    verifyConsistent(form.get(), 0, runs);
    QCOMPARE(boxes->texts, QStringList());
}

void TestSoak::repeatedDoubleClicks() {
    form->edt_nPswd->setText("25");
    form->edt_nChr->setText("8");
    int round = 0;
    world->onSleep = [&](int, std::uint32_t ms) {
        runs += ms == 200 ? 1 : 0;
        // Each run's first wait gets a further double-click, for a while.
        if (ms == 200 && round < 30) {
            ++round;
            postClick(form->Button1, QEvent::MouseButtonDblClick);
        }
    };
    const QPoint centre = form->Button1->rect().center();
    for (int i = 0; i < 5; ++i) {
        QTest::mouseClick(form->Button1, Qt::LeftButton, {}, centre);
        QTest::mouseDClick(form->Button1, Qt::LeftButton, {}, centre);
        QTest::mouseRelease(form->Button1, Qt::LeftButton, {}, centre);
    }
    QCoreApplication::processEvents();
    QCOMPARE(runs, 10 + 30);
    QVERIFY(!form->Button1->isDown());
    verifyConsistent(form.get(), 0, runs);
}

PW_APP_TEST_MAIN(TestSoak)
#include "tst_soak.moc"
