// The folder browser's three lists. Folders are read with opendir/readdir straight into byte
// strings: no re-encoding, no per-entry widget items, and a stat only where the directory entry
// does not already tell a file from a folder.

#include "toolkit/FileSystemLists.h"

#include "toolkit/Dispatch.h"
#include "toolkit/Error.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tk
{

// Invalid UTF-8 becomes replacement characters only in the shown text; the bytes kept in the lists
// stay as read.
QString displayName(const QByteArray& name)
{
    return QString::fromUtf8(name);
}

namespace
{

// ---- Paths -----------------------------------------------------------------------------------

QByteArray currentFolder()
{
    // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles until the path
    // fits; any other error ends the loop and falls back.
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return QByteArray(buffer.data());
        if (errno != ERANGE)
            break;
        buffer.resize(buffer.size() * 2);
    }
    // The current folder is gone: start at home, or at the root.
    const char* home = ::getenv("HOME");
    // A HOME that is unset, empty or relative is passed over, so the fallback is an absolute path.
    return (home && *home == '/') ? QByteArray(home) : QByteArray("/");
}

// An absolute path without ".", "..", doubled or trailing separators ("/" alone at the root).
QByteArray cleanPath(const QByteArray& path)
{
    // A relative path is resolved from the current folder. A ".." at the root is dropped: "/../a"
    // gives "/a". Example: "x/./y//../z" from "/home" splits into home, x, ., y, "", .., z; the
    // ".." pops "y", giving "/home/x/z".
    const QByteArray absolute = path.startsWith('/') ? path : currentFolder() + '/' + path;
    std::vector<QByteArray> parts;
    for (const QByteArray& part : absolute.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty())
        return QByteArrayLiteral("/");
    QByteArray result;
    for (const QByteArray& part : parts)
        result += '/' + part;
    return result;
}

// Whether `folder` is `root` or lies below it.
bool isUnder(const QByteArray& folder, const QByteArray& root)
{
    // The root holds every absolute path; without this case the test below would look for a second
    // "/" after "/".
    if (root == "/")
        return folder.startsWith('/');
    // The separator test keeps "/mnt/usb2" from counting as under "/mnt/usb". Because equality is
    // tested first, at(root.size()) is only read when the folder is longer than the root.
    return folder == root || (folder.startsWith(root) && folder.at(root.size()) == '/');
}

// ---- Errors ----------------------------------------------------------------------------------

[[noreturn]] void raiseFolderError(int error, const QByteArray& folder)
{
    // Errors not listed below keep the general access error. The message joins the category, the
    // folder as shown and the system's text for the errno.
    int number = err::PathFileAccessError;
    QString what = QStringLiteral("Path/File access error");
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        number = err::PathNotFound;
        what = QStringLiteral("Path not found");
        break;
    case EACCES:
    case EPERM:
        number = err::PermissionDenied;
        what = QStringLiteral("Permission denied");
        break;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
        number = err::DeviceUnavailable;
        what = QStringLiteral("Device unavailable");
        break;
    default:
        break;
    }
    raise(number,
          QStringLiteral("%1: %2 (%3)")
              .arg(what, displayName(folder), QString::fromLocal8Bit(std::strerror(error))));
}

// ---- Reading a folder ------------------------------------------------------------------------

enum class Kind { File, Folder };

// Calls `take(name)` for every entry of `folder` of the given kind whose name does not start
// with a dot and passes `accept(name, length)`; symbolic links count as what they point to.
// A folder that cannot be opened or read raises.
template <class Accept, class Take>
void readFolder(const QByteArray& folder, Kind kind, Accept&& accept, Take&& take)
{
    // O_DIRECTORY makes a plain file fail with ENOTDIR, which is reported as "Path not found". The
    // descriptor is also used by fstatat below, so each entry is looked up relative to this folder
    // rather than by a rebuilt path.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        raiseFolderError(errno, folder);
    // Once fdopendir succeeds, the DIR owns fd and closedir closes it. Only when fdopendir fails
    // is fd closed here, and errno is saved first because close may change it.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        raiseFolderError(error, folder);
    }
    // Devices, sockets and pipes match neither kind, so neither list shows them.
    const unsigned char wanted = kind == Kind::File ? DT_REG : DT_DIR;
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; clearing errno first tells them
        // apart, with zero meaning the end.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        // Skips ".", ".." and hidden entries alike.
        if (name[0] == '.')
            continue;
        const size_t length = std::strlen(name);
        // The filter runs before any stat, so entries it rejects never cost one.
        if (!accept(name, length))
            continue;
        unsigned char type = entry->d_type;
        // fstatat with flags 0 follows links, so a link to a folder is listed as a folder. Entries
        // from file systems that leave d_type unknown are resolved the same way.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat st;
            if (::fstatat(fd, name, &st, 0) != 0)
                continue; // a dangling link or an entry that just went
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == wanted)
            take(name, length);
    }
    ::closedir(dir);
    // The DIR is closed before raising, so a read error leaves no descriptor open; names already
    // handed to take stay with the caller.
    if (error != 0)
        raiseFolderError(error, folder);
}

