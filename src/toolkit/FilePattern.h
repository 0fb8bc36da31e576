#pragma once
// The file list's pattern: a `;`-separated list of wildcards (`*` any run, `?` one character),
// letter case ignored. "*.ext" wildcards are checked as suffixes, the common case, inline.

#include "toolkit/FileNames.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <vector>

namespace tk
{

class FilePattern
{
public:
    explicit FilePattern(const QString& text = QString());

    bool matches(const char* name, size_t length) const
    {
        if (all_)
            return true;
        for (const QByteArray& suffix : suffixes_) {
            const size_t n = static_cast<size_t>(suffix.size());
            if (n > length)
                continue;
            const char* tail = name + (length - n);
            const char* s = suffix.constData();
            size_t i = 0;
            while (i < n && foldCase(tail[i]) == static_cast<unsigned char>(s[i]))
                ++i;
            if (i == n)
                return true;
        }
        return !wildcards_.empty() && matchesWildcard(name, length);
    }

private:
    bool matchesWildcard(const char* name, size_t length) const;

    bool all_ = false;
    std::vector<QByteArray> suffixes_;  // in lower case, without the leading "*"
    std::vector<QByteArray> wildcards_; // in lower case
};

} // namespace tk
