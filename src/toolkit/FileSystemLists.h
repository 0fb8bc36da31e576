#pragma once
// The folder browser's three lists: mounted volumes, the folder chain, and the files of a folder
// that match a pattern.
//
// Paths and names are file-system text: the bytes the system has for them (QByteArray), never
// re-encoded, so that a name that is not valid UTF-8 is still listed (shown with replacement
// characters) and its original bytes still reach whoever opens the file.

#include <QByteArray>
#include <QComboBox>
#include <QListView>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tk
{

// How a file-system name is shown to the user.
QString displayName(const QByteArray& name);

// A mounted volume: a real file system, shown by its mount path.
struct Volume {
    QByteArray mountPath;
    QByteArray device;
    QByteArray fsType;
};

// The machine's mounted volumes, read from the kernel's mount table (pseudo file systems such as
// proc, sysfs, cgroup, tmpfs of the system and the like are left out).
std::vector<Volume> mountedVolumes();

// The current folder that each volume keeps for the run (its root at first).
QByteArray volumeCurrentFolder(const QByteArray& mountPath);
// The volume whose mount path is the longest prefix of `folder`.
QByteArray volumeOf(const QByteArray& folder);

class DriveListBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DriveListBox(QWidget* parent);
    // The selected volume's mount path (our stand-in for a drive letter and colon).
    QByteArray Drive() const;
    // Selects the volume with that mount path; raises Change when the selection changes.
    void setDrive(const QByteArray& drive);
signals:
    void Change();

protected:
    void showPopup() override;

private:
    void refill();
    QByteArray drive_;
};

class FolderModel;

class DirListBox : public QListView
{
    Q_OBJECT
public:
    explicit DirListBox(QWidget* parent);
    ~DirListBox() override;
    // Full path of the open folder.
    QByteArray Path() const;
    // Opens a folder: a volume's mount path opens that volume's current folder; any other text is
    // taken as a folder path. The list refills and raises Change before the write returns. A
    // folder that cannot be read raises an error and leaves the list as it was.
    void setPath(const QByteArray& path);
    // Entries shown: the chain from the volume's root down to the open folder, then its
    // subfolders (dot-folders hidden).
    int ListCount() const;
    QByteArray List(int index) const;
signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openEntry(const QModelIndex& index);
    void openFolder(const QByteArray& folder, const QByteArray& volume);
    std::unique_ptr<FolderModel> model_;
};

class FileModel;

class FileListBox : public QListView
{
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent);
    ~FileListBox() override;

    // `;`-separated wildcards (`*`, `?`), letter case ignored.
    QString Pattern() const;
    void setPattern(const QString& pattern);

    // The folder shown; ends in "/" only at the root. A write re-reads the folder and selects
    // nothing; a folder that cannot be read raises an error and leaves the list as it was.
    QByteArray Path() const;
    void setPath(const QByteArray& path);

    // The selected entry's name alone, "" when none is selected.
    QByteArray FileName() const;
    // The selected entry's index from 0, -1 when none is selected.
    int ListIndex() const;
    int ListCount() const;
    QByteArray List(int index) const;
    bool Selected(int index) const;
    // Selecting an entry (also the one already selected) raises Click; an index outside the list
    // raises an error.
    void setSelected(int index, bool selected);

    // Whether `name` matches `pattern` as the list matches it.
    static bool matches(const QByteArray& name, const QString& pattern);
signals:
    void Click();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<FileModel> model_;
};

} // namespace tk
