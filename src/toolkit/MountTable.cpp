// The mount table, read from /proc/self/mountinfo.

#include "toolkit/MountTable.h"

#include "toolkit/FolderReading.h"

#include <QList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace tk
{

namespace
{

QByteArray& mountTableFile()
{
    // A function-local static, so that setMountTableFile redirects every later read.
    static QByteArray file = QByteArrayLiteral("/proc/self/mountinfo");
    return file;
}

// Undoes the octal escapes (\040 and the like) of the kernel's mount table.
QByteArray unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // A backslash is decoded only when three octal digits follow and the first is 0 to 3, so
        // the value fits in a byte; "\040" becomes byte 32. Otherwise it is copied as is.
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field.at(i + 1), b = field.at(i + 2), d = field.at(i + 3);
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                out += static_cast<char>(((a - '0') << 6) | ((b - '0') << 3) | (d - '0'));
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool isPseudoFileSystem(const QByteArray& type)
{
    static const char* const kPseudo[] = {
        "proc",     "sysfs",    "cgroup",    "cgroup2",    "devtmpfs",    "devpts",
        "mqueue",   "debugfs",  "tracefs",   "securityfs", "pstore",      "bpf",
        "configfs", "fusectl",  "hugetlbfs", "autofs",     "binfmt_misc", "rpc_pipefs",
        "nsfs",     "efivarfs", "selinuxfs", "ramfs",      "fuse.portal", "fuse.gvfsd-fuse",
    };
    for (const char* pseudo : kPseudo) {
        if (type == pseudo)
            return true;
    }
    return false;
}

// Dropped: pseudo types, anything under /proc or /sys, tmpfs under /run or /dev, and squashfs
// under /snap.
bool isInteresting(const QByteArray& mountPath, const QByteArray& type, const QByteArray& root)
{
    if (isPseudoFileSystem(type))
        return false;
    if (isUnder(mountPath, "/proc") || isUnder(mountPath, "/sys"))
        return false;
    if (type == "tmpfs" && (isUnder(mountPath, "/run") || isUnder(mountPath, "/dev")))
        return false;
    if (type == "squashfs" && isUnder(mountPath, "/snap"))
        return false;
    // Files bound over files (containers' /etc/hosts and the like) are no volumes. Only such
    // part-mounts are looked at: a stat of an unreachable network volume could hang.
    if (root == "/")
        return true;
    // Reached only for a mount of part of a file system (its root field is not "/"). It is kept
    // only if the mount path is a folder, so a single bound file or a failing stat drops it.
    struct stat st;
    return ::stat(mountPath.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder each volume keeps for the run.
std::map<QByteArray, QByteArray>& volumeFolders()
{
    // Maps each mount path to the folder last remembered on it. Entries live for the whole
    // process.
    static std::map<QByteArray, QByteArray> folders;
    return folders;
}

} // namespace

std::vector<Volume> mountedVolumes()
{
    std::vector<Volume> volumes;
    // A missing or unreadable table gives an empty list, to which only the root is added below.
    if (FILE* table = std::fopen(mountTableFile().constData(), "re")) {
        char* line = nullptr;
        size_t capacity = 0;
        ssize_t length;
        // getline grows line as needed; the buffer is freed once, after the loop.
        while ((length = ::getline(&line, &capacity, table)) > 0) {
            // id parent major:minor root mount-point options [optional...] - type source super
            const QList<QByteArray> fields = QByteArray(line, length).trimmed().split(' ');
            // The optional fields vary in number, so the type and source are found after the lone
            // "-". Fields 0 to 5 are fixed, so a dash before index 6 or without two fields after
            // it marks a malformed line, which is skipped.
            const qsizetype dash = fields.indexOf(QByteArrayLiteral("-"));
            if (dash < 6 || dash + 2 >= fields.size())
                continue;
            // Field 4 is the mount point, dash+2 the source (stored as device) and dash+1 the
            // type.
            Volume volume{unescapeMountField(fields.at(4)), unescapeMountField(fields.at(dash + 2)),
                          unescapeMountField(fields.at(dash + 1))};
            if (!isInteresting(volume.mountPath, volume.fsType, unescapeMountField(fields.at(3))))
                continue;
            // A later mount on the same path hides the earlier one.
            auto same = std::find_if(volumes.begin(), volumes.end(), [&](const Volume& v) {
                return v.mountPath == volume.mountPath;
            });
            // The earlier entry keeps its place but takes the later mount's device and type.
            if (same != volumes.end())
                *same = volume;
            else
                volumes.push_back(volume);
        }
        std::free(line);
        std::fclose(table);
    }
    // The root is always present, even if the table could not be read or the filter removed it. In
    // that case its device and type are empty.
    if (std::none_of(volumes.begin(), volumes.end(),
                     [](const Volume& v) { return v.mountPath == "/"; }))
        volumes.push_back(Volume{QByteArrayLiteral("/"), QByteArray(), QByteArray()});
    // Byte order puts "/" first, since every other mount path starts with "/" and is longer.
    std::sort(volumes.begin(), volumes.end(),
              [](const Volume& a, const Volume& b) { return a.mountPath < b.mountPath; });
    return volumes;
}

void setMountTableFile(const QByteArray& file)
{
    // An empty argument restores the process's own table.
    mountTableFile() = file.isEmpty() ? QByteArrayLiteral("/proc/self/mountinfo") : file;
}

bool isMountPath(const QByteArray& path)
{
    // Re-reads and re-filters the whole table on each call.
    const std::vector<Volume> volumes = mountedVolumes();
    return std::any_of(volumes.begin(), volumes.end(),
                       [&](const Volume& v) { return v.mountPath == path; });
}

QByteArray volumeOf(const QByteArray& folder)
{
    const QByteArray path = cleanPath(folder);
    QByteArray best = QByteArrayLiteral("/");
    for (const Volume& volume : mountedVolumes()) {
        // The longest matching mount path wins. For "/home/a/b" with "/" and "/home" mounted, the
        // result is "/home"; with no match it stays "/".
        if (volume.mountPath.size() > best.size() && isUnder(path, volume.mountPath))
            best = volume.mountPath;
    }
    return best;
}

QByteArray volumeCurrentFolder(const QByteArray& mountPath)
{
    const auto& folders = volumeFolders();
    const auto it = folders.find(mountPath);
    // A volume that has never been remembered starts at its mount path.
    return it != folders.end() ? it->second : mountPath;
}

void rememberFolder(const QByteArray& folder)
{
    // The key comes from the cleaned path, but the folder is stored exactly as given.
    volumeFolders()[volumeOf(folder)] = folder;
}

} // namespace tk
