#pragma once
// The failure family and the integer conversions of the run-time layer.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace rtl {

// Base of every failure the program reports to the user. The message is kept
// as UTF-16 so that any text from the window survives unchanged.
class Exception : public std::exception {
public:
    explicit Exception(std::u16string message);
    // For messages written in the program's own (UTF-8) source text.
    explicit Exception(std::string_view utf8Message);

    const std::u16string& Message() const noexcept { return message_; }
    virtual const char* ClassName() const noexcept { return "Exception"; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    std::u16string message_;
    std::string utf8_;
};

// A text that does not denote a value of the requested kind.
class EConvertError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EConvertError"; }
};

// A silent failure: it ends the handler but nothing is shown.
class EAbort : public Exception {
public:
    using Exception::Exception;
    EAbort() : Exception(std::u16string{}) {}
    const char* ClassName() const noexcept override { return "EAbort"; }
};

// Decimal text of value: no leading zeros, "-" for negatives, no grouping.
std::string IntToStr(std::int32_t value);

// Converts text to a signed 32-bit integer: leading blanks (U+0020 only),
// then either an optionally signed decimal number or one of the prefixes
// "$", "x", "X", "0x", "0X" with at most eight significant hexadecimal digits
// taken as two's complement. Only ASCII digits count; nothing may follow.
// A sign or prefix with no digit behind it is refused.
std::optional<std::int32_t> TryStrToInt(std::u16string_view text) noexcept;

// As TryStrToInt, but a refused text raises EConvertError with the message
// "''<text>'' is not a valid integer value", the text exactly as given.
std::int32_t StrToInt(std::u16string_view text);

} // namespace rtl
