// The generate command: the steps of a run, failures, nested runs.
#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <functional>

#include "FormFixture.h"
#include "OwnProcess.h"
#include "TestWorld.h"
#include "bridge/Timestamp.h"
#include "controls/ListBox.h"
#include "controls/StdCtrls.h"
#include "memo/Memo.h"
#include "rtl/DateUtils.h"
#include "rtl/Random.h"
#include "window/Unit1.h"

// A change of the memo's lines, as a table column.
using LinesChange = std::function<void(memo::Lines&)>;
Q_DECLARE_METATYPE(LinesChange)

namespace {

const QString Busy = QString::fromUtf16(u"處理中......");
// The caption beside the end label.
const QString EndCaption = QString::fromUtf16(u"結束時間");
// The most of a change's text a screen reader is handed with the news of it,
// in bytes of UTF-8: the memo's documented bound.
constexpr qsizetype AnnouncedLimit = 64 * 1024;

// The letters from a given state, computed independently of the program.
std::string letters(std::uint32_t seed, std::size_t count, std::size_t skip = 0) {
    std::string out;
    while (out.size() < skip + count) {
        seed = seed * 134775813u + 1u;
        const auto code = static_cast<unsigned>((std::uint64_t{seed} * 91u) >> 32);
        if (code >= 'A' && code <= 'Z' && code != 'I' && code != 'O') {
            out += static_cast<char>(code);
        }
    }
    return out.substr(skip);
}

QStringList passwordLines(const std::string& all, int nPSWD, int nChr) {
    QStringList lines;
    for (int i = 0; i < nPSWD; ++i) {
        lines << QString::number(i) + ",  " +
                     QString::fromStdString(all.substr(std::size_t(i) * nChr, nChr)) + ", ";
    }
    return lines;
}

QStringList memoLines(TMemo* memo) {
    const std::string text = memo->Lines().Text();
    return text.empty() ? QStringList() : QString::fromStdString(text).split('\n');
}

QString stamp(const rtl::TDateTime& t) {
    return bridge::TimestampText(t);
}

rtl::TDateTime at(int second) {
    return {2026, 12, 15, 10, 20, second, 250};
}

} // namespace

class TestGenerate : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void stepsInOrder();
    void firstRunWithoutReseedIsTheStartUpSequence();
    void secondRunContinuesTheSequence();
    void checkedBoxReseedsEveryRun();
    void linesReachTheMemoInOneOperation_data();
    void linesReachTheMemoInOneOperation();
    void memoTellsEachChangeOnce_data();
    void memoTellsEachChangeOnce();
    void edgeCounts_data();
    void edgeCounts();
    void failures_data();
    void failures();
    void clickDuringFirstWaitRunsInside();
    void clickDuringSecondWaitRunsInside();
    void doubleClickDuringFirstWait();
    void inputDuringFirstWaitCounts();
    void failureInInnerRunIsReportedAndOuterGoesOn();
    void keyboardStartsRunAndFailureIsReported();
    void runEndIsAnnouncedAsAStatus_data();
    void runEndIsAnnouncedAsAStatus();
    // Sets the terminate flag for good: runs in a process of its own.
    void closeDuringRunLetsItFinish();

private:
    void click() { QTest::mouseClick(form->Button1, Qt::LeftButton); }
    // What a screen reader was told of one control.
    std::vector<AccessibleNotice> noticesOf(QObject* control) const {
        std::vector<AccessibleNotice> of;
        for (const AccessibleNotice& notice : world->notices) {
            if (notice.object == control) {
                of.push_back(notice);
            }
        }
        return of;
    }
    // The counts as typed, and the check box cleared so runs continue the sequence.
    void withoutReseed(const QString& nPSWD, const QString& nChr) {
        form->chkbox_PSWD->setChecked(false);
        form->edt_nPswd->setText(nPSWD);
        form->edt_nChr->setText(nChr);
    }
    // The wall clock moves on one second per reading; waits call back, so a
    // test can queue input "during" them.
    std::unique_ptr<TestWorld> world;
    std::unique_ptr<TForm1_FM> form;
    // Answers every message box, so an unexpected one fails a test instead of
    // hanging it.
    std::unique_ptr<MessageWatcher> boxes;
    bool boxesExpected = false;
};

