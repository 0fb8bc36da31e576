#include "media/mpv/Playlist.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace media::mpv
{

namespace
{

enum class Kind { None, M3u, Pls };

// How much of a file with a playlist's name is looked at to tell text from a medium.
constexpr qint64 kSniffBytes = 4096;

Kind kindByName(const QByteArray& path)
{
    const QByteArray lower = path.toLower();
    if (lower.endsWith(".m3u") || lower.endsWith(".m3u8"))
        return Kind::M3u;
    if (lower.endsWith(".pls"))
        return Kind::Pls;
    return Kind::None;
}

// Reads at most `limit` bytes of the file at `path` if it is a regular file. Opened without
// blocking, so that a named pipe put in the file's place cannot hold the caller up.
bool readRegular(const QByteArray& path, qint64 limit, QByteArray& out, struct stat& info)
{
    out.clear();
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        out.resize(static_cast<qsizetype>(std::min<qint64>(limit, info.st_size)));
        qsizetype got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, static_cast<size_t>(out.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        out.truncate(got);
    }
    ::close(fd);
    return ok;
}

QByteArray withoutBom(const QByteArray& text)
{
    return text.startsWith("\xef\xbb\xbf") ? text.mid(3) : text;
}

// An .m3u/.m3u8 file: one entry a line; lines starting with '#' are comments or tags.
std::vector<QByteArray> m3uEntries(const QByteArray& text)
{
    std::vector<QByteArray> entries;
    for (const QByteArray& raw : withoutBom(text).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            entries.push_back(line);
    }
    return entries;
}

// A .pls file: "FileN=entry" lines, in the order of their numbers N; an empty entry stays empty.
std::vector<QByteArray> plsEntries(const QByteArray& text)
{
    std::vector<std::pair<long, QByteArray>> numbered;
    for (const QByteArray& raw : withoutBom(text).split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        if (equals < 5 || line.left(4).toLower() != "file")
            continue;
        bool ok = false;
        const long number = line.mid(4, equals - 4).trimmed().toLong(&ok);
        if (ok)
            numbered.emplace_back(number, line.mid(equals + 1).trimmed());
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QByteArray> entries;
    entries.reserve(numbered.size());
    for (auto& [number, entry] : numbered)
        entries.push_back(std::move(entry));
    return entries;
}

// "scheme://..." with a scheme of letters, digits, '+', '-' and '.'.
bool hasScheme(const QByteArray& entry)
{
    const qsizetype colon = entry.indexOf("://");
    if (colon < 1 || !std::isalpha(static_cast<unsigned char>(entry[0])))
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(entry[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// A network address that libmpv plays from (a web radio's stream, say). Other schemes than these
// are not handed on.
bool isNetworkAddress(const QByteArray& entry)
{
    if (!hasScheme(entry))
        return false;
    const QByteArray scheme = entry.left(entry.indexOf("://")).toLower();
    static const char* const kSchemes[] = {"http", "https", "ftp", "rtsp", "rtmp", "mms", "mmsh"};
    return std::any_of(std::begin(kSchemes), std::end(kSchemes),
                       [&](const char* known) { return scheme == known; });
}

// An entry as a local path: taken from the playlist's folder unless absolute; a file URL
// decoded. False for anything that names no local file (another kind of URL).
bool resolve(const QByteArray& entry, const QByteArray& playlist, QByteArray& path)
{
    if (entry.left(7).toLower() == "file://") {
        QByteArray rest = entry.mid(7);
        if (!rest.startsWith('/')) {
            const qsizetype slash = rest.indexOf('/');
            if (slash < 0 || rest.left(slash).toLower() != "localhost")
                return false;
            rest = rest.mid(slash);
        }
        path = QByteArray::fromPercentEncoding(rest);
        return true;
    }
    if (hasScheme(entry))
        return false;
    if (entry.startsWith('/')) {
        path = entry;
        return true;
    }
    const qsizetype slash = playlist.lastIndexOf('/');
    path = (slash >= 0 ? playlist.left(slash + 1) : QByteArray()) + entry;
    return true;
}

class Expansion
{
public:
    explicit Expansion(const PlaylistLimits& limits) : limits_(limits), bytesLeft_(limits.bytes) {}

    std::vector<MediaEntry> take() { return std::move(entries_); }

    // One entry: another playlist is put in its place; anything else is tried when its turn
    // comes (a medium, or a path refused then: a folder, a pipe, nothing at all). Returns whether
    // it was taken for a playlist (a file with a playlist's name that holds text).
    bool addEntry(const QByteArray& path, int depth)
    {
        const Kind kind = kindByName(path);
        struct stat info {
        };
        QByteArray head;
        // A file with a playlist's name that holds binary data is taken for a medium.
        if (kind == Kind::None || !readRegular(path, kSniffBytes, head, info) ||
            head.contains('\0')) {
            add(path);
            return false;
        }
        const bool inChain = std::any_of(chain_.begin(), chain_.end(), [&](const auto& id) {
            return id.first == info.st_dev && id.second == info.st_ino;
        });
        if (inChain) {
            add(path, QStringLiteral("the playlist leads back to itself"));
            return true;
        }
        if (depth > limits_.depth) {
            add(path, QStringLiteral("playlists nested too deeply"));
            return true;
        }
        QByteArray text;
        if (info.st_size > bytesLeft_ || !readRegular(path, bytesLeft_, text, info)) {
            add(path, QStringLiteral("the playlist is too large"));
            return true;
        }
        addPlaylist(path, kind, text, info, depth);
        return true;
    }

private:
    // Adds the playlist at `path` (read already: `text`, `info`) as entries, `depth` deep.
    void addPlaylist(const QByteArray& path, Kind kind, const QByteArray& text,
                     const struct stat& info, int depth)
    {
        bytesLeft_ -= text.size();
        chain_.emplace_back(info.st_dev, info.st_ino);
        const std::vector<QByteArray> entries =
            kind == Kind::Pls ? plsEntries(text) : m3uEntries(text);
        for (const QByteArray& entry : entries) {
            if (full())
                break;
            if (entry.isEmpty())
                continue; // an empty entry names nothing (and never the playlist's folder)
            QByteArray resolved;
            if (isNetworkAddress(entry))
                addStream(entry);
            else if (!resolve(entry, path, resolved))
                add(entry, QStringLiteral("not a local file"));
            else
                addEntry(resolved, depth + 1);
        }
        chain_.pop_back();
    }

    bool full() const
    {
        return entries_.size() >= static_cast<size_t>(std::max(0, limits_.entries));
    }

    void add(const QByteArray& path, const QString& refusal = {})
    {
        if (!full())
            entries_.push_back({path, refusal});
    }

    void addStream(const QByteArray& address)
    {
        if (!full())
            entries_.push_back({address, {}, true});
    }

    PlaylistLimits limits_;
    qint64 bytesLeft_;
    std::vector<std::pair<dev_t, ino_t>> chain_; // the playlists being read, outermost first
    std::vector<MediaEntry> entries_;
};

} // namespace

std::vector<MediaEntry> expandMedium(const QByteArray& path, bool& isPlaylist,
                                     const PlaylistLimits& limits)
{
    Expansion expansion(limits);
    isPlaylist = expansion.addEntry(path, 1);
    return expansion.take();
}

QString refusalFor(const QByteArray& path)
{
    struct stat info {
    };
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0)
        return errno == EACCES && !path.isEmpty() ? QStringLiteral("access denied")
                                                  : QStringLiteral("file not found");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("it is a folder, not a media file");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("not a media file");
    return {};
}

QString displayName(const QByteArray& path)
{
    const QString decoded = QFile::decodeName(path);
    const QString name = QFileInfo(decoded).fileName();
    return name.isEmpty() ? decoded : name;
}

} // namespace media::mpv
