/*
 * Turns run settings into device command frames, reads echoed frames back as run states, computes
 * the progress of a data part, and parses the wizard steps and texts. The functions keep no state
 * of their own between calls, so the caller holds the run flags and passes them in. Building and
 * reading must agree: ClassifyEcho recognises a run by the identifier that MakeRunFrame writes,
 * and an RF switch by the single value that MakeRFOutFrame sets.
 */
#include "RunLogic.h"

#include <algorithm>
#include <cmath>

#include "FlowCore/CommonLib.h"
#include "FlowCore/DeviceNames.h"
#include "NodeKit/NodeKit.h"

namespace RunWizard {

ERunMode RunWord(ERunMode mode, int mask)
{
    auto word = static_cast<std::uint16_t>(mode);
    // This case comes first because it sets bits 0 and 3 too, which the copying below never
    // touches. Mask bit 3 has no effect here: 0x80 stays as `mode` has it.
    if ((mask & 0x7) == 0x7)
        return static_cast<ERunMode>(word | 0xF);
    // Clears as well as sets, so the mask overrides these bits of `mode`. Mode 1 with mask 3 gives
    // 1 | 2 | 4 = 7, with 0x80 cleared.
    auto copy = [&word](bool on, std::uint16_t bit) {
        word =
            on ? static_cast<std::uint16_t>(word | bit) : static_cast<std::uint16_t>(word & ~bit);
    };
    copy((mask & 0x1) != 0, 0x2);
    copy((mask & 0x2) != 0, 0x4);
    copy((mask & 0x8) != 0, 0x80);
    return static_cast<ERunMode>(word);
}

ERunMode StartWord(ERunMode runMode, int sweeps)
{
    if (sweeps == -1)
        return runMode;
    // Unsigned 16-bit arithmetic drops what does not fit: 3 sweeps with run mode 7 give 3072 | 7 =
    // 3079, while 64 sweeps shift out entirely and leave the plain run mode.
    const auto count = static_cast<std::uint16_t>(static_cast<std::uint16_t>(sweeps) << 10);
    return static_cast<ERunMode>(count | static_cast<std::uint16_t>(runMode));
}

FlowCore::CDevCommand* MakeRunFrame(ERunMode word)
{
    // Widening through int32 repeats the sign bit, so word 0x8007 becomes identifier 0xFFFF8007.
    // Word 0 gives identifier 0, which ClassifyEcho reads as Stopped.
    return new FlowCore::CDevCommand(FlowCore::OB_RUN, 0, 2, 0x80,
                                     static_cast<std::uint32_t>(static_cast<std::int32_t>(word)));
}

FlowCore::CDevCommand* MakeResetFrame()
{
    return new FlowCore::CDevCommand(FlowCore::OB_RESET, 0, 0, 0, 0);
}

FlowCore::CDevCommand* MakeRFOutFrame(bool on)
{
    auto* frame = new FlowCore::CDevParameter(FlowCore::P_RF_OUT, 1, 4, 2, FlowCore::OB_SET);
    frame->SetValue(0, on ? 1.0 : 0.0);
    return frame;
}

namespace {

std::uint32_t FrameId(const FlowCore::CDevCommand& command)
{
    if (command.Size() < FlowCore::CDevCommand::kHeaderSize)
        return 0;
    // Assembles the identifier from header bytes 12 to 15, lowest byte first, so the result does
    // not depend on the host's byte order.
    std::uint32_t id = 0;
    for (int i = 0; i < 4; ++i)
        id |= std::uint32_t{command.Head()[12 + i]} << (8 * i);
    return id;
}

} // namespace

EEcho ClassifyEcho(const FlowCore::CDevCommand& command, bool powerMode)
{
    if (command.Size() < FlowCore::CDevCommand::kHeaderSize)
        return EEcho::Other;
    const std::uint16_t code = command.Command();
    // Power mode decides on its own and returns here, so OB_RUN and OB_RESET echoes change nothing
    // in it.
    if (powerMode) {
        if (code != FlowCore::OB_SET)
            return EEcho::Other;
        const FlowCore::CDevParameter prm(&command);
        if (prm.ParameterID() != FlowCore::P_RF_OUT || prm.ValuesCount() != 1)
            return EEcho::Other;
        return prm.Value(0) != 0 ? EEcho::Running : EEcho::Stopped;
    }
    if (code == FlowCore::OB_RESET)
        return EEcho::Reset;
    if (code == FlowCore::OB_RUN)
        return FrameId(command) != 0 ? EEcho::Running : EEcho::Stopped;
    return EEcho::Other;
}

SProgressNotice ComputeProgress(const SPartProgress& part)
{
    SProgressNotice notice;
    if (part.fullSize <= 0)
        return notice;
    const double full = part.fullSize;
    double fraction = 0;
    // A sweep already under way may deliver its first part from the middle, so the counted points
    // measure progress here instead of the part's offset.
    if (part.noReset && part.sweepingAtStart)
        fraction = part.pointsCounted / full;
    else if (part.heatingState == 0)
        fraction = (static_cast<double>(part.offset) + part.size) / full;
    else if (part.pointsCounted > 0)
        fraction = part.elapsed / (full * (part.elapsed / part.pointsCounted) + part.heating);
    // Zero elapsed time with zero warm-up gives 0 / 0; clamp would let the NaN through, and
    // converting it to int is undefined.
    if (!std::isfinite(fraction))
        fraction = 0;
    notice.fraction = std::clamp(fraction, 0.0, 1.0);
    // Completion is decided on whole point numbers, not on the fraction, so rounding or a time
    // estimate short of 1 cannot delay it.
    if (part.noReset && part.sweepingAtStart)
        notice.finished = part.fullSize == part.pointsCounted;
    else
        notice.finished =
            part.offset + part.size == part.fullSize && part.heatingState != 1 && !part.ignoreData;
    // Truncation can show one less than expected: 29 of 100 points may give 28.
    notice.percent = static_cast<int>(notice.fraction * 100);
    notice.post = true;
    return notice;
}

std::string UnescapeLineBreaks(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test keeps a trailing backslash as ordinary text. Other pairs are copied
        // unchanged.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
            result += text[i + 1] == 'r' ? '\r' : '\n';
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::vector<SStepInfo> ParseSteps(PLCore::CXmlNode parameters)
{
    std::vector<SStepInfo> steps;
    if (!parameters)
        return steps;
    PLCore::CXmlNode list = parameters.FirstChildElement("steps");
    for (; list; list = list.NextSiblingElement("steps")) {
        for (PLCore::CXmlNode element : list.ChildElements("step")) {
            const NodeKit::CSettings s(element);
            auto tr = [&s](const char* name) {
                const std::string text = s.Text(name, "");
                // Empty texts bypass the translation and stay empty.
                return text.empty() ? text : NodeKit::Tr(text.c_str());
            };
            SStepInfo step;
            step.Index = s.Int("index", -1);
            step.Caption = tr("caption");
            // Translation comes first, so the translator is given the text with its backslash
            // pairs still in place.
            step.Text = UnescapeLineBreaks(tr("text"));
            step.Picture = FlowCore::FormatPath(s.Text("picture", ""));
            step.RunMode = static_cast<ERunMode>(s.Int("runmode", 0));
            // A step without an index keeps its run mode as read. The else matters: -1 must end as
            // 0 and not go on to become 2.
            if (step.Index != -1) {
                if (step.RunMode == 0)
                    step.RunMode = 2;
                else if (step.RunMode == -1)
                    step.RunMode = 0;
            }
            step.Done = s.Bool("done", false);
            step.Final = s.Bool("final", false);
            step.AllowSkip = s.Int("allowskip", 0);
            step.MsgNext = tr("msg_next");
            step.MsgSkip = tr("msg_skip");
            step.Name = s.Text("name", "");
            steps.push_back(std::move(step));
        }
    }
    return steps;
}

std::string GroupFromName(const std::string& nodeName, bool activeLinked)
{
    if (!activeLinked)
        return nodeName;
    const std::size_t dot = nodeName.find('.');
    // Only the first dot splits: "A.B.C" gives "B.C".
    return dot == std::string::npos ? nodeName : nodeName.substr(dot + 1);
}

std::string DefaultMenuPath(bool wizard)
{
    // The backslash is added after translation, so it is not part of the translated key.
    return NodeKit::Tr(wizard ? "&Калибровка" : "&Управление") + "\\";
}

std::string CorrectionCaptionFor(const std::string& caption)
{
    const std::size_t slash = caption.rfind('\\');
    if (slash == std::string::npos)
        return {};
    // For "Menu\Run" the kept part is "Menu\", which puts the correction entry beside the
    // caption's own entry.
    return caption.substr(0, slash + 1) + NodeKit::Tr("&Коррекция");
}

bool RFButtonMessage(const char* name, const char* data, bool& off)
{
    if (!name || !data)
        return false;
    const std::string n(name);
    const std::string d(data);
    // On a message that does not match, `off` is left untouched, so the caller must look at the
    // result before using it.
    if (n.find("status_bar") == std::string::npos || d.find("Кнопка СВЧ") == std::string::npos)
        return false;
    off = d.find("ВЫКЛ") != std::string::npos;
    return true;
}

} // namespace RunWizard
