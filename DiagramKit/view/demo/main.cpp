// diagramkit-demo: an area in a window with two channels, S11 and S21, fed by a timer with
// synthetic sweeps of 1601 points, shown in two to four diagrams.
//
//   diagramkit-demo [--diagrams N] [--sweeps N] [--grab FILE.png] [Qt options]
//
// --diagrams: 2 (the default) to 4. --sweeps: quit after that many sweeps of each channel
// (runs until the window is closed without it). --grab: the window's picture is written to
// the file before quitting. Runs on a display or under -platform offscreen.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/Trace.h"
#include "PlatformQt/QtStartup.h"
#include "SyntheticSweeps.h"

using namespace DiagramKit;

// Fontconfig and D-Bus (reached through the desktop platform's services on a display) keep
// blocks for the life of the process that LeakSanitizer would report.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace {

struct Options {
    int diagrams = 2;
    int sweeps = 0;
    std::string grab;
};

bool ParseOptions(const QStringList& args, Options& options)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--diagrams" && hasValue)
            options.diagrams = args[++i].toInt();
        else if (a == "--sweeps" && hasValue)
            options.sweeps = args[++i].toInt();
        else if (a == "--grab" && hasValue)
            options.grab = args[++i].toStdString();
        else {
            std::fprintf(stderr, "diagramkit-demo: unknown option %s\n", qPrintable(a));
            return false;
        }
    }
    if (options.diagrams < 2 || options.diagrams > 4 || options.sweeps < 0) {
        std::fprintf(stderr, "diagramkit-demo: --diagrams takes 2 to 4, --sweeps 0 or more\n");
        return false;
    }
    return true;
}

// A measuring trace of the channel, scaled to the sweeps' range (-50 .. 0 dB).
void AddTrace(CDiagram& diagram, CMeasurement* channel)
{
    if (!diagram.AddDataTrace())
        return;
    CTrace* trace = diagram.GetTrace(diagram.GetTraceCount() - 1);
    trace->SetMeasurement(channel);
    trace->SetScale(-25, 5);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto startup = std::make_unique<Platform::QtStartup>();
    Options options;
    if (!ParseOptions(app.arguments(), options))
        return 2;

    QWidget window;
    window.setWindowTitle(QStringLiteral("diagramkit-demo"));
    window.resize(1000, 720);
    auto* area = new TDiagramKitArea(&window);
    area->setGeometry(window.rect());
    CMeasurement* s11 = area->CreateMeasurement();
    DiagramKitDemo::SetUpSweepChannel(*s11, "S11", "1");
    CMeasurement* s21 = area->CreateMeasurement();
    DiagramKitDemo::SetUpSweepChannel(*s21, "S21", "1");

    CDiagramControl& control = *area->GetControl();
    while (control.GetDiagramCount() < options.diagrams && control.NewDiagram())
        ;
    area->SyncDiagrams();
    // The first diagram shows both channels; the others one each, in turn.
    AddTrace(*control.Diagram(0), s21);
    AddTrace(*control.Diagram(0), s11);
    for (int i = 1; i < control.GetDiagramCount(); ++i)
        AddTrace(*control.Diagram(static_cast<unsigned>(i)), i % 2 ? s11 : s21);
    for (int i = 0; i < control.GetDiagramCount(); ++i)
        control.Diagram(static_cast<unsigned>(i))->SelectTrace(0);
    window.show();

    int sweeps = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &window, [&] {
        const double phase = sweeps * 0.35;
        DiagramKitDemo::FeedSweep(*s11, false, phase);
        DiagramKitDemo::FeedSweep(*s21, true, phase);
        ++sweeps;
        if (options.sweeps > 0 && sweeps >= options.sweeps) {
            timer.stop();
            if (!options.grab.empty() && !window.grab().save(QString::fromStdString(options.grab)))
                std::fprintf(stderr, "diagramkit-demo: cannot write %s\n", options.grab.c_str());
            std::printf("diagramkit-demo: %d sweeps in %d diagrams\n", sweeps,
                        control.GetDiagramCount());
            std::fflush(stdout);
            app.quit();
        }
    });
    timer.start(40);
    const int result = app.exec();
    area->DestroyMeasurements();
    return result;
}
