#pragma once
// What a medium is made of: a playlist file (.m3u, .m3u8, .pls) is read here and its entries,
// with the entries of the playlists it names, become one flat list of files; libmpv is only ever
// handed single files.
//
// Paths stay bytes from end to end: a file name that is not valid UTF-8 plays like any other.
// Reading is bounded: a playlist that leads back to itself (directly or through others), one
// nested too deeply, too many entries or too many bytes never make the list grow without end.

#include <QByteArray>
#include <QString>
#include <vector>

namespace media::mpv
{

// One entry of a medium: a file to play, a network address to play from, or one refused already
// while the list was read.
struct MediaEntry {
    QByteArray path;
    QString refusal;     // why it cannot play ("" when it is to be tried)
    bool stream = false; // a network address (a web radio, say): no local file to look at first
};

struct PlaylistLimits {
    int depth = 8;                   // playlists inside playlists, the first one counted
    int entries = 100000;            // entries of the whole medium
    qint64 bytes = 64 * 1024 * 1024; // playlist text read for the whole medium
};

// The medium at `path` as a list of entries: for a playlist file its entries in order (nested
// playlists expanded in place; empty entries left out), else `path` alone. `isPlaylist` tells
// which. `path` itself is expected to be a regular file (see refusalFor).
std::vector<MediaEntry> expandMedium(const QByteArray& path, bool& isPlaylist,
                                     const PlaylistLimits& limits = {});

// Why the file at `path` cannot be opened as a medium, "" when it is a regular file: only those
// are opened, so a named pipe or a device whose writer never writes cannot hold playback up.
QString refusalFor(const QByteArray& path);

// The name a path is shown by: its last component, decoded as file names are.
QString displayName(const QByteArray& path);

} // namespace media::mpv
