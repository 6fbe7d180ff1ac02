#pragma once
// The base of the property pages, display plug-ins in libraries of their own
// (diagram_plugins/Sheet*.so, plug-in type "PROPPAGE"). The diagram control creates one page of
// every page plug-in it may use, gives it the current diagram and tells it when the selection or
// the traces change; the page edits the diagram through its interface. The base class exports its
// type information (the destructor is its key function), so the control can work with a page a
// plug-in made.
//
// The virtual operations are in slot order; a plug-in built against this header works with the
// library, so nothing may be inserted, removed or reordered. Widgets (the page's frame and
// toolbar, the sender of a key) are the view library's and pass here as opaque pointers.
//
// UI thread only.

#include <cstdint>
#include <string>

#include "DiagramKit/Export.h"
#include "OrbelanCommon/XmlDom.h"

namespace Platform {
class IDispatch;
}

namespace DiagramKit {

class DiagramInterface;
class IMenuBuilder;

// The keys and shift bits KeyDown receives.
inline constexpr std::uint16_t kVkReturn = 0x0D;
inline constexpr std::uint16_t kVkEscape = 0x1B;
inline constexpr std::uint16_t kVkSpace = 0x20;
inline constexpr std::uint16_t kVkLeft = 0x25; // Up, Right, Down follow in order
inline constexpr std::uint16_t kVkInsert = 0x2D;
inline constexpr std::uint16_t kVkDelete = 0x2E;
inline constexpr std::uint16_t kVkF1 = 0x70; // F1 .. F12 follow in order
inline constexpr unsigned kShiftShift = 1;
inline constexpr unsigned kShiftAlt = 2;
inline constexpr unsigned kShiftCtrl = 4;

class DIAGRAMKIT_API CPropPageBase {
public:
    CPropPageBase();
    CPropPageBase(const CPropPageBase&) = delete;
    CPropPageBase& operator=(const CPropPageBase&) = delete;

    virtual ~CPropPageBase();
    // Takes the page's settings over into the diagram. The base does nothing.
    virtual void Apply();
    // The page's frame widget; null while the page has none.
    virtual void* GetFrame();
    virtual std::string GetHint();
    // The name the control orders and excludes pages by; "?" in the base.
    virtual std::string GetName();
    // The notation text of the name (GetNotationString).
    virtual std::string GetTitle(bool shortCaption);
    // The page's group: pages of the same type share a tab; "?" in the base.
    virtual std::string GetType();
    virtual const char* GetPluginType();
    // The name of the filter the page edits; empty: the page belongs to no filter.
    virtual std::string FilterAttached();
    // The diagram's trace selection changed.
    virtual void SetSelection();
    // The diagram's traces changed.
    virtual void Update();
    // The page got another diagram (SetDiagram).
    virtual void DiagramUpdate();
    virtual void PrepareMenu(IMenuBuilder* menu);
    // The page's toolbar widget, made in the given owner and parent; null: none.
    virtual void* ToolBar(void* owner, void* parent);
    // A key pressed in a diagram's trace list: key is the virtual key (kVk... below, letters
    // and digits their upper-case character), shift the kShift... bits. A handled key is set
    // to 0.
    virtual void KeyDown(void* sender, std::uint16_t& key, unsigned shift);
    // The page's settings in its "proppage" element; Deserialize with a null element resets the
    // page to its defaults. The base writes and reads nothing and returns 0.
    virtual int Serialize(PLCore::CXmlNode element, const char* unused);
    virtual int Deserialize(PLCore::CXmlNode element, const char* unused);
    // Null: no automation object.
    virtual Platform::IDispatch* GetAutomationInterface();

    // The diagram the page edits (null: none), then DiagramUpdate.
    void SetDiagram(DiagramInterface* diagram);
    DiagramInterface* GetDiagram() const { return m_Diagram; }
    // The change handler of derived pages: Apply, when the page has a diagram.
    void SetOnChange();

protected:
    int m_PageHeight = 160;
    DiagramInterface* m_Diagram = nullptr; // not owned
};

} // namespace DiagramKit
