// The toolkit's services beside its windows: the file-existence test and the message box's
// default title.

#include "support/Checks.h"
#include "toolkit/Error.h"
#include "toolkit/Services.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using testing_support::errorNumberOf;

TEST(Dir, GivesTheNameOfTheFirstMatchingEntryOrNothing)
{
    QTemporaryDir dir;
    // On this platform the last name's backslash is an ordinary character, so it makes one file in
    // the temporary folder, not a file in a subfolder.
    for (const char* name : {"b.exe", "a.exe", ".hidden", R"(tools\MSINFO32.EXE)"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkdir("folder");
    // A link whose target does not exist; under vbNormal it matches nothing.
    QFile::link(dir.filePath("nowhere"), dir.filePath("dangling"));

    struct Case {
        QString path;
        int attributes;
        QString name;
    } const cases[] = {
        {dir.filePath("a.exe"), tk::vbNormal, "a.exe"}, // the name only
        {dir.filePath("missing.exe"), tk::vbNormal, ""},
        {dir.filePath("folder"), tk::vbNormal, ""}, // a folder is no ordinary file
        {dir.filePath("folder"), tk::vbDirectory, "folder"},
        {dir.filePath(".hidden"), tk::vbNormal, ""},
        {dir.filePath(".hidden"), tk::vbHidden, ".hidden"},
        {dir.filePath("dangling"), tk::vbNormal, ""},
        {dir.filePath("*.exe"), tk::vbNormal, "a.exe"},
        {dir.filePath("?.EXE"), tk::vbNormal, ""}, // names keep their case here
        {dir.filePath(R"(tools\MSINFO32.EXE)"), tk::vbNormal, R"(tools\MSINFO32.EXE)"},
        {dir.filePath("nowhere/a.exe"), tk::vbNormal, ""},
    };
    // Dir gives only the matching entry's name, never its folder. A folder or a dot-named entry
    // matches only when its attribute is asked for, and *.exe gives a.exe although b.exe was
    // created first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(tk::Dir(c.path, c.attributes), c.name);
    }
    // An empty path raises InvalidProcedureCall and a path with an embedded NUL raises error 52;
    // neither returns an empty name.
    EXPECT_EQ(errorNumberOf([] { tk::Dir(""); }), tk::err::InvalidProcedureCall);
    EXPECT_EQ(errorNumberOf([&] { tk::Dir(dir.path() + QChar(u'\0') + "x"); }), 52);
}

TEST(MsgBox, AnEmptyTitleGivesTheApplicationsTitle)
{
    QString seenTitle;
    // The handler stands in for the box, so the test reads the title MsgBox chose without opening
    // a window. Handler and title are reset at the end so later tests get the defaults.
    tk::setMsgBoxHandler([&](const QString&, int, const QString& title) {
        seenTitle = title;
        return tk::vbOK;
    });
    tk::setApplicationTitle("Vorendal Media Player");
    EXPECT_EQ(tk::MsgBox("text"), tk::vbOK);
    EXPECT_EQ(seenTitle, "Vorendal Media Player");
    tk::MsgBox("text", tk::vbOKOnly, "Own title");
    EXPECT_EQ(seenTitle, "Own title");
    tk::setApplicationTitle(QString());
    tk::setMsgBoxHandler({});
}

} // namespace
