#include "platform/ProgramStart.h"

#include "toolkit/Error.h"

#include <QProcess>
#include <QRegularExpression>

namespace platform
{
namespace
{

ProgramStarter& replacement()
{
    static ProgramStarter starter;
    return starter;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

void checkWindowStyle(int windowStyle)
{
    if (windowStyle < vbHide || windowStyle > vbMinimizedNoFocus)
        tk::raise(tk::err::InvalidProcedureCall,
                  QStringLiteral("Invalid procedure call or argument"));
}

// Starts `program` with `arguments` as a process of its own. QProcess::startDetached forks twice
// and waits for the middle process, so the program is adopted by init and never becomes our
// zombie; a program that cannot be executed is reported as a failure. The window style is the
// started program's to honour; a program of this desktop chooses its own window, so the style is
// checked and not passed on.
qint64 startDetached(const QString& program, const QStringList& arguments, int windowStyle)
{
    if (program.isEmpty())
        tk::raise(tk::err::FileNotFound, QStringLiteral("File not found"));
    if (replacement())
        return replacement()(program, arguments, windowStyle);
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid))
        tk::raise(tk::err::FileNotFound, QStringLiteral("File not found"));
    return pid;
}

} // namespace

qint64 Shell(const QString& commandLine, int windowStyle)
{
    if (commandLine.trimmed().isEmpty())
        tk::raise(tk::err::InvalidProcedureCall,
                  QStringLiteral("Invalid procedure call or argument"));
    checkWindowStyle(windowStyle);
    const QString address = urlProtocolAddress(commandLine);
    if (!address.isNull()) {
        if (address.isEmpty())
            tk::raise(tk::err::FileNotFound, QStringLiteral("File not found"));
        return startDetached(QStringLiteral("xdg-open"), {address}, windowStyle);
    }
    const QStringList words = splitCommandLine(commandLine);
    return startDetached(words.first(), words.mid(1), windowStyle);
}

qint64 ShellFile(const QString& programPath, int windowStyle)
{
    checkWindowStyle(windowStyle);
    return startDetached(programPath, {}, windowStyle);
}

ProgramStarter setProgramStarter(ProgramStarter starter)
{
    ProgramStarter previous = std::move(replacement());
    replacement() = std::move(starter);
    return previous;
}

QStringList splitCommandLine(const QString& commandLine)
{
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = commandLine.size();
    while (i < n && isBlank(commandLine[i]))
        ++i;
    if (i == n)
        return words;

    // The program name: quotes group, backslashes are part of the path.
    QString program;
    if (commandLine[i] == u'"') {
        ++i;
        while (i < n && commandLine[i] != u'"')
            program += commandLine[i++];
        if (i < n)
            ++i; // the closing quote
    }
    while (i < n && !isBlank(commandLine[i])) {
        if (commandLine[i] != u'"')
            program += commandLine[i];
        ++i;
    }
    words << program;

    // The arguments.
    for (;;) {
        while (i < n && isBlank(commandLine[i]))
            ++i;
        if (i == n)
            break;
        QString word;
        bool quoted = false;
        while (i < n && (quoted || !isBlank(commandLine[i]))) {
            if (commandLine[i] == u'\\') {
                qsizetype backslashes = 0;
                while (i < n && commandLine[i] == u'\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < n && commandLine[i] == u'"') {
                    word += QString(backslashes / 2, u'\\');
                    if (backslashes % 2) {
                        word += u'"';
                        ++i;
                    }
                    // an even count leaves the quote to open or close quoting below
                } else {
                    word += QString(backslashes, u'\\');
                }
                continue;
            }
            if (commandLine[i] == u'"') {
                if (quoted && i + 1 < n && commandLine[i + 1] == u'"') {
                    word += u'"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            word += commandLine[i++];
        }
        words << word;
    }
    return words;
}

QString urlProtocolAddress(const QString& commandLine)
{
    // rundll32 hands the rest of its command line to the handler as it stands: the address is
    // everything after the entry point, blanks around it trimmed.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[ \t]*"?(?:[^" \t]*[\\/])?rundll32(?:\.exe)?"?[ \t]+)"
                       R"(url\.dll,FileProtocolHandler(?:[ \t]+(.*))?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(commandLine);
    if (!match.hasMatch())
        return QString();
    QString address = match.captured(1).trimmed();
    if (address.isNull())
        address = QStringLiteral("");
    return address;
}

} // namespace platform
