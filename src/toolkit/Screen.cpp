/*
 * Works out twips per pixel from the primary screen's logical DPI. It also keeps a process-wide
 * two-way table between icons and integer picture handles, filled on demand by pictureHandle.
 */
#include "toolkit/Screen.h"
#include "toolkit/Picture.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>

namespace tk
{

float Screen::TwipsPerPixelX()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    // Without a screen or with a non-positive DPI, 96 is assumed: 1440 / 96 = 15.
    return static_cast<float>(1440.0 / (dpi > 0 ? dpi : 96.0));
}

namespace
{
struct PictureTable {
    QHash<qint64, qint32> byKey;
    QHash<qint32, QIcon> byHandle;
    qint32 next = 0x1000;
};
PictureTable& pictures()
{
    static PictureTable table;
    return table;
}
} // namespace

qint32 pictureHandle(const QIcon& icon)
{
    if (icon.isNull())
        return 0;
    auto& t = pictures();
    // Icons are matched by cache key, so copies of one icon share a handle. A null icon gets 0.
    const auto it = t.byKey.constFind(icon.cacheKey());
    if (it != t.byKey.constEnd())
        return *it;
    // Handles are only ever added, never removed, so a handle stays valid for the rest of the run.
    const qint32 handle = t.next;
    t.next += 4;
    t.byKey.insert(icon.cacheKey(), handle);
    t.byHandle.insert(handle, icon);
    return handle;
}

QIcon pictureFromHandle(qint32 handle)
{
    return pictures().byHandle.value(handle);
}

} // namespace tk
