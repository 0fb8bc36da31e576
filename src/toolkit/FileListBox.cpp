// The file list. Its folder is read with its own readdir loop and matcher straight into byte
// strings: no per-entry widget items.

#include "toolkit/FileListBox.h"

#include "toolkit/Dispatch.h"
#include "toolkit/Error.h"
#include "toolkit/FileNames.h"
#include "toolkit/FilePattern.h"
#include "toolkit/FolderReading.h"

#include <QAbstractListModel>
#include <QMouseEvent>
#include <vector>

namespace tk
{

// Names are kept as raw bytes in sorted order. The selected row is mirrored in `selected`, apart
// from the selection model, and `selecting` tells the selection handler to ignore changes the list
// makes itself.
class FileModel : public QAbstractListModel
{
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(names.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
            return {};
        return displayName(names[static_cast<size_t>(index.row())]);
    }

    void replace(std::vector<QByteArray> newNames)
    {
        beginResetModel();
        names = std::move(newNames);
        endResetModel();
    }

    std::vector<QByteArray> names;
    QByteArray path;
    QString patternText;
    FilePattern pattern;
    // The row that FileName, ListIndex and Selected report, or -1 when none is selected. Only the
    // selection handler and the setters change it.
    int selected = -1;
    // While true, the selectionChanged handler returns at once. A model reset or a selection made
    // in code then raises no Click and leaves `selected` to the caller.
    bool selecting = false; // the list itself changes the selection
};

namespace
{
// The pattern filters during the read, so names that do not match are never stored. It raises when
// the folder cannot be read.
std::vector<QByteArray> matchingFiles(const QByteArray& folder, const FilePattern& pattern)
{
    std::vector<QByteArray> names;
    readFolder(
        folder, EntryKind::File,
        [&](const char* name, size_t length) { return pattern.matches(name, length); },
        [&](const char* name, size_t length) {
            names.emplace_back(name, static_cast<qsizetype>(length));
        });
    sortNames(names);
    return names;
}
} // namespace

FileListBox::FileListBox(QWidget* parent) : QListView(parent), model_(std::make_unique<FileModel>())
{
    setModel(model_.get());
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A pattern must be set before the first read in the constructor.
    model_->patternText = QStringLiteral("*.*");
    model_->pattern = FilePattern(model_->patternText);

    // A user's selection (mouse or keyboard) raises Click once per change.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (model_->selecting)
            return;
        const QModelIndexList rows = selectionModel()->selectedRows();
        const int row = rows.isEmpty() ? -1 : rows.first().row();
        // Click is raised only when the row changes. A change to no selection stores -1 and raises
        // nothing.
        if (row == model_->selected)
            return;
        model_->selected = row;
        if (row >= 0)
            emit Click();
    });

    // The current folder, as the folder list starts on it; one that cannot be read is shown
    // without files.
    model_->path = cleanPath(currentFolder());
    // A folder that cannot be read leaves the list empty instead of throwing out of the
    // constructor.
    ResumeNext()([&] { model_->replace(matchingFiles(model_->path, model_->pattern)); });
}

FileListBox::~FileListBox() = default;

QString FileListBox::Pattern() const
{
    return model_->patternText;
}

void FileListBox::setPattern(const QString& pattern)
{
    model_->patternText = pattern;
    model_->pattern = FilePattern(pattern);
    std::vector<QByteArray> names;
    // Unlike setPath, an unreadable folder is not raised here. The new pattern is kept and the
    // list empties.
    try {
        names = matchingFiles(model_->path, model_->pattern);
    } catch (const Error&) {
        // the folder cannot be read any more: nothing is listed
    }
    model_->selecting = true;
    model_->replace(std::move(names));
    model_->selected = -1;
    model_->selecting = false;
}

QByteArray FileListBox::Path() const
{
    return model_->path;
}

void FileListBox::setPath(const QByteArray& path)
{
    const QByteArray folder = cleanPath(path);
    // The folder is read before any state changes, so a throw leaves the names, path and selection
    // as they were.
    std::vector<QByteArray> names = matchingFiles(folder, model_->pattern); // raises: list kept
    model_->selecting = true;
    model_->replace(std::move(names));
    model_->path = folder;
    model_->selected = -1;
    selectionModel()->clearSelection();
    model_->selecting = false;
    scrollToTop();
}

QByteArray FileListBox::FileName() const
{
    return model_->selected >= 0 ? model_->names[static_cast<size_t>(model_->selected)]
                                 : QByteArray();
}

int FileListBox::ListIndex() const
{
    return model_->selected;
}

int FileListBox::ListCount() const
{
    return model_->rowCount();
}

QByteArray FileListBox::List(int index) const
{
    if (index < 0 || index >= ListCount())
        tk::raise(err::InvalidPropertyArrayIndex, QStringLiteral("Invalid property array index"));
    return model_->names[static_cast<size_t>(index)];
}

bool FileListBox::Selected(int index) const
{
    if (index < 0 || index >= ListCount())
        tk::raise(err::InvalidPropertyArrayIndex, QStringLiteral("Invalid property array index"));
    return index == model_->selected;
}

void FileListBox::setSelected(int index, bool selected)
{
    if (index < 0 || index >= ListCount())
        tk::raise(err::InvalidPropertyArrayIndex, QStringLiteral("Invalid property array index"));
    // The guard is lowered before Click is emitted, so a handler that selects another entry raises
    // its own Click. Selecting the row already selected still emits Click. Deselecting a row that
    // is not selected does nothing.
    model_->selecting = true;
    if (selected) {
        const QModelIndex entry = model_->index(index);
        selectionModel()->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect);
        model_->selected = index;
        model_->selecting = false;
        scrollTo(entry);
        emit Click();
        return;
    }
    if (index == model_->selected) {
        selectionModel()->clearSelection();
        model_->selected = -1;
    }
    model_->selecting = false;
}

// The pattern is compiled anew on each call.
bool FileListBox::matches(const QByteArray& name, const QString& pattern)
{
    return FilePattern(pattern).matches(name.constData(), static_cast<size_t>(name.size()));
}

// An entry is always chosen with ClearAndSelect, whatever modifier the event carries, so a
// Ctrl-click cannot toggle it off. An invalid index leaves the selection unchanged.
QItemSelectionModel::SelectionFlags FileListBox::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const
{
    // An entry is chosen, never toggled off: a click outside the entries or on the chosen one
    // leaves it chosen.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    Q_UNUSED(event);
    return QItemSelectionModel::ClearAndSelect;
}

void FileListBox::mousePressEvent(QMouseEvent* event)
{
    // `again` must be computed before the base press, which may move the selection. For example,
    // with row 3 selected, a left click on row 3 changes no row, so the selection handler stays
    // silent and Click is emitted below instead.
    const QModelIndex entry = indexAt(event->position().toPoint());
    const bool again =
        entry.isValid() && entry.row() == model_->selected && event->button() == Qt::LeftButton;
    QListView::mousePressEvent(event);
    // A click on the chosen entry chooses it again.
    if (again && model_->selected == entry.row())
        emit Click();
}

} // namespace tk
