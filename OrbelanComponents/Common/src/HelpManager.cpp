/*
 * Finds an HTML help on disk and shows its pages in the platform's help viewer. SetHtmlHelpFile
 * has to succeed first: it resolves the name through Locate, checks that a viewer exists and
 * stores the start page. ShowContext, ShowTopic and the installed help handler then all lead to
 * Open, which turns a context number or topic into a page and an anchor. CloseHtmlHelp ends this
 * state, after which the show calls report an error again.
 */
#include "OrbelanCommon/HelpManager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>

#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Dialogs.h"
#include "Platform/Files.h"
#include "Platform/Help.h"
#include "Platform/Paths.h"

namespace PLCore {

namespace fs = std::filesystem;

namespace {

const char* const kNotFound = "Не найден файл справки\n";
const char* const kInitCaption = "Ошибка при инициализации HTML Help";

struct SHelpPlace {
    fs::path startPage;
    // True when a topic names another page in the folder; false for a single page, where a topic
    // becomes an anchor.
    bool folder = false;
};

std::string Lower(std::string text)
{
    // tolower is defined for unsigned char values, so a negative char, as in non-ASCII text, has
    // to be converted first.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsFile(const fs::path& p)
{
    // With an error_code, a failed query yields false instead of an exception.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool IsFolder(const fs::path& p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool IsPage(const fs::path& p)
{
    const std::string ext = Lower(p.extension().string());
    return ext == ".html" || ext == ".htm";
}

std::optional<SHelpPlace> StartOfFolder(const fs::path& folder)
{
    for (const char* index : {"index.html", "index.htm"})
        if (IsFile(folder / index))
            return SHelpPlace{folder / index, true};
    return std::nullopt;
}

std::optional<SHelpPlace> Locate(const std::string& fileName)
{
    if (fileName.empty())
        return std::nullopt;
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(fileName), ec);
    if (ec)
        return std::nullopt;
    p = p.lexically_normal();
    // A folder without an index page ends the search; a page of the same name beside it is not
    // tried.
    if (IsFolder(p))
        return StartOfFolder(p);
    if (IsFile(p) && IsPage(p))
        return SHelpPlace{p, false};
    // A compiled help name stands for the folder or page of the same base name.
    fs::path base = p;
    // help/manual.chm leads to the index page of help/manual if that is a folder, otherwise to
    // help/manual.html and then help/manual.htm.
    base.replace_extension();
    if (IsFolder(base))
        return StartOfFolder(base);
    for (const char* ext : {".html", ".htm"}) {
        fs::path page = base;
        page += ext;
        if (IsFile(page))
            return SHelpPlace{page, false};
    }
    return std::nullopt;
}

std::string Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// A map file larger than this is no map of a help.
constexpr std::size_t kMaxMapBytes = std::size_t(1) << 20;

// The topic of a context number in the map file; empty when it has none, and when the map is no
// regular file of reasonable size (a pipe, a device).
std::string MappedTopic(const fs::path& mapFile, int context)
{
    std::string text;
    if (!Platform::ReadWholeFile(mapFile.string(), text, kMaxMapBytes))
        return {};
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string entry = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (entry.empty() || entry[0] == '#' || entry[0] == ';')
            continue;
        const auto equal = entry.find('=');
        if (equal == std::string::npos)
            continue;
        const std::string number = Trim(std::string_view(entry).substr(0, equal));
        int value = 0;
        const auto [last, error] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        // The number must fill the whole key, so 12a does not match 12, while 012 does. The first
        // match wins; with nothing after the equals sign it gives an empty topic, just as no match
        // does.
        if (error != std::errc() || last != number.data() + number.size() || value != context)
            continue;
        return Trim(std::string_view(entry).substr(equal + 1));
    }
    return {};
}

std::string ProgramTitle()
{
    return fs::path(Platform::ProgramPath()).stem().string();
}

// The class library's simple message box: the program's title, the text, OK.
void ShowMessage(const std::string& text)
{
    Platform::MessageRequest box;
    box.caption = ProgramTitle();
    box.text = text;
    Platform::Dialogs::showMessage(box);
}

void ShowWarning(const std::string& text)
{
    Platform::MessageRequest box;
    box.caption = kInitCaption;
    box.text = text;
    box.icon = Platform::MsgIcon::Warning;
    Platform::Dialogs::showMessage(box);
}

} // namespace

CHelpManager::CHelpManager(const char*)
{
    m_handlerId =
        Platform::InstallHelpHandler([this](std::uint16_t command, int data, bool& callHelp) {
            return OnHelpEvent(command, data, callHelp);
        });
}

CHelpManager::~CHelpManager()
{
    // The handler captured this, so it is removed before the rest of the object is taken down.
    Platform::RemoveHelpHandler(m_handlerId);
    CloseHtmlHelp();
}

std::string CHelpManager::PathInFolder(const std::string& folder, const std::string& relative)
{
    // A leading root is dropped and the dots are resolved as text: /a/../b.html becomes b.html,
    // while a/../../b.html becomes ../b.html and is refused with an empty result. Whether the page
    // exists is not checked.
    const fs::path inside = fs::path(relative).relative_path().lexically_normal();
    if (inside.empty() || inside == "." || inside.begin()->string() == "..")
        return {};
    return (fs::path(folder) / inside).string();
}

std::string CHelpManager::FindHtmlHelp(const std::string& fileName)
{
    // Runs the same search as SetHtmlHelpFile, but shows no message and leaves the loaded help
    // alone.
    const std::optional<SHelpPlace> place = Locate(fileName);
    return place ? place->startPage.string() : std::string();
}

// Returns 0, -1 when no page is found, or the error of LoadHtmlHelp. A null name counts as empty
// and is not found.
int CHelpManager::SetHtmlHelpFile(const char* fileName)
{
    const std::string name = fileName ? fileName : "";
    const std::optional<SHelpPlace> place = Locate(name);
    if (!place) {
        ShowMessage(kNotFound + name);
        return -1;
    }
    const int error = LoadHtmlHelp();
    if (error != 0) {
        ShowWarning(GetErrorMessage(static_cast<std::uint32_t>(error)));
        return error;
    }
    // The members change after both checks have passed, so a failed call leaves an earlier help in
    // use.
    m_fileName = name;
    m_startPage = place->startPage.string();
    m_folder = place->folder;
    m_loaded = true;
    return 0;
}

int CHelpManager::LoadHtmlHelp()
{
    if (Platform::HelpViewer::backend())
        return 0;
    ShowWarning(GetErrorMessage(ENOSYS) + "\nHelpViewer");
    return ENOSYS;
}

bool CHelpManager::CloseHtmlHelp()
{
    // Does nothing when no help is loaded, so the destructor can call it after an explicit close.
    if (m_loaded) {
        if (Platform::IHelpViewer* viewer = Platform::HelpViewer::backend())
            viewer->closeAll();
        m_loaded = false;
    }
    return true;
}

int CHelpManager::ShowContext(int context)
{
    if (!m_loaded) {
        ShowMessage(std::string(kNotFound) + " errorcode=3 (ShowContext)");
        return -1;
    }
    return Open({}, true, context);
}

int CHelpManager::ShowTopic(const char* topic)
{
    if (!m_loaded) {
        ShowMessage(std::string(kNotFound) + " errorcode=2 (ShowTopic)");
        return -1;
    }
    // A null topic is treated as an empty one and shows the start page.
    return Open(topic ? topic : "", false, 0);
}

bool CHelpManager::OnHelpEvent(std::uint16_t command, int data, bool& callHelp)
{
    // With no help loaded, HelpQuit is the one command reported as handled.
    if (!m_loaded)
        return command == Platform::HelpQuit;
    if (command == Platform::HelpContext || command == Platform::HelpContextPopup) {
        Open({}, true, data);
        // Cleared even if Open fails, which has then shown its own message.
        callHelp = false;
    }
    return true;
}

int CHelpManager::Open(const std::string& givenTopic, bool isContext, int context)
{
    const fs::path start(m_startPage);
    std::string topic = givenTopic;
    if (isContext) {
        // A folder keeps context.map beside its start page, while a single manual.html goes with
        // manual.map. A number without an entry leaves the topic empty, which means the start
        // page.
        const fs::path map = m_folder ? start.parent_path() / "context.map"
                                      : fs::path(start).replace_extension(".map");
        topic = MappedTopic(map, context);
    }
    std::replace(topic.begin(), topic.end(), '\\', '/');
    std::string anchor;
    const auto hash = topic.find('#');
    // intro.html#top is split into the page intro.html and the anchor top.
    if (hash != std::string::npos) {
        anchor = topic.substr(hash + 1);
        topic.erase(hash);
    }

    fs::path page = start;
    // A single page has no other page to go to, so topics/intro.html becomes the anchor intro. An
    // explicit anchor takes precedence, and the page name before it is ignored.
    if (!m_folder) {
        if (anchor.empty() && !topic.empty())
            anchor = fs::path(topic).stem().string();
    } else if (!topic.empty()) {
        // A path inside the help folder; one that would leave it shows the start page.
        const std::string inside = PathInFolder(start.parent_path().string(), topic);
        // When the path is refused its anchor goes too, as it belonged to the other page and not
        // to the start page.
        if (!inside.empty())
            page = inside;
        else
            anchor.clear();
    }

    Platform::IHelpViewer* viewer = Platform::HelpViewer::backend();
    // The viewer is looked up again on each call, so one that has gone since loading ends in the
    // same message as a failed open.
    if (!viewer || !viewer->open(Platform::FileUrl(page.string(), anchor))) {
        ShowMessage(TrOrb("Не удалось открыть справку") + "\n" + page.string());
        return -1;
    }
    return 0;
}

} // namespace PLCore
