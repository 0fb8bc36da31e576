/*
 * Sets window-frame options that Qt has no single switch for: a fixed, non-resizable dialog frame,
 * and leaving a window out of the task bar. The task-bar choice is stored as a dynamic property on
 * the widget, which skipsTaskbar reads back. On XCB builds running on X11, hiding from the task
 * bar also appends _NET_WM_STATE_SKIP_TASKBAR to the native window's state; winId() creates that
 * native window if it does not exist yet.
 */
#include "toolkit/WindowFrame.h"

#include <QEvent>
#include <QGuiApplication>

#ifdef KTQ_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace tk
{
namespace
{

constexpr const char* kSkipTaskbar = "ktqSkipTaskbar";

#ifdef KTQ_HAVE_XCB
// With only_if_exists set to 0 the server creates the atom if it is missing, so XCB_ATOM_NONE
// comes back only when there is no reply. The reply is freed in both cases, because free(nullptr)
// does nothing.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// Puts _NET_WM_STATE_SKIP_TASKBAR into the state of the window, which is not mapped yet: a new
// native window. Qt merges the states it sets at mapping with those already there.
void markSkipTaskbar(QWidget& window)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;
    // Append mode adds one 32-bit atom and keeps the states already on the window. The flush sends
    // the request straight away, because nothing here waits on the connection.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skip);
    xcb_flush(connection);
}

#endif

} // namespace

void setFixedDialogFrame(QWidget& window, int left, int top, int width, int height)
{
    window.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    // setFixedSize sets the minimum and maximum to the size just given, so the frame cannot be
    // resized.
    window.setGeometry(left, top, width, height);
    window.setFixedSize(width, height);
}

void setShowInTaskbar(QWidget& window, bool show)
{
    window.setProperty(kSkipTaskbar, !show);
#ifdef KTQ_HAVE_XCB
    if (!show && QGuiApplication::platformName() == QLatin1String("xcb"))
        markSkipTaskbar(window);
#endif
}

bool skipsTaskbar(const QWidget& window)
{
    return window.property(kSkipTaskbar).toBool();
}

} // namespace tk
