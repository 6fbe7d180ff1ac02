#pragma once
// The run wizard node's rules without threads and without windows: the run word, the device
// command frames it sends, the progress of a data part, the wizard step records and the small
// text rules of its inputs. The node (NodeRunWizard.h) applies them.

#include <cstdint>
#include <string>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "OrbelanCommon/XmlDom.h"

namespace RunWizard {

// The 16-bit run word of an OB_RUN frame: bits 0 to 9 the run mode flags, bits 10 to 15 a sweep
// count (0 for an ordinary start).
using ERunMode = std::int16_t;

// The run word of `mode` under the low four bits of the "mask" input: all of bits 0, 1 and 2
// set give mode | 0xF; otherwise bit 0 of the mask sets 0x2, bit 1 sets 0x4, bit 3 sets 0x80,
// each cleared when its mask bit is clear; every other bit of `mode` stays.
ERunMode RunWord(ERunMode mode, int mask);

// The run word of a start with `sweeps` sweeps: `runMode` for an ordinary start (-1), else the
// count shifted into bits 10 to 15, the shift taken in 16 bits.
ERunMode StartWord(ERunMode runMode, int sweeps);

// OB_RUN (flag A 2, flag B 0x80, the word widened with its sign as identifier); OB_RESET (flags
// and identifier 0); OB_SET of P_RF_OUT with one value of 4 bytes, 2 of them fraction (1 on,
// 0 off). The caller owns the frame.
FlowCore::CDevCommand* MakeRunFrame(ERunMode word);
FlowCore::CDevCommand* MakeResetFrame();
FlowCore::CDevCommand* MakeRFOutFrame(bool on);

// What an echoed device command tells about the run.
enum class EEcho {
    Other,   // changes nothing
    Running, // OB_RUN with a non-zero identifier, or in power mode P_RF_OUT on
    Stopped, // OB_RUN with identifier 0, or in power mode P_RF_OUT off
    Reset,   // OB_RESET (not in power mode)
};
EEcho ClassifyEcho(const FlowCore::CDevCommand& command, bool powerMode);

// One data part as the progress sees it, with the run state after the part was counted.
struct SPartProgress {
    int offset = 0;
    int size = 0;
    int fullSize = 0;
    bool noReset = false;
    bool sweepingAtStart = false;
    int heatingState = 0; // 0 no warm-up, 1 warming up, 2 warm-up over
    double elapsed = 0;   // milliseconds since the warm-up started
    int pointsCounted = 0;
    int heating = 0; // warm-up time, milliseconds
    bool ignoreData = false;
};

// The notice of one counted part: `post` false when the part gives no meaningful progress (a
// full size of 0 or below); `fraction` kept within 0..1; `percent` the fraction times 100,
// truncated.
struct SProgressNotice {
    bool post = false;
    bool finished = false;
    double fraction = 0;
    int percent = 0;
};
SProgressNotice ComputeProgress(const SPartProgress& part);

// One wizard page.
struct SStepInfo {
    int Index = -1;
    std::string Caption;
    std::string Text;
    std::string Picture;
    ERunMode RunMode = 0;
    // The step's dock, made by the node with the step when `Name` is not empty.
    void* Dock = nullptr;
    bool Done = false;
    bool Final = false;
    // The skip choice when the user left the step.
    bool CheckBoxState = false;
    int AllowSkip = 0;
    std::string MsgNext;
    std::string MsgSkip;
    std::string Name;
};

// The records of the "steps/step" children of `parameters`, in document order: texts
// translated, backslash-r and backslash-n pairs of "text" turned into CR and LF, the picture's
// path tokens expanded; with an index, run mode 0 becomes 2 and -1 becomes 0.
std::vector<SStepInfo> ParseSteps(PLCore::CXmlNode parameters);

// The text with the two-character sequences backslash-r and backslash-n made CR and LF.
std::string UnescapeLineBreaks(const std::string& text);

// The group of a node without "group": its name, or with "active" wired the part after the
// first "." (the whole name without one).
std::string GroupFromName(const std::string& nodeName, bool activeLinked);

// The default menu path: "&Калибровка\" for a wizard with steps, else "&Управление\"
// (translated).
std::string DefaultMenuPath(bool wizard);

// The correction caption for a "caption" text that holds a backslash: the text up to and
// including its last backslash, then "&Коррекция" (translated); empty without a backslash.
std::string CorrectionCaptionFor(const std::string& caption);

// The RF button state a host message gives: set when the name holds "status_bar" and the data
// "Кнопка СВЧ"; then `off` is whether the data hold "ВЫКЛ".
bool RFButtonMessage(const char* name, const char* data, bool& off);

} // namespace RunWizard
