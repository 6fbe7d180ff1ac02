#pragma once
// The matrix keeper node: one table of numbers (a calibration, attenuation or detector table, a
// Touchstone file) with a free info text. It sends the table, the info, the file name and the
// info's version whenever the table changes or on "resend"; the user edits it in the editor
// (a floating tool window or a modal form), loads and saves it; scripts reach it through its
// automation object.
//
// Threads: every input handler, the editor and the automation object run on the user-interface
// thread; Process (processor thread) only offers what waits in the pending slots, which
// m_sendMutex guards.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "MatrixEditorFrame.h"
#include "MatrixFiles.h"
#include "NodeKit/NodeKit.h"



namespace MatrixKeeper {


class TMatrixKeeper_COMImpl;

class TNodeMatrixKeeper : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeMatrixKeeper)
public:
    TNodeMatrixKeeper();
    ~TNodeMatrixKeeper() override;

    void Process() override;
    int Deserialize(PLCore::CXmlNode element, const char* name) override;
    int Serialize(PLCore::CXmlNode element, const char* name) override;
    Platform::IDispatch* GetAutomationInterface() override;

    // Hands the current state to every wired output (see the .cpp): 0, or the failure of the
    // matrix output.
    virtual int MatrixUpdate();

    // Loads a file (path tokens expanded) as the kept table: 0, or the failure (table kept).
    int LoadMatrixFromFile(const std::string& fileName);
    // Reads a file into `target` and its cleaned header into `info`.
    int LoadMatrixFromFile(const std::string& fileName, PLCore::ICustomMatrix<double>* target,
                           std::string& info);
    // Writes `matrix` (the kept table or the editor's) with the info as header lines.
    int SaveMatrixToFile(const std::string& fileName, const PLCore::ICustomMatrix<double>* matrix);

    FlowCore::CDoubleMatrix* GetMatrix() const { return m_Matrix.get(); }
    // Takes `matrix` as the kept table (not from a file) and sends it.
    int SetMatrix(FlowCore::CDoubleMatrix* matrix);
    void ExecCommand(const std::string& command);

    // The editor's callbacks.
    void OnEditMatrixEvent(TFrameEditMatrix* sender, int kind);
    void OnOpenFileClick(const std::string& fileName, std::string& info, bool& ok);
    void OnSaveFileClick(const std::string& fileName, bool& ok);

    // The editor, once made (tests and the screenshots look at it).
    TFrameEditMatrix* Frame() const { return m_Frame; }
    QWidget* Host() const { return m_Host; }

protected:
    int Register(PLCore::CXmlNode parameters) override;
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override;

private:
    void ControlEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool& taken);
    void OpenEventA(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool& taken);
    void SaveEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool& taken);
    void EditEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool& taken);
    void MatrixEvent(FlowCore::ISubscriber* subscriber, FlowCore::CBasePacket* packet, bool& taken);
    void InfoEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool& taken);
    void CenterEvent(FlowCore::ISubscriber*, FlowCore::CBasePacket* packet, bool& taken);

    void CreateHost();
    void DestroyHost();
    void ShowModalForm();
    int ViewFlags(bool opening) const;
    SFileOptions FileOptions() const;
    // Offers every occupied slot; m_sendMutex held. The matrix output's result.
    int OfferPending();
    void DetachAutomation();

    FlowCore::IInLinkPoint* m_InInfo = nullptr;
    FlowCore::IOutLinkPoint* m_OutMatrix = nullptr;
    FlowCore::IOutLinkPoint* m_OutFilename = nullptr;
    FlowCore::IOutLinkPoint* m_OutVersion = nullptr;
    FlowCore::IOutLinkPoint* m_OutCenter = nullptr;
    FlowCore::IOutLinkPoint* m_OutInfo = nullptr;
    std::unique_ptr<FlowCore::CDoubleMatrix> m_Matrix;
    std::unique_ptr<FlowCore::CDoubleMatrix> m_DefaultMatrix;
    QPointer<TFrameEditMatrix> m_Frame;
    QPointer<QWidget> m_Host;
    std::vector<int> m_Precisions;
    std::vector<double> m_DispMults;
    std::string m_Titles;
    std::string m_FileName;
    std::string m_Info;
    std::string m_Caption, m_DefaultFileName, m_InitialDir, m_Filter, m_FilterSave, m_DefaultExt,
        m_Type;
    bool m_Editable = true;
    bool m_Hash = false;
    bool m_Form = false;
    bool m_CenterShown = false;
    bool m_S21db = false;
    TMatrixKeeper_COMImpl* m_Automation = nullptr;   // one reference held

    // One packet per output waits here until its queue takes it; a newer state replaces it.
    std::mutex m_sendMutex;
    NodeKit::CPendingSlot m_pendingMatrix, m_pendingInfo, m_pendingFilename, m_pendingVersion;
    // Posted calls run only while this run's token lives.
    std::shared_ptr<int> m_alive;
    bool m_noEditorLogged = false;
};

// The node's automation object in `slot` (made for `node` when the slot is empty) as IDispatch
// with a new reference; throws when the interface cannot be had.
Platform::IDispatch* AutomationDispatch(TMatrixKeeper_COMImpl*& slot, TNodeMatrixKeeper* node);
// Empties the slot, clears the object's node (the node finalised) and releases the node's reference.
void ReleaseAutomationObject(TMatrixKeeper_COMImpl*& slot);

} // namespace MatrixKeeper
