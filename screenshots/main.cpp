// plotara-screenshots [-platform offscreen] [--list] FOLDER [VIEW...]
// Draws every view (or the named ones) into FOLDER/<view>.png. Runs without a display.

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLocale>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "Platform/Numbers.h"
#include "PlatformQt/QtStartup.h"
#include "Views.h"

// Fontconfig keeps a cache block for the life of the process that LeakSanitizer would report.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// The offscreen platform's notes on popups (no raise, no keyboard grab) are expected here.
void QuietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(QuietPlatformNotes);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* app = new QApplication(argc, argv);   // kept to the end of the process
    // Qt's own texts (context menus, file dialogs, box buttons) follow our texts as in the
    // programs: Russian in any locale without a catalogue of its own.
    Platform::QtStartup startup;
    // The same look on every machine: Fusion, the font package the setup installs, and the
    // separators the system's users see.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    Platform::SetNumberFormat({",", " "});

    std::vector<View> views;
    AddComponentViews(views);
    AddDockingViews(views);
    AddWizardViews(views);
    AddSmallComponentViews(views);
    AddPropertyWindowViews(views);
    AddLauncherViews(views);
    AddConnectDialogViews(views);
#ifdef PLOTARA_RUN_WIZARD_VIEWS
    AddRunWizardViews(views);
    AddPanelPageViews(views);
    AddDiagramNodeViews(views);
#endif
    AddFreqBarViews(views);
    AddMatrixKeeperViews(views);
    AddDetectorManagerViews(views);
    AddChartViews(views);
    AddDiagramViews(views);
    AddMarkerViews(views);
    AddFlushPLPViews(views);
    AddFilterViews(views);
    AddFilterPageViews(views);
    AddSParamsViews(views);
    AddReportViews(views);
    AddSmallFilterPageViews(views);
    AddLimitLinePageViews(views);

    const QStringList args = app->arguments().mid(1);
    if (args.contains(QStringLiteral("--list"))) {
        for (const View& v : views)
            std::printf("%s\n", v.name.c_str());
        return 0;
    }
    if (args.isEmpty() || args.front().startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: plotara-screenshots [--list] FOLDER [VIEW...]\n");
        return 2;
    }
    // Absolute: the Launcher's views make the program folder the current folder.
    const QString folder = QDir(args.front()).absolutePath();
    std::set<std::string> wanted;
    for (const QString& a : args.mid(1))
        wanted.insert(a.toStdString());
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    int status = 0;
    int written = 0;
    for (const View& v : views) {
        if (!wanted.empty() && !wanted.count(v.name))
            continue;
        const QString file = folder + QLatin1Char('/') + QString::fromStdString(v.name) +
                             QStringLiteral(".png");
        const QPixmap picture = v.grab();
        if (picture.isNull() || !picture.save(file)) {
            std::fprintf(stderr, "%s: not written\n", qPrintable(file));
            status = 1;
            continue;
        }
        std::printf("%s\n", qPrintable(file));
        ++written;
    }
    if (!wanted.empty() && written != static_cast<int>(wanted.size())) {
        std::fprintf(stderr, "unknown view among the names given (see --list)\n");
        status = 1;
    }
    return status;
}
