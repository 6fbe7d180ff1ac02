#pragma once
// A menu builder for the suites: writes the menu as lines and keeps each item's handler.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DiagramKit/Seams.h"

namespace DiagramKitTest {

// The menu as lines "caption tag checked" (">" opens a submenu, "-" a separator; an image
// index other than -1 follows as "#n"; a key text as "[key]"; a disabled submenu ends in
// " disabled"; a dropped submenu's line is taken out). The pages' items add " (o)" for a radio
// item, " disabled", " [key]" for a shortcut text and " pic" for a picture; a submenu " *" for
// its check mark and " disabled"; an edit item is "[caption=text]".
class MenuRecorder : public DiagramKit::IMenuBuilder {
public:
    explicit MenuRecorder(std::vector<std::string>* lines, std::string indent = "")
        : m_lines(lines), m_indent(std::move(indent))
    {
    }
    void AddItem(const std::string& caption, int tag, bool checked, int image,
                 Handler handler) override
    {
        m_lines->push_back(m_indent + caption + " " + std::to_string(tag) + (checked ? " *" : "") +
                           (handler ? "" : " disabled") + Image(image));
        tags[caption] = tag;
        handlers[caption] = m_enabled ? std::move(handler) : Handler();
    }
    void AddSeparator() override { m_lines->push_back(m_indent + "-"); }
    IMenuBuilder* AddSubmenu(const std::string& caption, int image) override
    {
        m_lines->push_back(m_indent + ">" + caption + Image(image));
        return NewSub(caption, true);
    }
    void AddItemEx(const SMenuItem& item) override
    {
        const bool enabled = item.enabled && item.handler && m_enabled;
        m_lines->push_back(m_indent + item.caption + " " + std::to_string(item.tag) +
                           (item.checked ? " *" : "") + (item.radio ? " (o)" : "") +
                           (enabled ? "" : " disabled") +
                           (item.shortcut.empty() ? "" : " [" + item.shortcut + "]") +
                           (item.picture ? " pic" : ""));
        tags[item.caption] = item.tag;
        handlers[item.caption] = enabled ? item.handler : Handler();
    }
    IMenuBuilder* AddSubmenuEx(const std::string& caption, bool checked, bool enabled,
                               Picture picture) override
    {
        m_lines->push_back(m_indent + ">" + caption + (checked ? " *" : "") +
                           (enabled ? "" : " disabled") + (picture ? " pic" : ""));
        return NewSub(caption, enabled);
    }
    void AddEditItem(const std::string& caption, const std::string& text,
                     AcceptHandler accept) override
    {
        m_lines->push_back(m_indent + "[" + caption + "=" + text + "]");
        accepts[caption] = m_enabled ? std::move(accept) : AcceptHandler();
    }
    // Types the text into the edit item of that caption and presses Enter; false when there is
    // no such item.
    bool Accept(const std::string& caption, const std::string& text)
    {
        const auto it = accepts.find(caption);
        if (it == accepts.end() || !it->second)
            return false;
        it->second(text);
        return true;
    }
    // The recorder of the submenu of that caption (the last one); null when none.
    MenuRecorder* Sub(const std::string& caption) const
    {
        for (auto it = m_subCaptions.rbegin(); it != m_subCaptions.rend(); ++it)
            if (it->first == caption)
                return it->second;
        return nullptr;
    }
    void SetLastItemShortcut(const std::string& keyText) override
    {
        if (!m_lines->empty() && !keyText.empty())
            m_lines->back() += " [" + keyText + "]";
    }
    void SetMenuEnabled(bool enabled) override
    {
        if (m_line < m_lines->size() && !enabled)
            (*m_lines)[m_line] += " disabled";
    }
    bool DropIfEmpty() override
    {
        // Empty: nothing was written after its own line.
        if (m_line + 1 != m_lines->size())
            return false;
        m_lines->pop_back();
        m_line = static_cast<std::size_t>(-1);
        return true;
    }
    // Chooses the item of that caption as the user would: its handler gets its tag. False
    // when there is no such item or it is disabled.
    bool Choose(const std::string& caption)
    {
        const auto it = handlers.find(caption);
        if (it == handlers.end() || !it->second)
            return false;
        it->second(tags[caption]);
        return true;
    }
    std::map<std::string, Handler> handlers;
    std::map<std::string, AcceptHandler> accepts;
    std::map<std::string, int> tags;
    std::vector<std::unique_ptr<MenuRecorder>> m_subs;

private:
    MenuRecorder* NewSub(const std::string& caption, bool enabled)
    {
        m_subs.push_back(std::make_unique<MenuRecorder>(m_lines, m_indent + "  "));
        // Its own line: the one its caller wrote just before.
        m_subs.back()->m_line = m_lines->size() - 1;
        // Nothing in a disabled submenu can be chosen.
        m_subs.back()->m_enabled = m_enabled && enabled;
        m_subCaptions.emplace_back(caption, m_subs.back().get());
        return m_subs.back().get();
    }
    bool m_enabled = true;
    std::vector<std::pair<std::string, MenuRecorder*>> m_subCaptions;
    static std::string Image(int image)
    {
        return image == -1 ? std::string() : " #" + std::to_string(image);
    }
    std::vector<std::string>* m_lines;
    std::string m_indent;
    std::size_t m_line = static_cast<std::size_t>(-1); // a submenu's own line
};

} // namespace DiagramKitTest
