// The folder browser's lists on real temporary folders: what the file list shows and selects,
// the folder chain, unreadable folders and the volumes.

#include "player/Form1.h"
#include "support/Checks.h"
#include "support/FolderBrowserInput.h"
#include "toolkit/Error.h"
#include "toolkit/FileSystemLists.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using testing_support::chooseDrive;
using testing_support::doubleClickRow;
using testing_support::enterOnRow;
using testing_support::errorNumberOf;
using testing_support::rowOf;
using testing_support::SuppliedMounts;

// A temporary folder that other users may enter.
struct Folder {
    QTemporaryDir dir;
    QByteArray path;
    Folder()
    {
        path = QFile::encodeName(dir.path());
        ::chmod(path.constData(), 0755);
    }
    QByteArray at(const QByteArray& name) const { return path + '/' + name; }
    void file(const QByteArray& name) const
    {
        const int fd = ::open(at(name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << name.constData();
        ::close(fd);
    }
    void folder(const QByteArray& name, mode_t mode = 0755) const
    {
        ASSERT_EQ(::mkdir(at(name).constData(), mode), 0) << name.constData();
        ::chmod(at(name).constData(), mode);
    }
};

std::vector<QByteArray> entries(const tk::FileListBox& list)
{
    std::vector<QByteArray> names;
    for (int i = 0; i < list.ListCount(); ++i)
        names.push_back(list.List(i));
    return names;
}

using Names = std::vector<QByteArray>;

} // namespace

TEST(FileList, ShowsMatchingFilesOnlySortedIgnoringCase)
{
    Folder f;
    for (const char* name : {"a.mp3", "B.WAV", "c.mpeg-4", "d.txt", "e.m4a", ".hidden.mp3",
                             "Z.Jpeg", "b.avi", "mp3", "x.mp3.txt"})
        f.file(name);
    f.folder("x.mp3");
    ASSERT_EQ(::symlink("a.mp3", f.at("link.mid").constData()), 0);    // link to a file: listed
    ASSERT_EQ(::symlink("x.mp3", f.at("dir.avi").constData()), 0);     // link to a folder: not
    ASSERT_EQ(::symlink("gone", f.at("dangling.wav").constData()), 0); // broken link: not

    tk::FileListBox list(nullptr);
    list.setPattern(Form1::kFilePattern);
    list.setPath(f.path);
    EXPECT_EQ(entries(list), (Names{"a.mp3", "b.avi", "B.WAV", "c.mpeg-4", "link.mid", "Z.Jpeg"}));
}

TEST(FileList, CaseInsensitiveOrderBreaksTiesByBytes)
{
    Folder f;
    for (const char* name : {"b.mp3", "a.mp3", "A.mp3", "_.mp3", "C.mp3", "a0.mp3"})
        f.file(name);
    tk::FileListBox list(nullptr);
    list.setPattern("*.mp3");
    list.setPath(f.path);
    EXPECT_EQ(entries(list), (Names{"_.mp3", "A.mp3", "a.mp3", "a0.mp3", "b.mp3", "C.mp3"}));
}

TEST(FileList, PatternTable)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool listed;
    } const cases[] = {
        {"x.MP3", "*.mp3", true},
        {"x.mp3", "*.MP3", true},
        {"x.mp3.txt", "*.mp3", false},
        {"mp3", "*.mp3", false},
        {"a.txt", "*.mp3;*.TXT", true},
        {"a.txt", "*.mp3; *.txt", true},
        {"song1.mp3", "song?.mp3", true},
        {"SONG2.MP3", "song?.mp3", true},
        {"song10.mp3", "song?.mp3", false},
        {"song.mp3", "song?.mp3", false},
        {"\xc3\xa9.mp3", "?.mp3", true}, // one character of two bytes
        {"track 01 live.wav", "track*live.*", true},
        {"track 01.wav", "track*live.*", false},
        {"noext", "*.*", true},
        {"anything", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tk::FileListBox::matches(c.name, QString::fromUtf8(c.pattern)), c.listed)
            << c.name << " / " << c.pattern;
}

