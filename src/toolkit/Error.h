#pragma once
// Run-time errors of the toolkit and of the controls built on it.
//
// A failing call raises a tk::Error carrying a number and a description. A handler that does not
// trap it ends at the failing step; the error then leaves the handler and is reported where the
// toolkit dispatched the event (see Dispatch.h). The program keeps running.

#include <QString>
#include <cstdint>
#include <exception>
#include <string>

namespace tk
{

namespace err
{
// The classic run-time error numbers, so that a report reads the same wherever it comes from.
inline constexpr int InvalidProcedureCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int FileNotFound = 53;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int ObjectNotSet = 91;
inline constexpr int InvalidPropertyValue = 380;
inline constexpr int InvalidPropertyArrayIndex = 381;
inline constexpr int ActiveXCantCreate = 429;
inline constexpr int AutomationError = 440;
} // namespace err

class Error : public std::exception
{
public:
    Error(int number, QString description)
        : number_(number), description_(std::move(description)), what_(description_.toStdString())
    {
    }
    int number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int number_;
    QString description_;
    std::string what_;
};

// A value kept in a 16-bit integer: one outside its range raises Overflow.
inline std::int16_t toInteger(long long value)
{
    if (value < -32768 || value > 32767)
        throw Error(err::Overflow, QStringLiteral("Overflow"));
    return static_cast<std::int16_t>(value);
}

[[noreturn]] inline void raise(int number, const QString& description)
{
    throw Error(number, description);
}

} // namespace tk
