/*
 * Switches the whole application between its own look and two colour schemes drawn with Qt's
 * Fusion style. ApplyOrbStyle saves the current style name and palette before its first switch to
 * a scheme, and choosing Windows later puts them back. The scheme colours come from constant
 * tables that MakePalette turns into a QPalette.
 */
#include "OrbelanComponents/OrbStyles.h"

#include <QApplication>
#include <QColor>
#include <QStyle>
#include <QStyleFactory>

#include <optional>

namespace OrbComp {

namespace {

// The tables below fill these fields by position, so a field added, removed or moved here needs
// the same change in both tables.
struct SStyleColors {
    const char* window;
    const char* text;        // window text, text, button text
    const char* base;
    const char* alternateBase;
    const char* button;
    const char* light;
    const char* midlight;
    const char* mid;
    const char* dark;
    const char* shadow;
    const char* highlight;
    const char* highlightedText;
    const char* link;
    const char* placeholder;
    const char* disabledText;
    const char* disabledBase;
    const char* toolTipBase;
    const char* toolTipText;
};

// Icy blue-grey surfaces with near-black text.
constexpr SStyleColors kIceberg = {
    "#dde5ee", "#16222e", "#ffffff", "#eef3f8", "#e8eef5", "#ffffff", "#f1f5f9", "#a3b3c4",
    "#7b8ea2", "#3f4d5c", "#2b5f91", "#ffffff", "#1d5a9a", "#56657a", "#46535f", "#e9eef4",
    "#fbfbe6", "#16222e"};

// Carbon greys with light text and a blue accent.
constexpr SStyleColors kCarbon = {
    "#26292d", "#e6e9ed", "#1b1d20", "#2c3035", "#33373c", "#4b5056", "#3c4046", "#1f2225",
    "#141619", "#000000", "#2f6aa8", "#ffffff", "#8cbcff", "#a3aab2", "#c0c5cb", "#2a2d31",
    "#33373c", "#e6e9ed"};

QPalette MakePalette(const SStyleColors& c)
{
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const char* colour) {
        p.setColor(QPalette::All, role, QColor(QLatin1String(colour)));
    };
    set(QPalette::Window, c.window);
    set(QPalette::WindowText, c.text);
    set(QPalette::Base, c.base);
    set(QPalette::AlternateBase, c.alternateBase);
    set(QPalette::Text, c.text);
    set(QPalette::Button, c.button);
    set(QPalette::ButtonText, c.text);
    set(QPalette::BrightText, c.highlightedText);
    set(QPalette::Light, c.light);
    set(QPalette::Midlight, c.midlight);
    set(QPalette::Mid, c.mid);
    set(QPalette::Dark, c.dark);
    set(QPalette::Shadow, c.shadow);
    set(QPalette::Highlight, c.highlight);
    set(QPalette::HighlightedText, c.highlightedText);
    set(QPalette::Link, c.link);
    set(QPalette::LinkVisited, c.link);
    set(QPalette::PlaceholderText, c.placeholder);
    set(QPalette::ToolTipBase, c.toolTipBase);
    set(QPalette::ToolTipText, c.toolTipText);
    // Must follow the set() calls: those write the colour to all groups, Disabled included, and
    // would overwrite these greyed values.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(QLatin1String(c.disabledText)));
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(QLatin1String(c.disabledBase)));
    return p;
}

// What the application looked like before the first style was applied here.
struct SOriginalLook {
    QString styleName;
    QPalette palette;
};

// Empty until the first scheme is applied. The reference lets ApplyOrbStyle fill the one shared
// copy, which then lasts until the program ends.
std::optional<SOriginalLook>& OriginalLook()
{
    static std::optional<SOriginalLook> look;
    return look;
}

} // namespace

const char* OrbStyleName(TOrbStyle style)
{
    switch (style) {
    case TOrbStyle::IcebergClassico: return "Iceberg Classico";
    case TOrbStyle::CarbonPlotara: return "Carbon Plotara";
    case TOrbStyle::Windows: break;
    }
    return "Windows";
}

QPalette OrbStylePalette(TOrbStyle style)
{
    switch (style) {
    case TOrbStyle::IcebergClassico: return MakePalette(kIceberg);
    case TOrbStyle::CarbonPlotara: return MakePalette(kCarbon);
    case TOrbStyle::Windows: break;
    }
    // This is the standard palette of whichever style is active now, so after a switch to Fusion
    // it is Fusion's, not the saved one that ApplyOrbStyle restores.
    return QApplication::style()->standardPalette();
}

bool ApplyOrbStyle(TOrbStyle style)
{
    std::optional<SOriginalLook>& original = OriginalLook();
    if (style == TOrbStyle::Windows) {
        // Nothing has been replaced yet, so there is nothing to undo and the call counts as a
        // success.
        if (!original)
            return true;
        // If the factory cannot create the saved style, the current style stays, but the saved
        // palette is still restored.
        if (QStyle* own = QStyleFactory::create(original->styleName))
            QApplication::setStyle(own);
        QApplication::setPalette(original->palette);
        return true;
    }
    // Created before anything is saved or changed, so a false return leaves the application as it
    // was.
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!fusion)
        return false;
    // Must run before setStyle, which replaces the style being recorded. Filled just once: going
    // from Iceberg to Carbon must not record Iceberg's palette as the original.
    if (!original)
        original = SOriginalLook{QApplication::style()->name(), QApplication::palette()};
    // QApplication takes ownership of the style object, so it is not deleted here.
    QApplication::setStyle(fusion);
    QApplication::setPalette(OrbStylePalette(style));
    return true;
}

} // namespace OrbComp
