/*
 * Builds the SCPI command tree from a text outline. The constructor reads the outline line by
 * line, works out each node's level from its indentation, tracks the current ancestors in stacks,
 * turns descriptors into parameter records and asks the resolver for a handler by key. Nodes are
 * stored per level and name their parent by its position in the level above. They refer to
 * keywords, units and parameters by raw pointers into containers owned by the tree, so those must
 * outlive any use of the nodes. Path and HandlerKey look up text by the same level and position.
 */
#include "ScpiSna/Tree.h"

#include <cctype>
#include <map>
#include <sstream>
#include <stdexcept>

namespace ScpiSna {

using namespace ScpiCore;

namespace {

// The tree in outline form. Square brackets mark optional nodes, <n> a numeric suffix; upper
// case letters are the short form (all upper case: no shorter form). After ":" the access, then
// ";"-separated parameter descriptors and handler notes.
const char* const kOutline = R"(
- SYSTem: path only
  - ERRor: query only
    - [NEXT]: query only; handler of SYSTem:ERRor
    - COUNt: query only
  - ACTive: path only
    - CHANnel: path only
    - MEASurement: path only
  - PRESet: setting only; handler of *RST
  - SET: setting only; string
  - MCLass: path only
    - CATalog: query only
- TRIGger: path only
  - [SEQuence]: path only
    - SOURce: setting and query; {IMMediate|EXTernal}
    - SLOPe: setting and query; {POSitive|NEGative}; answers -113
  - DELay: path only
  - AUXiliary: setting and query; {OFF|ON|0|1}
    - DURation: setting and query; number|MINimum|MAXimum|DEFault [S|MS|US|NS|PS]
    - [OUTPut]: setting and query; {OFF|ON|0|1}; handler of TRIGger:AUXiliary
      - ENABle: setting and query; {OFF|ON|0|1}; handler of TRIGger:AUXiliary
    - INTerval: setting and query; {POINt|SWEep|AUXiliary|PULSe|LOCKpll}
    - IPOLarity: setting and query; {POSitive|NEGative}
    - OPOLarity: setting and query; {POSitive|NEGative}
- SOURce<n>: path only
  - POWer<n>: setting and query; number|MINimum|MAXimum|DEFault [DBM]
    - [LEVel]: setting and query; number|MINimum|MAXimum|DEFault [DBM]; handler of SOURce<n>:POWer<n>
      - [IMMediate]: setting and query; number|MINimum|MAXimum|DEFault [DBM]; handler of SOURce<n>:POWer<n>
        - [AMPLitude]: setting and query; number|MINimum|MAXimum|DEFault [DBM]; handler of SOURce<n>:POWer<n>
    - MODE: setting and query; {CW|FIXed|SWEep|LIST}; answers -113
    - STARt: setting and query; number|MINimum|MAXimum|DEFault [DBM]
    - STOP: setting and query; number|MINimum|MAXimum|DEFault [DBM]
    - CENTer: setting and query; number|MINimum|MAXimum|DEFault [DBM]
    - SPAN: setting and query; number|MINimum|MAXimum|DEFault [DBM]
    - ATTenuation: setting and query; number|MINimum|MAXimum|DEFault [DB]
    - CORRection: setting and query; {OFF|ON|0|1}
      - DATA: setting and query; numbers [DB] or block
      - [STATe]: setting and query; {OFF|ON|0|1}; handler of SOURce<n>:POWer<n>:CORRection
  - ROSCillator: path only
    - SOURce: setting and query; {INTernal|EXTernal}
    - EXTernal: path only
      - FREQuency: setting and query; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]
- INITiate: setting only
  - CONTinuous: setting and query; {OFF|ON|0|1}
  - [IMMediate]: setting only; handler of INITiate
- ABORt: setting only
- OUTPut<n>: setting and query; {OFF|ON|0|1}; answers -113
  - [STATe]: setting and query; {OFF|ON|0|1}; answers -113
- SENSe<n>: path only
  - FREQuency: setting and query; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]
    - [CW]: setting and query; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]; handler of SENSe<n>:FREQuency
    - [FIXed]: setting and query; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]; handler of SENSe<n>:FREQuency
    - STARt: setting and query; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]
    - STOP: setting and query; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]
    - CENTer: setting and query; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]
    - SPAN: setting and query; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]
    - MODE: setting and query; {CW|FIXed|SWEep|LIST}
  - SWEep: path only
    - POINts: setting and query; number|MINimum|MAXimum|DEFault
    - MODE: path only
    - TRIGger: path only
      - DELay: path only
      - MODE: setting and query; {POINt|SWEep|CHANnel|TRACe|NPOInt}
      - POINt: setting and query; {OFF|ON|0|1}; answers -113
    - TYPE: setting and query; {LINear|CW|POWer}
    - PULSe: setting and query; {OFF|STD|PROFile}
      - [MODE]: setting and query; {OFF|STD|PROFile}; handler of SENSe<n>:SWEep:PULSe
  - CORRection: setting and query; {OFF|ON|0|1}
    - [STATe]: setting and query; {OFF|ON|0|1}; handler of SENSe<n>:CORRection
    - COLLect: path only
      - GUIDed: setting only
        - ABORt: setting only
        - [ACQuire]: setting only; handler of SENSe<n>:CORRection:COLLect:GUIDed
        - DESCription: query only; string
        - INITiate: setting only
          - [IMMediate]: setting only; handler of SENSe<n>:CORRection:COLLect:GUIDed:INITiate
        - SAVE: setting only
          - [IMMediate]: setting only; handler of SENSe<n>:CORRection:COLLect:GUIDed:SAVE
        - STEPs: query only; number|MINimum|MAXimum|DEFault
    - DATA: setting and query; {SCORR1|SCORR2|SCORR3|SCORR4|SCORR5|SCORR6|SCORR7|SCORR8|SCORR9|SCORR10|SCORR11|SCORR12}, [block], [numbers or block]; answers -113
  - OFFSet: setting and query; {OFF|ON|0|1}
    - CW: setting and query; {OFF|ON|0|1}; answers -113
      - [STATe]: setting and query; {OFF|ON|0|1}; answers -113
    - DIVisor: setting and query; number|MINimum|MAXimum|DEFault
    - MULTiplier: setting and query; number|MINimum|MAXimum|DEFault
    - OFFSet: setting and query; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]
    - STARt: query only; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]
    - STOP: query only; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]
    - [STATe]: setting and query; {OFF|ON|0|1}; handler of SENSe<n>:OFFSet
    - XAXis: setting and query; {INPUT|OUTPUT}
  - PULSe<n>: setting and query; {OFF|ON|0|1}; answers -113
    - DELay: setting and query; number|MINimum|MAXimum|DEFault [S|MS|US|NS|PS]; answers -113
    - PERiod: setting and query; number|MINimum|MAXimum|DEFault [S|MS|US|NS|PS]
    - [STATe]: setting and query; {OFF|ON|0|1}; answers -113
    - WIDTh: setting and query; number|MINimum|MAXimum|DEFault [S|MS|US|NS|PS]
  - IF: path only
    - GATE: setting and query; {OFF|ON|0|1}; answers -113
      - [STATe]: setting and query; {OFF|ON|0|1}; answers -113
      - DELay: setting and query; number|MINimum|MAXimum|DEFault [S|MS|US|NS|PS]; answers -113
      - WIDTh: setting and query; number|MINimum|MAXimum|DEFault [S|MS|US|NS|PS]; answers -113
      - POINts: setting and query; number|MINimum|MAXimum|DEFault; answers -113
      - DINCrement: setting and query; number|MINimum|MAXimum|DEFault [S|MS|US|NS|PS]; answers -113
  - LIST: path only
    - FREQuency: setting only; numbers [HZ|KHZ|MHZ|GHZ] or block
      - POINts: query only; number
  - AVERage: setting and query; {OFF|ON|0|1}
    - COUNt: setting and query; number|MINimum|MAXimum|DEFault
    - CLEar: setting only
    - [STATe]: setting and query; {OFF|ON|0|1}; handler of SENSe<n>:AVERage
    - INSTrument: path only
      - COUNt: setting and query; number|MINimum|MAXimum|DEFault
  - NOISe: path only
    - COMPensation: setting and query; {OFF|ONCE|SWEep|AC}
