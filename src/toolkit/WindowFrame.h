#pragma once
// Frame settings of a top-level window that Qt does not offer as one switch.

#include <QWidget>

namespace tk
{

// A fixed dialog frame: caption and close box, no minimise or maximise box, not resizable; the
// client area `width` x `height` px with its top-left corner at `left`, `top` on the screen.
void setFixedDialogFrame(QWidget& window, int left, int top, int width, int height);

// Whether the window has a button of its own in the task bar. Takes effect when the window is
// next shown (on X11 through _NET_WM_STATE_SKIP_TASKBAR).
void setShowInTaskbar(QWidget& window, bool show);

// Whether the window asks to be left out of the task bar (what setShowInTaskbar(false) set).
bool skipsTaskbar(const QWidget& window);

} // namespace tk
