#pragma once
// Services of the toolkit that are not windows: the message box, the file-existence test and the
// formatting of a value as text.

#include "toolkit/Form.h" // vbNormal

#include <QString>
#include <functional>

namespace tk
{

// ---- Message box -----------------------------------------------------------------------------
// Buttons: one of the sets, plus one icon, plus the default button.
inline constexpr int vbOKOnly = 0;
inline constexpr int vbOKCancel = 1;
inline constexpr int vbAbortRetryIgnore = 2;
inline constexpr int vbYesNoCancel = 3;
inline constexpr int vbYesNo = 4;
inline constexpr int vbRetryCancel = 5;
inline constexpr int vbCritical = 16;
inline constexpr int vbQuestion = 32;
inline constexpr int vbExclamation = 48;
inline constexpr int vbInformation = 64;
inline constexpr int vbDefaultButton2 = 256;
inline constexpr int vbDefaultButton3 = 512;
// Results: the button the user chose.
inline constexpr int vbOK = 1;
inline constexpr int vbCancel = 2;
inline constexpr int vbAbort = 3;
inline constexpr int vbRetry = 4;
inline constexpr int vbIgnore = 5;
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;

// The application's title: the title bar of a message box given none. Until it is set, the
// application's display name.
QString applicationTitle();
void setApplicationTitle(const QString& title);

// Shows `prompt` in a box modal to the application and waits until the user dismisses it; an
// empty `title` gives the application's title. Returns the button chosen (Escape chooses Cancel,
// or OK when the box has only OK).
int MsgBox(const QString& prompt, int buttons = vbOKOnly, const QString& title = QString());

// Replaces the box (tests answer it without a modal loop); the handler receives the title after
// the default is applied. An empty function restores the real box. Returns the previous one.
using MsgBoxHandler = std::function<int(const QString& prompt, int buttons, const QString& title)>;
MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler);

// ---- File test -------------------------------------------------------------------------------
// Attributes of the file test (vbNormal, 0, for ordinary files).
inline constexpr int vbReadOnly = 1;
inline constexpr int vbHidden = 2;
inline constexpr int vbSystem = 4;
inline constexpr int vbVolume = 8;
inline constexpr int vbDirectory = 16;
inline constexpr int vbArchive = 32;

// The name (without its folder) of the first entry that matches `path`, or "" when none does.
// The name part of `path` may hold the wildcards * and ?; a path ending in a separator matches
// every name in the folder. Ordinary files always match; hidden ones (names starting with a dot)
// only with vbHidden, folders only with vbDirectory. An empty path raises 5; a path holding a NUL
// character raises 52 "Bad file name or number".
QString Dir(const QString& path, int attributes = vbNormal);

// ---- Text ------------------------------------------------------------------------------------
// A value formatted as text without a format pattern: a text stays as it is.
QString Format(const QString& expression);

} // namespace tk