void TestGenerate::init() {
    world = std::make_unique<TestWorld>();
    world->now = [](int reading) { return at(reading); };
    rtl::RandSeed = 0;
    form = std::make_unique<TForm1_FM>();
    form->show();
    boxes = std::make_unique<MessageWatcher>();
    boxesExpected = false;
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestGenerate::cleanup() {
    const QStringList shown = boxes->texts;
    boxes.reset();
    Application->SetMainForm(nullptr);
    form.reset();
    world.reset();
    if (!boxesExpected) {
        QCOMPARE(shown, QStringList());
    }
}

void TestGenerate::stepsInOrder() {
    QStringList seen;
    world->onSleep = [&](int, std::uint32_t ms) {
        seen << QString("wait %1: start '%2' end '%3' lines %4 items %5")
                    .arg(ms)
                    .arg(form->LBL_START->text(), form->LBL_END->text())
                    .arg(form->Memo1->Lines().Count())
                    .arg(form->ListBox1->Items().Count());
    };
    form->Memo1->Lines().Add("old line");
    form->chkbox_PSWD->setChecked(false);
    click();
    QCOMPARE(seen, (QStringList{"wait 200: start '' end '" + Busy + "' lines 1 items 0",
                                "wait 500: start '" + stamp(at(1)) + "' end '" + Busy +
                                    "' lines 500 items 10000"}));
    QCOMPARE(world->nowReads, 2); // start time after the first wait, end time after the second
    QCOMPARE(form->LBL_START->text(), stamp(at(1)));
    QCOMPARE(form->LBL_END->text(), stamp(at(2)));
    // Labels re-fit to the new texts.
    QCOMPARE(form->LBL_END->width(),
             form->LBL_END->fontMetrics().size(Qt::TextSingleLine, stamp(at(2))).width());
}

void TestGenerate::firstRunWithoutReseedIsTheStartUpSequence() {
    form->chkbox_PSWD->setChecked(false);
    click();
    QCOMPARE(memoLines(form->Memo1), passwordLines(letters(0, 10000), 500, 20));
    QCOMPARE(rtl::RandSeed, 4178949945u);
    // The hidden list's model presents the run's letters.
    QAbstractItemModel* model = form->ListBox1->model();
    QCOMPARE(model->rowCount(), 10000);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("N"));
    QCOMPARE(model->index(9999, 0).data().toString(),
             QString(QLatin1Char(letters(0, 10000).back())));
}

void TestGenerate::secondRunContinuesTheSequence() {
    withoutReseed("3", "4");
    click();
    click();
    QCOMPARE(memoLines(form->Memo1), passwordLines(letters(0, 12, 12), 3, 4));
    QCOMPARE(form->ListBox1->Items().Count(), 12);
}

void TestGenerate::checkedBoxReseedsEveryRun() {
    form->edt_nPswd->setText("1");
    form->edt_nChr->setText("2");
    world->counter = 0x1'2345'6789ull; // low word 0x23456789: Z, then E
    click();
    QCOMPARE(memoLines(form->Memo1), QStringList{"0,  ZE, "});
    click(); // reseeded again from the same counter value
    QCOMPARE(memoLines(form->Memo1), QStringList{"0,  ZE, "});
    QCOMPARE(rtl::RandSeed, 3267315204u);
}

void TestGenerate::linesReachTheMemoInOneOperation_data() {
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("nPSWD");
    QTest::newRow("screen reader, text in one piece") << true << 500;
    QTest::newRow("screen reader, text in many pieces") << true << 40'000;
    QTest::newRow("no screen reader") << false << 40'000;
}

