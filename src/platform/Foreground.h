#pragma once
// Bringing a window to the front: asks the window manager to raise the window and give it the
// input focus (on X11 a _NET_ACTIVE_WINDOW request). Whether the desktop obeys is its own affair.

#include <cstdint>

namespace platform
{

// Nonzero when the request was made: `hWnd` names a shown window of this program. A hidden window
// cannot come to the front and is left hidden (the result is then 0).
std::int32_t SetForegroundWindow(std::int32_t hWnd);

} // namespace platform
