#pragma once
// What a failure says of itself: its class and its message.

#include <QString>

#include <exception>

namespace shell {

struct Failure {
    QString ClassName; // "Exception", "EConvertError", ... for the last-chance box
    QString Message;
    bool Silent = false; // an EAbort: it ends a handler but nothing is shown
};

// Reads any failure, of the program's own family or not.
Failure DescribeFailure(std::exception_ptr failure);

// The text a handler failure is shown with: its message plus "." unless it
// is empty or ends in a character at or below "." (U+002E).
QString ReportText(const QString& message);

} // namespace shell
