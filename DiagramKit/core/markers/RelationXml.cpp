// The "relation" element of marker blocks and relation presets.
#include <cctype>
#include <cmath>
#include <string>

#include "DiagramKit/RelationMarker.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

constexpr const char* kUndefined = "Undefined";

// An existing child is reused, so writing over a filled element updates it and adds no second
// child.
void SetValue(PLCore::CXmlNode element, const char* child, const std::string& value)
{
    PLCore::AddAttribute(PLCore::GetElementOrCreate(element, child), "value", value);
}

} // namespace

// With presetOnly just the three texts are written, and marker numbers, frame position and
// truncation size are not touched. When such an element is read back, the missing ones take the
// defaults of ReadRelationFromXMLNode. The result is always 0.
int WriteRelationToXMLNode(PLCore::CXmlNode element, const SConnParams* params, bool presetOnly)
{
    if (!presetOnly) {
        PLCore::AddAttribute(element, "markerA", static_cast<int>(params->nMarkerA));
        PLCore::AddAttribute(element, "markerB", static_cast<int>(params->nMarkerB));
        PLCore::AddAttribute(PLCore::GetElementOrCreate(element, "framePos"), "value",
                             params->dFramePos);
        PLCore::AddAttribute(PLCore::GetElementOrCreate(element, "truncSize"), "value",
                             static_cast<int>(params->nTruncSize));
    }
    SetValue(element, "description", params->szDescription);
    SetValue(element, "expression", params->szExpression);
    SetValue(element, "print", params->szPrint);
    return 0;
}

// Adds one to each number that directly follows the translated letter and copies the rest as it
// is: "м0-м9*2" becomes "м1-м10*2", where the factor 2 stays.
std::string RaiseMarkerNumbers(const std::string& expression)
{
    const std::string m = Platform::Translate(DIAGRAMKIT_DOMAIN, "м");
    std::string out;
    std::size_t i = 0;
    while (i < expression.size()) {
        // The test for an empty translation keeps the loop finite: empty text would match at every
        // position without moving i forward.
        if (!m.empty() && expression.compare(i, m.size(), m) == 0) {
            out += m;
            i += m.size();
            std::size_t end = i;
            // The cast is needed because isdigit is undefined for negative values, which bytes of
            // non-ASCII text can be where char is signed.
            while (end < expression.size() && std::isdigit(static_cast<unsigned char>(expression[end])))
                ++end;
            if (end == i)
                continue;
            // The whole number counts one more: "9" gives "10".
            std::string digits = expression.substr(i, end - i);
            // The carry runs over the text, so a long number cannot overflow. "129" turns its 9
            // into 0 and its 2 into 3, giving "130"; "99" becomes "00" with k at -1, and the
            // inserted 1 gives "100".
            int k = static_cast<int>(digits.size()) - 1;
            for (; k >= 0 && digits[k] == '9'; --k)
                digits[k] = '0';
            if (k < 0)
                digits.insert(digits.begin(), '1');
            else
                ++digits[k];
            out += digits;
            i = end;
            continue;
        }
        out += expression[i++];
    }
    return out;
}

// Fills out from the element, with a default for each value that is missing. When ids is given it
// must hold at least 30 entries, and the stored marker numbers are turned into positions in it;
// without it both markers stay -1.
int ReadRelationFromXMLNode(PLCore::CXmlNode node, SConnParams* out, const int* ids)
{
    out->nMarkerA = out->nMarkerB = -1;
    if (ids) {
        // The default is negative, so a missing attribute fails the >= 0 test below and cannot
        // match an entry of ids.
        const int a = PLCore::GetNodeIntValue(node, "@markerA", -10);
        const int b = PLCore::GetNodeIntValue(node, "@markerB", -10);
        // The first match wins, since a marker already found is not searched again. With ids
        // starting 4, 7 and markerB 7, nMarkerB becomes 1.
        for (int i = 0; i < 30; ++i) {
            if (out->nMarkerA < 0 && a >= 0 && ids[i] == a)
                out->nMarkerA = i;
            if (out->nMarkerB < 0 && b >= 0 && ids[i] == b)
                out->nMarkerB = i;
        }
    }
    out->szExpression = PLCore::GetNodeStringValue(node, "expression/@value", kUndefined);
    // A "м0" in the text marks an expression that counts from zero, so all its marker numbers are
    // raised: "м0-м1" becomes "м1-м2", while "м1-м2" is left alone.
    if (out->szExpression.find(Platform::Translate(DIAGRAMKIT_DOMAIN, "м0")) != std::string::npos)
        out->szExpression = RaiseMarkerNumbers(out->szExpression);
    out->szPrint = PLCore::GetNodeStringValue(node, "print/@value", kUndefined);
    out->szDescription = PLCore::GetNodeStringValue(node, "description/@value", kUndefined);
    out->dFramePos = PLCore::GetNodeDoubleValue(node, "framePos/@value", 50.0);
    // "NaN" and "INF" are numbers to XML, not heights.
    if (!std::isfinite(out->dFramePos))
        out->dFramePos = 50.0;
    const int trunc = PLCore::GetNodeIntValue(node, "truncSize/@value", 3);
    // Negative sizes become 0 before the cast; -1 would otherwise turn into 4294967295.
    out->nTruncSize = static_cast<std::uint32_t>(trunc < 0 ? 0 : trunc);
    out->bActive = true;
    return 0;
}

} // namespace DiagramKit
