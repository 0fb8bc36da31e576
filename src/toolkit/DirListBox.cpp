// The folder list.

#include "toolkit/DirListBox.h"

#include "toolkit/Dispatch.h"
#include "toolkit/Error.h"
#include "toolkit/FileNames.h"
#include "toolkit/FolderReading.h"
#include "toolkit/MountTable.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace tk
{

namespace
{
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndent = 12;

// Shifts each entry right by its depth in the chain.
class IndentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem shifted = option;
        shifted.rect.setLeft(option.rect.left() + kIndent * index.data(kDepthRole).toInt());
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += kIndent * index.data(kDepthRole).toInt();
        return size;
    }
};

// The subfolders of `folder`, in the lists' order; raises when it cannot be read.
std::vector<QByteArray> subfoldersOf(const QByteArray& folder)
{
    std::vector<QByteArray> names;
    readFolder(
        folder, EntryKind::Folder, [](const char*, size_t) { return true; },
        [&](const char* name, size_t length) {
            names.emplace_back(name, static_cast<qsizetype>(length));
        });
    sortNames(names);
    return names;
}
} // namespace

class FolderModel : public QAbstractListModel
{
public:
    struct Entry {
        QByteArray path;
        QByteArray label;
        int depth;
        bool open; // part of the chain down to the open folder
    };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(entries.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Entry& entry = entries[static_cast<size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return displayName(entry.label);
        case Qt::DecorationRole:
            return entry.open ? openIcon : closedIcon;
        case kDepthRole:
            return entry.depth;
        default:
            return {};
        }
    }

    void replace(std::vector<Entry> newEntries)
    {
        beginResetModel();
        entries = std::move(newEntries);
        endResetModel();
    }

    std::vector<Entry> entries;
    // Made once: every icon the style makes anew is a new key of the pixmap cache, which would
    // fill with copies of the same two pictures as the rows are painted.
    const QIcon openIcon = QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon);
    QByteArray path;
};

DirListBox::DirListBox(QWidget* parent) : QListView(parent), model_(std::make_unique<FolderModel>())
{
    setModel(model_.get());
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListView::doubleClicked, this, &DirListBox::openEntry);

    // The lists start on the current folder, also one that cannot be read: it is then shown
    // without subfolders (and the file list shows it without files), and the chain above it
    // leads on.
    const QByteArray start = cleanPath(currentFolder());
    std::vector<QByteArray> subfolders;
    ResumeNext()([&] { subfolders = subfoldersOf(start); });
    fill(start, std::move(subfolders));
    rememberFolder(start);
}

DirListBox::~DirListBox() = default;

QByteArray DirListBox::Path() const
{
    return model_->path;
}

void DirListBox::setPath(const QByteArray& path)
{
    if (isMountPath(path))
        openVolume(path);
    else
        openFolder(cleanPath(path));
}

int DirListBox::ListCount() const
{
    return model_->rowCount();
}

QByteArray DirListBox::List(int index) const
{
    if (index < 0 || index >= ListCount())
        tk::raise(err::InvalidPropertyArrayIndex, QStringLiteral("Invalid property array index"));
    return model_->entries[static_cast<size_t>(index)].path;
}

void DirListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openEntry(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void DirListBox::openEntry(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= ListCount())
        return;
    const QByteArray folder = model_->entries[static_cast<size_t>(index.row())].path;
    const QByteArray name =
        objectName().isEmpty() ? QByteArrayLiteral("folder list") : objectName().toUtf8();
    // A folder the user cannot open is reported; the list stays where it was.
    dispatch(name.constData(), [&] { openFolder(folder); });
}

// A volume's current folder. When that folder can no longer be read (deleted, or the medium was
// changed), the nearest folder above it that can be read, up to the volume's root: otherwise the
// volume could not be reached again for the rest of the run.
void DirListBox::openVolume(const QByteArray& volume)
{
    QByteArray folder = volumeCurrentFolder(volume);
    while (folder != volume && isUnder(folder, volume)) {
        try {
            openFolder(folder);
            return;
        } catch (const Error&) {
            folder = parentFolder(folder);
        }
    }
    openFolder(volume); // the root: raises when the volume cannot be read
}

void DirListBox::openFolder(const QByteArray& folder)
{
    if (folder == model_->path) {
        checkFolder(folder); // the open folder: nothing is read again and nothing changes
        return;
    }
    fill(folder, subfoldersOf(folder)); // raises: the list stays as it was
    rememberFolder(folder);
    emit pathMoved(folder);
    emit Change();
}

void DirListBox::fill(const QByteArray& folder, std::vector<QByteArray> subfolders)
{
    std::vector<FolderModel::Entry> entries;
    entries.push_back({QByteArrayLiteral("/"), QByteArrayLiteral("/"), 0, true});
    QByteArray path;
    for (const QByteArray& part : folder.split('/')) {
        if (part.isEmpty())
            continue;
        path += '/' + part;
        entries.push_back({path, part, static_cast<int>(entries.size()), true});
    }
    const int openRow = static_cast<int>(entries.size()) - 1;
    const int depth = static_cast<int>(entries.size());
    const QByteArray prefix = folder == "/" ? folder : folder + '/';
    for (QByteArray& name : subfolders)
        entries.push_back({prefix + name, std::move(name), depth, false});

    model_->replace(std::move(entries));
    model_->path = folder;
    const QModelIndex open = model_->index(openRow);
    selectionModel()->setCurrentIndex(open, QItemSelectionModel::ClearAndSelect);
    scrollTo(open);
}

} // namespace tk
