#pragma once
// A NodeScheme whose nodes show windows (TestMainWindow): its UI loop and Qt's served in turn,
// as the main program's loop does, and the diagram area the diagram node put into the window.
// Link Qt Widgets and DiagramKitView.

#include <chrono>
#include <functional>

#include <QApplication>
#include <QWidget>

#include "DiagramKit/DiagramKitArea.h"
#include "TestSupport/NodeScheme.h"

namespace nodetest {

// Serves the scheme's posted work and Qt's events until `done`, at most `bound`; done().
inline bool PumpWithQt(NodeScheme& scheme, const std::function<bool()>& done,
                       std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        scheme.PumpUntil(done, std::chrono::milliseconds(1));
        QApplication::processEvents();
    }
    return true;
}

// The first diagram area among the window's children; null without one.
inline DiagramKit::TDiagramKitArea* FindDiagramArea(QWidget* window)
{
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (auto* area = dynamic_cast<DiagramKit::TDiagramKitArea*>(widget))
            return area;
    return nullptr;
}

} // namespace nodetest
