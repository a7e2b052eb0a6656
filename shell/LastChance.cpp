/*
 * Reports a failure as "class: message" on standard error, then in a modal box if an application
 * object exists, and returns 1.
 */
#include "shell/LastChance.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "shell/FailureReport.h"

namespace shell {

int ShowLastChance(std::exception_ptr failure) {
    const Failure f = DescribeFailure(failure);
    const QString text = f.ClassName + QStringLiteral(": ") + f.Message;
    std::fprintf(stderr, "pwbatch: %s\n", text.toLocal8Bit().constData());
    // A QMessageBox needs a live QApplication.
    if (QApplication::instance()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text,
                        QMessageBox::Ok);
        box.exec();
    }
    return 1;
}

} // namespace shell
