#pragma once
// Small media files that tests write for themselves: a tone as WAV, a picture, a playlist, and
// files that only look like media. MIDI files are made with MidiWriter.h and written with
// writeFile.

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <string>

namespace testing_support
{

// A 16-bit mono PCM WAV file holding `seconds` of a sine tone.
bool writeWav(const QString& path, double seconds, double frequencyHz = 440.0,
              int sampleRate = 8000);

// A file of `bytes` bytes that no player recognises as media (whatever its name says).
bool writeCorrupt(const QString& path, int bytes = 8192);

// A file of zero bytes.
bool writeEmpty(const QString& path);

// A picture filled with one colour, in the format its suffix names (png, jpg, bmp...).
bool writePicture(const QString& path, const QColor& colour, const QSize& size = QSize(64, 48));
// An uncompressed 32-bit TGA picture of one colour, fully opaque.
bool writeTga(const QString& path, const QColor& colour, const QSize& size);

// A file holding exactly `bytes`.
bool writeFile(const QString& path, const std::string& bytes);

// A file holding exactly `bytes` (a playlist written by hand, say).
bool writeBytes(const QString& path, const QByteArray& bytes);

// An .m3u playlist naming `entries` (absolute paths), one a line.
bool writePlaylist(const QString& path, const QStringList& entries);

} // namespace testing_support
