#pragma once
// The test property pages: a trace page and a diagram page with a control of each factory. Each
// call a page gets is appended to one journal shared by every library of the process: the
// application's property "pageJournal" ("<name>:<call>").

#include <QComboBox>
#include <QCoreApplication>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <string>

#include "DiagramKit/PropPageView.h"
#include "OrbelanComponents/OrbSpinEdit.h"

namespace DiagramKitTest {

inline void JournalPageCall(const std::string& name, const char* call)
{
    if (!qApp)
        return;
    QStringList journal = qApp->property("pageJournal").toStringList();
    journal << QString::fromStdString(name) + ":" + call;
    qApp->setProperty("pageJournal", journal);
}

// A trace page named as the build says ("Main" by default).
class TestTracePage : public DiagramKit::CPropPageTrace {
public:
    explicit TestTracePage(std::string name = "Main") : m_Name(std::move(name))
    {
        CreateFrame();
        CreateLabel("Масштаб", 8, 8);
        CreateOrbSpinEdit(10.0, 120, 6, 80)->setObjectName("ScaleEdit");
        CreateColorBox(120, 34, 80);
        CreateCheckBox("Показать", 8, 60);
    }
    std::string GetName() override { return m_Name; }
    void SetSelection() override
    {
        CPropPageTrace::SetSelection();
        JournalPageCall(m_Name, "SetSelection");
    }
    void Update() override
    {
        CPropPageTrace::Update();
        JournalPageCall(m_Name, "Update");
    }
    void DiagramUpdate() override { JournalPageCall(m_Name, "DiagramUpdate"); }
    void KeyDown(void*, std::uint16_t& key, unsigned shift) override
    {
        JournalPageCall(m_Name, ("KeyDown " + std::to_string(key) + " " + std::to_string(shift)).c_str());
    }

private:
    std::string m_Name;
};

// A page of the diagram group with a toolbar.
class TestDiagramPage : public DiagramKit::CPropPageView {
public:
    TestDiagramPage()
    {
        CreateFrame();
        CreateGroupBox("Отчёт", 4, 4, 200, 80);
        CreateComboBox(120, 24, 80)->addItems({"A", "B"});
        CreateButton("Сохранить", 8, 56, 90);
    }
    std::string GetName() override { return "Report"; }
    std::string GetType() override { return "Диаграмма"; }
    std::string GetHint() override { return "Отчёт о диаграмме"; }
    void SetSelection() override { JournalPageCall(GetName(), "SetSelection"); }
    void Update() override { JournalPageCall(GetName(), "Update"); }
    void DiagramUpdate() override { JournalPageCall(GetName(), "DiagramUpdate"); }
    void KeyDown(void*, std::uint16_t& key, unsigned shift) override
    {
        JournalPageCall(GetName(),
                        ("KeyDown " + std::to_string(key) + " " + std::to_string(shift)).c_str());
    }
    void* ToolBar(void* owner, void* parent) override
    {
        CreateToolbar(static_cast<QWidget*>(owner), static_cast<QWidget*>(parent), "Отчёт");
        CreateTBXBitBtn("Печать", nullptr);
        CreateTBXOrbSpinEdit(2.0, 60, "Копии");
        CreateTBXComboBox(80, 60, "Формат");
        CreateTBXEdit(80, "Имя");
        m_ToolBar->setProperty("tag", 1);
        return m_ToolBar.data();
    }
};

} // namespace DiagramKitTest
