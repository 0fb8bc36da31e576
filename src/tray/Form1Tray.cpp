// Form1's tray presence: showing the window at load with its icon in the notification area,
// hiding it when minimised, the icon's way back to it, and the tray menu.

#include "player/Form1.h"

#include "platform/Foreground.h"
#include "toolkit/Screen.h"
#include "tray/Module1.h"

#include <cfenv>
#include <cmath>

using Module1::TrayIconData;

namespace
{

// The mouse messages that the icon's notifications carry.
constexpr std::int32_t WM_LBUTTONUP = 514;
constexpr std::int32_t WM_LBUTTONDBLCLK = 515;
constexpr std::int32_t WM_RBUTTONUP = 517;

// A value as a 32-bit integer: the nearest one, halfway going to the even one; out of range is an
// overflow error.
std::int32_t toLong(double value)
{
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(mode);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        tk::raise(tk::err::Overflow, QStringLiteral("Overflow"));
    return static_cast<std::int32_t>(rounded);
}

} // namespace

// ---- Tray icon and minimise to tray ----------------------------------------------------------

// The window is shown and painted before its icon goes into the notification area. What the
// service answers is not looked at: without a tray the window simply has no icon.
void Form1::Form_Load()
{
    setVisible(true);
    Refresh();
    TrayIconData.cbSize = 88;
    TrayIconData.hWnd = hWnd();
    TrayIconData.uID = 1;
    TrayIconData.uFlags = 7;
    TrayIconData.uCallbackMessage = 512;
    TrayIconData.hIcon = Icon();
    assignFixed(TrayIconData.szTip, QStringView(u"KTQ\0", 4));
    Shell_NotifyIconA(NIM_ADD, TrayIconData);
}

// A minimised window leaves the desktop; its icon is the way back. It stays minimised.
void Form1::Form_Resize()
{
    if (WindowState() == tk::vbMinimized)
        Hide();
}

// The icon goes with the window; the unload is never cancelled.
void Form1::Form_Unload(int& Cancel)
{
    Shell_NotifyIconA(NIM_DELETE, TrayIconData);
}

// ---- Tray callback and tray menu -------------------------------------------------------------

// The icon's notifications arrive as mouse moves whose X carries the mouse message of the action
// on the icon, in the window's units.
void Form1::Form_MouseMove(qint16& Button, qint16& Shift, float& X, float& Y)
{
    double x = X;
    if (ScaleMode() != tk::vbPixels)
        x = double(X) / double(tk::Screen::TwipsPerPixelX());
    const std::int32_t message = toLong(x);

    switch (message) {
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        restoreSteps();
        break;
    case WM_RBUTTONUP:
        platform::SetForegroundWindow(hWnd());
        PopupMenu(*mPopupSys, mPopRestore);
        break;
    default:
        break;
    }
}

// Back to the normal state, to the front, and shown.
void Form1::restoreSteps()
{
    setWindowState(tk::vbNormal);
    platform::SetForegroundWindow(hWnd());
    Show();
}

void Form1::mPopRestore_Click()
{
    restoreSteps();
}

// Unloading the main window removes its icon; the program ends once no window of it is loaded.
void Form1::mPopExit_Click()
{
    Unload();
}