// ---- Names -----------------------------------------------------------------------------------

struct FoldTable {
    unsigned char fold[256];
    constexpr FoldTable() : fold()
    {
        for (int c = 0; c < 256; ++c)
            fold[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
};
constexpr FoldTable kFold;

inline unsigned char fold(char c)
{
    return kFold.fold[static_cast<unsigned char>(c)];
}

// Letter case ignored (ASCII letters); names equal so are ordered by their bytes.
bool nameLess(const QByteArray& a, const QByteArray& b)
{
    // Example: "Apple" and "apple" fold equal and have the same length, so memcmp decides and 'A'
    // (0x41) before 'a' (0x61) puts "Apple" first. "ab" sorts before "ABC" because the folded
    // prefix matches and it is shorter. Non-ASCII bytes compare as unsigned values.
    const qsizetype n = std::min(a.size(), b.size());
    const char* pa = a.constData();
    const char* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char ca = fold(pa[i]);
        const unsigned char cb = fold(pb[i]);
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    // Reached only with equal sizes, so n covers both whole names; the byte order breaks every tie
    // and gives std::sort a strict order.
    return std::memcmp(pa, pb, static_cast<size_t>(n)) < 0;
}

void sortNames(std::vector<QByteArray>& names)
{
    std::sort(names.begin(), names.end(), nameLess);
}

// ---- File patterns ---------------------------------------------------------------------------

// A `;`-separated list of wildcards (`*` any run, `?` one character), letter case ignored.
// "*.ext" wildcards are checked as suffixes.
class FilePattern
{
public:
    // Each part is trimmed and folded once. "*" or "*.*" anywhere in the list makes every name
    // match, "*.TXT" is kept as the suffix ".txt", and anything else, such as "a*.c" or "*.?",
    // goes to the general matcher. An empty or blank text matches nothing, because all three
    // members stay empty.
    explicit FilePattern(const QString& text = QString())
    {
        for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
            QByteArray wildcard = part.trimmed().toUtf8();
            if (wildcard.isEmpty())
                continue;
            for (char& c : wildcard)
                c = static_cast<char>(fold(c));
            if (wildcard == "*" || wildcard == "*.*") {
                all_ = true;
            } else if (wildcard.startsWith('*') && !wildcard.mid(1).contains('*') &&
                       !wildcard.mid(1).contains('?')) {
                suffixes_.push_back(wildcard.mid(1));
            } else {
                wildcards_.push_back(wildcard);
            }
        }
    }

    // The suffix test compares the last n bytes of the name, folded, with the suffix, and skips
    // names shorter than it. Example: ".txt" against "Notes.TXT" (length 9) starts at byte 5 and
    // matches.
    bool matches(const char* name, size_t length) const
    {
        if (all_)
            return true;
        for (const QByteArray& suffix : suffixes_) {
            const size_t n = static_cast<size_t>(suffix.size());
            if (n > length)
                continue;
            const char* tail = name + (length - n);
            const char* s = suffix.constData();
            size_t i = 0;
            while (i < n && fold(tail[i]) == static_cast<unsigned char>(s[i]))
                ++i;
            if (i == n)
                return true;
        }
        for (const QByteArray& wildcard : wildcards_) {
            if (wildcardMatch(wildcard.constData(), wildcard.constData() + wildcard.size(), name,
                              name + length))
                return true;
        }
        return false;
    }

private:
    // One character: a UTF-8 lead byte with its continuation bytes (or a single stray byte).
    static const char* nextChar(const char* s, const char* end)
    {
        ++s;
        while (s < end && (static_cast<unsigned char>(*s) & 0xC0) == 0x80)
            ++s;
        return s;
    }

    // Keeps only the latest `*` as the point to resume from: on a mismatch that star takes one
    // more whole character of the name and the rest of the pattern is tried again. Leftover
    // trailing stars match an empty rest.
    static bool wildcardMatch(const char* p, const char* pEnd, const char* s, const char* sEnd)
    {
        const char* starP = nullptr;
        const char* starS = nullptr;
        while (s < sEnd) {
            if (p < pEnd && *p == '*') {
                starP = ++p;
                starS = s;
            } else if (p < pEnd && *p == '?') {
                ++p;
                s = nextChar(s, sEnd);
            } else if (p < pEnd && static_cast<unsigned char>(*p) == fold(*s)) {
                ++p;
                ++s;
            } else if (starP) {
                p = starP;
                s = starS = nextChar(starS, sEnd);
            } else {
                return false;
            }
        }
        while (p < pEnd && *p == '*')
            ++p;
        return p == pEnd;
    }

    bool all_ = false;
    std::vector<QByteArray> suffixes_;
    std::vector<QByteArray> wildcards_;
};

// ---- Volumes ---------------------------------------------------------------------------------

// Undoes the octal escapes (\040 and the like) of the kernel's mount table.
QByteArray unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // An escape needs a backslash and three octal digits, the first at most 3 so that the
        // value fits a byte. Any other backslash is kept as it is. Example: "\040" gives
        // (0<<6)|(4<<3)|0 = 32, a space.
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field.at(i + 1), b = field.at(i + 2), d = field.at(i + 3);
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                out += static_cast<char>(((a - '0') << 6) | ((b - '0') << 3) | (d - '0'));
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool isPseudoFileSystem(const QByteArray& type)
{
    // Mount types that hold kernel or runtime state rather than user files; a mount of any of
    // these types is never offered as a volume.
    static const char* const kPseudo[] = {
        "proc",     "sysfs",    "cgroup",    "cgroup2",    "devtmpfs",    "devpts",
        "mqueue",   "debugfs",  "tracefs",   "securityfs", "pstore",      "bpf",
        "configfs", "fusectl",  "hugetlbfs", "autofs",     "binfmt_misc", "rpc_pipefs",
        "nsfs",     "efivarfs", "selinuxfs", "ramfs",      "fuse.portal", "fuse.gvfsd-fuse",
    };
    for (const char* pseudo : kPseudo) {
        if (type == pseudo)
            return true;
    }
    return false;
}

// root is the mount's root field, the part of the source file system mounted here; "/" means the
// whole file system.
bool isInteresting(const QByteArray& mountPath, const QByteArray& type, const QByteArray& root)
{
    if (isPseudoFileSystem(type))
        return false;
    // Kernel interfaces, runtime tmpfs mounts and snap images are also excluded by where they are
    // mounted, whatever their type.
    if (isUnder(mountPath, "/proc") || isUnder(mountPath, "/sys"))
        return false;
    if (type == "tmpfs" && (isUnder(mountPath, "/run") || isUnder(mountPath, "/dev")))
        return false;
    if (type == "squashfs" && isUnder(mountPath, "/snap"))
        return false;
    // Files bound over files (containers' /etc/hosts and the like) are no volumes. Only such
    // part-mounts are looked at: a stat of an unreachable network volume could hang.
    if (root == "/")
        return true;
    // A part-mount is kept only when its mount point is a folder; a failed stat drops it.
    struct stat st;
    return ::stat(mountPath.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder each volume keeps for the run.
std::map<QByteArray, QByteArray>& volumeFolders()
{
    // A function-local static that lasts the run, keyed by mount path; each folder opened
    // overwrites its volume's entry.
    static std::map<QByteArray, QByteArray> folders;
    return folders;
}

void rememberFolder(const QByteArray& volume, const QByteArray& folder)
{
    volumeFolders()[volume] = folder;
}

} // namespace

std::vector<Volume> mountedVolumes()
{
    std::vector<Volume> volumes;
    // "re" opens the table for reading with close-on-exec. When it cannot be opened, only the root
    // volume is listed.
    if (FILE* table = std::fopen("/proc/self/mountinfo", "re")) {
        char* line = nullptr;
        size_t capacity = 0;
        ssize_t length;
        // getline grows and reuses one buffer across lines; it is freed once after the loop.
        while ((length = ::getline(&line, &capacity, table)) > 0) {
            // id parent major:minor root mount-point options [optional...] - type source super
            const QList<QByteArray> fields = QByteArray(line, length).trimmed().split(' ');
            // The optional fields vary in number, so type and source are found relative to the "-"
            // separator. Lines with fewer than six fields before it, or without two fields after
            // it, are skipped.
            const qsizetype dash = fields.indexOf(QByteArrayLiteral("-"));
            if (dash < 6 || dash + 2 >= fields.size())
                continue;
            // The mount point is field 4, the file-system type follows the "-", and the mount
            // source follows the type.
            Volume volume{unescapeMountField(fields.at(4)), unescapeMountField(fields.at(dash + 2)),
                          unescapeMountField(fields.at(dash + 1))};
            if (!isInteresting(volume.mountPath, volume.fsType, unescapeMountField(fields.at(3))))
                continue;
            // A later mount on the same path hides the earlier one.
            auto same = std::find_if(volumes.begin(), volumes.end(), [&](const Volume& v) {
                return v.mountPath == volume.mountPath;
            });
            if (same != volumes.end())
                *same = volume;
            else
                volumes.push_back(volume);
        }
        std::free(line);
        std::fclose(table);
    }
    // The root is always listed, even when the table is unreadable or does not include "/".
    // Sorting by bytes puts "/" first and each mount point before the mounts below it.
    if (std::none_of(volumes.begin(), volumes.end(),
                     [](const Volume& v) { return v.mountPath == "/"; }))
        volumes.push_back(Volume{QByteArrayLiteral("/"), QByteArray(), QByteArray()});
    std::sort(volumes.begin(), volumes.end(),
              [](const Volume& a, const Volume& b) { return a.mountPath < b.mountPath; });
    return volumes;
}

QByteArray volumeCurrentFolder(const QByteArray& mountPath)
{
    const auto& folders = volumeFolders();
    const auto it = folders.find(mountPath);
    // A volume not yet visited starts at its own mount point.
    return it != folders.end() ? it->second : mountPath;
}

QByteArray volumeOf(const QByteArray& folder)
{
    // The longest mount path that holds the folder wins, with "/" as the floor. Example:
    // "/mnt/usb/docs" with volumes "/", "/mnt" and "/mnt/usb" gives "/mnt/usb". Each call reads
    // the mount table again.
    const QByteArray path = cleanPath(folder);
    QByteArray best = QByteArrayLiteral("/");
    for (const Volume& volume : mountedVolumes()) {
        if (volume.mountPath.size() > best.size() && isUnder(path, volume.mountPath))
            best = volume.mountPath;
    }
    return best;
}

// ---- Drive list ------------------------------------------------------------------------------

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent)
{
    // Starts on the volume that holds the process's current folder; refill lists it even if the
    // table leaves it out.
    drive_ = volumeOf(currentFolder());
    refill();
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QByteArray picked = itemData(index).toByteArray();
        // Picking the volume already chosen emits nothing.
        if (picked.isEmpty() || picked == drive_)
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
    if (std::find(paths.begin(), paths.end(), drive_) == paths.end()) {
        paths.push_back(drive_); // the chosen volume stays listed while it is chosen
        std::sort(paths.begin(), paths.end());
    }
    // Signals are blocked while the items are rebuilt, so clearing and re-adding them reports no
    // index changes.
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
    // An exact mount point is taken as it is; any other path resolves to the volume holding it, so
    // "/mnt/usb/docs" selects "/mnt/usb". Change is emitted only when the volume differs.
    QByteArray volume;
    for (const Volume& v : mountedVolumes()) {
        if (v.mountPath == drive)
            volume = drive;
    }
    if (volume.isEmpty())
        volume = volumeOf(drive);
    if (volume == drive_)
        return;
    drive_ = volume;
    refill();
    emit Change();
}

// ---- Folder list -----------------------------------------------------------------------------

namespace
{
// A custom role past Qt::UserRole carries each row's depth to the delegate.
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
        // Only the painted rectangle moves right; sizeHint widens by the same amount so the
        // shifted text still fits.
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
} // namespace

class FolderModel : public QAbstractListModel
{
public:
    // path is the full folder to open; label is the text shown, which is the whole path for the
    // first row and one path component for the others.
    struct Entry {
        QByteArray path;
        QByteArray label;
        int depth;
        bool open; // part of the chain down to the open folder
    };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A flat list: only the invisible root has rows.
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

