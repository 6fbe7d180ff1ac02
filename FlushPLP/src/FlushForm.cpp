/*
 * Shows the profile files of one folder in a small dialog and deletes or copies the one selected.
 * The constructor builds the controls, fixes the folder and then fills the list, which also
 * selects the first profile. The list entries and m_Files share their indexes, and
 * m_CurrentProfile holds the full name that the two actions work on. Each action first talks to
 * the user, then reads the folder again by way of RereadKeepingSelection, and only then touches a
 * file. The free functions below do the work on settings and files and know nothing of the window.
 */
#include "FlushForm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <random>
#include <system_error>

#include "FlowCore/CommonLib.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanComponents/OrbMessageBox.h"
#include "Platform/Dialogs.h"
#include "Platform/Settings.h"
#include "Platform/Translate.h"

namespace FlushPLP {

namespace {

// Flag words for OrbMessageBox: this one asks for Yes and No buttons with the question icon.
// ButtonDeleteClick compares the answer with kIdYes, so anything else counts as a refusal.
constexpr unsigned kMbYesNoQuestion = 0x04 | 0x20;
constexpr unsigned kMbError = 0x10;
constexpr int kIdYes = 6;
constexpr const char* kExtension = ".plp";

std::string Tr(const char* text) { return Platform::Translate(kDomain, text); }

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Looks at the last four bytes only and ignores their letter case, so "Upper.PLP" passes. Callers
// rely on those four bytes being there when they cut the extension off.
bool HasProfileExtension(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == kExtension;
}

// What the calls of the C library report for errno `code`.
std::string Reason(int code) { return std::generic_category().message(code); }

// Repeats write() until all bytes are out, since one call may take fewer than asked for. On false,
// part of the data may already be in the file.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too; going on with an unchanged size could loop for
        // ever.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- style

OrbComp::TOrbStyle StyleOfTheme(const std::optional<std::string>& value)
{
    if (!value)
        return OrbComp::TOrbStyle::Windows;
    int theme = 0;
    const char* begin = value->data();
    const char* end = begin + value->size();
    const auto [ptr, ec] = std::from_chars(begin, end, theme);
    // The number must use up the whole text: "1x" stops at the "x" and gives Windows, as do an
    // empty text and a number too large for an int.
    if (ec != std::errc() || ptr != end)
        return OrbComp::TOrbStyle::Windows;
    switch (theme) {
    case 0: return OrbComp::TOrbStyle::IcebergClassico;
    case 1: return OrbComp::TOrbStyle::CarbonPlotara;
    default: return OrbComp::TOrbStyle::Windows;
    }
}

OrbComp::TOrbStyle UserStyle()
{
    return StyleOfTheme(Platform::ReadSetting(Platform::SettingsScope::User,
                                              "Software/Orbelan/Plotara", "OrbelanTheme"));
}

// ---------------------------------------------------------------- files

std::vector<std::string> ListProfiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code the iterator does not throw: a missing or unreadable folder sets ec, the
    // loop is skipped and the list stays empty.
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from ec, so that one entry whose status cannot be read is passed over without
        // ending the loop.
        std::error_code statError;
        // The entry itself: a link is never followed, whatever it points to.
        if (HasProfileExtension(name) && it->symlink_status(statError).type() ==
                                             std::filesystem::file_type::regular)
            names.push_back(name);
    }
    // A directory gives its entries in no fixed order. The sort compares bytes, so capital Latin
    // letters come before small ones.
    std::sort(names.begin(), names.end());
    return names;
}

