#include "platform/NotifyIcon.h"

#include "platform/CodePage.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Picture.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>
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
std::map<Key, QPointer<QSystemTrayIcon>>& icons()
{
    static std::map<Key, QPointer<QSystemTrayIcon>> table;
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

std::int32_t add(const Request& r)
{
    const Key key{r.hWnd, r.uID};
    if (icons().count(key) && icons()[key])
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
    if (r.uFlags & NIF_MESSAGE) {
        const std::int32_t hWnd = r.hWnd, uID = r.uID, message = r.uCallbackMessage;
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
    icons()[key] = icon;
    return 1;
}

std::int32_t remove(const Request& r)
{
    const auto it = icons().find(Key{r.hWnd, r.uID});
    if (it == icons().end())
        return 0;
    QPointer<QSystemTrayIcon> icon = it->second;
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
    return it == icons().end() ? nullptr : it->second.data();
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
