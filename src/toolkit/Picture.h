#pragma once
// Pictures handed around by handle, as windows hand out their icon: a handle names a picture for
// the whole run and can be turned back into the picture by whoever receives it.

#include <QIcon>

namespace tk
{

qint32 pictureHandle(const QIcon& icon); // the same icon (same cache key) keeps its handle
QIcon pictureFromHandle(qint32 handle);  // a null icon for an unknown handle

} // namespace tk
