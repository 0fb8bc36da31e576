#pragma once
// The file list: the files of a folder whose names match a pattern.

#include <QByteArray>
#include <QListView>
#include <QString>
#include <memory>

namespace tk
{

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
