#pragma once
// Module1: the record of Form1's notification-area icon, and the service that takes it.

#include "platform/NotifyIcon.h"

#include <QStringView>
#include <array>
#include <cstdint>

// The record handed to the notification-area service. In memory the tip is 64 16-bit characters
// of fixed width; the service sees the record only in its 88-byte 8-bit form (toAnsiForm).
struct NOTIFYICONDATA {
    std::int32_t cbSize = 0;
    std::int32_t hWnd = 0;
    std::int32_t uID = 0;
    std::int32_t uFlags = 0;
    std::int32_t uCallbackMessage = 0;
    std::int32_t hIcon = 0;
    std::array<char16_t, 64> szTip{};
};

// The 88-byte form: the six integers little-endian, then szTip in the ANSI code page.
platform::NotifyIconDataA toAnsiForm(const NOTIFYICONDATA& data);
NOTIFYICONDATA fromAnsiForm(const platform::NotifyIconDataA& bytes);

// Fixed-width text assignment: `text` left-aligned, cut or filled with spaces to the width.
void assignFixed(std::array<char16_t, 64>& field, QStringView text);

// The service through its 8-bit entry point: the call gets a copy of the record in its 88-byte
// form, and the copy comes back into the record afterwards.
std::int32_t Shell_NotifyIconA(std::int32_t dwMessage, NOTIFYICONDATA& lpData);

using platform::NIM_ADD;
using platform::NIM_DELETE;

namespace Module1
{
// Form1's icon in the notification area; all zero until Form_Load fills it.
extern NOTIFYICONDATA TrayIconData;
} // namespace Module1
