#include "DiagramKit/DiagCommonLib.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "DiagramKit/Interfaces.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Utilities.h"
#include "Platform/Text.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

constexpr const char* kUnit = "DiagCommonLib";

// ---------------------------------------------------------------- file names

struct SPathParts {
    std::string name;
    std::string ext; // without its dot
    bool hasExt = false;
};

SPathParts SplitPath(const char* path)
{
    const std::string text = path ? path : "";
    const std::size_t slash = text.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? text : text.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos)
        return {file, {}, false};
    return {file.substr(0, dot), file.substr(dot + 1), true};
}

// ---------------------------------------------------------------- notation

struct SNotation {
    const char* key;
    const char* caption;
    const char* shortCaption; // null: none
};

constexpr SNotation kNotations[] = {
    {"Control", "Управление", nullptr},
    {"Diagram", "Диаграмма", nullptr},
    {"Trace", "Трассы", nullptr},
    {"Arrangement", "Вид диаграмм", "Вид диаграмм"},
    {"Appearance", "Оформление диаграммы", "Оформление"},
    {"Main", "Общие", nullptr},
    {"Static trace", "Трасса памяти", nullptr},
    {"Line", "Линии", nullptr},
    {"Scale", "Масштаб", nullptr},
    {"Statistics", "Статистика", nullptr},
    {"Smoothing", "Сглаживание", nullptr},
    {"Display format", "Формат", "Формат"},
    {"Limiting", "Ограничение", nullptr},
    {"Accumulation", "Накопление", nullptr},
    {"Time domain", "Временная область", "Врем.область"},
    {"Gating", "Фильтрация", nullptr},
    {"Report manager", "Отчет", nullptr},
    {"S-parameters", "S-параметры", nullptr},
    {"Phase delay", "Фазовая задержка", "Фаз.задержка"},
    {"Phase noise", "Фазовые шумы", nullptr},
    {"Averaging", "Усреднение", nullptr},
    {"Measuring", "И", nullptr},
    {"Memory", "П", nullptr},
    {"Math", "М", nullptr},
};

// ---------------------------------------------------------------- colour themes

constexpr SColorTheme kThemes[] = {
    {0xFFFFFF,
     0xDDDDDD,
     0xF0CAA6,
     0xD8B595,
     {0x0000FF, 0x008000, 0xFF0000, 0xFF00FF, 0x0066FF, 0x808000, 0x808080, 0x000080, 0x00FF00,
      0x8000FF, 0x800000, 0xFF99CC},
     "Стандартная"},
    {0x000000,
     0x3F3F3F,
     0x959595,
     0x737373,
     {0x00FFFF, 0x0000FF, 0x00FF00, 0xFFFF00, 0xFF00FF, 0x0066FF, 0xA4A0A0, 0x000080, 0x008000,
      0xFF0000, 0x008080, 0x808000},
     "Черная"},
    {0xF0F0F0,
     0xC3C3C3,
     0xC0C0C0,
     0xACACAC,
     {0x0000FF, 0xFF0000, 0x008000, 0xFF00FF, 0x0066FF, 0x808000, 0x000080, 0xFFFF00, 0x008080,
      0x8000FF, 0x800000, 0xFF99CC},
     "Ретро"},
    {0xC0DCC0,
     0x9DBF95,
     0x99994D,
     0x808040,
     {0x0000FF, 0x008000, 0xFF0000, 0xFF00FF, 0x0066FF, 0x808000, 0x808080, 0x000080, 0x00FFFF,
      0x8000FF, 0x800000, 0x008080},
     "Зелёная"},
    {0x732927,
     0x3F3F3F,
     0xFF8080,
     0xD86C6C,
     {0x00FFFF, 0x0000FF, 0x00FF00, 0xFFFF00, 0xFF00FF, 0x0066FF, 0xA4A0A0, 0x000080, 0x008000,
      0xFF0000, 0x008080, 0x808000},
     "Синяя"},
};

constexpr SColorTheme kBWTheme = {0xFFFFFF,
                                  0xDDDDDD,
                                  0xCFCFCF,
                                  0xCFCFCF,
                                  {clNone, clNone, clNone, clNone, clNone, clNone, clNone, clNone,
                                   clNone, clNone, clNone, clNone},
                                  ""};

// How much longer than the text a chain of replacements (each formed with the text inserted
// before it) may be before ReplaceString takes it for one without end.
constexpr std::size_t kMaxReplaceChain = 4096;

} // namespace

// ---------------------------------------------------------------- file names

