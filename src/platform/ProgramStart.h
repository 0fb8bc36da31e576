#pragma once
// Starting a program from a command line, as the toolkit's Shell does: the program is started with
// a window style and the call returns at once with the started task's number, never waiting for
// it. No shell is involved.
//
//  - "rundll32.exe url.dll,FileProtocolHandler <address>" opens the address with the handler the
//    desktop registers for it: the address goes to the desktop's URL opener (xdg-open, which
//    honours $BROWSER), as one argument.
//  - Any other command line names a program and its arguments, split as Windows splits a command
//    line (splitCommandLine). Nothing is searched: an unquoted program path with blanks ends at
//    its first blank.
//
// ShellFile starts a program named by its file's path alone: the path is the program as it
// stands, one file name, with no arguments; nothing is split off it and nothing is searched.
//
// A program that cannot be started raises tk::Error 53 "File not found"; an empty command line or
// a window style outside 0..6 raises 5 "Invalid procedure call or argument". The started program
// is not the caller's child for long: it is reparented away, so it never lingers as a zombie.

#include <QString>
#include <QStringList>
#include <functional>

namespace platform
{

// Window styles.
inline constexpr int vbHide = 0;
inline constexpr int vbNormalFocus = 1;
inline constexpr int vbMinimizedFocus = 2;
inline constexpr int vbMaximizedFocus = 3;
inline constexpr int vbNormalNoFocus = 4;
inline constexpr int vbMinimizedNoFocus = 6;

// Starts `commandLine` with `windowStyle`; returns the task number (the process id).
qint64 Shell(const QString& commandLine, int windowStyle = vbMinimizedFocus);

// Starts the program file `programPath`, without arguments, with `windowStyle`; returns the task
// number. An empty path names no program ("File not found").
qint64 ShellFile(const QString& programPath, int windowStyle = vbMinimizedFocus);

// Splits a command line into the program and its arguments by the rules of the Windows C runtime:
// the program name runs to the first blank, or between quotes without escapes; in the arguments,
// blanks separate outside quotes, 2n backslashes before a quote give n backslashes and the quote
// opens or closes quoting, 2n+1 give n backslashes and a literal quote, "" inside quotes gives a
// literal quote, and other backslashes are literal.
QStringList splitCommandLine(const QString& commandLine);

// The address of a "rundll32.exe url.dll,FileProtocolHandler <address>" command line, or a null
// string when the command line is not one.
QString urlProtocolAddress(const QString& commandLine);

// Replaces the start of the program that Shell or ShellFile has resolved (tests observe program
// starts through it): it gets the program, its arguments and the window style. An empty function
// restores the real start. Returns the previous replacement.
using ProgramStarter =
    std::function<qint64(const QString& program, const QStringList& arguments, int windowStyle)>;
ProgramStarter setProgramStarter(ProgramStarter starter);

} // namespace platform
