// The marker block ("markerPreset": compact mode, the markers that are not untouched and the
// active relations) in a diagram's XML and as the root of a marker template file (".mrk").
#include <string>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/RelationMarker.h"
#include "OrbelanCommon/XMLDocument.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "common/DiagBox.h"
#include "common/DiagText.h"

namespace DiagramKit {

namespace {

// Written as the root name by SaveMarkersToFile and compared by LoadMarkersFromFile, so changing
// it would keep existing template files from being read.
constexpr const char* kBlockName = "markerPreset";

// The file dialogs' request: filter, extension, start folder and owner of the template files.
Platform::FileDialogRequest TemplateDialog(bool save, DiagramInterface* diagram, void* owner)
{
    Platform::FileDialogRequest request;
    request.save = save;
    request.owner = owner;
    request.caption = save ? Tr("Сохранить шаблон маркеров") : Tr("Открыть шаблон маркеров");
    request.filter = Tr("Файлы шаблонов маркеров") + "|*.mrk";
    request.defaultExt = "mrk";
    request.confirmOverwrite = save;
    // Without a control the start folder is left as the request has it by default; diagram itself
    // must not be null.
    if (DiagramControlInterface* control = diagram->GetControl())
        request.initialDir = control->GetDiagramString("MarkersDir");
    return request;
}

} // namespace

// Fills a block the caller has already created, so the same code serves any parent node. Each
// marker is handed its index, which the reader expects back as the id attribute.
void CMarkersManager::WriteMarksToXMLNode(PLCore::CXmlNode block, const char*)
{
    PLCore::AddAttribute(block, "compact", m_compact);
    PLCore::CXmlNode markers = PLCore::AddElement(block, "markerList");
    for (int i = 0; i < GetMarkerCount(); ++i)
        m_markers[i]->Serialize(markers, i);
    WriteRelationsToBlock(PLCore::AddElement(block, "relationList"));
}

// Restores markers first and relations last, since the relations connect markers by index. The
// state of the block replaces the current one: markers it does not mention are reset, not kept.
void CMarkersManager::ReadMarksFromXMLNode(PLCore::CXmlNode block, const char*)
{
    m_compact = PLCore::GetNodeBoolValue(block, "@compact", false);
    // Slot i becomes i once marker i has been read and stays -1 otherwise. Indexes are checked
    // against GetMarkerCount(), so that count must not exceed kMarkers.
    int ids[kMarkers];
    for (int& id : ids)
        id = -1;
    for (PLCore::CXmlNode element : block.SelectNodes("markerList/marker")) {
        const int id = PLCore::GetNodeIntValue(element, "@id", -1);
        // A missing id reads as -1 and is skipped like one out of range. If an id occurs twice,
        // the later element is read over the earlier one.
        if (id < 0 || id >= GetMarkerCount())
            continue;
        ids[id] = id;
        CMarker& m = *m_markers[id];
        m.Deserialize(element);
        if (!m.GetParams().bParked)
            m.UnPark();
    }
    CMarker* active = nullptr;
    for (int i = 0; i < GetMarkerCount(); ++i) {
        if (ids[i] == -1)
            m_markers[i]->Reset(false);
        // The lowest-numbered marker that is not parked becomes active; if all are parked, marker
        // 0 is used, so at least one marker must exist.
        if (!active && !m_markers[i]->GetParked())
            active = m_markers[i].get();
    }
    SetActiveMarker(active ? active : m_markers[0].get());
    ReadRelationsFromBlock(block, ids);
}

void CMarkersManager::WriteRelationsToBlock(PLCore::CXmlNode list)
{
    for (int j = 0; j < kRelations; ++j) {
        const SConnParams params = m_relationMarkers[j]->GetParams();
        // Inactive relations are left out and no slot number is passed along, so relations return
        // packed: those in slots 0 and 2 are read back into 0 and 1.
        if (params.bActive)
            WriteRelationToXMLNode(PLCore::AddElement(list, "relation"), &params, false);
    }
}

// Clears all relations, then fills the slots in document order. Elements beyond kRelations are
// ignored.
void CMarkersManager::ReadRelationsFromBlock(PLCore::CXmlNode block, const int (&ids)[kMarkers])
{
    for (auto& relation : m_relationMarkers)
        relation->Reset();
    int j = 0;
    for (PLCore::CXmlNode element : block.SelectNodes("relationList/relation")) {
        if (j == kRelations)
            break;
        CRelationMarker& relation = *m_relationMarkers[j];
        SConnParams params;
        ReadRelationFromXMLNode(element, &params, ids);
        const auto valid = [&](int index) { return index >= 0 && index < GetMarkerCount(); };
        // Both marker indexes must be valid before anything is connected; otherwise the slot stays
        // reset, though j still moves past it.
        if (valid(params.nMarkerA) && valid(params.nMarkerB)) {
            CMarker* a = m_markers[params.nMarkerA].get();
            CMarker* b = m_markers[params.nMarkerB].get();
            // The link is made from both sides: the relation gets its two markers, and each marker
            // gets the relation with its slot number.
            relation.Connect(a, b);
            a->Connect(&relation, j);
            b->Connect(&relation, j);
            relation.SetParams(&params);
            relation.StatReset();
        }
        ++j;
    }
}

// Returns 0 on success and -1 when the document cannot be created or saved; OnSave shows its error
// box on anything but 0.
int CMarkersManager::SaveMarkersToFile(const std::string& fileName)
{
    PLCore::CXMLDocument document(false);
    // A new document declares windows-1251; Save lays it out with a tab per level, CR LF, and
    // replaces the file only once the new content is complete.
    if (document.Open(nullptr) != 0 || !document.Doc())
        return -1;
    PLCore::CXmlNode root = PLCore::AddElement(document.Doc()->DocumentNode(), kBlockName);
    WriteMarksToXMLNode(root, nullptr);
    return document.Save(fileName) == 0 ? 0 : -1;
}

int CMarkersManager::LoadMarkersFromFile(const std::string& fileName)
{
    PLCore::CXMLDocument document(false);
    if (document.Open(fileName) != 0 || !document.Doc())
        return -1;
    // The reset waits until the document has opened, so a file that cannot be read leaves the
    // current markers as they were. After this point the result is 0, which tells that the
    // document opened, not that it held a marker block.
    static_cast<IMarkersManager*>(this)->Reset();
    PLCore::CXmlNode root = document.Doc()->DocumentElement();
    if (root.Name() == kBlockName)
        ReadMarksFromXMLNode(root, nullptr);
    return 0;
}

void CMarkersManager::OnSave()
{
    const std::optional<std::string> name =
        Platform::Dialogs::chooseFile(TemplateDialog(true, m_diagram, MessageOwner()));
    // An empty name means no file was chosen and ends quietly. The test order matters, because the
    // name may be dereferenced only once it is known to exist.
    if (!name || SaveMarkersToFile(*name) == 0)
        return;
    Platform::MessageRequest box = Box(Platform::MsgIcon::Error, Tr("Ошибка"),
                                       Tr("Ошибка при сохранении шаблона маркеров"));
    box.owner = MessageOwner();
    Platform::Dialogs::showMessage(box);
}

void CMarkersManager::OnLoad()
{
    const std::optional<std::string> name =
        Platform::Dialogs::chooseFile(TemplateDialog(false, m_diagram, MessageOwner()));
    // As in OnSave, no choice and success both end without a message; a failed load goes on to
    // name the file in the error box.
    if (!name || LoadMarkersFromFile(*name) == 0)
        return;
    Platform::MessageRequest box = Box(
        Platform::MsgIcon::Error, Tr("Ошибка"),
        FormatPlaceholders(Tr("Ошибка при загрузке шаблона маркеров из файла \"%0\""),
                           name->c_str()));
    box.owner = MessageOwner();
    Platform::Dialogs::showMessage(box);
}

} // namespace DiagramKit
