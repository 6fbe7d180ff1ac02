// The detector manager with four characteristics of a detectors folder (one whose digest line is
// missing, one known only from its file name), the three inputs assigned, sorted by the model.

#include <QApplication>
#include <filesystem>
#include <memory>

#include "DetectorManagerForm.h"
#include "FlowCore/CommonLib.h"
#include "OrbelanCommon/Matrix.h"
#include "OrbelanComponents/OrbListView.h"
#include "TestSupport/TempHome.h"
#include "Views.h"

namespace {

// Fills a matrix of three by four values and writes it under the given header lines. The second
// index r runs from 0 to 3, so r = 2 stores 1.0, -0.2 and 3.0. The options go to the writer
// unchanged; callers pass mfCrc or 0.
void Save(const std::string& path, const char* header, int options)
{
    PLCore::CSimpleMatrix m;
    m.SetSize(3, 4);
    for (std::uint32_t r = 0; r < 4; ++r) {
        m.SetValue(0, r, r == 0 ? 0 : 0.5 * r);
        m.SetValue(1, r, -0.1 * r);
        m.SetValue(2, r, 1.0 + r);
    }
    PLCore::SaveCustomMatrixToFile(&m, path.c_str(), header, options);
}

QPixmap Manager()
{
    TempFolder home;
    ScopedEnv env;
    // Both variables are set before GetPLDir is asked, so that the detectors folder is looked up
    // under the temporary home.
    env.set("HOME", home.path().c_str());
    env.set("XDG_CONFIG_HOME", (home.path() + "/config").c_str());
    const std::string dir = FlowCore::GetPLDir(FlowCore::dirDetectors);
    std::filesystem::create_directories(dir);
    Save(dir + "/d4_10234.det", "#VERSION 3\n#MODEL Д4-18-11-12Р\n#SERIAL 10234", PLCore::mfCrc);
    Save(dir + "/d42_10577.det", "#VERSION 3\n#MODEL Д42-50-14Р\n#SERIAL 10577", PLCore::mfCrc);
    Save(dir + "/dk2_877.det", "#MODEL ДК2-20-13\n#SERIAL 877", 0);
    Save(dir + "/ksvn_20931_Д4-18-11Р.det", "#VERSION 3", PLCore::mfCrc);

    auto form = std::make_unique<NodeDetector::TDetectorManager>(nullptr);
    // Three of the four saved files are named as inputs; dk2_877.det stays unassigned.
    form->Fill("d4_10234.det", "d42_10577.det", "ksvn_20931_Д4-18-11Р.det");
    auto* list = form->findChild<OrbComp::TOrbListView*>(QStringLiteral("DetList"));
    // Sorting comes before the selection, because topLevelItem(1) means the second row in the
    // order shown at that moment.
    list->ColClick(1);
    list->setCurrentItem(list->topLevelItem(1));
    form->show();
    QApplication::processEvents();
    list->setFocus();
    QApplication::processEvents();
    return form->grab();
}

} // namespace

void AddDetectorManagerViews(std::vector<View>& views)
{
    views.push_back({"detector_manager", Manager});
}