TEST(FileList, NameNotValidUtf8IsListedAndKeepsItsBytes)
{
    Folder f;
    const QByteArray name("caf\xe9 \xff.mp3"); // Latin-1 bytes
    f.file(name);
    tk::FileListBox list(nullptr);
    list.setPattern(Form1::kFilePattern);
    list.setPath(f.path);
    ASSERT_EQ(list.ListCount(), 1);
    list.setSelected(0, true);
    EXPECT_EQ(list.FileName(), name);
    EXPECT_TRUE(tk::displayName(name).contains(QChar::ReplacementCharacter));
    struct stat st;
    EXPECT_EQ(::stat((list.Path() + '/' + list.FileName()).constData(), &st), 0);
}

TEST(FileList, PathEndsInSeparatorOnlyAtTheRoot)
{
    Folder f;
    f.folder("sub");
    tk::FileListBox list(nullptr);
    const struct {
        QByteArray written, read;
    } cases[] = {
        {"/", "/"},
        {f.path + "/", f.path},
        {f.path + "//sub/./..", f.path},
        {f.path + "/sub", f.path + "/sub"},
    };
    for (const auto& c : cases) {
        list.setPath(c.written);
        EXPECT_EQ(list.Path(), c.read) << c.written.constData();
    }
}

TEST(FileList, SelectingRaisesClickEveryTimeAndOutOfRangeChangesNothing)
{
    Folder f;
    for (const char* name : {"1.mp3", "2.mp3", "3.mp3"})
        f.file(name);
    tk::FileListBox list(nullptr);
    list.setPath(f.path);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.FileName(), "");

    std::vector<std::pair<int, QByteArray>> clicks; // what Click's handler sees
    QObject::connect(&list, &tk::FileListBox::Click,
                     [&] { clicks.emplace_back(list.ListIndex(), list.FileName()); });
    list.setSelected(1, true);
    list.setSelected(1, true); // the selected entry again: plays again
    list.setSelected(0, true);
    using Seen = std::vector<std::pair<int, QByteArray>>;
    EXPECT_EQ(clicks, (Seen{{1, "2.mp3"}, {1, "2.mp3"}, {0, "1.mp3"}}));
    EXPECT_TRUE(list.Selected(0));
    EXPECT_FALSE(list.Selected(1));

    for (int outside : {-1, 3, 100}) {
        EXPECT_EQ(errorNumberOf([&] { list.setSelected(outside, true); }),
                  tk::err::InvalidPropertyArrayIndex);
        EXPECT_EQ(errorNumberOf([&] { list.Selected(outside); }),
                  tk::err::InvalidPropertyArrayIndex);
    }
    EXPECT_EQ(clicks.size(), 3u);
    EXPECT_EQ(list.ListIndex(), 0);

    list.setPath(f.path); // a write re-reads and selects nothing
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.FileName(), "");
    EXPECT_EQ(clicks.size(), 3u);
}

TEST(FileList, UserClickAndKeyboardRaiseClick)
{
    Folder f;
    for (const char* name : {"1.mp3", "2.mp3", "3.mp3"})
        f.file(name);
    tk::FileListBox list(nullptr);
    list.resize(200, 200);
    list.setPath(f.path);
    list.show();
    QApplication::processEvents();

    std::vector<int> clicks;
    QObject::connect(&list, &tk::FileListBox::Click, [&] { clicks.push_back(list.ListIndex()); });
    auto press = [&](int row) {
        const QPoint at = list.visualRect(list.model()->index(row, 0)).center();
        QMouseEvent down(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &up);
    };
    auto key = [&](Qt::Key k) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&list, &event);
    };
    press(1);
    press(1); // the chosen entry again
    key(Qt::Key_Down);
    key(Qt::Key_Down); // already the last entry: no change, no Click
    key(Qt::Key_Home);
    EXPECT_EQ(clicks, (std::vector<int>{1, 1, 2, 0}));
    EXPECT_EQ(list.FileName(), "1.mp3");
}

