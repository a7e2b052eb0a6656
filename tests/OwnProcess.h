#pragma once
// A case that ends the application for good (its terminate flag is never
// cleared) runs in a process of its own: the test program starts itself again
// for that one case, so the case neither depends on the cases run before it
// nor spoils those run after it, in whatever order they come.
//
//     void TestX::endsTheProgram() {
//         PW_RUN_IN_OWN_PROCESS();
//         ... the case itself ...
//     }

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

namespace ownprocess {

// Names the test function the process was started for.
inline constexpr char Variable[] = "PWBATCH_TEST_OWN_PROCESS";

// Whether this process was started for the current test function alone.
inline bool IsOwnProcess() {
    return qgetenv(Variable) == QTest::currentTestFunction();
}

// Runs the current test function (and data row) in a fresh process of this
// test program, with its output shown here; fails unless that run passes.
inline void RunInOwnProcess() {
    QString which = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag(); tag && *tag) {
        which += QLatin1Char(':') + QString::fromUtf8(tag);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(Variable),
                       QString::fromLatin1(QTest::currentTestFunction()));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {which});
    // Generous: the case is short, but the machine may be busy.
    if (!child.waitForFinished(5 * 60 * 1000)) {
        child.kill();
        child.waitForFinished();
        QFAIL("the case's own process did not finish in five minutes");
    }
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0); // the number of failed checks
}

} // namespace ownprocess

#define PW_RUN_IN_OWN_PROCESS()                                                                    \
    do {                                                                                           \
        if (!ownprocess::IsOwnProcess()) {                                                         \
            ownprocess::RunInOwnProcess();                                                         \
            return;                                                                                \
        }                                                                                          \
    } while (false)
