// frmAbout's operations: OK, the System Information launcher and the registry value reader.

#include "about/frmAbout.h"

#include "platform/CodePage.h"
#include "platform/ProgramStart.h"
#include "toolkit/Services.h"

#include <array>

namespace
{

// Where the System Information tool is registered.
const QString gREGKEYSYSINFO = QStringLiteral(R"(SOFTWARE\Microsoft\Shared Tools\MSINFO)");
const QString gREGVALSYSINFO = QStringLiteral("PATH");
const QString gREGKEYSYSINFOLOC = QStringLiteral(R"(SOFTWARE\Microsoft\Shared Tools Location)");
const QString gREGVALSYSINFOLOC = QStringLiteral("MSINFO");
const QString gSYSINFOEXE = QStringLiteral(R"(\MSINFO32.EXE)");
const QString gSYSINFOUNAVAILABLE =
    QStringLiteral("System Information Is Unavailable At This Time");

} // namespace

frmAbout& theAboutWindow()
{
    // Held for the whole run and never destroyed: the program ends only once it is unloaded.
    static frmAbout* const instance = new frmAbout;
    return *instance;
}

void frmAbout::cmdOK_Click()
{
    Unload();
}

void frmAbout::StartSysInfo()
{
    QString SysInfoPath;
    // Every failure on the way, an error included, ends at the message.
    const auto started = [&]() -> bool {
        try {
            platform::HKEY root = platform::HKEY_LOCAL_MACHINE;
            QString key = gREGKEYSYSINFO;
            QString value = gREGVALSYSINFO;
            if (!GetKeyValue(root, key, value, SysInfoPath)) {
                // Not registered by its path: look in the folder registered for it.
                key = gREGKEYSYSINFOLOC;
                value = gREGVALSYSINFOLOC;
                if (!GetKeyValue(root, key, value, SysInfoPath))
                    return false;
                const QString toolPath = SysInfoPath + gSYSINFOEXE;
                if (tk::Dir(toolPath, tk::vbNormal).isEmpty())
                    return false;
                SysInfoPath = toolPath;
            }
            // The tool path names the program as a whole, blanks and all.
            platform::ShellFile(SysInfoPath, platform::vbNormalFocus);
            return true;
        } catch (...) {
            return false;
        }
    };
    if (!started())
        tk::MsgBox(gSYSINFOUNAVAILABLE, tk::vbOKOnly);
}

bool frmAbout::GetKeyValue(platform::HKEY& KeyRoot, QString& KeyName, QString& SubKeyRef,
                           QString& KeyVal)
{
    using namespace platform;
    HKEY hKey = 0;
    DWORD KeyValType = 0;
    std::array<unsigned char, 1024> tmpVal{}; // every byte zero
    DWORD KeyValSize = static_cast<DWORD>(tmpVal.size());

    // Read rights are all it takes: a key the account may read but not write is read.
    if (RegOpenKeyExA(KeyRoot, toAnsi(KeyName).constData(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
        KeyVal = QString();
        return false;
    }
    if (RegQueryValueExA(hKey, toAnsi(SubKeyRef).constData(), nullptr, &KeyValType, tmpVal.data(),
                         &KeyValSize) != ERROR_SUCCESS) {
        KeyVal = QString();
        RegCloseKey(hKey);
        return false;
    }

    // A trailing zero byte (a text's terminator) goes, whatever the type; only the last byte is
    // looked at. A value without data has none.
    DWORD kept = std::min<DWORD>(KeyValSize, static_cast<DWORD>(tmpVal.size()));
    if (kept > 0 && tmpVal[kept - 1] == 0)
        --kept;

    switch (KeyValType) {
    case REG_SZ:
        KeyVal = fromAnsi(QByteArrayView(tmpVal.data(), kept));
        break;
    case REG_DWORD: {
        // The bytes from the most significant down, two upper-case hex digits each.
        QString digits;
        for (DWORD i = kept; i-- > 0;)
            digits += QStringLiteral("%1").arg(tmpVal[i], 2, 16, QLatin1Char('0')).toUpper();
        KeyVal = kept == 0 ? QString() : tk::Format(QStringLiteral("&h") + digits);
        break;
    }
    default:
        break; // other types leave KeyVal as it was
    }
    RegCloseKey(hKey);
    return true;
}