- CALCulate<n>: path only
  - DATA: setting and query; {FDATA|FMEM}, [numbers or block]
    - SNP: path only
      - SAVE: setting only; string; answers -113
  - FORMat: setting and query; {MLINear|MLOGarithmic|SWR|GDELay}
  - PARameter: setting only; string, {A|B|R|A/R|B/R}, [number]
    - CATalog: query only; string
    - [DEFine]: setting only; string, {A|B|R|A/R|B/R}, [number]; handler of CALCulate<n>:PARameter
    - DELete: setting only; string
      - ALL: setting only
      - [NAME]: setting only; string; handler of CALCulate<n>:PARameter:DELete
    - SELect: setting and query; string
  - TRANsform: path only
    - TIME: path only
      - STATe: setting and query; {OFF|ON|0|1}
      - STARt: setting and query; number|MINimum|MAXimum|DEFault [S|MS|US|NS|PS]
      - STOP: setting and query; number|MINimum|MAXimum|DEFault [S|MS|US|NS|PS]
      - CENTer: setting and query; number|MINimum|MAXimum|DEFault [S|MS|US|NS|PS]
      - SPAN: setting and query; number|MINimum|MAXimum|DEFault [S|MS|US|NS|PS]
      - UNIT: setting and query; {TIME|DISTance}
      - WINDow: setting and query; {RECT|HAMMing|NUTTall}
  - MARKer<n>: setting and query; {OFF|ON|0|1}
    - AOFF: setting only
    - [STATe]: setting and query; {OFF|ON|0|1}; handler of CALCulate<n>:MARKer<n>
    - DISCrete: setting and query; {OFF|ON|0|1}
    - TYPE: setting and query; {NORMal|FIXed}
    - X: setting and query; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]
    - Y: query only; string
    - FUNCtion: setting and query; {OFF|MAXimum|MINimum|TARGet}
      - TRACking: setting and query; {OFF|ON|0|1}
        - SOURce: setting and query; string
      - DOMain: path only
        - USER: setting and query; number|MINimum|MAXimum|DEFault
          - STARt: setting and query; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]
          - STOP: setting and query; number|MINimum|MAXimum|DEFault [HZ|KHZ|MHZ|GHZ]
          - [RANGe]: setting and query; number|MINimum|MAXimum|DEFault; handler of CALCulate<n>:MARKer<n>:FUNCtion:DOMain:USER
      - [SELect]: setting and query; {OFF|MAXimum|MINimum|TARGet}; handler of CALCulate<n>:MARKer<n>:FUNCtion
    - TARGet: setting and query; number|MINimum|MAXimum|DEFault
      - [VALue]: setting and query; number|MINimum|MAXimum|DEFault; handler of CALCulate<n>:MARKer<n>:TARGet
  - SMOothing: setting and query; {OFF|ON|0|1}
    - [STATe]: setting and query; {OFF|ON|0|1}; handler of CALCulate<n>:SMOothing
    - APERture: setting and query; number|MINimum|MAXimum|DEFault
  - CORRection: path only
  - MATH: path only
    - CREate: setting only; string
    - FUNCtion: setting and query; string
    - SOURce<n>: setting and query; string
