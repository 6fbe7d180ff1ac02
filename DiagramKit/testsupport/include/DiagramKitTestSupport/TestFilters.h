#pragma once
// Filters for the suites. The test plug-in libraries (DiagramKit/core/tests/plugins/) export
// them, and the suites serve them in-process through a fake plug-in loader.

#include <stdexcept>
#include <string>
#include <vector>

#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Interfaces.h"

namespace DiagramKitTest {

// Journals what the trace tells it (shared by all filters of a test when set).
inline std::vector<std::string>* g_filterJournal = nullptr;

inline void FilterLog(const std::string& line)
{
    if (g_filterJournal)
        g_filterJournal->push_back(line);
}

// A static filter that keeps the blocks it saw.
class StaticTestFilter : public DiagramKit::CFilter {
public:
    void Process(bool restart, int size, int offset, int count) override
    {
        FilterLog("process " + std::to_string(restart) + " " + std::to_string(size) + " " +
                  std::to_string(offset) + " " + std::to_string(count));
    }
    void MeasurementChanged(bool& changed, DiagramKit::EMeasureParam what) override
    {
        FilterLog("measurement " + std::to_string(what));
        changed = changed && keepData;
    }
    void TraceChanged() override { FilterLog("trace"); }
    void DiagramChanged() override { FilterLog("diagram"); }
    void DrawFilter() override { FilterLog("draw"); }
    int Deserialize(PLCore::CXmlNode element, const char*) override
    {
        FilterLog(element ? "read " + element.GetAttribute("level").value_or("") : "defaults");
        return 0;
    }
    int Serialize(PLCore::CXmlNode element, const char*) override
    {
        element.SetAttribute("level", "3");
        return 0;
    }
    bool keepData = true;
};

// Doubles y; the array is replaced by a new one.
class DoublingFilter : public DiagramKit::CDynamicFilter {
public:
    void ProcessData(bool&, int&, int&, int& count, double*&, double*& y, double*&) override
    {
        double* doubled = new double[count > 0 ? count : 0];
        for (int i = 0; i < count; ++i)
            doubled[i] = 2.0 * y[i];
        delete[] y;
        y = doubled;
    }
};

// Holds every block back.
class HoldBackFilter : public DiagramKit::CDynamicFilter {
public:
    void ProcessData(bool&, int&, int&, int& count, double*&, double*&, double*&) override
    {
        count = 0;
    }
};

// Throws from every block.
class ThrowingFilter : public DiagramKit::CDynamicFilter {
public:
    void ProcessData(bool&, int&, int&, int&, double*&, double*&, double*&) override
    {
        throw std::runtime_error("broken block");
    }
};

// One dynamic filter class served in process under the name "QUANTITY", as a filter factory
// serves its library's class.
template <class Filter>
class SingleFilterFactory : public DiagramKit::IModulesFactory {
public:
    int Count() override { return 1; }
    std::string GetName(int) override { return "QUANTITY"; }
    std::string GetType(int) override { return "FILTER_DYNAMIC"; }
    int CreateInstance(void*& instance, int) override
    {
        instance = static_cast<DiagramKit::CFilter*>(new Filter);
        return 0;
    }
    int DestroyInstance(void* instance) override
    {
        delete static_cast<DiagramKit::CFilter*>(instance);
        return 0;
    }
};

using DoublingFilterFactory = SingleFilterFactory<DoublingFilter>;

} // namespace DiagramKitTest