    // A full reset rather than row edits, since each opened folder rebuilds every row.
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
    // path and openRow record the open folder and its row; openFolder sets them after replace.
    QByteArray path;
    int openRow = -1;
};

DirListBox::DirListBox(QWidget* parent) : QListView(parent), model_(std::make_unique<FolderModel>())
{
    setModel(model_.get());
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListView::doubleClicked, this, &DirListBox::openEntry);

    // When the current folder cannot be read, the list opens its volume's mount point instead, and
    // that second attempt runs under ResumeNext().
    const QByteArray start = currentFolder();
    try {
        openFolder(start, volumeOf(start));
    } catch (const Error&) {
        const QByteArray volume = volumeOf(start);
        ResumeNext()([&] { openFolder(volume, volume); });
    }
}

DirListBox::~DirListBox() = default;

QByteArray DirListBox::Path() const
{
    return model_->path;
}

void DirListBox::setPath(const QByteArray& path)
{
    for (const Volume& volume : mountedVolumes()) {
        if (volume.mountPath != path)
            continue;
        // A volume: its current folder. When that folder can no longer be read (deleted, or the
        // medium was changed), the nearest folder above it that can be read, up to the root:
        // otherwise the volume could not be reached again for the rest of the run.
        QByteArray folder = volumeCurrentFolder(path);
        // Walks up one component per failure. Example: "/mnt/usb/a/b" tries that folder, then
        // "/mnt/usb/a", and the loop ends at "/mnt/usb", which is opened below. The isUnder test
        // stops a remembered folder that is not under this volume. max(...,1) keeps "/" when the
        // only separator is the first byte.
        while (folder != path && isUnder(folder, path)) {
            try {
                openFolder(folder, path);
                return;
            } catch (const Error&) {
                folder.truncate(std::max<qsizetype>(folder.lastIndexOf('/'), 1));
            }
        }
        openFolder(path, path); // the root: raises when the volume cannot be read
        return;
    }
    // Any other path opens as given, under the volume that holds it.
    const QByteArray folder = cleanPath(path);
    openFolder(folder, volumeOf(folder));
}

