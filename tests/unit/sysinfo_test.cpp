// The About window's System Information launcher: where it looks for the tool, what it starts and
// when it says that the tool is unavailable. The registry is filled by each case; the program
// start and the message box are observed through their seams, so no program runs and no modal
// box opens.

#include "about/frmAbout.h"
#include "platform/CodePage.h"
#include "platform/ProgramStart.h"
#include "platform/Registry.h"
#include "toolkit/Error.h"
#include "toolkit/Services.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace platform;

namespace
{

const QByteArray kPathKey = R"(SOFTWARE\Microsoft\Shared Tools\MSINFO)";
const QByteArray kFolderKey = R"(SOFTWARE\Microsoft\Shared Tools Location)";
const QString kMessage = "System Information Is Unavailable At This Time";

struct Start {
    QString program;
    QStringList arguments;
    int windowStyle;
};
struct Box {
    QString prompt;
    int buttons;
    QString title;
};

class StartSysInfoTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        registry::clear();
        tk::setApplicationTitle("Vorendal Media Player");
        setProgramStarter(
            [this](const QString& program, const QStringList& arguments, int style) -> qint64 {
                starts.push_back({program, arguments, style});
                if (startFails)
                    tk::raise(tk::err::FileNotFound, "File not found");
                return 4242;
            });
        tk::setMsgBoxHandler([this](const QString& prompt, int buttons, const QString& title) {
            boxes.push_back({prompt, buttons, title});
            return tk::vbOK;
        });
    }
    void TearDown() override
    {
        setProgramStarter({});
        tk::setMsgBoxHandler({});
        tk::setApplicationTitle(QString());
        registry::clear();
    }

    // A text value as stored: in the ANSI code page, with its terminating zero.
    static void setText(const QByteArray& key, const QByteArray& name, const QString& text)
    {
        registry::setValue(HKEY_LOCAL_MACHINE, key, name, REG_SZ, toAnsi(text) + '\0');
    }
    QString touch(const QString& name)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    }
    void expectMessageOnly()
    {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].prompt, kMessage);
        EXPECT_EQ(boxes[0].buttons, 0);
        EXPECT_EQ(boxes[0].title, "Vorendal Media Player");
    }

    QTemporaryDir dir;
    frmAbout about; // never loaded: the operation needs no window
    bool startFails = false;
    std::vector<Start> starts;
    std::vector<Box> boxes;
};

TEST_F(StartSysInfoTest, ThePathValueIsStartedAsItStandsAndTheFolderIsNotConsulted)
{
    setText(kPathKey, "PATH", "/opt/msinfo/msinfo32");
    setText(kFolderKey, "MSINFO", dir.path()); // would lead elsewhere
    touch(R"(MSINFO32.EXE)");
    about.StartSysInfo();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, "/opt/msinfo/msinfo32"); // no existence test first
    EXPECT_TRUE(starts[0].arguments.isEmpty());
    EXPECT_EQ(starts[0].windowStyle, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(registry::openHandleCount(), 0);
}

TEST_F(StartSysInfoTest, ThePathValueOnAKeyThatMayOnlyBeReadIsStarted)
{
    setText(kPathKey, "PATH", "/opt/msinfo/msinfo32");
    registry::addKey(HKEY_LOCAL_MACHINE, kPathKey, KEY_READ);
    about.StartSysInfo();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, "/opt/msinfo/msinfo32");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StartSysInfoTest, ThePathValueThatCannotBeStartedEndsAtTheMessage)
{
    setText(kPathKey, "PATH", "/nonexistent/msinfo32");
    setText(kFolderKey, "MSINFO", dir.path());
    startFails = true;
    about.StartSysInfo();
    ASSERT_EQ(starts.size(), 1u) << "the folder value is not tried after a failed start";
    EXPECT_EQ(starts[0].program, "/nonexistent/msinfo32");
    expectMessageOnly();
}

