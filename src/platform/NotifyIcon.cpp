#include "platform/NotifyIcon.h"

#include "platform/CodePage.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Picture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <functional>
#include <map>
#include <utility>

namespace platform
{
namespace
{

struct Request {
    std::int32_t cbSize, hWnd, uID, uFlags, uCallbackMessage, hIcon;
    QString tip;
};

std::int32_t readInt(const NotifyIconDataA& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= std::uint32_t(bytes[offset + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

Request decode(const NotifyIconDataA& bytes)
{
    Request r{readInt(bytes, 0),
              readInt(bytes, 4),
              readInt(bytes, 8),
              readInt(bytes, 12),
              readInt(bytes, 16),
              readInt(bytes, 20),
              {}};
    const auto* tip = reinterpret_cast<const char*>(bytes.data() + 24);
    qsizetype length = 0;
    while (length < 64 && tip[length] != '\0')
        ++length;
    r.tip = fromAnsi(QByteArrayView(tip, length));
    return r;
}

using Key = std::pair<std::int32_t, std::int32_t>; // hWnd, uID
struct Shown {
    QPointer<QSystemTrayIcon> icon;
    // The window that shows the icon in an XEmbed tray, where the tray has one of ours.
    QPointer<QWidget> window;
};
std::map<Key, Shown>& icons()
{
    static std::map<Key, Shown> table;
    return table;
}

std::optional<bool>& hostForTesting()
{
    static std::optional<bool> present;
    return present;
}

// Sends the mouse message of an action on the icon to its window, once the running handler has
// returned; a window unloaded in between gets nothing.
void postCallback(std::int32_t hWnd, std::int32_t uID, std::int32_t message,
                  std::int32_t mouseMessage)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [=] {
            if (tk::Form* form = tk::Form::fromHandle(hWnd))
                form->sendMessage(message, uID, mouseMessage);
        },
        Qt::QueuedConnection);
}

// The mouse actions on an icon that the tray shows as a window of ours (XEmbed): the toolkit's own
// icon window reports an activation at the press, where the icon's messages are those of the
// release. Here presses do nothing; a button released over the icon is that button's release,
// and the second press of a double click is the left double click. A press that leaves the icon
// before its release is no click.
class IconMouse : public QObject
{
public:
    IconMouse(QWidget* window, std::function<void(std::int32_t)> report)
        : QObject(window), report_(std::move(report))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            return true;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                report_(WM_LBUTTONDBLCLK);
            return true;
        case QEvent::MouseButtonRelease: {
            const auto* e = static_cast<QMouseEvent*>(event);
            const auto* window = static_cast<QWidget*>(watched);
            if (!window->rect().contains(e->position().toPoint()))
                return true;
            switch (e->button()) {
            case Qt::LeftButton:
                report_(WM_LBUTTONUP);
                break;
            case Qt::RightButton:
                report_(WM_RBUTTONUP);
                break;
            case Qt::MiddleButton:
                report_(WM_MBUTTONUP);
                break;
            default:
                break;
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    std::function<void(std::int32_t)> report_;
};

// The toolkit's window for a tray icon on an XEmbed tray, made when the icon is shown: the top-
// level widget of that name that no icon of ours has yet. None where the tray takes the icon
// itself (StatusNotifierItem).
QWidget* iconWindowOfNewIcon()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != QLatin1String("QSystemTrayIconSys"))
            continue;
        bool taken = false;
        for (const auto& entry : icons())
            taken = taken || entry.second.window == w;
        if (!taken)
            return w;
    }
    return nullptr;
}

std::int32_t add(const Request& r)
{
    const Key key{r.hWnd, r.uID};
    if (icons().count(key) && icons()[key].icon)
        return 0;
    tk::Form* form = tk::Form::fromHandle(r.hWnd);
    if (!form || !trayHostPresent())
        return 0;
    QIcon picture;
    if (r.uFlags & NIF_ICON) {
        picture = tk::pictureFromHandle(r.hIcon);
        if (picture.isNull())
            return 0;
    }
    // The icon goes with its window, should the window go without deleting it.
    auto* icon = new QSystemTrayIcon(picture, form->window());
    if (r.uFlags & NIF_TIP)
        icon->setToolTip(r.tip);
    const std::int32_t hWnd = r.hWnd, uID = r.uID, message = r.uCallbackMessage;
    const bool callback = r.uFlags & NIF_MESSAGE;
    if (callback) {
        // A tray that reports the clicks itself (StatusNotifierItem: Activate, ContextMenu).
        QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                         [=](QSystemTrayIcon::ActivationReason reason) {
                             switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 postCallback(hWnd, uID, message, WM_LBUTTONUP);
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 postCallback(hWnd, uID, message, WM_LBUTTONDBLCLK);
                                 break;
                             case QSystemTrayIcon::Context:
                                 postCallback(hWnd, uID, message, WM_RBUTTONUP);
                                 break;
                             case QSystemTrayIcon::MiddleClick:
                                 postCallback(hWnd, uID, message, WM_MBUTTONUP);
                                 break;
                             default:
                                 break;
                             }
                         });
    }
    icon->show();
    QWidget* window = iconWindowOfNewIcon();
    if (window)
        new IconMouse(window, [=](std::int32_t mouseMessage) {
            if (callback)
                postCallback(hWnd, uID, message, mouseMessage);
        });
    icons()[key] = Shown{icon, window};
    return 1;
}

std::int32_t remove(const Request& r)
{
    const auto it = icons().find(Key{r.hWnd, r.uID});
    if (it == icons().end())
        return 0;
    QPointer<QSystemTrayIcon> icon = it->second.icon;
    if (QWidget* window = it->second.window)
        for (auto* watcher : window->findChildren<IconMouse*>(Qt::FindDirectChildrenOnly))
            delete watcher;
    icons().erase(it);
    if (!icon)
        return 0;
    icon->hide();
    icon->deleteLater();
    return 1;
}

} // namespace

std::int32_t Shell_NotifyIconA(std::int32_t dwMessage, NotifyIconDataA& lpData)
{
    const Request r = decode(lpData);
    if (r.cbSize != static_cast<std::int32_t>(kNotifyIconDataSize))
        return 0;
    switch (dwMessage) {
    case NIM_ADD:
        return add(r);
    case NIM_DELETE:
        return remove(r);
    default:
        return 0;
    }
}

QSystemTrayIcon* notifyIconOf(std::int32_t hWnd, std::int32_t uID)
{
    const auto it = icons().find(Key{hWnd, uID});
    return it == icons().end() ? nullptr : it->second.icon.data();
}

QWidget* notifyIconWindowOf(std::int32_t hWnd, std::int32_t uID)
{
    const auto it = icons().find(Key{hWnd, uID});
    return it == icons().end() ? nullptr : it->second.window.data();
}

bool trayHostPresent()
{
    if (hostForTesting())
        return *hostForTesting();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void setTrayHostForTesting(std::optional<bool> present)
{
    hostForTesting() = present;
}

} // namespace platform
