#pragma once
// The player control's stored start-up settings: the block of bytes kept in the window
// definition, decoded when the control is created.

#include <QByteArray>
#include <QString>

namespace media {

struct StartupSettings {
    QString URL;
    double rate = 1.0;
    qint32 balance = 0;
    double currentPosition = 0.0;
    QString defaultFrame;
    qint32 playCount = 1;
    bool autoStart = true;
    qint32 currentMarker = 0;
    bool invokeURLs = true;
    QString baseURL;
    qint32 volume = 50;
    bool mute = false;
    QString uiMode = QStringLiteral("full");
    bool stretchToFit = false;
    bool windowlessVideo = false;
    bool enabled = true;
    bool enableContextMenu = false;
    bool fullScreen = false;
    QString SAMIStyle;
    QString SAMILang;
    QString SAMIFilename;
    QString captioningID;
    bool enableErrorDialogs = false;
    qint32 extentX = 0; // 0.01 mm
    qint32 extentY = 0;
};

// Decodes the block: a 32-bit version word 0x300, 23 tagged values in the order of the fields
// above, then the extent. A malformed block raises tk::Error.
StartupSettings decodeStartupBlock(const QByteArray& block);

} // namespace media