- DISPlay: path only
  - CATalog: query only
  - VISible: setting and query; {OFF|ON|0|1}
  - WINDow<n>: setting and query; {OFF|ON|0|1}
    - ACTivate: setting only
    - TRACe<n>: setting and query; {OFF|ON|0|1}
      - Y: path only
        - [SCALe]: path only
          - AUTO: setting only
          - PDIVision: setting and query; number|MINimum|MAXimum|DEFault
          - RLEVel: setting and query; number|MINimum|MAXimum|DEFault
          - RPOSition: setting and query; number|MINimum|MAXimum|DEFault
      - [STATe]: setting and query; {OFF|ON|0|1}; handler of DISPlay:WINDow<n>:TRACe<n>
    - CATalog: query only
    - [STATe]: setting and query; {OFF|ON|0|1}; handler of DISPlay:WINDow<n>
- FORMat: setting and query; {ASCii|REAL}, [number|MINimum|MAXimum|DEFault]
  - [DATA]: setting and query; {ASCii|REAL}, [number|MINimum|MAXimum|DEFault]; handler of FORMat
- MMEMory: path only
  - LOAD: setting only; string
    - [STATe]: setting only; string
    - [CORRection]: setting only; string
    - [DETector]: setting only; string, [{A|B|R|ALL}]
  - STORe: setting only; string
    - [CORRection]: setting only; string
    - [STATe]: setting only; string
  - CREate: setting only; string, {A|B|R|A/R|B/R}, [number]
- *IDN: query only
- *STB: query only
- *RST: setting only
- *CLS: setting only
- *OPC: query only
)";

