// Starting programs from a command line: the Windows splitting of a command line, the URL-protocol
// command handed to the desktop's URL opener, failures, and that nothing waits for the started
// program nor leaves it behind as a zombie. The shop button is driven end to end with $BROWSER
// set to a recording script.

#include "platform/ProgramStart.h"
#include "player/Form1.h"
#include "support/Checks.h"
#include "support/FakeEngine.h"
#include "toolkit/Error.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using testing_support::errorNumberOf;

TEST(SplitCommandLine, FollowsTheWindowsRules)
{
    struct Case {
        QString line;
        QStringList words;
    } const cases[] = {
        {R"(prog a b)", {"prog", "a", "b"}},
        {"  prog\t a  ", {"prog", "a"}},
        {R"("C:\Program Files\x.exe" arg)", {R"(C:\Program Files\x.exe)", "arg"}},
        {R"(C:\dir\x.exe C:\a\b\)", {R"(C:\dir\x.exe)", R"(C:\a\b\)"}}, // lone backslashes stay
        {R"(p "a b" c)", {"p", "a b", "c"}},
        {R"(p a\"b)", {"p", R"(a"b)"}},       // odd backslashes: a literal quote
        {R"(p a\\"b c")", {"p", R"(a\b c)"}}, // even: half of them, and the quote groups
        {R"(p a\\\\"b")", {"p", R"(a\\b)"}},
        {R"(p "a""b")", {"p", R"(a"b)"}}, // "" inside quotes is one quote
        {R"(p "")", {"p", ""}},           // an empty argument
        {R"(p "unterminated arg)", {"p", "unterminated arg"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(platform::splitCommandLine(c.line), c.words);
    }
}

TEST(UrlProtocolAddress, RecognisesTheUrlHandlerCommandOnly)
{
    struct Case {
        QString line;
        QString address; // null: not a URL-protocol command
    } const cases[] = {
        {"rundll32.exe url.dll,FileProtocolHandler http://www.vorendal.com/shop_en.html",
         "http://www.vorendal.com/shop_en.html"},
        {R"("C:\Windows\System32\RUNDLL32.EXE" URL.DLL,fileprotocolhandler  http://a/b?c=1&d=2 )",
         "http://a/b?c=1&d=2"},
        {"rundll32 url.dll,FileProtocolHandler", ""},
        {"rundll32.exe shell32.dll,Control_RunDLL", QString()},
        {"notepad.exe url.dll,FileProtocolHandler http://a/", QString()},
        {"xdg-open http://a/", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QString address = platform::urlProtocolAddress(c.line);
        EXPECT_EQ(address.isNull(), c.address.isNull());
        EXPECT_EQ(address, c.address);
    }
}

TEST(Shell, RaisesWhenNothingCanBeStarted)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath("not-a-program"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(errorNumberOf([] { platform::Shell("", 1); }), tk::err::InvalidProcedureCall);
    EXPECT_EQ(errorNumberOf([] { platform::Shell("   ", 1); }), tk::err::InvalidProcedureCall);
    EXPECT_EQ(errorNumberOf([] { platform::Shell("/bin/true", 7); }),
              tk::err::InvalidProcedureCall);
    EXPECT_EQ(errorNumberOf([] { platform::Shell("/nonexistent/msinfo32.exe", 1); }),
              tk::err::FileNotFound);
    EXPECT_EQ(errorNumberOf([&] { platform::Shell(dir.filePath("not-a-program"), 1); }),
              tk::err::FileNotFound);
    EXPECT_EQ(errorNumberOf([] { platform::Shell("rundll32.exe url.dll,FileProtocolHandler", 3); }),
              tk::err::FileNotFound);
    EXPECT_EQ(errorNumberOf([] { platform::ShellFile("", 1); }), tk::err::FileNotFound);
    EXPECT_EQ(errorNumberOf([] { platform::ShellFile("/bin/true", 7); }),
              tk::err::InvalidProcedureCall);
    EXPECT_EQ(errorNumberOf([] { platform::ShellFile("/bin/true arg", 1); }),
              tk::err::FileNotFound);
    EXPECT_EQ(errorNumberOf([&] { platform::ShellFile(dir.filePath("not-a-program"), 1); }),
              tk::err::FileNotFound);
}

// ---- Started programs run on their own -------------------------------------------------------

bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(20000); // a guard against hanging, not a measure
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QStringList linesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Children of this process that have ended and were not reaped.
int zombieChildren()
{
    int count = 0;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        // pid (comm) state ppid ...: comm may hold blanks, so read after the last ')'.
        const QStringList fields = text.mid(text.lastIndexOf(u')') + 2).split(u' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self)
            ++count;
    }
    return count;
}

// A script that writes its arguments, one a line, to `record`, then waits until `release`
// exists, then appends a line to `finished`.
QString writeRecorder(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("recorder.sh");
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        QStringLiteral("#!/bin/sh\n"
                       "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
                       "i=0\n"
                       "while [ ! -e '%2' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                       "echo done >> '%3'\n")
            .arg(dir.filePath("record"), dir.filePath("release"), dir.filePath("finished"))
            .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void release(const QTemporaryDir& dir)
{
    QFile f(dir.filePath("release"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(Shell, StartsTheProgramWithItsArgumentsWithoutWaitingOrLeavingAZombie)
{
    QTemporaryDir dir(QDir::tempPath() + "/with blank XXXXXX");
    const QString recorder = writeRecorder(dir);

    const qint64 task =
        platform::Shell(QStringLiteral(R"("%1" "two words" a\"b $HOME;true)").arg(recorder), 1);
    EXPECT_GT(task, 0);
    ASSERT_TRUE(waitFor([&] { return linesOf(dir.filePath("record")).size() == 3; }));
    EXPECT_FALSE(QFile::exists(dir.filePath("finished"))) << "Shell waited for the program";
    // Split as Windows splits, and no shell: nothing is expanded or run.
    EXPECT_EQ(linesOf(dir.filePath("record")), QStringList({"two words", R"(a"b)", "$HOME;true"}));

    release(dir);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(dir.filePath("finished")); }));
    EXPECT_TRUE(waitFor([] { return zombieChildren() == 0; }));
}

// A program file is started by its whole path, blanks and all: where the words before a blank
// name a program of their own, that one is not started, and no part of the path becomes an
// argument.
TEST(ShellFile, StartsExactlyTheFileThePathNames)
{
    QTemporaryDir dir;
    const QString recorder = writeRecorder(dir);
    const QString tool = dir.filePath(R"(My Tools\MSINFO32.EXE)");
    ASSERT_TRUE(QFile::copy(recorder, tool));
    QFile decoy(dir.filePath("My"));
    ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
    decoy.write(
        QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(dir.filePath("decoy-ran")).toUtf8());
    decoy.close();
    decoy.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    release(dir);

    EXPECT_GT(platform::ShellFile(tool, 1), 0);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(dir.filePath("finished")); }));
    EXPECT_EQ(linesOf(dir.filePath("record")), QStringList()); // no arguments
    EXPECT_FALSE(QFile::exists(dir.filePath("decoy-ran")));
    EXPECT_TRUE(waitFor([] { return zombieChildren() == 0; }));
}

// ---- The shop button -------------------------------------------------------------------------

TEST(ShopLink, EachClickHandsTheShopAddressToTheBrowserOnce)
{
    QTemporaryDir dir;
    const QString recorder = writeRecorder(dir);
    // The desktop's URL opener in its plain form: no desktop session, no display, no registered
    // handlers, so that it goes to $BROWSER.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "MATE_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"})
        qunsetenv(name);
    QDir(dir.path()).mkpath("empty");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("empty")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("empty")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("empty")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath("empty")));
    qputenv("BROWSER", QFile::encodeName(recorder));

    std::vector<int> errors;
    tk::setErrorReporter([&](const char*, const tk::Error& e) { errors.push_back(e.number()); });
    tk::Form::setLastWindowHook([] {});
    auto log = std::make_shared<testing_support::FakeEngineLog>();
    Form1 form(testing_support::fakeEngineFactory(log));
    form.Load();
    form.Timer1->stop();

    form.Command2->click();
    form.Command2->click();
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(waitFor([&] { return linesOf(dir.filePath("record")).size() == 2; }));
    EXPECT_FALSE(QFile::exists(dir.filePath("finished"))) << "the click waited for the browser";

    release(dir);
    ASSERT_TRUE(waitFor([&] { return linesOf(dir.filePath("finished")).size() == 2; }));
    EXPECT_EQ(linesOf(dir.filePath("record")),
              QStringList({"http://www.vorendal.com/shop_en.html",
                           "http://www.vorendal.com/shop_en.html"}));
    EXPECT_TRUE(waitFor([] { return zombieChildren() == 0; }));

    form.Unload();
    tk::setErrorReporter({});
    qunsetenv("BROWSER");
}

} // namespace
