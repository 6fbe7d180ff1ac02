#pragma once
// The one automation object a node hands out through GetAutomationInterface, in a slot of
// Platform/AutomationSlot.h; detached, its calls answer E_POINTER.
//
//     IDispatch* TNodeX::GetAutomationInterface()
//     {
//         return NodeKit::AutomationDispatch(m_automation, [this] { return MakeObject<TX_COM>(this); });
//     }
//     void TNodeX::ReleaseAutomation() { NodeKit::ReleaseAutomationObject(m_automation); }

#include <string>
#include <utility>

#include "Platform/AutomationObject.h"
#include "Platform/AutomationSlot.h"

namespace NodeKit {

using Platform::AutomationDispatch;

template <class T>
void ReleaseAutomationObject(T*& slot)
{
    Platform::ReleaseAutomation(slot);
}

// Base of a node's automation object: one pointer to the node it serves, null once the node let
// go of it (Detach), after which every call answers E_POINTER. OnNode runs a member's body on the
// node inside the object's exception guard.
template <class Interface, class Node>
class NodeDispatchObject : public Platform::DispatchObject<Interface> {
public:
    void Detach() { m_node = nullptr; }

protected:
    NodeDispatchObject(Node* node, std::string progId) : m_node(node)
    {
        this->setErrorSource(std::move(progId));
    }

    template <class F>
    Platform::HRESULT OnNode(F&& body)
    {
        return this->guard(Interface::iid, [&]() -> Platform::HRESULT {
            if (!m_node)
                return Platform::E_POINTER;
            return body(*m_node);
        });
    }

    Node* m_node;
};

} // namespace NodeKit
