#pragma once
// File-system names: how they are shown and in which order the lists show them.
//
// Paths and names are file-system text: the bytes the system has for them (QByteArray), never
// re-encoded, so that a name that is not valid UTF-8 is still listed (shown with replacement
// characters) and its original bytes still reach whoever opens the file.

#include <QByteArray>
#include <QString>
#include <vector>

namespace tk
{

// How a file-system name is shown to the user.
QString displayName(const QByteArray& name);

// An ASCII letter in lower case; every other byte as it is.
struct FoldTable {
    unsigned char fold[256];
    constexpr FoldTable() : fold()
    {
        for (int c = 0; c < 256; ++c)
            fold[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
};
inline constexpr FoldTable kFold;

inline unsigned char foldCase(char c)
{
    return kFold.fold[static_cast<unsigned char>(c)];
}

// Letter case ignored (ASCII letters); names equal so are ordered by their bytes.
bool nameLess(const QByteArray& a, const QByteArray& b);

// Sorts names in the lists' order.
void sortNames(std::vector<QByteArray>& names);

} // namespace tk
