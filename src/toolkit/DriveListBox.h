#pragma once
// The drive list: the mounted volumes, shown by their mount paths.

#include <QByteArray>
#include <QComboBox>

namespace tk
{

class DirListBox;

class DriveListBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DriveListBox(QWidget* parent);
    // The selected volume's mount path (our stand-in for a drive letter and colon).
    QByteArray Drive() const;
    // Selects the volume with that mount path (or the one that holds that folder); raises Change
    // when the selection changes.
    void setDrive(const QByteArray& drive);

    // Keeps the list on the volume that holds `folders`' open folder: a folder opened across a
    // mount point selects the volume it lies on, without Change.
    void follow(DirListBox* folders);

    // Opens the list of volumes, filled afresh (volumes mounted or gone since it last opened).
    void showPopup() override;

signals:
    // Raised by every choice of the user, also of the volume already shown (so that a choice
    // always brings the folder list to it), and by a write of Drive that changes the selection.
    void Change();

private:
    void showVolumeOf(const QByteArray& folder);
    void refill();
    QByteArray drive_;
};

} // namespace tk
