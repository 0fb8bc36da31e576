#pragma once
// The notification-area service: icons in the desktop's tray (StatusNotifierItem or XEmbed,
// whichever the desktop offers), each owned by a window of this program and known by that window's
// handle and an identifier of the window's choosing.
//
// The service takes its record in the 8-bit form of the operating system's 8-bit entry point:
// 88 bytes, six little-endian 32-bit integers (cbSize, hWnd, uID, uFlags, uCallbackMessage, hIcon)
// and then the tip, 64 bytes in the ANSI code page, shown up to its first byte 0.
//
// The mouse actions on an icon come back to its window as the record's callback message, carrying
// the icon's identifier as wParam and the mouse message of the action as lParam: 514 (left button
// released), 515 (left double click), 517 (right button released), 520 (middle button released).
// Presses send nothing, and neither does a button released off the icon; the second press of a
// double click is 515, so a double click is 514, 515, 514. They are posted: they reach the window
// once the running handler has returned. Where the tray reports the clicks itself
// (StatusNotifierItem), its activation is 514, its context request 517.

#include <QPointer>
#include <array>
#include <cstdint>
#include <optional>

class QSystemTrayIcon;
class QWidget;

namespace platform
{

inline constexpr std::int32_t NIM_ADD = 0;
inline constexpr std::int32_t NIM_DELETE = 2;

inline constexpr std::int32_t NIF_MESSAGE = 1;
inline constexpr std::int32_t NIF_ICON = 2;
inline constexpr std::int32_t NIF_TIP = 4;

inline constexpr std::int32_t WM_LBUTTONUP = 0x202;
inline constexpr std::int32_t WM_LBUTTONDBLCLK = 0x203;
inline constexpr std::int32_t WM_RBUTTONUP = 0x205;
inline constexpr std::int32_t WM_MBUTTONUP = 0x208;

inline constexpr std::size_t kNotifyIconDataSize = 88;
using NotifyIconDataA = std::array<std::uint8_t, kNotifyIconDataSize>;

// NIM_ADD shows a new icon for a loaded window of this program, with the picture named by hIcon
// (NIF_ICON), the tip (NIF_TIP) and the callback message (NIF_MESSAGE); NIM_DELETE removes the
// icon with that hWnd and uID. Nonzero on success; 0 when the request is refused: no tray on the
// desktop, an unknown window, picture or icon, an icon that is already there, a cbSize other than
// 88, or another message. The record is left as it was.
std::int32_t Shell_NotifyIconA(std::int32_t dwMessage, NotifyIconDataA& lpData);

// The tray icon shown for window `hWnd` with identifier `uID`, or nullptr (tests look at it).
QSystemTrayIcon* notifyIconOf(std::int32_t hWnd, std::int32_t uID);
// The window that shows that icon in an XEmbed tray and takes its mouse actions, or nullptr.
QWidget* notifyIconWindowOf(std::int32_t hWnd, std::int32_t uID);

// Whether the desktop has a tray to show icons in. Tests may decide it: nullopt asks the desktop.
bool trayHostPresent();
void setTrayHostForTesting(std::optional<bool> present);

} // namespace platform
