#pragma once
// The system's ANSI code page, as 8-bit entry points of the operating system see text: Windows
// code page 1252 (Latin-1 with typographic characters in 0x80..0x9F). A character the code page
// cannot hold becomes '?'; one byte stands for each 16-bit unit of the text.

#include <QByteArray>
#include <QString>

namespace platform
{

QByteArray toAnsi(QStringView text);
QString fromAnsi(QByteArrayView bytes);

} // namespace platform