std::string CopyProfile(const std::string& source, const std::string& target)
{
    // Opened without following a link and without waiting on a pipe, then checked.
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return Reason(errno);
    struct stat info {};
    // The check is made on the open descriptor, so it holds for the very file that is read below,
    // even if the name is given to something else meanwhile.
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int code = errno;
        ::close(in);
        return code ? Reason(code) : Reason(EINVAL);
    }

    const std::filesystem::path targetPath(target);
    // The temporary file goes into the target's own folder because rename() cannot move a file to
    // another file system. A bare file name has no parent path and means the current folder.
    const std::filesystem::path folder =
        targetPath.has_parent_path() ? targetPath.parent_path() : std::filesystem::path(".");
    std::random_device random;
    std::string temporary;
    int out = -1;
    // Only a name that is already taken leads to another try, with a new random number; any other
    // error, such as a missing folder, ends the loop at once.
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        temporary = (folder / ("." + targetPath.filename().string() + "." +
                               std::to_string(random()) + ".tmp"))
                        .string();
        // O_EXCL makes the call fail on an existing name, so the file written, and removed after a
        // failure, is one created here.
        out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0666);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        // Saved before close(), which may change errno.
        const int code = errno;
        ::close(in);
        return Reason(code);
    }

    // Holds the first error. Each later step runs only while it is 0, apart from the two closes,
    // which are needed in either case.
    int code = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            code = errno;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) {
            code = errno ? errno : EIO;
            break;
        }
    }
    ::close(in);
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (code == 0 && ::fsync(out) != 0)
        code = errno;
    // close() can report a late write error. It counts only when nothing failed earlier, so the
    // first reason is the one returned.
    if (::close(out) != 0 && code == 0)
        code = errno;
    // The rename swaps the whole file in one step, so a reader of the target sees either the old
    // content or the new.
    if (code == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.c_str());
        return Reason(code);
    }
    return {};
}

// ---------------------------------------------------------------- TForm1

TForm1::TForm1(QWidget* parent)
    // A small fixed window with a caption and a close box only; a dialog rather than a tool
    // window, so that it keeps its place on the task bar.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    QFont font(QStringLiteral("Tahoma"));
    // The size is in pixels, like the fixed geometry in Arrange, so the captions do not outgrow
    // their controls with the screen's resolution.
    font.setPixelSize(11);
    setFont(font);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ButtonDelete = new QPushButton(this);
    ButtonDelete->setObjectName(QStringLiteral("ButtonDelete"));
    ButtonSave = new QPushButton(this);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonExit = new QPushButton(this);
    ButtonExit->setObjectName(QStringLiteral("ButtonExit"));
    // In a QDialog push buttons are auto-default, and the Enter key could then press one of them,
    // Delete included.
    for (QPushButton* button : {ButtonDelete, ButtonSave, ButtonExit})
        button->setAutoDefault(false);
    // Must come before Arrange, which works from the current width and height.
    setFixedSize(295, 86);
    Arrange();

    // activated comes only from a choice by the user, not from setCurrentIndex, so code that moves
    // the selection has to call ComboBox1Change itself.
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this] { ComboBox1Change(); });
    connect(ButtonDelete, &QPushButton::clicked, this, [this] { ButtonDeleteClick(); });
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
    connect(ButtonExit, &QPushButton::clicked, this, [this] { ButtonExitClick(); });

    // Set before FormCreate, which lists this folder. The "/" at the end matters: full names are
    // made by plain joining, and RereadKeepingSelection cuts the folder off by its length.
    m_Folder = FlowCore::GetPLDir(FlowCore::dirDefProfiles) + "/";
    FormCreate();
}

void TForm1::Arrange()
{
    // The label and the list keep to the top, the buttons to the bottom.
    const int w = width();
    const int h = height();
    Label1->setGeometry(8, 6, w - 16, 16);
    ComboBox1->setGeometry(8, 22, w - 16, 24);
    // With the fixed height of 86 this is 86 - 8 - 26 = 52, below the list, which ends at 46. The
    // last button gets the rest of the width, 295 - 8 - 220 = 67.
    const int top = h - 8 - 26;
    ButtonDelete->setGeometry(8, top, 72, 26);
    ButtonSave->setGeometry(85, top, 130, 26);
    ButtonExit->setGeometry(220, top, w - 8 - 220, 26);
}

void TForm1::FormCreate()
{
    m_Style = UserStyle();
    OrbComp::ApplyOrbStyle(m_Style);
    setWindowTitle(Q(Tr("Flush PLP")));
    Label1->setText(Q(Tr("Профили приборов")));
    ButtonDelete->setText(Q(Tr("Удалить")));
    ButtonSave->setText(Q(Tr("Сохранить как...")));
    ButtonExit->setText(Q(Tr("Выход")));
    FillProfileList();
}

