// The diagram node in the main window, run in a scheme of the node test support: its area in
// the main panel with two diagrams fed through the node's input "channels" with a recorded
// sweep (S11 and S21 in one matrix), and its page window "Параметры отображения" at the right.

#ifdef PLOTARA_RUN_WIZARD_VIEWS

#include <QApplication>
#include <memory>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/MeasurementSubscriber.h"
#include "DiagramKit/Trace.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCoreGui/MainFrame.h"
#include "SyntheticSweeps.h"
#include "TestSupport/MainWindow.h"
#include "TestSupport/NodeScheme.h"
#include "Views.h"

namespace {

using DiagramKit::CMeasurement;

// Keeps the points one channel hands on: the recorded sweep.
class SweepRecorder : public DiagramKit::CMeasurementSubscriber {
public:
    // Stores a chunk at its offset and sizes both vectors to end where the chunk ends: offset 100
    // with count 50 leaves 150 points. The parameters x and y hide the members of the same name,
    // hence this->.
    void CallbackData(CMeasurement*, int offset, int count, double* x, double* y, double*) override
    {
        this->x.resize(static_cast<std::size_t>(offset + count));
        this->y.resize(static_cast<std::size_t>(offset + count));
        std::copy(x, x + count, this->x.begin() + offset);
        std::copy(y, y + count, this->y.begin() + offset);
    }
    std::vector<double> x, y;
};

// Runs a synthetic sweep through a local channel and returns the y values the recorder caught. The
// recorder subscribes before the feed, or it would miss the points, and unsubscribes while both
// objects still exist. The x values are copied out if stimulus is not null.
std::vector<double> RecordSweep(bool transmission, std::vector<double>* stimulus)
{
    CMeasurement channel;
    SweepRecorder recorder;
    recorder.AddMeasurement(&channel);
    DiagramKitDemo::FeedSweep(channel, transmission, 0.7);
    recorder.RemoveMeasurement(&channel);
    if (stimulus)
        *stimulus = recorder.x;
    return recorder.y;
}

// Copies the values into a vector allocated here and not freed here; the caller hands it straight
// on to the matrix.
FlowCore::CDoubleVector* Column(const std::vector<double>& values)
{
    auto* column = new FlowCore::CDoubleVector(static_cast<std::uint32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        column->SetValue(static_cast<std::uint32_t>(i), values[i]);
    return column;
}

// Searches the window's children at any depth and returns the first area found, or null if there
// is none.
DiagramKit::TDiagramKitArea* FindArea(QWidget* window)
{
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (auto* area = dynamic_cast<DiagramKit::TDiagramKitArea*>(widget))
            return area;
    return nullptr;
}

// Leaves the diagram as it is when the channel is null, and stops if no trace could be added. The
// new trace is then fetched as the last one, at index count - 1.
void AddTrace(DiagramKit::CDiagram& diagram, CMeasurement* channel)
{
    if (!channel || !diagram.AddDataTrace())
        return;
    DiagramKit::CTrace* trace = diagram.GetTrace(diagram.GetTraceCount() - 1);
    trace->SetMeasurement(channel);
    trace->SetScale(-25, 5);
}

QPixmap DiagramNodeArea()
{
    nodetest::TestMainWindow main(1100, 680);
    main.frame->setWindowTitle(QStringLiteral("Plotara Launcher"));
    main.frame->setGeometry(60, 60, 1100, 680);
    auto scheme = std::make_unique<nodetest::NodeScheme>(std::vector<std::string>{"NodeDiagram"});
    scheme->Node("display", "TNodeDiagram",
                 R"(<parameters count="2"><measurements>)"
                 R"(<measurement name="S11" channel="P1" quantitys="GHz" quantityr="dB"/>)"
                 R"(<measurement name="S21" channel="P1" quantitys="GHz" quantityr="dB"/>)"
                 R"(</measurements></parameters>)")
        .Node("sweeper", "TTestSource")
        .Wire("sweeper.out", "display.channels");
    scheme->Open();
    scheme->Start();
    scheme->Settle();
    main.frame->show();
    QApplication::processEvents();

    // The area is looked up after the scheme has been opened, started and settled. Without it the
    // view returns a null picture.
    DiagramKit::TDiagramKitArea* area = FindArea(main.frame.get());
    if (!area)
        return {};
    DiagramKit::CDiagramControl& control = *area->GetControl();
    // A diagram is added so that indices 0 and 1 can both be used below.
    control.NewDiagram();
    area->SyncDiagrams();
    // The channels are found by the measurement names given in the display node's parameters
    // above.
    CMeasurement* s11 = control.GetMeasurement(std::string("S11"));
    CMeasurement* s21 = control.GetMeasurement(std::string("S21"));
    AddTrace(*control.Diagram(0), s21);
    AddTrace(*control.Diagram(1), s11);
    for (unsigned i = 0; i < 2; ++i)
        control.Diagram(i)->SelectTrace(0);
    area->SyncDiagrams();

    // The recorded sweep arrives as one matrix: stimulus, S11, S21.
    std::vector<double> stimulus;
    // Both sweeps are recorded with the same phase inside RecordSweep, and the stimulus of the
    // first serves for both.
    const std::vector<double> s11Sweep = RecordSweep(false, &stimulus);
    const std::vector<double> s21Sweep = RecordSweep(true, nullptr);
    // The text packet goes out ahead of the matrix, through the same output.
    scheme->Source("sweeper").Send(new FlowCore::CStringPacket("stimulus_range=1;3"));
    auto* matrix = new FlowCore::CDoubleMatrix();
    matrix->InsertColumn(Column(stimulus));
    matrix->InsertColumn(Column(s11Sweep));
    matrix->InsertColumn(Column(s21Sweep));
    scheme->Source("sweeper").Send(matrix);
    scheme->Settle();
    QApplication::processEvents();
    QApplication::processEvents();
    // The picture is taken while the scheme is still running; the scheme is stopped afterwards.
    QPixmap picture = main.frame->grab();
    scheme->Stop();
    return picture;
}

} // namespace

void AddDiagramNodeViews(std::vector<View>& views)
{
    views.push_back({"diagram_node_area", [] { return DiagramNodeArea(); }});
}

#endif
