/*
 * Looks up the form behind a window handle and, only when its window is shown, raises and
 * activates it and returns 1; otherwise returns 0.
 */
#include "platform/Foreground.h"

#include "toolkit/Controls.h"
#include "toolkit/Form.h"

namespace platform
{

std::int32_t SetForegroundWindow(std::int32_t hWnd)
{
    tk::Form* form = tk::Form::fromHandle(hWnd);
    if (!form || !form->window() || !form->window()->isVisible())
        return 0;
    QWidget* window = form->window();
    window->raise();
    window->activateWindow();
    return 1;
}

} // namespace platform
