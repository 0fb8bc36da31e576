// Folder paths and the errors of folders that cannot be read.

#include "toolkit/FolderReading.h"

#include "toolkit/FileNames.h"

#include <QList>
#include <algorithm>
#include <vector>

namespace tk
{

QByteArray currentFolder()
{
    // Starts at 4096 bytes and doubles on ERANGE (8192, 16384, …) until getcwd fits the path.
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return QByteArray(buffer.data());
        // Any other error, such as a removed current folder, leaves the loop for the fallback
        // below.
        if (errno != ERANGE)
            break;
        buffer.resize(buffer.size() * 2);
    }
    // The current folder is gone: start at home, or at the root.
    const char* home = ::getenv("HOME");
    // HOME is used only when it is absolute. An unset, empty or relative value gives "/".
    return (home && *home == '/') ? QByteArray(home) : QByteArray("/");
}

QByteArray cleanPath(const QByteArray& path)
{
    // A relative path is joined to the current folder first, so the result is always absolute.
    const QByteArray absolute = path.startsWith('/') ? path : currentFolder() + '/' + path;
    std::vector<QByteArray> parts;
    for (const QByteArray& part : absolute.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // ".." drops the last kept part. At the root there is nothing to drop, so "/a/../../b"
        // gives "/b".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty())
        return QByteArrayLiteral("/");
    QByteArray result;
    for (const QByteArray& part : parts)
        result += '/' + part;
    return result;
}

bool isUnder(const QByteArray& folder, const QByteArray& root)
{
    // Every absolute path lies under "/". The rule below would otherwise demand a slash after the
    // root's own slash.
    if (root == "/")
        return folder.startsWith('/');
    // The separator test keeps "/homer" from counting as under "/home". at(root.size()) is in
    // range, because folder starts with root and differs from it, so it is longer.
    return folder == root || (folder.startsWith(root) && folder.at(root.size()) == '/');
}

QByteArray parentFolder(const QByteArray& folder)
{
    // Cuts at the last slash, so "/a/b" gives "/a". The minimum of one byte makes "/a" and "/"
    // give "/" rather than an empty string.
    return folder.left(std::max<qsizetype>(folder.lastIndexOf('/'), 1));
}

void raiseFolderError(int error, const QByteArray& folder)
{
    // Errors not listed below keep this general access error.
    int number = err::PathFileAccessError;
    QString what = QStringLiteral("Path/File access error");
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        number = err::PathNotFound;
        what = QStringLiteral("Path not found");
        break;
    case EACCES:
    case EPERM:
        number = err::PermissionDenied;
        what = QStringLiteral("Permission denied");
        break;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
        number = err::DeviceUnavailable;
        what = QStringLiteral("Device unavailable");
        break;
    default:
        break;
    }
    raise(number,
          QStringLiteral("%1: %2 (%3)")
              .arg(what, displayName(folder), QString::fromLocal8Bit(std::strerror(error))));
}

void checkFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        raiseFolderError(errno, folder);
    ::close(fd);
}

} // namespace tk
