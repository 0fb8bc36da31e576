// Wildcard matching for the file list's pattern.

#include "toolkit/FilePattern.h"

#include <QStringList>

namespace tk
{

namespace
{

// One character: a UTF-8 lead byte with its continuation bytes (or a single stray byte).
const char* nextChar(const char* s, const char* end)
{
    // Steps past the lead byte first, so even a stray continuation byte moves the pointer on by at
    // least one and the caller's loop ends.
    ++s;
    while (s < end && (static_cast<unsigned char>(*s) & 0xC0) == 0x80)
        ++s;
    return s;
}

// A greedy match that remembers only the latest `*`. On a mismatch the star takes one more
// character of the name and the rest of the pattern is tried again from there. Example: "a*c"
// against "abbc". The `*` records "bbc", then "c" fails on "b" twice, so the star absorbs both
// "b"s and "c" matches the last byte. Only name bytes are folded here, so the pattern must already
// be in lower case.
bool wildcardMatch(const char* p, const char* pEnd, const char* s, const char* sEnd)
{
    const char* starP = nullptr;
    const char* starS = nullptr;
    while (s < sEnd) {
        if (p < pEnd && *p == '*') {
            starP = ++p;
            starS = s;
        } else if (p < pEnd && *p == '?') {
            ++p;
            s = nextChar(s, sEnd);
        } else if (p < pEnd && static_cast<unsigned char>(*p) == foldCase(*s)) {
            ++p;
            ++s;
        } else if (starP) {
            p = starP;
            // Resumes after one whole UTF-8 character, so `*`, like `?`, never splits a character.
            s = starS = nextChar(starS, sEnd);
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "abc*" matches "abc".
    while (p < pEnd && *p == '*')
        ++p;
    return p == pEnd;
}

} // namespace

FilePattern::FilePattern(const QString& text)
{
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        QByteArray wildcard = part.trimmed().toUtf8();
        if (wildcard.isEmpty())
            continue;
        // Folded once here so that matching has to fold only the name's bytes.
        for (char& c : wildcard)
            c = static_cast<char>(foldCase(c));
        if (wildcard == "*" || wildcard == "*.*") {
            all_ = true;
        } else if (wildcard.startsWith('*') && !wildcard.mid(1).contains('*') &&
                   !wildcard.mid(1).contains('?')) {
            suffixes_.push_back(wildcard.mid(1));
        } else {
            wildcards_.push_back(wildcard);
        }
    }
}

bool FilePattern::matchesWildcard(const char* name, size_t length) const
{
    for (const QByteArray& wildcard : wildcards_) {
        if (wildcardMatch(wildcard.constData(), wildcard.constData() + wildcard.size(), name,
                          name + length))
            return true;
    }
    return false;
}

} // namespace tk
