/*
 * Writes the diagram to an XML element and rebuilds it from one. Reading goes in a fixed order:
 * the traces in two passes, then the trace list, the axis bindings, the selection and last the
 * markers, as each step needs the traces before it to be in place. Existing traces are reused
 * while their types match the stored ones. Marker updates are blocked from the start of
 * Deserialize until ReadMarkers, and m_ListUpdating holds back axis work until the selection is
 * made.
 */
#include "DiagramKit/Diagram.h"

#include "diagram/DiagramHelpers.h"

namespace DiagramKit {

// ---------------------------------------------------------------- persistence

int CDiagram::Serialize(PLCore::CXmlNode element, const char*)
{
    PLCore::AddAttribute(element, "name", m_Name);
    PLCore::AddAttribute(element, "msr_bar", m_MeasurementBar);
    m_TraceList.Serialize(element);
    PLCore::CXmlNode traces = PLCore::AddElement(element, "traces");
    for (CTrace* trace : m_Traces) {
        PLCore::CXmlNode node = PLCore::AddElement(traces, "trace");
        // Written even for a trace without a measurement, with empty name and channel.
        PLCore::CXmlNode channel = PLCore::AddElement(node, "measurement");
        MeasurementInterface* m = trace->Measurement();
        PLCore::AddAttribute(channel, "name", m ? m->GetName() : std::string());
        PLCore::AddAttribute(channel, "channel", m ? m->GetParameter("channel") : std::string());
        trace->Serialize(node, nullptr);
    }
    // Bindings are stored by trace name. An unbound side gets no attribute, and Deserialize reads
    // its absence as unbound.
    if (m_Bound[0])
        PLCore::AddAttribute(element, "leftAxis", m_Bound[0]->GetName());
    if (m_Bound[1])
        PLCore::AddAttribute(element, "rightAxis", m_Bound[1]->GetName());
    PLCore::CXmlNode markers = PLCore::AddElement(element, "markerPreset");
    if (m_Markers)
        m_Markers->WriteMarksToXMLNode(markers, nullptr);
    return 0;
}

int CDiagram::Deserialize(PLCore::CXmlNode element, const char*)
{
    Log("starting deserializing");
    if (m_Markers)
        m_Markers->BlockUpdate(true);
    // Set before the bar's visibility is changed below, which would otherwise refresh axes and
    // margins for traces about to be replaced.
    m_ListUpdating = true;
    SetActive(false);
    Log("set chart params");
    SetMeasurementBarVisibility(PLCore::GetNodeBoolValue(element, "@msr_bar", true));

    const PLCore::CXmlNode traces = element.FirstChildElement("traces");
    // A missing "traces" element gives an empty list, so the loop after both passes removes all
    // existing traces.
    const std::vector<PLCore::CXmlNode> elements =
        traces ? traces.ChildElements("trace") : std::vector<PLCore::CXmlNode>();
    // n is how many old traces may be reused, h the position of the next one, d the number read so
    // far. Both passes share them, so math traces go on where the others ended.
    int n = GetTraceCount();
    unsigned h = 0;
    unsigned d = 0;
    Log("loading data traces");
    ReadTraces(elements, false, n, h, d);
    Log("data traces loaded");
    Log("loading math traces");
    // Math traces come second whatever their place in the file, so the other traces already exist
    // when they are read.
    ReadTraces(elements, true, n, h, d);
    Log("math traces loaded");
    // Removes old traces beyond those read. The loop relies on a deleted trace taking itself out
    // of m_Traces.
    while (m_Traces.size() > d)
        delete m_Traces.back();

    Log("set tracelist params");
    const PLCore::CXmlNode list = element.FirstChildElement("trace_list");
    // Read as a double and checked before the cast, because converting NaN, infinity or a value
    // beyond the range of int is undefined.
    const double height = PLCore::GetNodeDoubleValue(list, "@height", 1000.0);
    m_TraceList.ShowHeader(PLCore::GetNodeBoolValue(list, "@display_header", true));
    m_TraceList.Deserialize(list);
    // A height that is no number of pixels reads as the default.
    m_TraceList.SetFittedHeight(std::isfinite(height) && std::fabs(height) < 1e9
                                    ? static_cast<int>(height)
                                    : 1000);

    const std::pair<const char*, EBindedAxis> strips[] = {{"@leftAxis", baLeft},
                                                          {"@rightAxis", baRight}};
    for (const auto& [attribute, side] : strips) {
        // Released first, so a missing name, or one that no trace bears, leaves the side unbound.
        SetBoundTrace(side, nullptr, false);
        const std::string name = PLCore::GetNodeStringValue(element, attribute);
        CTrace* trace = name.empty() ? nullptr : Trace(name);
        if (trace) {
            SetBoundTrace(side, trace, true);
            UpdateAxes(trace, side == baLeft ? auScale : auBoundScale);
        }
    }

    m_ListUpdating = false;
    // The first visible trace is selected and activated. With none visible, row 0 is selected
    // without activation and ShowChartFrame gets false.
    const auto visible = std::find_if(m_Traces.begin(), m_Traces.end(),
                                      [](CTrace* t) { return t->GetVisible(); });
    if (visible != m_Traces.end()) {
        SelectTrace(static_cast<unsigned>(visible - m_Traces.begin()));
        (*visible)->Activate();
    } else {
        SelectTrace(0);
    }
    SetActiveMeasurements();
    ShowChartFrame(visible != m_Traces.end());
    if (m_View)
        m_View->Realign();

    Log("loading markers");
    ReadMarkers(element.FirstChildElement("markerPreset"));
    Log("markers loaded");
    Log("finished deserializing");
    return 0;
}

void CDiagram::ReadTraces(const std::vector<PLCore::CXmlNode>& elements, bool math, int& n,
                          unsigned& h, unsigned& d)
{
    for (const PLCore::CXmlNode& node : elements) {
        // An absent or unknown type is read as "Measuring", so such an element still yields a
        // trace.
        std::string type = PLCore::GetNodeStringValue(node, "@type", "Measuring");
        if (type != "Memory" && type != "Math")
            type = "Measuring";
        if ((type == "Math") != math)
            continue;
        CTrace* trace = nullptr;
        // Reuse goes strictly by position: the old trace at h has to have the type of the stored
        // one.
        if (static_cast<int>(h) < n && m_Traces[h]->GetTraceType() == type) {
            trace = m_Traces[h];
        } else {
            // At the first mismatch the old traces from h on are deleted, and the selection, which
            // may hold them, is cleared. n drops below h, and since h only grows, no later element
            // can match. With n = 3 and a mismatch at h = 1, two traces go and n becomes 0.
            if (n != 0) {
                // From here on nothing is reused.
                while (m_Traces.size() > h)
                    delete m_Traces.back();
                m_Selected.clear();
                n = static_cast<int>(h) - 1;
            }
            // The markers' places and the axis menus' tags hold only as many traces as the
            // limits allow: elements beyond them are left out.
            if (m_Traces.size() >= kMaxTraces ||
                (type == "Measuring" && GetDataTraceCount() >= kMaxDataTraces))
                continue;
            trace = CreateTrace(type);
        }
        // Held back until everything is set, so the single Update below works on the complete
        // trace.
        trace->BlockUpdate(true);
        const PLCore::CXmlNode channel = node.FirstChildElement("measurement");
        std::string channelName = PLCore::GetNodeStringValue(channel, "@channel");
        std::string measurementName = PLCore::GetNodeStringValue(channel, "@name");
        std::string name = PLCore::GetNodeStringValue(node, "@name");
        // Stored names of data and memory traces go through the catalogue, so the search below
        // compares translated texts. Names belonging to math traces are used as stored.
        if (!math) {
            channelName = TrText(channelName);
            measurementName = TrText(measurementName);
            name = TrText(name);
        }
        // Both name and channel have to agree. Without a match the trace keeps the measurement it
        // had.
        for (unsigned i = 0; i < GetMeasurementCount(); ++i) {
            CMeasurement* m = GetMeasurement(i);
            if (m->GetName() == measurementName && m->GetParameter("channel") == channelName) {
                trace->SetMeasurement(m);
                break;
            }
        }
        if (!name.empty() && name != trace->GetName())
            trace->SetName(name);
        // A lambda, so the message is built only on failure and with the name the trace has by
        // then.
        const auto lead = [trace] {
            return PLCore::FillPlaceholders(
                Platform::Translate(DIAGRAMKIT_DOMAIN,
                                    "При десериализации трассы %0 произошло исключение "),
                trace->GetName().c_str());
        };
        try {
            // A failure concerns this trace alone: it is reported, the trace stays and is counted,
            // and the next element is read.
            trace->Deserialize(node, nullptr);
        } catch (const std::exception& e) {
            ShowException(lead(), e.what());
        } catch (...) {
            ShowException(lead(), nullptr);
        }
        trace->BlockUpdate(false);
        trace->Update();
        ++d;
        ++h;
    }
}

void CDiagram::ReadMarkers(PLCore::CXmlNode element)
{
    if (!m_Markers)
        return;
    // Lifts the block set at the start of Deserialize, so that the series can be attached;
    // repainting is held back meanwhile.
    m_Markers->BlockUpdate(false);
    m_Markers->BlockRepaint(true);
    // Runs over all places, not just the traces present, so that places past the last trace are
    // given null.
    for (unsigned i = 0; i < kMaxTraces; ++i)
        m_Markers->UpdateSeries(i, i < m_Traces.size() ? m_Traces[i] : nullptr);
    m_Markers->BlockRepaint(false);
    if (!element) {
        m_Markers->Reset();
        return;
    }
    const std::string lead =
        Platform::Translate(DIAGRAMKIT_DOMAIN, "При десериализации маркеров произошло исключение ");
    try {
        m_Markers->ReadMarksFromXMLNode(element, nullptr);
    } catch (const std::exception& e) {
        ShowException(lead, e.what());
    } catch (...) {
        ShowException(lead, nullptr);
    }
}

} // namespace DiagramKit
