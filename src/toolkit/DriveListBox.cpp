// The drive list.

#include "toolkit/DriveListBox.h"

#include "toolkit/DirListBox.h"
#include "toolkit/FileNames.h"
#include "toolkit/FolderReading.h"
#include "toolkit/MountTable.h"

#include <algorithm>
#include <vector>

namespace tk
{

// The list starts on the volume that holds the current folder. It is filled before the activated
// connection is made.
DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent)
{
    drive_ = volumeOf(currentFolder());
    refill();
    // activated comes only from a choice of the user, and comes also when the volume already shown
    // is chosen again. So Change is emitted even when drive_ keeps its value. An entry whose data
    // is empty chooses nothing.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QByteArray picked = itemData(index).toByteArray();
        if (picked.isEmpty())
            return;
        drive_ = picked;
        emit Change();
    });
}

void DriveListBox::refill()
{
    std::vector<QByteArray> paths;
    for (const Volume& volume : mountedVolumes())
        paths.push_back(volume.mountPath);
    // A chosen volume that is no longer among the mounted ones is appended, and the paths are
    // sorted again only in that case.
    if (std::find(paths.begin(), paths.end(), drive_) == paths.end()) {
        paths.push_back(drive_); // the chosen volume stays listed while it is chosen
        std::sort(paths.begin(), paths.end());
    }
    // Signals of the box are blocked while it is emptied, refilled and set back to drive_.
    const QSignalBlocker blocker(this);
    clear();
    for (const QByteArray& path : paths)
        addItem(displayName(path), path);
    setCurrentIndex(findData(drive_));
}

void DriveListBox::showPopup()
{
    refill(); // volumes mounted or gone since the list was last opened
    QComboBox::showPopup();
}

QByteArray DriveListBox::Drive() const
{
    return drive_;
}

void DriveListBox::setDrive(const QByteArray& drive)
{
    // A folder is taken to its volume. Writing the volume already chosen neither refills nor
    // raises Change.
    const QByteArray volume = isMountPath(drive) ? drive : volumeOf(drive);
    if (volume == drive_)
        return;
    drive_ = volume;
    refill();
    emit Change();
}

void DriveListBox::follow(DirListBox* folders)
{
    connect(folders, &DirListBox::pathMoved, this, &DriveListBox::showVolumeOf);
    showVolumeOf(folders->Path());
}

// Unlike setDrive, this emits no Change when the selection moves with the folder list.
void DriveListBox::showVolumeOf(const QByteArray& folder)
{
    const QByteArray volume = volumeOf(folder);
    if (volume == drive_)
        return;
    drive_ = volume;
    refill();
}

} // namespace tk