void TestGenerate::linesReachTheMemoInOneOperation() {
    QFETCH(bool, listening);
    QFETCH(int, nPSWD);
    withoutReseed(QString::number(nPSWD), "20");
    form->Memo1->Lines().Add("old line");
    world->notices.clear();
    world->screenReader = listening;
    // The control's own notifications would tell a screen reader of every
    // piece of the text, converting each; count them.
    int inserts = 0;
    connect(form->Memo1, &QsciScintillaBase::SCN_MODIFIED, this,
            [&](int, int type, const char*, int, int, int, int, int, int, int) {
                if (type & (QsciScintillaBase::SC_MOD_INSERTTEXT |
                            QsciScintillaBase::SC_MOD_BEFOREINSERT)) {
                    ++inserts;
                }
            });
    click();
    world->screenReader = false;
    const QString expected =
        passwordLines(letters(0, std::size_t(nPSWD) * 20), nPSWD, 20).join(QLatin1Char('\n'));
    QCOMPARE(QString::fromStdString(form->Memo1->Lines().Text()), expected);
    QCOMPARE(inserts, 0);
    // A screen reader is told once that the text changed, from its start:
    // the old line went, the batch came (a long batch in its first part).
    const std::vector<AccessibleNotice> told = noticesOf(form->Memo1);
    if (!listening) {
        QCOMPARE(told.size(), std::size_t{0});
    } else {
        QCOMPARE(told.size(), std::size_t{1});
        QCOMPARE(told[0].type, QAccessible::TextUpdated);
        QCOMPARE(told[0].position, 0);
        QCOMPARE(told[0].removed, QStringLiteral("old line"));
        QCOMPARE(told[0].inserted, expected.left(AnnouncedLimit));
    }
    // The user can still type and undo, but a run is not undone.
    QVERIFY(!form->Memo1->SendScintilla(QsciScintillaBase::SCI_CANUNDO));
}

