// How names are shown and ordered.

#include "toolkit/FileNames.h"

#include <algorithm>
#include <cstring>

namespace tk
{

QString displayName(const QByteArray& name)
{
    return QString::fromUtf8(name);
}

// Bytes are compared after foldCase up to the shorter length, then the shorter name comes first.
// For example, "ab" comes before "abc". Names that are equal after folding and of the same length
// are ordered by their raw bytes, so the order stays strict for std::sort.
bool nameLess(const QByteArray& a, const QByteArray& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char* pa = a.constData();
    const char* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char ca = foldCase(pa[i]);
        const unsigned char cb = foldCase(pb[i]);
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return std::memcmp(pa, pb, static_cast<size_t>(n)) < 0;
}

void sortNames(std::vector<QByteArray>& names)
{
    std::sort(names.begin(), names.end(), nameLess);
}

} // namespace tk