std::string ExExtractFileName(const char* path)
{
    return SplitPath(path).name;
}

std::string ExExtractFileExt(const char* path)
{
    return SplitPath(path).ext;
}

std::string ExExtractFullFileName(const char* path)
{
    const SPathParts parts = SplitPath(path);
    return parts.name + "." + parts.ext;
}

// ---------------------------------------------------------------- texts and numbers

int ReplaceString(std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return 0;
    // The search runs on a lower-case copy beside the text; positions agree as long as the case
    // mapping keeps every character's length (it does for the letters it knows).
    std::string lower = Platform::Utf8ToLower(text);
    std::string lowWhat = Platform::Utf8ToLower(what);
    if (lower.size() != text.size() || lowWhat.size() != what.size()) {
        lower = text;
        lowWhat = what;
    }
    // The copy takes the replacement as it is. One that contains the searched text would be
    // found again without end, so the search then goes on behind each inserted text.
    bool behind = with.find(lowWhat) != std::string::npos;
    // A longer replacement can also keep forming the searched text with the text before it, the
    // text growing at every turn; such a chain is cut off once it is longer than any chain the
    // original characters could feed.
    const bool grows = with.size() > what.size();
    const std::size_t maxChain = text.size() + kMaxReplaceChain;
    std::size_t chain = 0;
    std::size_t from = 0;
    std::size_t insertedEnd = 0;
    for (std::size_t pos = lower.find(lowWhat); pos != std::string::npos;
         pos = lower.find(lowWhat, from)) {
        if (!grows || behind || pos >= insertedEnd) {
            chain = 0;
        } else if (++chain > maxChain) {
            PLCore::Assert("chain of replacements too long: \"" + what + "\" -> \"" + with + "\"",
                           kUnit, "ReplaceString");
            behind = true;
            from = insertedEnd; // the rest is searched once, behind the inserted text
            continue;
        }
        text.replace(pos, what.size(), with);
        lower.replace(pos, what.size(), with);
        insertedEnd = pos + with.size();
        // Nothing before pos matched: a new occurrence may begin no earlier than inside the
        // last what.size() - 1 characters before it.
        from = behind ? insertedEnd : (pos + 1 >= what.size() ? pos + 1 - what.size() : 0);
    }
    return 0;
}

std::string StoredNumberText(double value)
{
    char buffer[64];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12);
    return std::string(buffer, r.ptr);
}

std::string DoubleToStr(double value, TFloatFormat format, int precision)
{
    return Platform::FloatToStrF(value, format, precision, 12);
}

double StrToDouble(const char* text)
{
    const std::string original = text ? text : "";
    const std::string separator = Platform::CurrentNumberFormat().decimalSeparator;
    std::string number;
    number.reserve(original.size());
    for (char c : original) {
        if ((c == '.' || c == ',') && separator != std::string(1, c))
            number += separator;
        else
            number += c;
    }
    double value = 0.0;
    if (!Platform::TextToFloat(number, value))
        throw std::invalid_argument("'" + original + "' is not a valid floating point value");
    return value;
}

std::string FormatPlaceholders(std::string_view text, const char* t0, const char* t1,
                               const char* t2, const char* t3, const char* t4)
{
    return PLCore::FillPlaceholders(text, t0, t1, t2, t3, t4);
}

std::string GetNotationString(const char* key, bool shortCaption)
{
    if (!key)
        return {};
    for (std::size_t i = std::size(kNotations); i-- > 0;) {
        const SNotation& n = kNotations[i];
        if (std::string_view(n.key) != key)
            continue;
        const char* caption = shortCaption && n.shortCaption ? n.shortCaption : n.caption;
        return Platform::Translate(DIAGRAMKIT_DOMAIN, caption);
    }
    return {};
}

// ---------------------------------------------------------------- colours

double sqr(double x)
{
    return x * x;
}

TColor ColorToGreyscale(TColor color)
{
    const TColor b =
        static_cast<TColor>(PLCore::ColorBrightness(static_cast<PLCore::TColor>(color)));
    return b + b * 256 + b * 65536;
}

const SColorTheme* GetColorTheme(unsigned index)
{
    if (index >= GetColorThemeCount()) {
        PLCore::Assert("index < GetColorThemeCount()", kUnit, "GetColorTheme");
        return &kThemes[0];
    }
    return &kThemes[index];
}

const SColorTheme* GetBWTheme()
{
    return &kBWTheme;
}

unsigned GetColorThemeCount()
{
    return static_cast<unsigned>(std::size(kThemes));
}

