#pragma once
// The one automation object a node hands out through GetAutomationInterface: made on the first
// request with the node's own reference, given to each caller as IDispatch with a reference of
// the caller's, and detached (its calls answer E_POINTER) when the node lets it go. The object's
// class has Detach(). The caller keeps whatever lock guards the slot.
//
//     IDispatch* TNodeX::GetAutomationInterface()
//     {
//         return NodeKit::AutomationDispatch(m_automation, [this] { return MakeObject<TX_COM>(this); });
//     }
//     void TNodeX::ReleaseAutomation() { NodeKit::ReleaseAutomationObject(m_automation); }

#include <stdexcept>
#include <string>
#include <utility>

#include "Platform/AutomationObject.h"

namespace NodeKit {

// The slot's object, made by `make` (a Platform::Ptr<T>) when the slot is empty, as IDispatch.
// Throws std::runtime_error when the object does not give IDispatch.
template <class T, class Make>
Platform::IDispatch* AutomationDispatch(T*& slot, Make make)
{
    if (!slot) {
        Platform::Ptr<T> object = make();
        object->AddRef(); // the node's own reference
        slot = object.get();
    }
    Platform::IDispatch* dispatch = nullptr;
    if (Platform::Failed(
            slot->QueryInterface(Platform::IDispatch::iid, reinterpret_cast<void**>(&dispatch))))
        throw std::runtime_error("QueryInterface failed");
    return dispatch;
}

// Empties the slot, detaches its object and drops the node's reference.
template <class T>
void ReleaseAutomationObject(T*& slot)
{
    T* object = slot;
    slot = nullptr;
    if (object) {
        object->Detach();
        object->Release();
    }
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