int DirListBox::ListCount() const
{
    return model_->rowCount();
}

QByteArray DirListBox::List(int index) const
{
    // Out-of-range indexes raise rather than reading past the entries.
    if (index < 0 || index >= ListCount())
        tk::raise(err::InvalidPropertyArrayIndex, QStringLiteral("Invalid property array index"));
    return model_->entries[static_cast<size_t>(index)].path;
}

void DirListBox::keyPressEvent(QKeyEvent* event)
{
    // Return or Enter opens the current entry, as a double-click does.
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
    // Copied before opening, because openFolder replaces the entries that the index refers to.
    const QByteArray folder = model_->entries[static_cast<size_t>(index.row())].path;
    // The list's object name, or "folder list" when it has none, names the source passed to
    // dispatch.
    const QByteArray name =
        objectName().isEmpty() ? QByteArrayLiteral("folder list") : objectName().toUtf8();
    // A folder the user cannot open is reported; the list stays where it was.
    dispatch(name.constData(), [&] { openFolder(folder, volumeOf(folder)); });
}

void DirListBox::openFolder(const QByteArray& folder, const QByteArray& volume)
{
    // Subfolders are read and sorted before the model changes, so a folder that raises leaves the
    // list as it was.
    std::vector<QByteArray> subfolders;
    readFolder(
        folder, Kind::Folder, [](const char*, size_t) { return true; },
        [&](const char* name, size_t length) {
            subfolders.emplace_back(name, static_cast<qsizetype>(length));
        });
    sortNames(subfolders);

    // The chain starts at the volume's mount point when the folder lies under it, and otherwise at
    // "/".
    const QByteArray root = isUnder(folder, volume) ? volume : QByteArrayLiteral("/");
    std::vector<FolderModel::Entry> entries;
    entries.push_back({root, root, 0, true});
    // One row per path component below the root, each with a depth equal to its row. Example:
    // folder "/mnt/usb/a/b" on "/mnt/usb" gives "/mnt/usb" (0), "/mnt/usb/a" (1) and
    // "/mnt/usb/a/b" (2), so openRow is 2 and the subfolders get depth 3.
    if (folder != root) {
        const QByteArray rest = folder.mid(root == "/" ? 1 : root.size() + 1);
        // Under "/" the path starts empty, so adding '/' gives "/a" rather than "//a".
        QByteArray path = root == "/" ? QByteArray() : root;
        for (const QByteArray& part : rest.split('/')) {
            path += '/' + part;
            entries.push_back({path, part, static_cast<int>(entries.size()), true});
        }
    }
    const int openRow = static_cast<int>(entries.size()) - 1;
    const int depth = static_cast<int>(entries.size());
    // "/" already ends in a separator, so subfolders of the root become "/name".
    const QByteArray prefix = folder == "/" ? folder : folder + '/';
    for (QByteArray& name : subfolders)
        entries.push_back({prefix + name, std::move(name), depth, false});

    model_->replace(std::move(entries));
    model_->path = folder;
    model_->openRow = openRow;
    // The folder is stored under the volume that actually holds it, so a later setPath on that
    // mount point comes back here.
    rememberFolder(volumeOf(folder), folder);
    const QModelIndex open = model_->index(openRow);
    // ClearAndSelect makes the open folder both the current row and the only selected one.
    selectionModel()->setCurrentIndex(open, QItemSelectionModel::ClearAndSelect);
    scrollTo(open);
    emit Change();
}