// ---------------------------------------------------------------- scales and values

namespace {

// The largest power 10^n, n from 0 down to -6, that is not above value (10^-6 at the least).
int DecadeBelowOne(double value)
{
    int n = 0;
    while (n > -6 && !(std::pow(10.0, n) <= value))
        --n;
    return n;
}

} // namespace

void AutoScale(double min, double max, double& ref, double& div, double minDiv)
{
    if (min == max) {
        if (min == 0) {
            ref = 0;
            div = 1.0;
            return;
        }
        ref = max;
        if (std::fabs(ref) < 1)
            div = std::pow(10.0, DecadeBelowOne(std::fabs(ref)));
        return;
    }
    if (std::isnan(min) && std::isnan(max))
        return;
    double d = (max - min) * 1.04 * 0.1;
    if (!(d >= minDiv))
        d = minDiv;
    // A range without a finite width has no round division.
    if (!std::isfinite(d) || d < 0)
        return;
    if (d >= 1) {
        const double decade = std::pow(10.0, std::trunc(std::log10(d)));
        d = decade * std::ceil(d / decade);
    } else {
        const int n = DecadeBelowOne(d);
        const double decade = std::pow(10.0, n);
        const double m = std::ceil(PLCore::round_to(d / decade, -15, PLCore::drmNearest));
        if (m > 5)
            d = 10 * decade;
        else if (m > 2)
            d = 5 * decade;
        else if (m > 1)
            d = 2 * decade;
        else if (m < 1)
            d = decade;
    }
    div = d;
    ref = PLCore::round_to((min + max) / 2, static_cast<int>(std::floor(std::log10(d))),
                           PLCore::drmNearest);
}

void FindNeighbourPoints(TraceInterface* trace, double x, int* i1, int* i2, double* w)
{
    int a = -1;
    int b = -1;
    double weight = std::numeric_limits<double>::quiet_NaN();
    const int n = trace ? static_cast<int>(trace->Count()) : 0;
    if (n > 0) {
        const auto X = [trace](int i) {
            return trace->Value(dvtStimulus, static_cast<unsigned>(i), true);
        };
        int first = 0;
        if (std::isnan(X(0)) && n > 2) {
            while (first < n && std::isnan(X(first)))
                ++first;
            if (first == n)
                first = 0;
        }
        const int last = n - 1;
        const bool ascending = X(last) >= X(first);
        if (n == 1 || (ascending && X(first) > x) || (!ascending && X(first) < x)) {
            a = b = first;
        } else if ((ascending && X(last) < x) || (!ascending && X(last) > x)) {
            a = b = last;
        } else if (X(first) == x) {
            a = first;
            b = first + 1;
        } else if (X(last) == x) {
            a = last - 1;
            b = last;
        } else {
            // Start at the proportional guess and walk; the walk stays inside first..last even
            // when the stimuli are not ordered.
            const double span = ascending ? X(last) - X(first) : X(first) - X(last);
            const double part = ascending ? x - X(first) : X(first) - x;
            double guess = (last - first) * part / span + 0.5 + first;
            if (!(guess >= first))
                guess = first;
            a = std::min(static_cast<int>(std::trunc(guess)), last);
            if (ascending) {
                while (a > first && X(a) > x)
                    --a;
                while (a + 1 < last && X(a + 1) <= x)
                    ++a;
                b = std::min(a + 1, last);
            } else {
                while (a < last && X(a) > x)
                    ++a;
                while (a - 1 > first && X(a - 1) <= x)
                    --a;
                b = std::max(a - 1, first);
            }
        }
        const double xa = X(a);
        const double xb = X(b);
        // The search needs stimuli that only rise or only fall from the first valid point to
        // the last: a pair that does not enclose x, or a missing stimulus, has no weight.
        const bool encloses = a == b ? !std::isnan(xa)
                                     : std::min(xa, xb) <= x && x <= std::max(xa, xb);
        // A NaN x (a marker without a position) has no weight and is no fault of the trace.
        if (std::isnan(x)) {
        } else if (n > 1 && (std::isnan(X(first)) || std::isnan(X(last)) || !encloses)) {
            PL_ASSERT_TEXT("stimulus values ordered around x");
        } else {
            weight = xa == xb ? 0.5 : (xb - x) / (xb - xa);
        }
    }
    if (i1)
        *i1 = a;
    if (i2)
        *i2 = b;
    if (w)
        *w = weight;
}

} // namespace DiagramKit
