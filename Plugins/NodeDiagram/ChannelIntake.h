#pragma once
// The diagram node's intake: packets of its inputs into channel data and channel settings.
//
// Input 0 ("channels") carries one matrix for all channels (column 0 the stimulus, column k the
// response of channel k) or one setting for all; input i (from 1) the data or settings of
// channel i alone. Settings are "key=value" texts: the known keys act at once, other keys wait
// as pending parameters until the next sweep starts (a first column that is a slice at offset
// 0). A packet whose columns do not form one block of points is reported and adds nothing.
//
// UI thread only; nothing here is locked.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace DiagramKit {
class CMeasurement;
}
namespace FlowCore {
class CBasePacket;
class CDoubleVector;
class CStringPacket;
}

namespace NodeDiagram {

struct SKeyValue {
    std::string key;
    std::string value;
};

// Key and value of a setting text: the parts before and after the first "=", each without
// blanks, tabs, CR and LF at its ends; no "=" gives two empty texts.
SKeyValue SplitKeyValue(const char* text);

// A number of a setting: the whole text (blanks at the ends allowed) with "." or "," as the
// decimal separator. Throws std::invalid_argument for anything else.
double TextToNumber(const std::string& text);

// The fields of an "indicator" value: "side;key;text;hint;name;value".
struct SIndicator {
    int side = 0;          // 1 for "left"
    int key = 0;
    std::string text;      // "\n" pairs become line breaks
    std::string hint;
    std::string name;
    int value = -1;        // -1 when the field is absent
    bool complete = false; // at least three fields
};
SIndicator ParseIndicator(const std::string& value);

// The names of the pages' toolbars: the node's name and "1", every "." as "___".
std::string ToolBarPrefix(const std::string& nodeName);
// Where the three submenus go in a main menu of that many items.
int MenuInsertIndex(int menuItemCount);

class CChannelIntake {
public:
    // A failed check: the operation, the condition text, the message for the user (null: none;
    // untranslated) and `plain` for the checks reported without the node's name.
    using ReportFunction = std::function<void(const char* function, const std::string& condition,
                                              const char* message, bool plain)>;
    using DiagramStringFunction = std::function<void(const std::string& key,
                                                     const std::string& value)>;

    CChannelIntake(ReportFunction report, DiagramStringFunction diagramString)
        : m_report(std::move(report)), m_diagramString(std::move(diagramString))
    {
    }

    // The channels fed, in input order, and the number of per-channel inputs.
    void Reset(std::vector<DiagramKit::CMeasurement*> measurements, int channelInputs);
    void Clear() { Reset({}, 0); }
    const std::vector<DiagramKit::CMeasurement*>& Measurements() const { return m_measurements; }

    // One packet of input `input`. Exceptions (a channel that does not exist, a number that
    // does not convert) leave the handling to the caller.
    void Handle(std::size_t input, FlowCore::CBasePacket* packet);

private:
    void Report(const char* function, const std::string& condition,
                const char* message = nullptr, bool plain = false)
    {
        if (m_report)
            m_report(function, condition, message, plain);
    }
    // False (after the report) when the columns cannot be read as one block of points.
    bool ColumnsConsistent(const FlowCore::CDoubleVector* x, const FlowCore::CDoubleVector* y,
                           const FlowCore::CDoubleVector* z);
    void AddData(int dMeasurement, FlowCore::CDoubleVector* x, FlowCore::CDoubleVector* y,
                 FlowCore::CDoubleVector* z, bool reset);
    void ProcessParameter(const FlowCore::CStringPacket* item, DiagramKit::CMeasurement* measurement,
                          std::map<std::string, std::string>& pending);
    static void ApplyPending(DiagramKit::CMeasurement* measurement,
                             std::map<std::string, std::string>& pending);

    ReportFunction m_report;
    DiagramStringFunction m_diagramString;
    std::vector<DiagramKit::CMeasurement*> m_measurements;
    std::vector<std::map<std::string, std::string>> m_channelParams; // per-channel inputs
    std::map<std::string, std::string> m_params;                     // "channels"
};

} // namespace NodeDiagram
