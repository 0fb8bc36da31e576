/*
 * Decodes the player control's stored start-up block into StartupSettings. A Reader walks the
 * bytes with one cursor. Each typed read first checks the value's type tag and that enough bytes
 * remain, and raises tk::Error through fail() with the byte offset where decoding stopped.
 * decodeStartupBlock checks the version word and then reads every field in its fixed stored order.
 * A block with a wrong tag, a short tail or extra bytes after the extent is rejected rather than
 * partly decoded.
 */
#include "media/StartupBlock.h"
#include "toolkit/Error.h"

#include <QtEndian>
#include <cstring>

namespace media {
namespace {

// Variant type tags of the stored values.
constexpr quint16 vtI4 = 3;
constexpr quint16 vtR8 = 5;
constexpr quint16 vtBstr = 8;
constexpr quint16 vtBool = 11;

// Keeps only a reference to the bytes, so the block must outlive the reader, as it does inside
// decodeStartupBlock.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}

    // need() fails before memcpy can read past the end. The value is then converted from
    // little-endian and the cursor moves past it.
    template <class T> T raw()
    {
        need(sizeof(T));
        T value;
        std::memcpy(&value, bytes_.constData() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return qFromLittleEndian(value);
    }
    void expectTag(quint16 tag)
    {
        const quint16 found = raw<quint16>();
        if (found != tag)
            fail(QStringLiteral("value of type %1 where %2 was expected").arg(found).arg(tag));
    }
    QString text()
    {
        expectTag(vtBstr);
        const quint32 count = raw<quint32>();
        // The byte count includes a two-byte terminating NUL, so it must be even and at least 2.
        // For example, a count of 6 yields the characters at offsets 0 and 2 and the NUL at offset
        // 4.
        if (count < 2 || count % 2 != 0)
            fail(QStringLiteral("text of %1 bytes").arg(count));
        need(count);
        QString s;
        for (quint32 i = 0; i + 2 < count; i += 2) {
            char16_t c;
            std::memcpy(&c, bytes_.constData() + pos_ + i, 2);
            s.append(QChar(qFromLittleEndian(c)));
        }
        char16_t nul;
        std::memcpy(&nul, bytes_.constData() + pos_ + count - 2, 2);
        if (nul != 0)
            fail(QStringLiteral("text without its terminating NUL"));
        pos_ += count;
        return s;
    }
    double real()
    {
        expectTag(vtR8);
        const quint64 bits = raw<quint64>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    qint32 integer()
    {
        expectTag(vtI4);
        return raw<qint32>();
    }
    bool boolean()
    {
        expectTag(vtBool);
        // A stored Boolean is 16 bits wide: 0 is false and -1 is true, and any other value marks
        // the block as damaged.
        const qint16 v = raw<qint16>();
        if (v != 0 && v != -1)
            fail(QStringLiteral("Boolean %1").arg(v));
        return v != 0;
    }
    bool atEnd() const { return pos_ == bytes_.size(); }
    [[noreturn]] void fail(const QString& what)
    {
        tk::raise(tk::err::InvalidPropertyValue,
                  QStringLiteral("Stored player settings are damaged at byte %1: %2")
                      .arg(pos_)
                      .arg(what));
    }

private:
    void need(qsizetype n)
    {
        if (pos_ + n > bytes_.size())
            fail(QStringLiteral("the block ends early"));
    }
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
};

} // namespace

StartupSettings decodeStartupBlock(const QByteArray& block)
{
    Reader r(block);
    // Any version word other than 0x300 stops decoding before any field is read.
    if (r.raw<quint32>() != 0x300)
        r.fail(QStringLiteral("unknown version"));
    StartupSettings s;
    s.URL = r.text();
    s.rate = r.real();
    s.balance = r.integer();
    s.currentPosition = r.real();
    s.defaultFrame = r.text();
    s.playCount = r.integer();
    s.autoStart = r.boolean();
    s.currentMarker = r.integer();
    s.invokeURLs = r.boolean();
    s.baseURL = r.text();
    s.volume = r.integer();
    s.mute = r.boolean();
    s.uiMode = r.text();
    s.stretchToFit = r.boolean();
    s.windowlessVideo = r.boolean();
    s.enabled = r.boolean();
    s.enableContextMenu = r.boolean();
    s.fullScreen = r.boolean();
    s.SAMIStyle = r.text();
    s.SAMILang = r.text();
    s.SAMIFilename = r.text();
    s.captioningID = r.text();
    s.enableErrorDialogs = r.boolean();
    // The two extent values carry no type tag, so they are read raw.
    s.extentX = r.raw<qint32>();
    s.extentY = r.raw<qint32>();
    // Bytes left after the extent mean the layout does not match, so the block is rejected.
    if (!r.atEnd())
        r.fail(QStringLiteral("bytes after the extent"));
    return s;
}

} // namespace media
