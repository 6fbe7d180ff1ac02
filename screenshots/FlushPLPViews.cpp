// Views of the profile utility's window in its three styles, with profiles and with none, and
// its question before a delete.

#include <QApplication>
#include <QMessageBox>

#include <memory>
#include <string>
#include <vector>

#include "FlowCore/CommonLib.h"
#include "FlushForm.h"
#include "OrbelanComponents/OrbStyles.h"
#include "Platform/Dialogs.h"
#include "Platform/Settings.h"
#include "PlatformQt/QtDialogBackend.h"
#include "TestSupport/SettingsFiles.h"
#include "TestSupport/TempHome.h"
#include "Views.h"

namespace {

// The window in a home of its own: "OrbelanTheme" = `theme` (none when null) and the profiles
// named.
QPixmap Form(const char* theme, const std::vector<const char*>& profiles)
{
    TempFolder home;
    ScopedEnv env;
    UsePrivateHome(env, home.path());
    if (theme)
        WriteSettingsFile(Platform::SettingsFile(Platform::SettingsScope::User),
                          std::string("[Software/Orbelan/Plotara]\nOrbelanTheme=") + theme + "\n",
                          0600);
    const std::string folder = FlowCore::GetPLDir(FlowCore::dirDefProfiles);
    for (const char* name : profiles)
        WriteFile(folder + "/" + name + ".plp", "<profile/>");
    QPixmap picture;
    {
        FlushPLP::TForm1 form;
        form.show();
        QApplication::processEvents();
        picture = form.grab();
    }
    // The views after this one keep the screenshot program's own look.
    OrbComp::ApplyOrbStyle(OrbComp::TOrbStyle::Windows);
    return picture;
}

// The question "Удалить" asks, as the dialogs service shows it, in the light style.
QPixmap Question()
{
    OrbComp::ApplyOrbStyle(OrbComp::TOrbStyle::IcebergClassico);
    Platform::MessageRequest request = Platform::MessageRequestFromStyle(
        "Удаление профиля", "Вы действительно хотите удалить выбранный профиль?", 0x24);
    request.buttonTexts = {{Platform::MsgResult::Yes, "Да"}, {Platform::MsgResult::No, "Нет"}};
    std::unique_ptr<QMessageBox> box = Platform::CreateMessageBox(request);
    box->show();
    QApplication::processEvents();
    const QPixmap picture = box->grab();
    OrbComp::ApplyOrbStyle(OrbComp::TOrbStyle::Windows);
    return picture;
}

} // namespace

void AddFlushPLPViews(std::vector<View>& views)
{
    const std::vector<const char*> some = {"K4T-12 порт 1", "Анализатор цепей", "demo"};
    views.push_back({"flushplp_iceberg", [some] { return Form("0", some); }});
    views.push_back({"flushplp_iceberg_none", [] { return Form("0", {}); }});
    views.push_back({"flushplp_carbon", [some] { return Form("1", some); }});
    views.push_back({"flushplp_carbon_none", [] { return Form("1", {}); }});
    views.push_back({"flushplp_windows", [some] { return Form(nullptr, some); }});
    views.push_back({"flushplp_windows_none", [] { return Form("7", {}); }});
    views.push_back({"flushplp_question", [] { return Question(); }});
}
