#pragma once
// The profile utility's window: lists the default profiles the scheme controller keeps
// (regular files "*.plp" in FlowCore::GetPLDir(dirDefProfiles)), deletes the chosen one after a
// question or copies it to a file the user picks. User-interface thread.

#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "OrbelanComponents/OrbStyles.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace FlushPLP {

// The text domain of the utility.
inline constexpr const char* kDomain = "FlushPLP";

// The style "OrbelanTheme" asks for: 0 Iceberg Classico, 1 Carbon Plotara; any other integer,
// a text that is not an integer, or no value, Windows.
OrbComp::TOrbStyle StyleOfTheme(const std::optional<std::string>& value);

// The style the user's settings ask for (key path "Software/Orbelan/Plotara", value
// "OrbelanTheme" of the user's settings file).
OrbComp::TOrbStyle UserStyle();

class TForm1 : public QDialog {
public:
    // Runs FormCreate: applies the user's style, captions the controls, lists the profiles.
    explicit TForm1(QWidget* parent = nullptr);

    // Clears and fills the list: profile names without ".plp", by name; without any, the one
    // entry "Не обнаружено" and the list and both action buttons disabled.
    void FillProfileList();
    // The selected entry becomes the current profile.
    void ComboBox1Change();
    // Asks, then deletes the current profile and fills the list again. A profile that went away
    // or cannot be deleted is reported in a box.
    void ButtonDeleteClick();
    // Copies the current profile to a file chosen in the save dialog, through a temporary file
    // in the target folder; a failure is reported in a box and leaves the target as it was.
    void ButtonSaveClick();
    void ButtonExitClick();

    // The folder listed, with a trailing "/".
    const std::string& Folder() const { return m_Folder; }
    // The full name of the selected profile; empty before any was selected.
    const std::string& CurrentProfile() const { return m_CurrentProfile; }
    OrbComp::TOrbStyle Style() const { return m_Style; }

    QLabel* Label1;
    QComboBox* ComboBox1;
    QPushButton* ButtonDelete;
    QPushButton* ButtonSave;
    QPushButton* ButtonExit;

private:
    void FormCreate();
    void Arrange();
    // Reads the folder again and keeps the selection when its file is still there; false (and
    // a box) when the current profile went away.
    bool RereadKeepingSelection();
    void ShowError(const std::string& text);

    std::string m_Folder;
    std::string m_CurrentProfile;
    // The file names of the entries (the list shows them without ".plp").
    std::vector<std::string> m_Files;
    OrbComp::TOrbStyle m_Style = OrbComp::TOrbStyle::Windows;
};

// The regular files whose names end in ".plp" (either letter case) in `folder`, sorted by name;
// folders, links, pipes and the like are skipped. Empty when the folder cannot be read.
std::vector<std::string> ListProfiles(const std::string& folder);

// Copies the regular file `source` to `target` through a new file beside the target that is
// renamed over it when complete. Empty on success, else the reason; nothing is left behind on
// failure and an existing target stays as it was.
std::string CopyProfile(const std::string& source, const std::string& target);

} // namespace FlushPLP