// One unit suffix and the factor that converts a number given in it to the base unit: with KHZ, 2
// becomes 2 * 1e3 = 2000 HZ.
struct SUnit {
    const char* text;
    double multiplier;
};

// Every unit named in square brackets in the outline needs an entry here, or the constructor
// throws. A multiplier must not be 0, since the lookup uses 0 to mean "not found".
const SUnit kUnits[] = {{"HZ", 1}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"GHZ", 1e9}, {"S", 1},
                        {"MS", 1e-3}, {"US", 1e-6}, {"NS", 1e-9}, {"PS", 1e-12}, {"DBM", 1},
                        {"DB", 1}};

// Strips spaces only, so tabs stay. An empty or all-space string has no first non-space character
// and gives an empty result, which the constructor uses to skip blank lines.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Cuts at each occurrence of the separator and drops the separator itself. The result has at least
// one element: without a match it is the whole string, and an empty input gives one empty part.
// The separator must not be empty, because start would then stop advancing and the loop would not
// end.
std::vector<std::string> Split(const std::string& s, const std::string& by)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = s.find(by); at != std::string::npos; at = s.find(by, start)) {
        parts.push_back(s.substr(start, at - start));
        start = at + by.size();
    }
    // The text after the last separator has no separator behind it, so the loop leaves it for this
    // line.
    parts.push_back(s.substr(start));
    return parts;
}

// "SYSTem" -> ("system", 4); "CW" -> ("cw", -1).
std::pair<std::string, int> Keyword(const std::string& notation)
{
    std::string lower;
    int shortLength = -1;
    for (std::size_t i = 0; i < notation.size(); ++i) {
        const char c = notation[i];
        // The index of the first lower case letter equals the length of the short form. Digits do
        // not count as lower case, so "SCORR1" keeps -1, while "NPOInt" gives 4.
        if (std::islower(static_cast<unsigned char>(c)) && shortLength < 0)
            shortLength = int(i);
        // The cast to unsigned char is needed because std::tolower is undefined for negative char
        // values other than EOF.
        lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    return {lower, shortLength};
}

} // namespace

