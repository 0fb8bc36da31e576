#pragma once
// The folder list: the chain of folders from the root down to the open folder, then the open
// folder's subfolders.

#include <QByteArray>
#include <QListView>
#include <memory>
#include <vector>

namespace tk
{

class FolderModel;

class DirListBox : public QListView
{
    Q_OBJECT
public:
    explicit DirListBox(QWidget* parent);
    ~DirListBox() override;
    // Full path of the open folder.
    QByteArray Path() const;
    // Opens a folder: a volume's mount path opens that volume's current folder (when that one can
    // no longer be read, the nearest one above it that can); any other text is taken as a folder
    // path. The list refills and raises Change before the write returns, but only when its path
    // changes: the open folder is not read again. A folder that cannot be read raises an error
    // and leaves the list as it was.
    void setPath(const QByteArray& path);
    // Entries shown: the chain from the root down to the open folder, then its subfolders
    // (dot-folders hidden).
    int ListCount() const;
    QByteArray List(int index) const;
signals:
    void Change();
    // The open folder moved to `folder`; raised just before Change (the drive list follows it).
    void pathMoved(const QByteArray& folder);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openEntry(const QModelIndex& index);
    void openVolume(const QByteArray& volume);
    void openFolder(const QByteArray& folder);
    void fill(const QByteArray& folder, std::vector<QByteArray> subfolders);
    std::unique_ptr<FolderModel> model_;
};

} // namespace tk