void TestGenerate::memoTellsEachChangeOnce_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<LinesChange>("change");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("notices");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("inserted");
    const QString cd = QString::fromUtf16(u"\u00e7d");
    const QString euros(30'000, QChar(0x20AC));
    const LinesChange addX = [](memo::Lines& lines) { lines.Add("x"); };
    const LinesChange clear = [](memo::Lines& lines) { lines.Clear(); };
    QTest::newRow("add to an empty memo")
        << QStringList() << addX << "x" << 1 << 0 << QString() << "x";
    // Positions count characters: "ab", the line break and "çd" are five.
    QTest::newRow("add after two lines")
        << QStringList{"ab", cd} << addX << "ab\n" + cd + "\nx" << 1 << 5 << QString() << "\nx";
    QTest::newRow("clear") << QStringList{"ab", cd} << clear << QString() << 1 << 0 << "ab\n" + cd
                           << QString();
    QTest::newRow("clear and add in one update")
        << QStringList{"ab"} << LinesChange([](memo::Lines& lines) {
               lines.BeginUpdate();
               lines.Clear();
               lines.Add("x");
               lines.Add("y");
               lines.EndUpdate();
           })
        << "x\ny" << 1 << 0 << "ab"
        << "x\ny";
    QTest::newRow("clear an empty memo")
        << QStringList() << clear << QString() << 0 << -1 << QString() << QString();
    // 30,000 three-byte characters: the 64 KiB told end before the one
    // that would be cut (21,845 of them), never inside it.
    QTest::newRow("a long line is told in part, in whole characters")
        << QStringList()
        << LinesChange([euros](memo::Lines& lines) { lines.Add(euros.toStdString()); }) << euros
        << 1 << 0 << QString() << euros.left(21'845);
}

void TestGenerate::memoTellsEachChangeOnce() {
    QFETCH(QStringList, before);
    QFETCH(LinesChange, change);
    QFETCH(QString, after);
    QFETCH(int, notices);
    QFETCH(int, position);
    QFETCH(QString, removed);
    QFETCH(QString, inserted);
    memo::Lines& lines = form->Memo1->Lines();
    for (const QString& line : before) {
        lines.Add(line.toStdString());
    }
    world->notices.clear();
    world->screenReader = true;
    change(lines);
    world->screenReader = false;
    QCOMPARE(QString::fromStdString(lines.Text()), after);
    const std::vector<AccessibleNotice> told = noticesOf(form->Memo1);
    QCOMPARE(int(told.size()), notices);
    if (notices == 1) {
        QCOMPARE(told[0].type, QAccessible::TextUpdated);
        QCOMPARE(told[0].position, position);
        QCOMPARE(told[0].removed, removed);
        QCOMPARE(told[0].inserted, inserted);
    }
}

void TestGenerate::edgeCounts_data() {
    QTest::addColumn<QString>("nPSWD");
    QTest::addColumn<QString>("nChr");
    QTest::addColumn<int>("items");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("no letters") << "2"
                                << "0" << 0 << QStringList{"0,  , ", "1,  , "};
    QTest::newRow("negative letters") << "2"
                                      << "-5" << 0 << QStringList{"0,  , ", "1,  , "};
    QTest::newRow("no passwords") << "0"
                                  << "20" << 0 << QStringList();
    QTest::newRow("both negative") << "-2"
                                   << "-3" << 6 << QStringList();
    QTest::newRow("hex and blanks") << "  $2"
                                    << "0X3" << 6 << passwordLines(letters(0, 6), 2, 3);
    QTest::newRow("one password") << "1"
                                  << "7" << 7 << passwordLines(letters(0, 7), 1, 7);
}

void TestGenerate::edgeCounts() {
    QFETCH(QString, nPSWD);
    QFETCH(QString, nChr);
    QFETCH(int, items);
    QFETCH(QStringList, lines);
    form->chkbox_PSWD->setChecked(false);
    form->Memo1->Lines().Add("old");
    form->edt_nPswd->setText(nPSWD);
    form->edt_nChr->setText(nChr);
    click();
    QCOMPARE(form->ListBox1->Items().Count(), items);
    QCOMPARE(memoLines(form->Memo1), lines);
    QCOMPARE(form->LBL_END->text(), stamp(at(2)));
}

void TestGenerate::failures_data() {
    QTest::addColumn<QString>("nPSWD");
    QTest::addColumn<QString>("nChr");
    QTest::addColumn<QString>("message");
    QTest::newRow("bad count") << "abc"
                               << "20"
                               << "''abc'' is not a valid integer value.";
    QTest::newRow("bad letters") << "500"
                                 << "20 "
                                 << "''20 '' is not a valid integer value.";
    QTest::newRow("both bad: the count is named") << ""
                                                  << "x"
                                                  << "'''' is not a valid integer value.";
    QTest::newRow("full-width digits")
        << QString::fromUtf16(u"\uFF15") << "20"
        << QString::fromUtf16(u"''\uFF15'' is not a valid integer value.");
    QTest::newRow("product out of range")
        << "65536"
        << "32768"
        << "The counts 65536 and 32768 are refused: together they ask for 2147483648 letters, "
           "outside the range from -2147483648 to 2147483647.";
    QTest::newRow("lowest count")
        << "-2147483648"
        << "1"
        << "The counts -2147483648 and 1 are refused: a count must lie from -2147483647 to "
           "2147483647.";
}

void TestGenerate::failures() {
    QFETCH(QString, nPSWD);
    QFETCH(QString, nChr);
    QFETCH(QString, message);
    form->chkbox_PSWD->setChecked(true);
    world->counter = 0xFFFF;
    form->Memo1->Lines().Add("previous run");
    form->ListBox1->Items().Add('Q');
    rtl::RandSeed = 4242;
    form->edt_nPswd->setText(nPSWD);
    form->edt_nChr->setText(nChr);
    boxesExpected = true;
    click();
    QCOMPARE(boxes->texts, QStringList{message});
    QCOMPARE(form->LBL_START->text(), stamp(at(1)));
    QCOMPARE(form->LBL_END->text(), Busy);
    QCOMPARE(form->ListBox1->Items().Count(), 0);
    QCOMPARE(memoLines(form->Memo1), QStringList{"previous run"});
    QCOMPARE(rtl::RandSeed, 4242u); // neither reseeded nor advanced
    QCOMPARE(world->sleeps, std::vector<std::uint32_t>{200});
    // The next click starts a fresh, complete run.
    form->edt_nPswd->setText("1");
    form->edt_nChr->setText("1");
    click();
    QCOMPARE(memoLines(form->Memo1).size(), 1);
    QCOMPARE(form->LBL_END->text(), stamp(at(3)));
}

void TestGenerate::clickDuringFirstWaitRunsInside() {
    withoutReseed("2", "3");
    world->onSleep = [&](int wait, std::uint32_t) {
        if (wait == 1) {
            postClick(form->Button1);
        }
    };
    click();
    QCOMPARE(static_cast<int>(world->sleeps.size()), 4); // two complete runs
    // Reads: outer start (1), inner start (2), inner end (3), outer end (4).
    QCOMPARE(form->LBL_START->text(), stamp(at(2)));
    QCOMPARE(form->LBL_END->text(), stamp(at(4)));
    // The outer batch is shown and continues after the inner run's letters.
    QCOMPARE(memoLines(form->Memo1), passwordLines(letters(0, 6, 6), 2, 3));
    QCOMPARE(form->ListBox1->Items().Count(), 6);
}

void TestGenerate::clickDuringSecondWaitRunsInside() {
    withoutReseed("2", "3");
    world->onSleep = [&](int wait, std::uint32_t ms) {
        if (wait == 2) {
            QCOMPARE(ms, 500u);
            postClick(form->Button1);
        }
    };
    click();
    QCOMPARE(static_cast<int>(world->sleeps.size()), 4);
    // Reads: outer start (1), outer end (2), inner start (3), inner end (4).
    QCOMPARE(form->LBL_START->text(), stamp(at(3)));
    QCOMPARE(form->LBL_END->text(), stamp(at(4)));
    QCOMPARE(memoLines(form->Memo1), passwordLines(letters(0, 6, 6), 2, 3));
}

void TestGenerate::doubleClickDuringFirstWait() {
    withoutReseed("1", "1");
    QList<int> runsAtWait;
    world->onSleep = [&](int wait, std::uint32_t ms) {
        if (wait == 1) {
            // The second press of a double-click and its release wait in the queue.
            postClick(form->Button1, QEvent::MouseButtonDblClick);
        }
        if (ms == 200) {
            runsAtWait << wait;
        }
    };
    click();
    // The second run starts inside the first's first repaint point.
    QCOMPARE(runsAtWait, (QList<int>{1, 2}));
    QCOMPARE(static_cast<int>(world->sleeps.size()), 4); // and the release starts no third
    QCOMPARE(memoLines(form->Memo1), passwordLines(letters(0, 1, 1), 1, 1));
}

void TestGenerate::inputDuringFirstWaitCounts() {
    form->chkbox_PSWD->setChecked(true);
    form->edt_nPswd->setFocus();
    form->edt_nPswd->end(false);
    world->onSleep = [&](int wait, std::uint32_t) {
        if (wait != 1) {
            return;
        }
        // Typing into the count box and unticking the check box, queued.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::postEvent(
                form->edt_nPswd,
                new QKeyEvent(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier));
        }
        QCoreApplication::postEvent(
            form->edt_nPswd, new QKeyEvent(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, "2"));
        postClick(form->chkbox_PSWD);
    };
    rtl::RandSeed = 0;
    click();
    QCOMPARE(form->edt_nPswd->text(), QStringLiteral("2"));
    QVERIFY(!form->chkbox_PSWD->isChecked());
    // Two passwords, from the start-up state since the box was unticked in time.
    QCOMPARE(memoLines(form->Memo1), passwordLines(letters(0, 40), 2, 20));
}

