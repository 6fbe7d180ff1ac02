#pragma once
// The detector node: the characteristic files assigned to the instrument's detector inputs A, B
// and R (files of the per-user detectors folder), each loaded into a matrix and sent on its own
// output, with a text describing the assignments on "det_info". The assignments live in the
// profile; the user sets them in the detector manager, scripts through the automation object.
//
// Threads: input handlers, SetDetector, the manager and the automation object run on the
// user-interface thread and alone touch the names, matrices and texts; Process (processor
// thread) only offers the waiting packets, which m_sendMutex guards.

#include <QPointer>
#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "DetectorManagerForm.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCoreGui/Docking.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"

namespace NodeDetector {

class TDetector_COMImpl;

// The input numbers: 0 A, 1 B, 2 R, 3 all three.
inline constexpr int kInputs = 3;
inline constexpr int kAllInputs = 3;

// The inner loader's result for a file the reader refused (the input gets the zero matrix).
inline constexpr int kUnreadable = -2;

class TNodeDetector : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeDetector)
public:
    TNodeDetector();
    ~TNodeDetector() override;

    void Process() override;
    int Deserialize(PLCore::CXmlNode element, const char* name) override;
    int Serialize(PLCore::CXmlNode element, const char* name) override;
    Platform::IDispatch* GetAutomationInterface() override;

    // Assigns fileName (a name in the detectors folder) to input 0..2, or to all (3), loads it
    // and sends det_info; another input only sends det_info. A file refused for a value that is
    // not positive (box shown) changes no assignment: false.
    bool SetDetector(const std::string& fileName, int input);
    // Loads one input from its name in the detectors folder: 0, or the inner loader's code.
    int LoadMatrixFromFile(const std::string& fileName, int input);
    // The inner loader: the characteristic at path into matrix, its description into info.
    // 0; -1 a value of column 0 that is not positive (box shown); kUnreadable.
    int LoadMatrixFromFile(const std::string& path, PLCore::ICustomMatrix<double>* matrix,
                           std::string& info);
    void MatrixUpdate(int input);
    void InfoUpdate();

    const std::string& FileName(int input) const { return m_FileNames[static_cast<std::size_t>(input)]; }
    const std::string& InfoText() const { return m_InfoText; }
    // The manager window (null without a window host).
    TDetectorManager* Manager() const { return m_DetectorManager; }

protected:
    int Register(PLCore::CXmlNode parameters) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;

private:
    void UpdateEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket*, bool&);
    void ShowEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket*, bool&);
    void OfferPending();
    void DetachAutomation();
    void CreateManager(const std::string& hotkey, bool menu);
    void DestroyManager();
    void OnMenuClick();

    std::array<FlowCore::IOutLinkPoint*, 4> m_Outputs{};
    std::array<std::string, kInputs> m_FileNames;
    std::array<std::string, kInputs> m_Infos;
    std::string m_InfoText;
    std::array<std::unique_ptr<FlowCore::CDoubleMatrix>, kInputs> m_Matrix;
    TDetector_COMImpl* m_Automation = nullptr;   // one reference held
    QPointer<TDetectorManager> m_DetectorManager;
    QPointer<FlowGui::TTBCustomItem> m_MenuItem;
    // Posted calls run only while this run's token lives.
    std::shared_ptr<int> m_alive;

    // One packet per output waits here until its queue takes it; a newer one replaces it.
    std::mutex m_sendMutex;
    std::array<NodeKit::CPendingSlot, 4> m_Packets;
};

// Clears the automation object's node and releases the node's reference.
void DetachAutomationObject(TDetector_COMImpl* object);
// A new automation object serving `node`, with one reference for the node.
TDetector_COMImpl* CreateAutomationObject(TNodeDetector* node);
// The object's IDispatch with a new reference; throws when the interface cannot be had.
Platform::IDispatch* AutomationDispatch(TDetector_COMImpl* object);

} // namespace NodeDetector
