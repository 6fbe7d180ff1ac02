// The quantity filter on the emulator's model: S21 of bin/Data/DUT.s2p in three diagrams, as
// "CMag(dB)", as group delay ("ns") and on the Smith chart, each trace's filter loaded from
// bin/diagram_plugins and set through its automation object as a client sets it.

#include <QApplication>
#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Trace.h"
#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/Touchstone.h"
#include "Platform/Automation.h"
#include "Views.h"

using namespace DiagramKit;

namespace {

// The trace's quantity filter converts from "Cmplx" to the destination (DISPID 1, SetMode).
bool SetQuantity(CTrace& trace, const char* destination)
{
    CFilter* filter = trace.GetFilter("QUANTITY");
    if (!filter)
        return false;
    auto object = Platform::Ptr<Platform::IDispatch>::adopt(filter->GetAutomationInterface());
    std::vector<Platform::Variant> args{Platform::Variant(std::string("Cmplx")),
                                        Platform::Variant(std::string(destination))};
    Platform::Variant result;
    Platform::ErrorInfo error;
    return object && object->Invoke(1, Platform::Guid(), Platform::InvokeKind::Method, args,
                                     &result, &error) == Platform::S_OK;
}

QPixmap QuantityFilter()
{
    PLCore::CSimpleMatrix model;
    const std::string file = QCoreApplication::applicationDirPath().toStdString() + "/Data/DUT.s2p";
    if (PLCore::LoadTouchstone(file.c_str(), &model, nullptr, nullptr, nullptr) != 0 ||
        model.Cols() < 5)
        return {};
    const int n = static_cast<int>(model.Rows());
    std::vector<double> x, re, im;
    for (int r = 0; r < n; ++r) {
        x.push_back(model.GetValue(0, static_cast<std::uint32_t>(r)));
        re.push_back(model.GetValue(3, static_cast<std::uint32_t>(r)));
        im.push_back(model.GetValue(4, static_cast<std::uint32_t>(r)));
    }

    auto window = std::make_unique<QWidget>();
    window->resize(1000, 720);
    auto* area = new TDiagramKitArea(window.get(), "QUANTITY");
    area->setGeometry(window->rect());
    CMeasurement* s21 = area->CreateMeasurement();
    s21->SetName("S21");
    s21->SetStimulusQuantity("Hz");
    s21->SetStimulusRange(x.front(), x.back(), true);
    s21->SetResponseQuantity("Cmplx");
    s21->SetPointsCount(n);
    while (area->GetControl()->GetDiagramCount() < 3 && area->GetControl()->NewDiagram())
        ;
    area->SyncDiagrams();
    window->show();
    const char* units[] = {"CMag(dB)", "ns", "Smith"};
    std::vector<CTrace*> traces;
    for (unsigned i = 0; i < 3; ++i) {
        CDiagram& d = *area->GetControl()->Diagram(i);
        if (!d.AddDataTrace())
            continue;
        CTrace* trace = d.GetTrace(d.GetTraceCount() - 1);
        trace->SetMeasurement(s21);
        SetQuantity(*trace, units[i]);
        traces.push_back(trace);
    }
    // The sweep in four pieces, as the instrument hands it over.
    const int piece = (n + 3) / 4;
    for (int offset = 0; offset < n; offset += piece) {
        const int count = std::min(piece, n - offset);
        s21->AddData(offset, count, x.data() + offset, re.data() + offset, im.data() + offset,
                     offset == 0);
    }
    if (traces.size() == 3) {
        traces[0]->SetScale(0, 10); // 0 dB one division below the top
        traces[0]->SetRefPosition(9);
        traces[1]->SetScale(0, 0.2); // 0 ns one division above the bottom
        traces[1]->SetRefPosition(1);
    }
    QApplication::processEvents();
    QPixmap picture = window->grab();
    area->DestroyMeasurements();
    return picture;
}

} // namespace

void AddFilterViews(std::vector<View>& views)
{
    views.push_back({"filter_quantity", QuantityFilter});
}
