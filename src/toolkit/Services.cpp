/*
 * Provides the toolkit's message box, application title and Dir lookup. MsgBox fills an empty
 * title from applicationTitle. It then calls a handler set through setMsgBoxHandler or builds a
 * modal QMessageBox from the button flags. Dir splits its argument into a folder and a last part.
 * It either checks that one entry or returns the first name, in name order, matching a * and ?
 * pattern and the attribute flags.
 */
#include "toolkit/Services.h"

#include "toolkit/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

namespace tk
{
namespace
{

MsgBoxHandler& msgBoxReplacement()
{
    // While empty, MsgBox shows the real dialog.
    static MsgBoxHandler handler;
    return handler;
}

int realMsgBox(const QString& prompt, int buttons, const QString& title)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(prompt);
    box.setWindowModality(Qt::ApplicationModal);
    // The icon bits select one icon; any other value gives none.
    switch (buttons & 0x70) {
    case vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int result;
    };
    QList<Choice> choices;
    // The low bits select the button set; an unknown value gives OK alone.
    switch (buttons & 0x7) {
    case vbOKCancel:
        choices = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}};
        break;
    case vbAbortRetryIgnore:
        choices = {{QMessageBox::Abort, vbAbort},
                   {QMessageBox::Retry, vbRetry},
                   {QMessageBox::Ignore, vbIgnore}};
        break;
    case vbYesNoCancel:
        choices = {
            {QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
        break;
    case vbYesNo:
        choices = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}};
        break;
    case vbRetryCancel:
        choices = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}};
        break;
    default:
        choices = {{QMessageBox::Ok, vbOK}};
        break;
    }
    for (const Choice& c : choices)
        box.addButton(c.button);
    // Button 3 is tested before button 2. An index beyond the set, such as button 3 on OK/Cancel,
    // falls back to the first button.
    const qsizetype defaultIndex = (buttons & vbDefaultButton3)   ? 2
                                   : (buttons & vbDefaultButton2) ? 1
                                                                  : 0;
    box.setDefaultButton(choices.value(defaultIndex, choices.first()).button);
    // With a single button, Escape chooses it too.
    if (choices.size() == 1)
        box.setEscapeButton(choices.first().button);
    box.exec();
    const auto chosen = box.standardButton(box.clickedButton());
    for (const Choice& c : choices)
        if (c.button == chosen)
            return c.result;
    // A close without a listed button gives vbOK for a single button and vbCancel otherwise.
    return choices.size() == 1 ? vbOK : vbCancel;
}

// Matches `name` against a pattern of literal characters, * (any run) and ? (any one character).
bool matchesWildcard(QStringView name, QStringView pattern)
{
    // Greedy matching with one backtrack point: after a mismatch, the last * takes one more
    // character. For example, "a*c" against "abbc" backtracks twice before c matches. Comparison
    // is exact, so case matters.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "ab*" accepts "ab".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool accepted(const QFileInfo& entry, int attributes)
{
    // Dot names need vbHidden and folders need vbDirectory. Anything that is neither a file nor a
    // folder is rejected.
    if (entry.fileName().startsWith(u'.') && !(attributes & vbHidden))
        return false;
    if (entry.isDir())
        return (attributes & vbDirectory) != 0;
    return entry.isFile();
}

} // namespace

static QString& storedTitle()
{
    static QString title;
    return title;
}

QString applicationTitle()
{
    return storedTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : storedTitle();
}

void setApplicationTitle(const QString& title)
{
    storedTitle() = title;
}

int MsgBox(const QString& prompt, int buttons, const QString& title)
{
    const QString shownTitle = title.isEmpty() ? applicationTitle() : title;
    if (msgBoxReplacement())
        return msgBoxReplacement()(prompt, buttons, shownTitle);
    return realMsgBox(prompt, buttons, shownTitle);
}

MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler)
{
    // Returns the previous handler so that a caller can restore it.
    MsgBoxHandler previous = std::move(msgBoxReplacement());
    msgBoxReplacement() = std::move(handler);
    return previous;
}

QString Dir(const QString& path, int attributes)
{
    if (path.isEmpty())
        raise(err::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument"));
    if (path.contains(QChar(u'\0')))
        raise(52, QStringLiteral("Bad file name or number"));

    const qsizetype slash = path.lastIndexOf(u'/');
    // Without a slash the current folder is searched. A slash leaves the folder with its trailing
    // slash, and an empty last part means "*".
    const QString folder = slash < 0 ? QStringLiteral(".") : path.left(slash + 1);
    QString pattern = path.mid(slash + 1);
    if (pattern.isEmpty())
        pattern = QStringLiteral("*");

    // A name without wildcards is checked directly: only its file name is returned, and only if it
    // exists and passes the attribute rules.
    if (!pattern.contains(u'*') && !pattern.contains(u'?')) {
        const QFileInfo entry(path);
        return entry.exists() && accepted(entry, attributes) ? entry.fileName() : QString();
    }
    const QDir dir(folder);
    const QStringList names = dir.entryList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names)
        if (matchesWildcard(name, pattern) && accepted(QFileInfo(dir, name), attributes))
            return name;
    return QString();
}

QString Format(const QString& expression)
{
    return expression;
}

} // namespace tk