// Runs once over the whole outline, in one pass, so a parent line must come before its children.
// The resolver is called during construction for each node with a non-empty handler key, in
// outline order. A descriptor or unit that is not recognised throws std::logic_error, so such a
// mistake in the outline shows up as soon as a tree is built.
CCommandTree::CCommandTree(HandlerResolver resolver)
{
    std::istringstream in(kOutline);
    std::string line;
    // The three stacks run in parallel, with one entry per ancestor level. They must be cut and
    // pushed together, or paths and parent indexes would drift apart.
    std::vector<std::string> stack;   // path notation of the current ancestors
    std::vector<std::string> plainStack; // their names without the optional brackets
    std::vector<int> ownStack;        // their own indexes
    // Nodes and keyword entries keep the returned pointer, so a string in m_strings must not move
    // or change once stored, even while later strings are added.
    const auto store = [this](const std::string& s) -> const char* {
        m_strings.push_back(s);
        return m_strings.back().c_str();
    };
    while (std::getline(in, line)) {
        // The raw string starts with a line break, so the first line read is empty. Without this
        // check, the search for the dash below would fail on it.
        if (Trim(line).empty())
            continue;
        // Two spaces of indentation make one level: "    - COUNt" has its dash at 4, hence level
        // 2. The dash must be followed by a space, which keeps "-113" from matching.
        const std::size_t dash = line.find("- ");
        const int level = int(dash / 2);
        const std::string body = line.substr(dash + 2);
        // The colon must be followed by a space. Colons inside handler keys such as SYSTem:ERRor
        // have none, so they do not end the name.
        const std::size_t colon = body.find(": ");
        std::string name = body.substr(0, colon);
        const std::vector<std::string> parts = Split(body.substr(colon + 2), "; ");

        SScpiNode node{};
        node.optional = name.front() == '[';
        if (node.optional)
            name = name.substr(1, name.size() - 2);
        // The copy is taken after the brackets are removed but before <n> and the star are,
        // because paths and handler keys keep those two while the keyword drops them.
        const std::string plain = name;
        node.suffix = 1;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "<n>") == 0) {
            node.suffix = 2;
            name.resize(name.size() - 3);
        }
        // For *IDN the stored keyword becomes "idn", while the path and handler key stay "*IDN".
        // That is why a note such as "handler of *RST" has to include the star.
        const bool common = name.front() == '*';
        if (common)
            name = name.substr(1);
        const auto [keyword, shortLength] = Keyword(name);
        node.keyword = store(keyword);
        node.shortLength = shortLength;

        // Drops everything that is not an ancestor of this line. When ACTive (level 1) follows
        // COUNt (level 2), the stack SYSTem, ERRor, COUNt shrinks to SYSTem.
        stack.resize(std::size_t(level));
        plainStack.resize(std::size_t(level));
        ownStack.resize(std::size_t(level));
        // The node, path and key tables grow together, so one level and position is valid in all
        // three.
        if (int(m_nodes.size()) <= level) {
            m_nodes.resize(std::size_t(level) + 1);
            m_paths.resize(std::size_t(level) + 1);
            m_keys.resize(std::size_t(level) + 1);
        }
        // Positions count through a whole level, not per parent. TRIGger is 1 on level 0, and its
        // SEQuence is 5 on level 1, after the five children of SYSTem, with parent 1.
        const int position = int(m_nodes[std::size_t(level)].size());
        // A common command still takes up a position in its level, but its own index is -1, so a
        // child listed under it would get -1 as its parent.
        node.ownIndex = common ? -1 : position;
        // On level 0 the stack is empty, so back() must not be called there.
        node.parent = level == 0 ? 0 : ownStack.back();
        // Two spellings are built: path shows optional nodes in brackets, as in
        // SYSTem:ERRor:[NEXT], while own leaves the brackets out, as in SYSTem:ERRor:NEXT, and
        // serves as the default handler key.
        std::string path, own;
        for (const std::string& s : stack)
            path += s + ":";
        for (const std::string& s : plainStack)
            own += s + ":";
        own += plain;
        path += (node.optional ? "[" + plain + "]" : plain);

        // Split returns at least one part, so index 0 exists. The text is compared exactly, and
        // "path only" ends up as 0, with neither access bit set.
        const std::string& access = parts[0];
        node.access = access == "query only" ? kAccessQuery
                      : access == "setting only" ? kAccessSet
                      : access == "setting and query" ? kAccessQuery | kAccessSet
                                                        : 0;
        // An empty key means no handler: the resolver is not called for a path-only node and its
        // handler stays null.
        std::string handlerKey = access == "path only" ? std::string() : own;
        bool undefined = false;
        std::vector<SScpiParam> params;
        for (std::size_t p = 1; p < parts.size(); ++p) {
            const std::string part = parts[p];
            // The note replaces the node's own key, so an optional node can share its parent's.
            // SYSTem:ERRor:NEXT is resolved under SYSTem:ERRor. The prefix is 11 characters long,
            // which the substr below relies on.
            if (part.rfind("handler of ", 0) == 0) {
                handlerKey = part.substr(11);
                continue;
            }
            // This mark is passed to the resolver only; the node itself does not record it.
            if (part == "answers -113") {
                undefined = true;
                continue;
            }
            // Each comma-separated item becomes one parameter, in order. "string, {A|B|R|A/R|B/R},
            // [number]" gives three, the last one optional.
            for (std::string d : Split(part, ", ")) {
                SScpiParam param{};
                param.flags = 1;
                // Both ends are tested because a unit list also ends in a bracket:
                // "number|MINimum|MAXimum|DEFault [DBM]" is not optional. This has to come before
                // the unit search, so that only the inner descriptor is left.
                if (d.front() == '[' && d.back() == ']') {
                    param.flags |= kFlagOptional;
                    d = d.substr(1, d.size() - 2);
                }
                std::string units;
                // Units are cut out of the middle and the rest is joined again: "numbers [DB] or
                // block" yields units "DB" and the descriptor "numbers or block", which the
                // comparisons below expect.
                const std::size_t bracket = d.find(" [");
                if (bracket != std::string::npos) {
                    const std::size_t close = d.find(']', bracket);
                    units = d.substr(bracket + 2, close - bracket - 2);
                    d = d.substr(0, bracket) + d.substr(close + 1);
                }
                std::string keywords;
                if (d.front() == '{') {
                    param.kind = kParamKeyword;
                    keywords = d.substr(1, d.size() - 2);
                } else if (d == "number|MINimum|MAXimum|DEFault") {
                    // The word "number" stands for a numeric value and is left out of the keyword
                    // list, which holds just the three names that may replace it.
                    param.kind = kParamNumberOrKeyword;
                    param.flags |= kFlagKeywordForNumber;
                    keywords = "MINimum|MAXimum|DEFault";
                } else if (d == "number") {
                    // One node, matched by its full unbracketed path, gets the plain number kind,
                    // so renaming it in the outline means changing this text too. Other bare
                    // numbers get the mixed kind, but without a keyword list or the keyword flag.
                    param.kind = own == "SENSe<n>:LIST:FREQuency:POINts" ? kParamNumber
                                                                         : kParamNumberOrKeyword;
                } else if (d == "numbers or block") {
                    param.kind = kParamList;
                } else if (d == "block") {
                    param.kind = kParamBlock;
                } else if (d == "string") {
                    param.kind = kParamString;
                } else {
                    throw std::logic_error("command tree: descriptor " + d);
                }
                if (!keywords.empty()) {
                    m_keywordLists.emplace_back();
                    for (const std::string& k : Split(keywords, "|")) {
                        const auto [text, length] = Keyword(k);
                        // Keywords and units share one entry type; a keyword carries the neutral
                        // factor 1.0.
                        m_keywordLists.back().push_back({store(text), length, 1.0});
                    }
                    // The pointer is taken only after the list is full, since adding entries can
                    // move its storage.
                    param.keywords = m_keywordLists.back().data();
                    param.keywordCount = int(m_keywordLists.back().size());
                }
                if (!units.empty()) {
                    m_keywordLists.emplace_back();
                    for (const std::string& u : Split(units, "|")) {
                        double multiplier = 0;
                        for (const SUnit& known : kUnits)
                            if (u == known.text)
                                multiplier = known.multiplier;
                        // The factor is still 0 only if no entry in kUnits had this exact upper
                        // case text.
                        if (multiplier == 0)
                            throw std::logic_error("command tree: unit " + u);
                        // Units are stored in lower case like keywords, but with -1, so they have
                        // no short form.
                        m_keywordLists.back().push_back({store(Keyword(u).first), -1, multiplier});
                    }
                    param.units = m_keywordLists.back().data();
                    param.unitCount = int(m_keywordLists.back().size());
                }
                params.push_back(param);
            }
        }
        // The list is moved into the tree before its address is taken, because the local vector
        // ends with this line's iteration. A node without parameters keeps a null pointer and a
        // count of 0.
        if (!params.empty()) {
            m_paramLists.push_back(std::move(params));
            node.params = m_paramLists.back().data();
            node.paramCount = int(m_paramLists.back().size());
        }
        // The last field tells the resolver whether the first parameter is a pure keyword choice.
        // It is true for {OFF|ON|0|1} and false for number|MINimum|MAXimum|DEFault. The count is
        // tested first because params is null when there are none.
        SHandlerInfo info{handlerKey, undefined,
                          node.paramCount > 0 && node.params[0].kind == kParamKeyword};
        node.handler = handlerKey.empty() ? nullptr : resolver(info);
        m_nodes[std::size_t(level)].push_back(node);
        m_paths[std::size_t(level)].push_back(path);
        m_keys[std::size_t(level)].push_back(handlerKey);
        // Pushed after the node is stored, so that the lines that follow one level deeper find it
        // as their parent.
        stack.push_back(node.optional ? "[" + plain + "]" : plain);
        plainStack.push_back(plain);
        ownStack.push_back(node.ownIndex);
    }
    // Has to wait until all nodes are in place: adding a node can move a level's storage and would
    // leave an earlier data() pointer dangling.
    for (const auto& nodes : m_nodes)
        m_levels.push_back({nodes.data(), int(nodes.size())});
}

// Returns the notation with optional nodes in brackets. The index is the position within the
// level, not ownIndex, which is -1 for common commands. Values out of range, negative ones
// included, throw std::out_of_range.
const std::string& CCommandTree::Path(int level, int index) const
{
    return m_paths.at(std::size_t(level)).at(std::size_t(index));
}

// Takes the same level and position as Path. The result is empty for path-only nodes and may name
// another node where the outline has a "handler of" note.
const std::string& CCommandTree::HandlerKey(int level, int index) const
{
    return m_keys.at(std::size_t(level)).at(std::size_t(index));
}

} // namespace ScpiSna
