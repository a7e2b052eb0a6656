/*
 * Turns a caught exception into a class name, a message and a silent flag, and punctuates messages
 * for display.
 */
#include "shell/FailureReport.h"

#include <new>

#include "bridge/QtText.h"
#include "rtl/SysUtils.h"

namespace shell {

Failure DescribeFailure(std::exception_ptr failure) {
    // Handlers run from most derived to base: with rtl::Exception first, an EAbort would lose its
    // Silent flag. failure must not be null, since rethrowing it would be undefined.
    try {
        std::rethrow_exception(failure);
    } catch (const rtl::EAbort& e) {
        return {QString::fromLatin1(e.ClassName()), bridge::ToQString(e.Message()), true};
    } catch (const rtl::Exception& e) {
        return {QString::fromLatin1(e.ClassName()), bridge::ToQString(e.Message())};
    } catch (const std::bad_alloc&) {
        return {QStringLiteral("EOutOfMemory"),
                QStringLiteral("There is not enough memory for this")};
    } catch (const std::exception& e) {
        return {QStringLiteral("Exception"), QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("Exception"), QStringLiteral("An unknown failure occurred")};
    }
}

QString ReportText(const QString& message) {
    // "Failed" gains a full stop; "Failed!" stays, as "!" is U+0021.
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + QLatin1Char('.');
    }
    return message;
}

} // namespace shell
