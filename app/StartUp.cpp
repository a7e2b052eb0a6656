/*
 * Reports a failure that reached the top of the program on standard error, then in a message box
 * if an application object exists, and returns exit code 1.
 */
#include "app/StartUp.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <new>

#include "rtl/SysUtils.h"

namespace app {

int ShowLastChance(std::exception_ptr failure) {
    QString kind = QStringLiteral("Exception");
    QString message;
    try {
        // Rethrowing recovers the type, so failure must not be null; bad_alloc is caught ahead of
        // its base std::exception, which would otherwise take it.
        std::rethrow_exception(failure);
    } catch (const rtl::Exception& e) {
        kind = QString::fromLatin1(e.ClassName());
        message = QString::fromStdU16String(e.Message());
    } catch (const std::bad_alloc&) {
        kind = QStringLiteral("EOutOfMemory");
        message = QStringLiteral("There is not enough memory to start");
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("An unknown failure occurred");
    }
    const QString text = kind + QStringLiteral(": ") + message;
    // Written before the box, which blocks until closed; a bad_alloc reads "pwbatch: EOutOfMemory:
    // There is not enough memory to start".
    std::fprintf(stderr, "pwbatch: %s\n", text.toLocal8Bit().constData());
    if (QApplication::instance()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text,
                        QMessageBox::Ok);
        box.exec();
    }
    return 1;
}

} // namespace app