void TestGenerate::failureInInnerRunIsReportedAndOuterGoesOn() {
    withoutReseed("2", "3");
    world->onSleep = [&](int wait, std::uint32_t) {
        if (wait == 1) {
            postClick(form->Button1);
        } else if (wait == 2) {
            form->edt_nChr->setText("bad"); // read by the inner run only
        }
    };
    boxesExpected = true;
    boxes->onBox = [&] { form->edt_nChr->setText("3"); };
    click();
    QCOMPARE(boxes->texts, QStringList{"''bad'' is not a valid integer value."});
    QCOMPARE(form->LBL_START->text(), stamp(at(2))); // the inner run's start
    QCOMPARE(form->LBL_END->text(), stamp(at(3)));   // the outer run's end
    QCOMPARE(memoLines(form->Memo1), passwordLines(letters(0, 6), 2, 3));
}

void TestGenerate::keyboardStartsRunAndFailureIsReported() {
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->edt_nPswd->setText("oops");
    form->Button1->setFocus();
    boxesExpected = true;
    QTest::keyClick(form->Button1, Qt::Key_Return);
    QTest::keyClick(form->Button1, Qt::Key_Space);
    QCOMPARE(boxes->texts, (QStringList{"''oops'' is not a valid integer value.",
                                        "''oops'' is not a valid integer value."}));
}