TEST_F(StartSysInfoTest, TheToolInTheRegisteredFolderIsStartedByItsFormedPath)
{
    // The name is joined with a backslash, tested and started unchanged: on this platform a
    // backslash is part of a file's name, so the tool sits beside the registered folder.
    // A folder with blanks is part of the one path that is started, even where the words before
    // a blank name a program of their own ("My" beside "My Tools").
    const QString myProgram = touch("My");
    QFile(myProgram).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    struct Case {
        const char* what;
        QString folderValue;
        QString toolFile; // created beside the folder
    } const cases[] = {
        {"folder without trailing backslash", dir.filePath("tools"), R"(tools\MSINFO32.EXE)"},
        {"folder ending in a backslash", dir.filePath(R"(tools\)"), R"(tools\\MSINFO32.EXE)"},
        {"folder with blanks", dir.filePath("My Tools"), R"(My Tools\MSINFO32.EXE)"},
        {"folder with blanks, doubled and at the end", dir.filePath("My  Tools "),
         R"(My  Tools \MSINFO32.EXE)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        starts.clear();
        registry::clear();
        setText(kFolderKey, "MSINFO", c.folderValue);
        const QString tool = touch(c.toolFile);
        about.StartSysInfo();
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].program, c.folderValue + R"(\MSINFO32.EXE)");
        EXPECT_EQ(starts[0].program, tool);
        EXPECT_TRUE(starts[0].arguments.isEmpty());
        EXPECT_EQ(starts[0].windowStyle, 1);
        EXPECT_TRUE(boxes.empty());
        QFile::remove(tool);
    }
}

TEST_F(StartSysInfoTest, APathValueWithBlanksIsStartedAsOnePath)
{
    setText(kPathKey, "PATH", "/opt/system tools/msinfo32 -all");
    about.StartSysInfo();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, "/opt/system tools/msinfo32 -all");
    EXPECT_TRUE(starts[0].arguments.isEmpty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StartSysInfoTest, EveryOtherWayEndsAtTheMessage)
{
    struct Case {
        const char* what;
        std::function<void(StartSysInfoTest&)> arrange;
    } const cases[] = {
        {"neither value present", [](StartSysInfoTest&) {}},
        {"keys present, values absent",
         [](StartSysInfoTest&) {
             registry::addKey(HKEY_LOCAL_MACHINE, kPathKey);
             registry::addKey(HKEY_LOCAL_MACHINE, kFolderKey);
         }},
        {"PATH of a type that gives no text (empty start)",
         [](StartSysInfoTest&) {
             registry::setValue(HKEY_LOCAL_MACHINE, kPathKey, "PATH", REG_EXPAND_SZ,
                                QByteArray("%SystemRoot%\\msinfo32.exe\0", 27));
         }},
        {"folder without the tool",
         [](StartSysInfoTest& t) { setText(kFolderKey, "MSINFO", t.dir.path()); }},
        {"folder value too long to read",
         [](StartSysInfoTest&) { setText(kFolderKey, "MSINFO", QString(1100, u'a')); }},
        {"folder value the file test cannot take (a NUL inside)",
         [](StartSysInfoTest& t) {
             registry::setValue(HKEY_LOCAL_MACHINE, kFolderKey, "MSINFO", REG_SZ,
                                QFile::encodeName(t.dir.path()) + QByteArray("\0x\0", 3));
         }},
        {"folder key the account may not read",
         [](StartSysInfoTest& t) {
             t.touch(R"(MSINFO32.EXE)");
             setText(kFolderKey, "MSINFO", t.dir.path());
             registry::addKey(HKEY_LOCAL_MACHINE, kFolderKey, KEY_SET_VALUE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registry::clear();
        starts.clear();
        boxes.clear();
        c.arrange(*this);
        about.StartSysInfo(); // passes no error on
        EXPECT_TRUE(starts.empty());
        expectMessageOnly();
        EXPECT_EQ(registry::openHandleCount(), 0);
    }
}

} // namespace
