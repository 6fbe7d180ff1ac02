/*
 * Turns toolkit-neutral requests for file, folder and message dialogs into Qt dialogs and their
 * outcomes back into plain strings and result codes. The Create functions build and configure a
 * dialog without showing it; the QtDialogBackend methods call them, run the dialog modally and
 * translate the answer. Filter positions count from 1 in requests but from 0 in Qt's lists, and
 * the conversion happens on the way in and on the way out.
 */
#include "PlatformQt/QtDialogBackend.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace Platform {

namespace {

QMessageBox::StandardButtons ButtonsOf(MsgButtons b)
{
    switch (b) {
    case MsgButtons::Ok: return QMessageBox::Ok;
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case MsgButtons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MsgButtons::YesNoToAll:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::YesToAll;
    }
    // A value outside the enumeration still gets an Ok button, so the box can be answered.
    return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(MsgIcon i)
{
    switch (i) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton ButtonOf(MsgResult r)
{
    switch (r) {
    case MsgResult::Ok: return QMessageBox::Ok;
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Abort: return QMessageBox::Abort;
    case MsgResult::Retry: return QMessageBox::Retry;
    case MsgResult::Ignore: return QMessageBox::Ignore;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
    case MsgResult::NoToAll: return QMessageBox::NoToAll;
    case MsgResult::YesToAll: return QMessageBox::YesToAll;
    // None has no button of its own; NoButton matches nothing in a box, so a text given for it is
    // skipped in CreateMessageBox.
    case MsgResult::None: break;
    }
    return QMessageBox::NoButton;
}

MsgResult ResultOf(int button)
{
    switch (button) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Retry: return MsgResult::Retry;
    case QMessageBox::Abort: return MsgResult::Abort;
    case QMessageBox::Ignore: return MsgResult::Ignore;
    case QMessageBox::NoToAll: return MsgResult::NoToAll;
    case QMessageBox::YesToAll: return MsgResult::YesToAll;
    // A value that is none of the standard buttons above counts as Cancel, so the caller gets a
    // refusal rather than a consent.
    default: return MsgResult::Cancel;
    }
}

// The file dialog's list with sizes and dates in the locale of Qt's texts (QLocale()), as the
// rest of the dialog, rather than in the system's (a C locale would give "5 bytes", "Dec").
class CLocaleFilesProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        // In QFileSystemModel column 1 is the size and column 3 the modification date. Other
        // columns and roles pass through unchanged.
        if (files && role == Qt::DisplayRole && (index.column() == 1 || index.column() == 3)) {
            // The file model understands only its own indexes, so the proxy's index has to be
            // mapped before asking it.
            const QModelIndex source = mapToSource(index);
            const QFileInfo info = files->fileInfo(source);
            if (index.column() == 3)
                return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
            // A folder has no size to format and falls through to the base class.
            if (!files->isDir(source))
                return QLocale().formattedDataSize(info.size());
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

// Writes the filter in Qt's syntax: a description "Data" with the masks "*.txt" and "*.csv"
// becomes "Data (*.txt *.csv)", and entries are joined by ";;". No entries give an empty string.
std::string QtFileFilter(const std::string& filter)
{
    std::string out;
    for (const FileFilterEntry& entry : ParseFileFilter(filter)) {
        if (!out.empty())
            out += ";;";
        out += entry.description + " (";
        for (std::size_t i = 0; i < entry.masks.size(); ++i)
            out += (i ? " " : "") + entry.masks[i];
        out += ")";
    }
    return out;
}

namespace {

// The place of a filter the dialog names among its filters: the dialog hides the masks it adds
// to a description, so a description that ends in its own "(...)" comes back without them.
qsizetype FilterPlace(const QStringList& names, const QString& selected)
{
    // An exact match goes first. An empty selection stops here with -1, because as a prefix it
    // would match a name that begins with " (".
    const qsizetype exact = names.indexOf(selected);
    if (exact >= 0 || selected.isEmpty())
        return exact;
    // "Data (v2)" finds "Data (v2) (*.dat)" this way. If several names begin alike, the first one
    // wins.
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].startsWith(selected + QStringLiteral(" (")))
            return i;
    return -1;
}

} // namespace

// Builds the dialog without running it. The request's owner becomes the Qt parent, and a Qt parent
// deletes its children, so the returned pointer must be released before the owner is destroyed.
std::unique_ptr<QFileDialog> CreateFileDialog(const FileDialogRequest& request)
{
    auto dialog = std::make_unique<QFileDialog>(
        static_cast<QWidget*>(request.owner), QString::fromStdString(request.caption),
        QString::fromStdString(request.initialDir),
        QString::fromStdString(QtFileFilter(request.filter)));
    // The filters read as their descriptions are written; the masks match either letter case.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
    // The dialog is the proxy's parent and deletes it.
    dialog->setProxyModel(new CLocaleFilesProxy(dialog.get()));
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const std::vector<FileFilterEntry> entries = ParseFileFilter(request.filter);
    const QStringList names = dialog->nameFilters();
    // The index counts from 1, so 1 selects names[0]. One outside the list leaves the dialog's own
    // initial choice.
    if (request.filterIndex >= 1 && request.filterIndex <= names.size())
        dialog->selectNameFilter(names[request.filterIndex - 1]);
    if (request.save) {
        // A typed name without extension gets the chosen entry's extension.
        QFileDialog* d = dialog.get();
        // The lambda stays connected after this function returns, so it copies the entries, the
        // names and the default extension. It may hold the bare dialog pointer because the
        // connection ends with the dialog.
        auto suffix = [d, entries, names, fallback = request.defaultExt](const QString& name) {
            std::string ext = fallback;
            const qsizetype i = FilterPlace(names, name);
            // The place comes from the dialog's names but is used on the parsed entries, hence the
            // check against the size of that second list.
            if (i >= 0 && static_cast<std::size_t>(i) < entries.size() &&
                !entries[i].masks.empty()) {
                const std::string& mask = entries[i].masks.front();
                // Only a plain "*.ext" mask supplies an extension: "*.csv" gives "csv", while
                // "*.*" or "*.tx?" keeps the request's default.
                if (mask.size() > 2 && mask.compare(0, 2, "*.") == 0 &&
                    mask.find_first_of("*?[", 2) == std::string::npos)
                    ext = mask.substr(2);
            }
            d->setDefaultSuffix(QString::fromStdString(ext));
        };
        // The signal reports only later changes, so the suffix for the initial filter is set by a
        // direct call.
        suffix(dialog->selectedNameFilter());
        QObject::connect(d, &QFileDialog::filterSelected, d, suffix);
        dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    }
    return dialog;
}

std::unique_ptr<QFileDialog> CreateFolderDialog(const FolderDialogRequest& request)
{
    auto dialog = std::make_unique<QFileDialog>(static_cast<QWidget*>(request.owner),
                                                QString::fromStdString(request.caption),
                                                QString::fromStdString(request.initialDir));
    // Only an existing folder can be chosen, and files are left out of the list.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    return dialog;
}

std::unique_ptr<QMessageBox> CreateMessageBox(const MessageRequest& request)
{
    auto box = std::make_unique<QMessageBox>(
        IconOf(request.icon), QString::fromStdString(request.caption),
        QString::fromStdString(request.text), ButtonsOf(request.buttons),
        static_cast<QWidget*>(request.owner));
    if (request.systemModal)
        box->setWindowModality(Qt::ApplicationModal);
    if (request.stayOnTop)
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // An answer whose button is not in this box yields null and its text is ignored.
    for (const auto& [answer, text] : request.buttonTexts)
        if (QAbstractButton* button = box->button(ButtonOf(answer)))
            button->setText(QString::fromStdString(text));
    return box;
}

// Returns nothing when the dialog is cancelled, and then leaves chosenFilterIndex as it was.
std::optional<std::string> QtDialogBackend::chooseFile(const FileDialogRequest& request)
{
    const std::unique_ptr<QFileDialog> dialog = CreateFileDialog(request);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    if (request.chosenFilterIndex) {
        // Converts back to counting from 1: place 2 is reported as 3. A filter that cannot be
        // found is reported as the first.
        const qsizetype i = FilterPlace(dialog->nameFilters(), dialog->selectedNameFilter());
        *request.chosenFilterIndex = i >= 0 ? static_cast<int>(i) + 1 : 1;
    }
    return dialog->selectedFiles().first().toStdString();
}

std::optional<std::string> QtDialogBackend::chooseFolder(const FolderDialogRequest& request)
{
    const std::unique_ptr<QFileDialog> dialog = CreateFolderDialog(request);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().first().toStdString();
}

MsgResult QtDialogBackend::show(const MessageRequest& request)
{
    // The temporary box lives until the end of the full expression, so it is destroyed only after
    // exec() has returned and its answer has been translated.
    return ResultOf(CreateMessageBox(request)->exec());
}

} // namespace Platform