// ---- File list -------------------------------------------------------------------------------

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
    int selected = -1;
    // Set while code changes the rows or the selection, so the selection handler does not treat
    // the change as the user's and emit Click.
    bool selecting = false; // the list itself changes the selection
};

namespace
{
// The pattern filters names inside readFolder, before any stat.
std::vector<QByteArray> matchingFiles(const QByteArray& folder, const FilePattern& pattern)
{
    std::vector<QByteArray> names;
    readFolder(
        folder, Kind::File,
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
    // The default pattern "*.*" matches every file.
    model_->patternText = QStringLiteral("*.*");
    model_->pattern = FilePattern(model_->patternText);

    // A user's selection (mouse or keyboard) raises Click once per change.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (model_->selecting)
            return;
        const QModelIndexList rows = selectionModel()->selectedRows();
        // With single selection, the first selected row or -1. Choosing the row already chosen
        // emits nothing, and losing the selection records -1 without a Click.
        const int row = rows.isEmpty() ? -1 : rows.first().row();
        if (row == model_->selected)
            return;
        model_->selected = row;
        if (row >= 0)
            emit Click();
    });

    model_->path = cleanPath(currentFolder());
    // Unlike setPath, construction swallows the error and starts with no files listed.
    try {
        model_->replace(matchingFiles(model_->path, model_->pattern));
    } catch (const Error&) {
        // a current folder that cannot be read starts as an empty list
    }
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
    try {
        names = matchingFiles(model_->path, model_->pattern);
    } catch (const Error&) {
        // the folder cannot be read any more: nothing is listed
    }
    // The model reset also clears the view's selection. selecting keeps that from counting as a
    // user's change, and selected becomes -1 because the rows are new.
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
    // The path and selection change only after the read succeeds.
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
    // A chosen row emits Click from here, once, after selecting is cleared. Deselecting a row
    // other than the chosen one changes nothing.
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

bool FileListBox::matches(const QByteArray& name, const QString& pattern)
{
    // Uses a one-off pattern under the same rules as the list's own.
    return FilePattern(pattern).matches(name.constData(), static_cast<size_t>(name.size()));
}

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
    // Recorded before the base handler runs. ClearAndSelect on the chosen row changes no
    // selection, so the handler emits no Click, and the check below emits it instead when that row
    // is still the chosen one.
    const QModelIndex entry = indexAt(event->position().toPoint());
    const bool again =
        entry.isValid() && entry.row() == model_->selected && event->button() == Qt::LeftButton;
    QListView::mousePressEvent(event);
    // A click on the chosen entry chooses it again.
    if (again && model_->selected == entry.row())
        emit Click();
}

} // namespace tk
