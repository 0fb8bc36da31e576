#pragma once
// The mounted volumes, our stand-in for drives, and the current folder each volume keeps.

#include <QByteArray>
#include <vector>

namespace tk
{

// A mounted volume: a real file system, shown by its mount path.
struct Volume {
    QByteArray mountPath;
    QByteArray device;
    QByteArray fsType;
};

// The machine's mounted volumes, root first, read from the mount table each time (pseudo file
// systems such as proc, sysfs, cgroup, tmpfs of the system and the like are left out).
std::vector<Volume> mountedVolumes();

// Reads the mount table from `file` (in the kernel's mountinfo format) instead of the process's
// own; empty: the process's own again. For tests.
void setMountTableFile(const QByteArray& file);

// Whether `path` is the mount path of a mounted volume.
bool isMountPath(const QByteArray& path);

// The volume whose mount path is the longest prefix of `folder`.
QByteArray volumeOf(const QByteArray& folder);

// The current folder that each volume keeps for the run (its root at first), and setting it:
// the folder list makes every folder it opens its volume's current one.
QByteArray volumeCurrentFolder(const QByteArray& mountPath);
void rememberFolder(const QByteArray& folder);

} // namespace tk
