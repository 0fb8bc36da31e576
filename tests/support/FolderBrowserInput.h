#pragma once
// What the folder browser's tests hand it: a mount table of their own making, and a user's
// double click, Enter key and choice in the drive list, as real input events.

#include "toolkit/FileSystemLists.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace testing_support
{

// A mount table in the kernel's mountinfo format: the root and the given mount paths, each a
// volume of its own. The lists read it in place of the process's own while it lives.
class SuppliedMounts
{
public:
    explicit SuppliedMounts(const std::vector<QByteArray>& mountPaths)
    {
        QByteArray text = "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
        int id = 22;
        for (const QByteArray& path : mountPaths) {
            QByteArray escaped = path;
            escaped.replace('\\', "\\134").replace(' ', "\\040");
            text += QByteArray::number(id) + " 21 8:" + QByteArray::number(id) + " / " + escaped +
                    " rw,relatime - ext4 /dev/sdb" + QByteArray::number(id) + " rw\n";
            ++id;
        }
        const QString file = dir_.filePath(QStringLiteral("mountinfo"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        tk::setMountTableFile(QFile::encodeName(file));
    }
    ~SuppliedMounts() { tk::setMountTableFile({}); }
    SuppliedMounts(const SuppliedMounts&) = delete;
    SuppliedMounts& operator=(const SuppliedMounts&) = delete;

private:
    QTemporaryDir dir_;
};

// The row of a folder list that shows `path`, -1 when none does.
inline int rowOf(const tk::DirListBox& list, const QByteArray& path)
{
    for (int i = 0; i < list.ListCount(); ++i) {
        if (list.List(i) == path)
            return i;
    }
    return -1;
}

// A double click with the left button on `row`, as the mouse delivers it.
inline void doubleClickRow(QAbstractItemView& view, int row)
{
    const QModelIndex index = view.model()->index(row, 0);
    view.scrollTo(index);
    const QPoint at = view.visualRect(index).center();
    const QPoint global = view.viewport()->mapToGlobal(at);
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// The Enter key on `row`, made the current entry first.
inline void enterOnRow(QAbstractItemView& view, int row)
{
    view.setCurrentIndex(view.model()->index(row, 0));
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

// The user opens the drive list and clicks the volume `mountPath` in it (also the one shown).
inline void chooseDrive(tk::DriveListBox& drives, const QByteArray& mountPath)
{
    drives.showPopup();
    QApplication::processEvents();
    const int row = drives.findData(mountPath);
    ASSERT_GE(row, 0) << mountPath.constData() << " is not in the drive list";
    QAbstractItemView* view = drives.view();
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    const QPoint global = view->viewport()->mapToGlobal(at);
    QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
    QApplication::processEvents();
}

} // namespace testing_support
