#pragma once
// Folder paths and folder reading for the folder browser's lists. Folders are read with
// opendir/readdir straight into byte strings: no re-encoding, and a stat only where the directory
// entry does not already tell a file from a folder.

#include "toolkit/Error.h"

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tk
{

// The process's current folder; when it is gone, home, or the root.
QByteArray currentFolder();

// An absolute path without ".", "..", doubled or trailing separators ("/" alone at the root).
QByteArray cleanPath(const QByteArray& path);

// Whether `folder` is `root` or lies below it.
bool isUnder(const QByteArray& folder, const QByteArray& root);

// The folder that holds `folder` ("/" for the root itself).
QByteArray parentFolder(const QByteArray& folder);

// Raises the error that a folder which could not be opened or read (errno `error`) reports.
[[noreturn]] void raiseFolderError(int error, const QByteArray& folder);

// Raises as reading would when `folder` cannot be opened; reads none of its entries.
void checkFolder(const QByteArray& folder);

enum class EntryKind { File, Folder };

// Calls `take(name, length)` for every entry of `folder` of the given kind whose name does not
// start with a dot and passes `accept(name, length)`; symbolic links count as what they point to.
// A folder that cannot be opened or read raises.
template <class Accept, class Take>
void readFolder(const QByteArray& folder, EntryKind kind, Accept&& accept, Take&& take)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        raiseFolderError(errno, folder);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        raiseFolderError(error, folder);
    }
    const unsigned char wanted = kind == EntryKind::File ? DT_REG : DT_DIR;
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;
        const size_t length = std::strlen(name);
        if (!accept(name, length))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat st;
            if (::fstatat(fd, name, &st, 0) != 0)
                continue; // a dangling link or an entry that just went
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == wanted)
            take(name, length);
    }
    ::closedir(dir);
    if (error != 0)
        raiseFolderError(error, folder);
}

} // namespace tk