void TForm1::FillProfileList()
{
    ComboBox1->clear();
    m_Files = ListProfiles(m_Folder);
    const bool found = !m_Files.empty();
    ButtonSave->setEnabled(found);
    ButtonDelete->setEnabled(found);
    ComboBox1->setEnabled(found);
    if (!found) {
        // This entry has no partner in m_Files, so ComboBox1Change ignores it and m_CurrentProfile
        // keeps its former value. The actions therefore test whether the list is enabled.
        ComboBox1->addItem(Q(Tr("Не обнаружено")));
        ComboBox1->setCurrentIndex(0);
        return;
    }
    for (const std::string& name : m_Files)
        ComboBox1->addItem(QString::fromStdString(name.substr(0, name.size() - 4)));
    ComboBox1->setCurrentIndex(0);
    ComboBox1Change();
}

void TForm1::ComboBox1Change()
{
    const int index = ComboBox1->currentIndex();
    if (index < 0 || index >= static_cast<int>(m_Files.size()))
        return;
    m_CurrentProfile = m_Folder + m_Files[static_cast<std::size_t>(index)];
}

bool TForm1::RereadKeepingSelection()
{
    // Copied first, because FillProfileList selects the first entry and so overwrites
    // m_CurrentProfile.
    const std::string current = m_CurrentProfile;
    FillProfileList();
    const std::string name = current.substr(m_Folder.size());
    const auto found = std::find(m_Files.begin(), m_Files.end(), name);
    // By now the first remaining profile, if there is one, is the current one. Callers must stop
    // on false, or they would act on a file the user did not choose.
    if (found == m_Files.end()) {
        ShowError(PLCore::FillPlaceholders(Tr("Профиль \"%0\" больше не найден."),
                                           name.substr(0, name.size() - 4).c_str()));
        return false;
    }
    ComboBox1->setCurrentIndex(static_cast<int>(found - m_Files.begin()));
    ComboBox1Change();
    return true;
}

void TForm1::ShowError(const std::string& text)
{
    OrbComp::OrbMessageBox(nullptr, text, Tr("Flush PLP"), kMbError);
}

void TForm1::ButtonDeleteClick()
{
    if (!ComboBox1->isEnabled() || ComboBox1->currentIndex() < 0 || m_CurrentProfile.empty())
        return;
    if (OrbComp::OrbMessageBox(nullptr, Tr("Вы действительно хотите удалить выбранный профиль?"),
                               Tr("Удаление профиля"), kMbYesNoQuestion) != kIdYes)
        return;
    // The folder may have changed while the question stood open.
    if (!RereadKeepingSelection())
        return;
    if (::unlink(m_CurrentProfile.c_str()) != 0) {
        ShowError(PLCore::FillPlaceholders(Tr("Не удалось удалить профиль \"%0\":\n%1"),
                                           m_CurrentProfile.c_str(), Reason(errno).c_str()));
        return;
    }
    // Leaves the first remaining profile selected, or the disabled list when that was the last
    // one.
    FillProfileList();
}

void TForm1::ButtonSaveClick()
{
    if (!ComboBox1->isEnabled() || ComboBox1->currentIndex() < 0 || m_CurrentProfile.empty())
        return;
    Platform::FileDialogRequest request;
    request.save = true;
    request.owner = this;
    // The folder of the user's documents, the selected entry as the proposed name.
    request.initialDir = FlowCore::GetPLDir(FlowCore::dirDocuments) + "/" +
                         std::filesystem::path(m_CurrentProfile).filename().string();
    request.filter = Tr("Профиль Orbelan Plotara") + "|*.plp";
    request.defaultExt = "plp";
    request.confirmOverwrite = false;
    const std::optional<std::string> target = Platform::Dialogs::chooseFile(request);
    if (!target)
        return;
    if (!RereadKeepingSelection())
        return;
    const std::string error = CopyProfile(m_CurrentProfile, *target);
    if (!error.empty())
        ShowError(PLCore::FillPlaceholders(Tr("Не удалось сохранить профиль в файл \"%0\":\n%1"),
                                           target->c_str(), error.c_str()));
}

void TForm1::ButtonExitClick()
{
    // Hides the dialog and emits finished, which main connects to the end of the application.
    done(QDialog::Rejected);
}

} // namespace FlushPLP