void TestGenerate::runEndIsAnnouncedAsAStatus_data() {
    QTest::addColumn<QString>("nPSWD");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("nested");
    QTest::addColumn<QStringList>("announced");
    QTest::newRow("the end time") << "500" << true << false
                                  << QStringList{EndCaption + ' ' + stamp(at(2))};
    QTest::newRow("the busy text after a failed conversion")
        << "abc" << true << false << QStringList{EndCaption + ' ' + Busy};
    QTest::newRow("the busy text after refused counts")
        << "-2147483648" << true << false << QStringList{EndCaption + ' ' + Busy};
    // The inner run ends first, inside the outer one.
    QTest::newRow("each of two nested runs")
        << "2" << true << true
        << QStringList{EndCaption + ' ' + stamp(at(3)), EndCaption + ' ' + stamp(at(4))};
    QTest::newRow("nobody listening") << "500" << false << false << QStringList{};
}

void TestGenerate::runEndIsAnnouncedAsAStatus() {
    QFETCH(QString, nPSWD);
    QFETCH(bool, listening);
    QFETCH(bool, nested);
    QFETCH(QStringList, announced);
    withoutReseed(nPSWD, "20");
    if (nested) {
        world->onSleep = [&](int wait, std::uint32_t) {
            if (wait == 1) {
                postClick(form->Button1);
            }
        };
    }
    QStringList statuses;
    const auto collect = [&] {
        statuses.clear();
        for (const AccessibleNotice& notice : world->notices) {
            if (notice.role == QAccessible::Notification) {
                QCOMPARE(notice.type, StatusNoticeType);
                statuses << notice.name;
            }
        }
    };
    // A failure box opens once the busy text has been announced.
    QStringList atBox;
    boxes->onBox = [&] {
        collect();
        atBox = statuses;
    };
    boxesExpected = true;
    world->notices.clear();
    world->screenReader = listening;
    click();
    world->screenReader = false;
    collect();
    QCOMPARE(statuses, announced);
    if (!boxes->texts.isEmpty()) {
        QCOMPARE(atBox, announced);
    }
}

void TestGenerate::closeDuringRunLetsItFinish() {
    PW_RUN_IN_OWN_PROCESS();
    QVERIFY(!Application->Terminated());
    Application->SetMainForm(form.get());
    world->onSleep = [&](int wait, std::uint32_t) {
        if (wait == 1) {
            QCoreApplication::postEvent(form.get(), new QCloseEvent);
        }
    };
    click();
    QVERIFY(Application->Terminated());
    QVERIFY(form->isVisible());                    // not hidden by the close request
    QCOMPARE(form->LBL_END->text(), stamp(at(2))); // the run went on to its end
    QCOMPARE(memoLines(form->Memo1).size(), 500);
}

PW_APP_TEST_MAIN(TestGenerate)
#include "tst_generate.moc"