TEST(FileList, UnreadableFolderRaisesAndKeepsTheList)
{
    Folder f;
    f.file("kept.mp3");
    f.file("not-a-folder");
    f.folder("vanished");
    tk::FileListBox list(nullptr);
    list.setPattern("*.mp3");
    list.setPath(f.path);
    list.setSelected(0, true);
    ::rmdir(f.at("vanished").constData());

    for (const QByteArray& bad : {f.at("vanished"), f.at("not-a-folder")}) {
        EXPECT_EQ(errorNumberOf([&] { list.setPath(bad); }), tk::err::PathNotFound);
        EXPECT_EQ(list.Path(), f.path);
        EXPECT_EQ(entries(list), Names{"kept.mp3"});
        EXPECT_EQ(list.FileName(), "kept.mp3");
    }
    try {
        list.setPath(f.at("vanished"));
    } catch (const tk::Error& e) {
        EXPECT_TRUE(e.description().contains(QFile::decodeName(f.at("vanished"))))
            << e.description().toStdString();
    }
}

// Runs `body` in a child process that has given up root (permission checks mean nothing to root)
// and returns what it returned, as the child's exit status: 100 when root could not be given up,
// -1 when the child did not exit by itself.
int exitStatusAsNobody(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::geteuid() == 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Permission checks mean nothing to root: the check runs in a child that has given up root.
TEST(Lists, FolderWithoutPermissionRaisesAndKeepsTheLists)
{
    Folder f;
    f.folder("open");
    f.folder("locked", 0700);
    f.file("open/song.mp3");
    tk::FileListBox files(nullptr);
    files.setPath(f.at("open"));
    tk::DirListBox folders(nullptr);
    folders.setPath(f.at("open"));
    const int folderCount = folders.ListCount();

    const int failures = exitStatusAsNobody([&] {
        int failures = 0;
        if (errorNumberOf([&] { files.setPath(f.at("locked")); }) != tk::err::PermissionDenied)
            failures |= 1;
        if (files.Path() != f.at("open") || files.ListCount() != 1)
            failures |= 2;
        if (errorNumberOf([&] { folders.setPath(f.at("locked")); }) != tk::err::PermissionDenied)
            failures |= 4;
        if (folders.Path() != f.at("open") || folders.ListCount() != folderCount)
            failures |= 8;
        if (errorNumberOf([&] { files.setPath(f.at("open")); }) != 0) // readable ones still read
            failures |= 16;
        return failures;
    });
    EXPECT_EQ(failures, 0) << "failure bits (100: could not drop root)";
}

TEST(FolderList, ShowsChainThenSubfoldersAndRaisesChangeBeforeReturning)
{
    Folder f;
    for (const char* name : {"beta", "Alpha", ".git"})
        f.folder(name);
    f.file("song.mp3");
    tk::DirListBox dir(nullptr);
    Names seen;
    QObject::connect(&dir, &tk::DirListBox::Change, [&] { seen.push_back(dir.Path()); });
    dir.setPath(f.path + "/./");
    EXPECT_EQ(seen, Names{f.path});
    EXPECT_EQ(dir.Path(), f.path);

    const int n = dir.ListCount();
    ASSERT_GE(n, 3);
    EXPECT_EQ(dir.List(n - 1), f.at("beta"));
    EXPECT_EQ(dir.List(n - 2), f.at("Alpha"));
    EXPECT_EQ(dir.List(n - 3), f.path);
    EXPECT_EQ(dir.List(0), tk::volumeOf(f.path));
    for (int i = 1; i < n - 2; ++i) // each chain entry is the folder above the next
        EXPECT_TRUE(dir.List(i).startsWith(dir.List(i - 1))) << dir.List(i).constData();
}

TEST(FolderList, OpeningEntriesAndVolumes)
{
    Folder f;
    f.folder("Alpha");
    const SuppliedMounts mounts({f.path}); // the folder is a volume of its own
    tk::DirListBox dir(nullptr);
    dir.setPath(f.path);
    int changes = 0;
    QObject::connect(&dir, &tk::DirListBox::Change, [&] { ++changes; });

    enterOnRow(dir, rowOf(dir, f.at("Alpha")));
    EXPECT_EQ(dir.Path(), f.at("Alpha"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tk::volumeCurrentFolder(f.path), f.at("Alpha"));

    enterOnRow(dir, rowOf(dir, f.path)); // the volume's own entry opens it, not the folder it keeps
    EXPECT_EQ(dir.Path(), f.path);
    EXPECT_EQ(changes, 2);

    dir.setPath(f.at("Alpha"));
    dir.setPath("/");
    dir.setPath(f.path); // the volume's mount path: the folder it keeps
    EXPECT_EQ(dir.Path(), f.at("Alpha"));
    EXPECT_EQ(changes, 5);
}

// A folder that is a volume of its own, entered from the folder above it: the chain from the root
// stays, and the drive list that follows the folder list moves to the volume that holds the open
// folder (without raising its Change), and back.
TEST(FolderList, ChainRunsFromTheRootAndTheDriveListFollowsAcrossMountPoints)
{
    Folder f;
    f.folder("stick");
    f.folder("stick/inner");
    f.folder("other");
    const SuppliedMounts mounts({f.at("stick")});
    tk::DirListBox dir(nullptr);
    dir.resize(233, 400);
    dir.show();
    dir.setPath(f.path);
    tk::DriveListBox drives(nullptr);
    drives.follow(&dir);
    EXPECT_EQ(drives.Drive(), "/");
    int driveChanges = 0;
    QObject::connect(&drives, &tk::DriveListBox::Change, [&] { ++driveChanges; });
    Names moves;
    QObject::connect(&dir, &tk::DirListBox::Change, [&] { moves.push_back(drives.Drive()); });

    doubleClickRow(dir, rowOf(dir, f.at("stick")));
    EXPECT_EQ(dir.Path(), f.at("stick"));
    EXPECT_EQ(drives.Drive(), f.at("stick"));
    EXPECT_EQ(drives.currentText(), QFile::decodeName(f.at("stick")));
    Names shown;
    for (int i = 0; i < dir.ListCount(); ++i)
        shown.push_back(dir.List(i));
    Names chain{"/"};
    for (const QByteArray& part : f.at("stick").split('/')) {
        if (!part.isEmpty())
            chain.push_back((chain.size() == 1 ? QByteArray() : chain.back()) + '/' + part);
    }
    chain.push_back(f.at("stick/inner"));
    EXPECT_EQ(shown, chain);

    enterOnRow(dir, rowOf(dir, f.at("stick/inner")));
    EXPECT_EQ(drives.Drive(), f.at("stick"));
    doubleClickRow(dir, rowOf(dir, f.path)); // back up the chain, off the volume
    EXPECT_EQ(dir.Path(), f.path);
    EXPECT_EQ(drives.Drive(), "/");
    // The drive list has moved before each Change.
    EXPECT_EQ(moves, (Names{f.at("stick"), f.at("stick"), "/"}));
    EXPECT_EQ(driveChanges, 0);
}

TEST(FolderList, OpeningTheOpenFolderReadsNothingAndRaisesNoChange)
{
    Folder f;
    f.folder("open");
    f.folder("open/sub");
    tk::DirListBox dir(nullptr);
    dir.resize(233, 400);
    dir.show();
    dir.setPath(f.at("open"));
    int changes = 0;
    QObject::connect(&dir, &tk::DirListBox::Change, [&] { ++changes; });
    const int count = dir.ListCount();
    f.folder("open/late"); // would be listed by a new reading

    enterOnRow(dir, rowOf(dir, f.at("open")));
    doubleClickRow(dir, rowOf(dir, f.at("open")));
    dir.setPath(f.at("open"));
    dir.setPath(f.path + "/open/./");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(dir.ListCount(), count);
    EXPECT_EQ(dir.Path(), f.at("open"));

    // The open folder has gone: writing its path says so, and the list stays.
    ASSERT_EQ(::rmdir(f.at("open/sub").constData()), 0);
    ASSERT_EQ(::rmdir(f.at("open/late").constData()), 0);
    ASSERT_EQ(::rmdir(f.at("open").constData()), 0);
    EXPECT_EQ(errorNumberOf([&] { dir.setPath(f.at("open")); }), tk::err::PathNotFound);
    EXPECT_EQ(dir.ListCount(), count);
    EXPECT_EQ(changes, 0);
}

TEST(DriveList, EveryChoiceRaisesChangeAlsoOfTheShownVolume)
{
    Folder f;
    f.folder("one");
    f.folder("two");
    const SuppliedMounts mounts({f.at("one"), f.at("two")});
    tk::DriveListBox drives(nullptr);
    drives.show();
    Names chosen;
    QObject::connect(&drives, &tk::DriveListBox::Change, [&] { chosen.push_back(drives.Drive()); });
    chooseDrive(drives, f.at("one"));
    chooseDrive(drives, f.at("one"));
    chooseDrive(drives, f.at("two"));
    EXPECT_EQ(chosen, (Names{f.at("one"), f.at("one"), f.at("two")}));

    // A write of the drive raises Change only when it changes the selection.
    drives.setDrive(f.at("two"));
    drives.setDrive(f.at("one") + "/deeper"); // a folder: the volume that holds it
    EXPECT_EQ(chosen, (Names{f.at("one"), f.at("one"), f.at("two"), f.at("one")}));
}

// The lists start on the current folder; one that cannot be read is where both the folder list
// and the file list start, without entries of its own. Permission checks mean nothing to root:
// the lists are made in a child that has given up root.
TEST(Lists, UnreadableStartFolderIsWhereFolderAndFileListsBothStart)
{
    Folder f;
    f.folder("start", 0711); // others may enter it but not read it
    f.folder("start/sub");
    f.file("start/song.mp3");

    const int failures = exitStatusAsNobody([&] {
        if (::chdir(f.at("start").constData()) != 0)
            return 101;
        int failures = 0;
        tk::DriveListBox drives(nullptr);
        tk::DirListBox folders(nullptr);
        tk::FileListBox files(nullptr);
        files.setPattern("*.mp3");
        if (folders.Path() != f.at("start") || files.Path() != f.at("start"))
            failures |= 1;
        if (files.ListCount() != 0)
            failures |= 2;
        // The chain down to the start folder, no subfolders.
        if (folders.List(folders.ListCount() - 1) != f.at("start") ||
            folders.List(folders.ListCount() - 2) != f.path)
            failures |= 4;
        if (drives.Drive() != tk::volumeOf(f.at("start")))
            failures |= 8;
        // The chain above leads on.
        if (errorNumberOf([&] { folders.setPath(f.path); }) != 0 || folders.Path() != f.path)
            failures |= 16;
        return failures;
    });
    EXPECT_EQ(failures, 0) << "failure bits (100: could not drop root, 101: could not enter)";
}

TEST(FolderList, UnreadableFolderRaisesAndKeepsTheList)
{
    Folder f;
    f.folder("sub");
    f.folder("gone");
    tk::DirListBox dir(nullptr);
    dir.setPath(f.path);
    ::rmdir(f.at("gone").constData());
    const int count = dir.ListCount();
    int changes = 0;
    QObject::connect(&dir, &tk::DirListBox::Change, [&] { ++changes; });

    EXPECT_EQ(errorNumberOf([&] { dir.setPath(f.at("gone")); }), tk::err::PathNotFound);
    EXPECT_EQ(dir.Path(), f.path);
    EXPECT_EQ(dir.ListCount(), count);
    EXPECT_EQ(changes, 0);

    // The folder a volume remembers is gone: choosing the volume opens the nearest folder above.
    f.folder("sub/deeper");
    dir.setPath(f.at("sub/deeper"));
    ASSERT_EQ(::rmdir(f.at("sub/deeper").constData()), 0);
    dir.setPath(tk::volumeOf(f.path));
    EXPECT_EQ(dir.Path(), f.at("sub"));
    EXPECT_EQ(changes, 2);
}

TEST(Volumes, RealFileSystemsWithRootFirst)
{
    const std::vector<tk::Volume> volumes = tk::mountedVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().mountPath, "/");
    for (const tk::Volume& v : volumes) {
        for (const char* pseudo : {"proc", "sysfs", "cgroup", "cgroup2", "devpts", "mqueue"})
            EXPECT_NE(v.fsType, pseudo) << v.mountPath.constData();
        EXPECT_FALSE(v.mountPath.startsWith("/proc") || v.mountPath.startsWith("/sys/"))
            << v.mountPath.constData();
    }

    tk::DriveListBox drives(nullptr);
    EXPECT_EQ(drives.count(), static_cast<int>(volumes.size()));
    EXPECT_EQ(drives.Drive(), tk::volumeOf(QFile::encodeName(QDir::currentPath())));
}
