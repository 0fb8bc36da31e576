/*
 * Converts Form1's tray record to and from the 88-byte, 8-bit record that the platform service
 * takes, and calls the service through it. The six integers go to offsets 0 to 20 as little-endian
 * 32-bit words. The 64-character tip goes to offset 24 in the ANSI code page. Shell_NotifyIconA
 * converts the record, makes the call, then converts the bytes back into the caller's record.
 */
#include "tray/Module1.h"

#include "platform/CodePage.h"

#include <QString>

NOTIFYICONDATA Module1::TrayIconData;

namespace
{

// Byte i gets bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01 and -1 as FF FF FF FF.
void writeInt(platform::NotifyIconDataA& bytes, std::size_t offset, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::int32_t readInt(const platform::NotifyIconDataA& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= std::uint32_t(bytes[offset + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

} // namespace

platform::NotifyIconDataA toAnsiForm(const NOTIFYICONDATA& data)
{
    platform::NotifyIconDataA bytes{};
    writeInt(bytes, 0, data.cbSize);
    writeInt(bytes, 4, data.hWnd);
    writeInt(bytes, 8, data.uID);
    writeInt(bytes, 12, data.uFlags);
    writeInt(bytes, 16, data.uCallbackMessage);
    writeInt(bytes, 20, data.hIcon);
    // Only as many converted bytes as the tip has characters (64) are copied, filling offsets 24
    // to 87.
    const QByteArray tip = platform::toAnsi(QStringView(data.szTip.data(), data.szTip.size()));
    for (std::size_t i = 0; i < data.szTip.size(); ++i)
        bytes[24 + i] = static_cast<std::uint8_t>(tip[qsizetype(i)]);
    return bytes;
}

NOTIFYICONDATA fromAnsiForm(const platform::NotifyIconDataA& bytes)
{
    NOTIFYICONDATA data;
    data.cbSize = readInt(bytes, 0);
    data.hWnd = readInt(bytes, 4);
    data.uID = readInt(bytes, 8);
    data.uFlags = readInt(bytes, 12);
    data.uCallbackMessage = readInt(bytes, 16);
    data.hIcon = readInt(bytes, 20);
    const QString tip =
        platform::fromAnsi(QByteArrayView(reinterpret_cast<const char*>(bytes.data()) + 24, 64));
    for (std::size_t i = 0; i < data.szTip.size(); ++i)
        data.szTip[i] = tip[qsizetype(i)].unicode();
    return data;
}

void assignFixed(std::array<char16_t, 64>& field, QStringView text)
{
    for (std::size_t i = 0; i < field.size(); ++i)
        field[i] = qsizetype(i) < text.size() ? text[qsizetype(i)].unicode() : u' ';
}

std::int32_t Shell_NotifyIconA(std::int32_t dwMessage, NOTIFYICONDATA& lpData)
{
    platform::NotifyIconDataA copy = toAnsiForm(lpData);
    const std::int32_t result = platform::Shell_NotifyIconA(dwMessage, copy);
    // The caller's record is overwritten from the copy after the call, so anything the service
    // left in the bytes replaces its fields.
    lpData = fromAnsiForm(copy);
    return result;
}
