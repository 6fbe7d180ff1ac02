/*
 * Saves and restores the settings of a trace: line style, scaling and filters. Name and type are
 * written but not read back here, so the code that creates the trace has to take care of them.
 * Reading replaces missing values with defaults and reports the filter change once, after all
 * settings are in place.
 */
#include "DiagramKit/Trace.h"

#include "traces/TraceHelpers.h"

namespace DiagramKit {

// ---------------------------------------------------------------- XML

int CTrace::Serialize(PLCore::CXmlNode element, const char*)
{
    PLCore::AddAttribute(element, "name", GetName().c_str());
    PLCore::AddAttribute(element, "type", GetTraceType().c_str());
    PLCore::CXmlNode line = PLCore::AddElement(element, "line_parameters");
    PLCore::AddAttribute(line, "visible", GetVisible());
    PLCore::AddAttribute(line, "color", static_cast<int>(GetColor()));
    PLCore::AddAttribute(line, "width", GetLineWidth());
    PLCore::AddAttribute(line, "style", static_cast<int>(GetLineStyle()));
    PLCore::CXmlNode scaling = PLCore::AddElement(element, "scaling");
    PLCore::AddAttribute(scaling, "ref_level", GetScaleRef());
    PLCore::AddAttribute(scaling, "scale", GetScaleDiv());
    PLCore::AddAttribute(scaling, "ref_position", GetRefPosition());
    PLCore::CXmlNode filters = PLCore::AddElement(element, "filters");
    for (const SFilterStruct& f : m_Filters) {
        PLCore::CXmlNode node = PLCore::AddElement(filters, "filter");
        // The filter name is the key by which Deserialize finds the node again, so renaming a
        // filter detaches its saved settings.
        PLCore::AddAttribute(node, "type", f.name.c_str());
        f.filter->Serialize(node, nullptr);
    }
    return 0;
}

int CTrace::Deserialize(PLCore::CXmlNode element, const char*)
{
    ClearValues();
    const bool visible = PLCore::GetNodeBoolValue(element, "line_parameters/@visible", true);
    // Numbers are read as double and then cut to int, with the default passed again as the
    // fallback of the conversion.
    const int color =
        TruncatedInt(PLCore::GetNodeDoubleValue(element, "line_parameters/@color", 255), 255);
    const int width =
        TruncatedInt(PLCore::GetNodeDoubleValue(element, "line_parameters/@width", 1), 1);
    const int style =
        TruncatedInt(PLCore::GetNodeDoubleValue(element, "line_parameters/@style", 0), 0);
    SetVisible(visible);
    SetColor(static_cast<TColor>(color));
    SetLineWidth(width);
    // A style the chart does not know is drawn solid.
    SetLineStyle(style >= psSolid && style <= psClear ? static_cast<TPenStyle>(style) : psSolid);
    double ref = PLCore::GetNodeDoubleValue(element, "scaling/@ref_level", 50.0);
    double div = PLCore::GetNodeDoubleValue(element, "scaling/@scale", 1.0);
    // "NaN" and "INF" are numbers to the reader, not to a scale.
    if (!std::isfinite(ref))
        ref = 50.0;
    if (!std::isfinite(div))
        div = 1.0;
    const int position =
        TruncatedInt(PLCore::GetNodeDoubleValue(element, "scaling/@ref_position", 5), 5);
    SetScale(ref, div);
    SetRefPosition(position);
    const PLCore::CXmlNode filtersNode = element.FirstChildElement("filters");
    std::vector<PLCore::CXmlNode> nodes;
    for (PLCore::CXmlNode n = filtersNode ? filtersNode.FirstChild() : PLCore::CXmlNode(); n;
         n = n.NextSibling())
        if (n.Name() == "filter")
            nodes.push_back(n);
    // The trace's own filters lead the search, so a saved node with an unknown type is ignored.
    for (const SFilterStruct& f : m_Filters) {
        bool read = false;
        for (const PLCore::CXmlNode& node : nodes) {
            if (!node.IsElement()) {
                PL_ASSERT_TEXT("(pFilter = GetElement(pNode))!=NULL");
                continue;
            }
            if (node.GetAttribute("type").value_or("") != f.name)
                continue;
            // Switched off first, so the filter ends up enabled only if reading its node turns it
            // on.
            if (f.filter->GetEnabled())
                f.filter->SetEnabled(false, false);
            // The call stands left of the "or" so that it runs for each matching node; one success
            // is enough.
            read = f.filter->Deserialize(node, nullptr) == 0 || read;
        }
        // A filter with no successfully read node is given an empty one, which leaves the choice
        // of defaults to the filter itself.
        if (!read)
            f.filter->Deserialize(PLCore::CXmlNode(), nullptr);
    }
    FilterParametersUpdated(false);
    return 0;
}

} // namespace DiagramKit
