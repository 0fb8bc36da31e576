/*
 * Writes small test files byte by byte. WAV and TGA headers are assembled with little-endian
 * helpers, pictures come from QImage, and text files are built in memory. Apart from writePicture,
 * every writer ends in writeBytes, which reports success only when the whole buffer reached the
 * file.
 */
#include "support/TestMedia.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <cmath>

namespace testing_support
{

namespace
{

// Little-endian whatever the host, as the RIFF and TGA header fields both require.
void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

bool writeWav(const QString& path, double seconds, double frequencyHz, int sampleRate)
{
    // Example: 0.5 s at 8000 Hz gives 4000 samples and 8000 data bytes, so the RIFF size field
    // below is 8036.
    const auto samples = static_cast<quint32>(std::lround(seconds * sampleRate));
    const quint32 dataBytes = samples * 2;
    QByteArray out;
    out.reserve(44 + static_cast<int>(dataBytes));
    out.append("RIFF");
    // 36 is the header after this field: "WAVE", the 8-byte fmt chunk head and its 16 bytes, and
    // the 8-byte data chunk head.
    put32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    put32(out, 16);                                   // format chunk size
    put16(out, 1);                                    // PCM
    put16(out, 1);                                    // mono
    put32(out, static_cast<quint32>(sampleRate));     // frames per second
    put32(out, static_cast<quint32>(sampleRate) * 2); // bytes per second
    put16(out, 2);                                    // bytes per frame
    put16(out, 16);                                   // bits per sample
    out.append("data");
    put32(out, dataBytes);
    // Phase advance per sample; at 440 Hz and 8000 Hz one cycle spans about 18.2 samples.
    const double step = 2.0 * M_PI * frequencyHz / sampleRate;
    for (quint32 i = 0; i < samples; ++i)
        put16(out,
              static_cast<quint16>(static_cast<qint16>(std::lround(8000 * std::sin(step * i)))));
    return writeBytes(path, out);
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // False when the file cannot be opened or fewer bytes were written; Truncate replaces any
    // earlier content.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

bool writeCorrupt(const QString& path, int bytes)
{
    // Plain text: no sync words, no magic numbers, nothing a demuxer could take for a stream.
    const QByteArray line = "This is not a media file, only some text written by a test.\n";
    QByteArray out;
    // Repeats the line until the buffer holds at least `bytes`, then cuts the last copy short to
    // the exact size.
    while (out.size() < bytes)
        out.append(line);
    out.truncate(bytes);
    return writeBytes(path, out);
}

bool writeEmpty(const QString& path)
{
    return writeBytes(path, QByteArray());
}

bool writePicture(const QString& path, const QColor& colour, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // The format follows the suffix; false for an unknown suffix or a failed write.
    return image.save(path);
}

bool writeTga(const QString& path, const QColor& colour, const QSize& size)
{
    // Zero id length, no colour map and a zero origin; byte 2 is the image type.
    QByteArray out(12, '\0');
    out[2] = 2; // true colour, uncompressed
    // Width and height fill header bytes 12 to 15, which completes the 18-byte header.
    put16(out, static_cast<quint16>(size.width()));
    put16(out, static_cast<quint16>(size.height()));
    out.append(char(32)); // bits per pixel
    out.append(char(8));  // alpha bits, rows from the bottom
    // TGA stores each pixel in blue, green, red, alpha order.
    const char pixel[4] = {char(colour.blue()), char(colour.green()), char(colour.red()),
                           char(255)};
    for (int i = 0; i < size.width() * size.height(); ++i)
        out.append(pixel, 4);
    return writeBytes(path, out);
}

bool writeFile(const QString& path, const std::string& bytes)
{
    return writeBytes(path, QByteArray::fromStdString(bytes));
}

bool writePlaylist(const QString& path, const QStringList& entries)
{
    QByteArray out = "#EXTM3U\n";
    for (const QString& entry : entries)
        out.append(QFile::encodeName(entry) + '\n');
    return writeBytes(path, out);
}

} // namespace testing_support
