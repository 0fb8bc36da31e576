#pragma once
// Small helpers the unit tests share.

#include "toolkit/Error.h"

#include <QString>
#include <functional>
#include <ostream>

// Readable failure messages for texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace testing_support
{

// The number of the toolkit error that `step` raises; 0 when it raises none.
inline int errorNumberOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const tk::Error& e) {
        return e.number();
    }
    return 0;
}

} // namespace testing_support
