/*
 * Stands in for the diagram control in tests. Strings set through it can be read back, and
 * parameters and actions sent to the host are appended to public lists that a test inspects in
 * order of arrival. The remaining calls do nothing or return fixed answers.
 */
#pragma once
// A diagram control for the diagram suites: one theme, the strings, and a journal of the
// parameters the diagram sends to the host.

#include <map>
#include <string>
#include <vector>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"

namespace DiagramKitTest {

using namespace DiagramKit;

class FakeControl : public DiagramControlInterface {
public:
    // The measurement pointer is only stored, not owned; the texts are copies, so they outlive the
    // caller's buffers.
    struct Sent {
        MeasurementInterface* measurement;
        std::string parameter;
        double value1, value2;
    };
    struct Action {
        MeasurementInterface* measurement;
        std::string parameter, action;
    };

    // Reading an unknown key returns an empty string and also adds that key to the map, which
    // matters to a test that counts the entries.
    std::string GetDiagramString(const std::string& key) override { return strings[key]; }
    Platform::IDispatch* GetAutomationInterface() override { return nullptr; }
    void SetDiagramString(const std::string& key, const std::string& value) override
    {
        strings[key] = value;
    }
    // Null for each index, whatever diagramCount says, so code that loops over the diagrams has to
    // check each pointer.
    DiagramInterface* GetDiagram(unsigned) override { return nullptr; }
    DiagramInterface* AddDiagram() override { return nullptr; }
    void RemoveDiagram(unsigned) override {}
    int GetDiagramCount() override { return diagramCount; }
    int GetCurrentDiagramIndex() override { return 0; }
    void SetActiveDiagram(unsigned) override {}
    void SetDiagramMode(int) override {}
    int GetDiagramMode() override { return 1; }
    void SetDiagramPosition(unsigned, int) override {}
    int GetDiagramPosition(unsigned) override { return 0; }
    const SColorTheme* GetTheme() override { return GetColorTheme(0); }
    unsigned GetThemeIndex() override { return 0; }
    void SetThemeIndex(unsigned) override {}
    // The name is copied into a std::string, so it must not be null; the same goes for both texts
    // of an action.
    void SendDiagramParameter(MeasurementInterface* measurement, const char* parameter,
                              double value1, double value2) override
    {
        sent.push_back({measurement, parameter, value1, value2});
    }
    void SendDiagramAction(MeasurementInterface* measurement, const char* parameter,
                           const char* action) override
    {
        actions.push_back({measurement, parameter, action});
    }
    void BlockPropPagesUpdate(bool) override {}
    void UpdatePropPages(EPPUpdate) override {}
    int GetPropPageCount() override { return 0; }
    CPropPageBase* GetPropPage(unsigned) override { return nullptr; }
    void SetPropPagesStyle(EPPStyle) override {}
    EPPStyle GetPropPagesStyle() override { return ppsForm; }
    int Serialize(PLCore::CXmlNode, const char*) override { return 0; }
    int Deserialize(PLCore::CXmlNode, const char*) override { return 0; }

    // A test may set this freely; it changes only the reported count.
    int diagramCount = 1;
    std::map<std::string, std::string> strings;
    std::vector<Sent> sent;
    std::vector<Action> actions;
};

} // namespace DiagramKitTest
