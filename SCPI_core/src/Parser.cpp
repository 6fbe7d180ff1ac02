/*
 * Splits a message into commands, matches each against a registered tree of nodes and runs the
 * handler of the node it reaches. ProcessMessage cuts the message at ';', cleans each piece with
 * NormalizeCommand, has ParseCommand turn it into header and parameter tokens, then lets Search
 * and MatchNode walk the levels. ParseParameters converts the tokens just before the handler is
 * called. The position and suffixes of one command carry over to the next, so a later command may
 * leave out the shared start of its path. The first error ends the message. Levels must be
 * registered beforehand, or messages are ignored.
 */
#include "ScpiCore/Parser.h"

#include <cctype>
#include <climits>
#include <cmath>

#include "ScpiCore/GenericDevice.h"
#include "ScpiCore/Number.h"
#include "ScpiCore/ResponseStream.h"

namespace ScpiCore {

// Only the pointer is kept, so the vector must outlive its use here. The release store pairs with
// the acquire load in ProcessMessage, which makes a table filled before registration visible to
// other threads.
std::atomic<const std::vector<SScpiLevel>*> g_levels{nullptr};

void RegisterLevels(const std::vector<SScpiLevel>* levels)
{
    g_levels.store(levels, std::memory_order_release);
}

namespace {

// Size of the per-depth arrays; MatchNode stops descending at this depth so that it never indexes
// past them.
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxSuffixChars = 19;
constexpr std::size_t kMaxUnitChars = 11;

bool IsAlpha(char c)
{
    // The cast matters because isalpha is undefined for negative values, which a plain char above
    // 127 can have.
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

char Lower(char c)
{
    return char(std::tolower(static_cast<unsigned char>(c)));
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

// A definite-length block at `i` ('#', digit n of 1-9, n digits): its end (clamped to `size`)
// and declared length. False when the text at `i` is no block.
bool BlockAt(const char* s, std::size_t size, std::size_t i, std::size_t* end,
             std::size_t* declared = nullptr)
{
    // For "#15hello" at position 0, n is 1, the length is 5, the data starts at 3 and the end is
    // 8. The end always lies beyond i, so callers can set i to end - 1 and let their loop step on.
    if (i + 1 >= size || s[i] != '#' || s[i + 1] < '1' || s[i + 1] > '9')
        return false;
    const std::size_t n = std::size_t(s[i + 1] - '0');
    if (i + 2 + n > size)
        return false;
    std::size_t length = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const char c = s[i + 2 + k];
        if (c < '0' || c > '9')
            return false;
        length = length * 10 + std::size_t(c - '0');
    }
    const std::size_t data = i + 2 + n;
    *end = length > size - data ? size : data + length;
    if (declared)
        *declared = length;
    return true;
}

// Positions of the delimiters ':', ' ' and ',' outside quotes and blocks from `from`, in one
// pass (tokens then take them in order, so a long parameter list is split in linear time).
struct SDelimiters {
    std::vector<std::size_t> colon, space, comma;
};

SDelimiters FindDelimiters(const std::string& t, std::size_t from)
{
    SDelimiters d;
    bool quoted = false;
    for (std::size_t i = from; i < t.size(); ++i) {
        std::size_t end;
        if (!quoted && BlockAt(t.data(), t.size(), i, &end)) {
            i = end - 1;
            continue;
        }
        const char c = t[i];
        if (IsQuote(c))
            quoted = !quoted;
        else if (!quoted && c == ':')
            d.colon.push_back(i);
        else if (!quoted && c == ' ')
            d.space.push_back(i);
        else if (!quoted && c == ',')
            d.comma.push_back(i);
    }
    return d;
}

// The first position at or after `pos` in `list` (read from `*next` on), or npos.
std::size_t NextAt(const std::vector<std::size_t>& list, std::size_t* next, std::size_t pos)
{
    // The cursor never moves back, so calls sharing one cursor must pass rising positions.
    while (*next < list.size() && list[*next] < pos)
        ++*next;
    return *next < list.size() ? list[*next] : std::string::npos;
}

// atoi on at most kMaxSuffixChars characters, saturating instead of overflowing.
int SuffixNumber(const char* s, std::size_t n)
{
    std::size_t i = 0;
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long v = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i++] - '0');
        // Clamping after every digit keeps the next multiplication far inside the range of long
        // long, however many digits follow.
        if (v > INT_MAX)
            v = INT_MAX;
    }
    return int(negative ? -v : v);
}

// Header and keyword matching: only the short and the long form match.
bool MatchKeyword(const char* text, std::size_t length, const char* keyword, int shortLength)
{
    std::size_t n = 0;
    while (n < length && keyword[n] != 0 && Lower(text[n]) == keyword[n])
        ++n;
    // The table's keywords must be lower case, as only the text is lowered. With keyword "voltage"
    // and short length 4, "VOLT" and "Voltage" match but "VOLTA" does not; an empty text matches
    // nothing.
    return length > 0 && n == length && (int(n) == shortLength || keyword[n] == 0);
}

int FindKeyword(const SScpiParam& p, const char* text, std::size_t length)
{
    for (int k = 0; k < p.keywordCount; ++k)
        if (MatchKeyword(text, length, p.keywords[k].text, p.keywords[k].shortLength))
            return k;
    return -1;
}

// Converts the parameter tokens by the node's definitions and appends them to out, behind any
// suffix values already there. Returns 0 or a negative error code; out may be partly filled on
// error. d walks the definitions while k walks the tokens.
int ParseParameters(const SScpiNode& node, const SScpiCommand& cmd, std::vector<SScpiValue>& out)
{
    const int tokens = cmd.paramCount;
    if (tokens > 0 && node.paramCount == 0)
        return -108;
    const char* text = cmd.text.data();
    const std::size_t size = cmd.text.size();
    int d = 0;
    for (int k = 0; k < tokens; ++k) {
        if (d >= node.paramCount)
            return -108;
        const SScpiParam& p = node.params[d];
        const SHeaderElement& e = cmd.elements[std::size_t(cmd.headerCount + k)];
        const char* tok = text + e.start;
        const std::size_t len = e.length;
        SScpiValue v;
        switch (p.kind) {
        case kParamNumber:
        case kParamNumberOrKeyword:
        case kParamList:
        case kParamBlock: {
            if (len >= 2 && tok[0] == '#' && tok[1] >= '1' && tok[1] <= '9') {
                if (p.kind != kParamList && p.kind != kParamBlock)
                    return -168;
                const std::size_t digits = std::size_t(tok[1] - '0');
                const std::size_t data = e.start + 2 + digits;
                // Checked before the digits are read, since they are indexed straight from the
                // text.
                if (data > size)
                    return -161;
                std::size_t declared = 0;
                for (std::size_t i = 0; i < digits; ++i) {
                    const char c = tok[2 + i];
                    if (c < '0' || c > '9') {
                        declared = 0;
                        break;
                    }
                    declared = declared * 10 + std::size_t(c - '0');
                }
                // The data must lie inside the command's text.
                if (declared > size - data)
                    return -161;
                v.kind = kValueBlock;
                // A block's number is its byte count and its pointer leads into cmd.text, so the
                // value is usable only while that string lives unchanged. A handler that keeps the
                // data must copy it.
                v.number = double(declared);
                v.block = text + data;
                break;
            }
            if (p.kind == kParamBlock)
                return -161;
            double number = 0;
            std::size_t used = 0;
            const ENumberRead read = ReadNumber(tok, len, &number, &used);
            // Text that does not start as a number may still be a keyword, but only where the
            // definition carries the flag for it.
            if (read == ENumberRead::NotNumber) {
                const int keyword = FindKeyword(p, tok, len);
                if (keyword < 0 || !(p.flags & kFlagKeywordForNumber))
                    return -224;
                v.kind = kValueKeyword;
                v.number = keyword;
                break;
            }
            if (read == ENumberRead::TooLarge)
                return -123;
            // Whatever follows the number is its unit. In "10mV" used is 2 and the unit becomes
            // "mv", so the unit table must be lower case too.
            if (used < len) {
                const std::size_t unitLength = len - used;
                if (unitLength > kMaxUnitChars)
                    return -131;
                if (p.unitCount == 0)
                    return -138;
                std::string unit(tok + used, unitLength);
                for (char& c : unit)
                    c = Lower(c);
                int found = -1;
                for (int u = 0; u < p.unitCount; ++u)
                    if (unit == p.units[u].text) {
                        found = u;
                        break;
                    }
                if (found < 0)
                    return -131;
                // The value is handed on already scaled, with unit only telling which entry was
                // used. Scaling can overflow a finite number, hence the second check.
                number *= p.units[found].multiplier;
                if (!std::isfinite(number))
                    return -123;
                v.unit = found;
            }
            v.kind = kValueNumber;
            v.number = number;
            break;
        }
        case kParamString:
            v.kind = kValueNumber;
            v.number = -1;
            // The first and last characters are cut off a quoted string, so a lone quote gives an
            // empty text. Unquoted text is taken as it stands.
            if (len > 0 && IsQuote(tok[0]))
                v.text.assign(tok + 1, len >= 2 ? len - 2 : 0);
            else
                v.text.assign(tok, len);
            break;
        default: {
            const int keyword = FindKeyword(p, tok, len);
            if (keyword < 0)
                return -224;
            v.kind = kValueKeyword;
            v.number = keyword;
            break;
        }
        }
        out.push_back(std::move(v));
        // A list definition stays current and takes all remaining tokens, so definitions placed
        // after it are never reached.
        if (p.kind != kParamList)
            ++d;
    }
    // Only the first unfilled definition is examined, and only for a set command; a query may
    // leave its parameters out.
    if (d < node.paramCount && !cmd.query) {
        const SScpiParam& p = node.params[d];
        if (p.kind != kParamList && p.kind != kParamString && !(p.flags & kFlagOptional))
            return -109;
    }
    return 0;
}

// The search state of one command.
struct SMatch {
    SScpiCommand& cmd;
    const std::vector<SScpiLevel>& levels;
    CGenericDevice* device;
    int startLevel = 0;
    const int* previousSuffix = nullptr; // suffix per depth of the previous command
    int pathElement[kMaxDepth] = {};     // element that matched at each depth, -1 skipped
    bool headerFound = false;            // a node matched the last element (ran or refused)
    int matchLevel = -1;
    int matchParent = 0;
    int suffixes[kMaxDepth] = {};
};

// Tries to match the header element against one node and, through recursion, the following
// elements against its children. Returns true once a handler has been called, even if it reported
// an error. A false result may leave an error in cmd, which a later node that runs overwrites.
bool MatchNode(SMatch& m, int level, int index, int element)
{
    const SScpiNode& node = m.levels[std::size_t(level)].nodes[index];
    SScpiCommand& cmd = m.cmd;
    SHeaderElement& e = cmd.elements[std::size_t(element)];
    const bool matched = MatchKeyword(cmd.text.data() + e.start, e.length, node.keyword,
                                      node.shortLength);
    const bool deeper = level + 1 < int(m.levels.size()) && level + 1 < kMaxDepth;
    if (matched) {
        m.pathElement[level] = element;
        if (element == cmd.headerCount - 1) {
            // Set even when the node is then refused, which keeps ProcessMessage from trying the
            // command again from the root.
            m.headerFound = true;
            if (!node.handler || (cmd.query && !(node.access & kAccessQuery)) ||
                (!cmd.query && !(node.access & kAccessSet))) {
                cmd.error = -113;
                return false;
            }
            // Header suffixes from the root down.
            std::vector<SScpiValue> values;
            const SScpiNode* chain[kMaxDepth];
            const SScpiNode* at = &node;
            for (int d = level; d >= 0; --d) {
                chain[d] = at;
                // The parent is used here as an array position but compared with ownIndex during
                // the descent, so a node's ownIndex must equal its position in its level.
                if (d > 0)
                    at = &m.levels[std::size_t(d - 1)].nodes[at->parent];
            }
            int suffixes[kMaxDepth] = {};
            for (int d = 0; d <= level; ++d) {
                int number = 0;
                // Levels above the start were not named in this command and take the previous
                // command's suffixes. After "CH2:VOLT 1", a following "CURR 2" matched beside VOLT
                // still gets 2 for the CH level. A skipped optional level gets 0.
                if (d < m.startLevel)
                    number = m.previousSuffix[d];
                else if (m.pathElement[d] >= 0)
                    number = cmd.elements[std::size_t(m.pathElement[d])].suffix;
                suffixes[d] = number;
                // Only nodes marked this way pass their suffix to the handler. These values come
                // first, root to leaf, with the parameters after them.
                if (chain[d]->suffix == 2) {
                    SScpiValue v;
                    v.kind = kValueSuffix;
                    v.number = number;
                    values.push_back(std::move(v));
                }
            }
            const int error = ParseParameters(node, cmd, values);
            if (error != 0) {
                cmd.error = error;
                return false;
            }
            e.matched = 1;
            // Copied first because the handler call moves the vector away.
            cmd.values = values;
            try {
                cmd.error = node.handler(std::move(values), cmd.query, m.device, &cmd.result);
            } catch (...) {
                // A failing handler ends its message like any error; the session goes on.
                cmd.error = -300;
            }
            // Records the node's level and parent, from which the next command's search starts
            // among its siblings.
            m.matchLevel = level;
            m.matchParent = node.parent;
            for (int d = 0; d <= level; ++d)
                m.suffixes[d] = suffixes[d];
            return true;
        }
        if (!deeper || node.ownIndex < 0)
            return false;
        const SScpiLevel& next = m.levels[std::size_t(level + 1)];
        for (int c = 0; c < next.count; ++c)
            if (next.nodes[c].parent == node.ownIndex && MatchNode(m, level + 1, c, element + 1))
                return true;
        return false;
    }
    // An optional node whose keyword is absent is passed over: its children are tried with the
    // same element, and -1 marks the depth as unnamed.
    if (node.optional && deeper && node.ownIndex >= 0) {
        m.pathElement[level] = -1;
        const SScpiLevel& next = m.levels[std::size_t(level + 1)];
        for (int c = 0; c < next.count; ++c)
            if (next.nodes[c].parent == node.ownIndex && MatchNode(m, level + 1, c, element))
                return true;
    }
    return false;
}

// Tries every node of `level` (those under `parent` unless parent is -1 or the level is 0).
bool Search(SMatch& m, int level, int parent)
{
    if (level < 0 || level >= int(m.levels.size()))
        return false;
    // MatchNode reads this to decide which suffixes are inherited, so it must be set before the
    // walk starts.
    m.startLevel = level;
    const SScpiLevel& nodes = m.levels[std::size_t(level)];
    for (int i = 0; i < nodes.count; ++i) {
        if (parent != -1 && level != 0 && nodes.nodes[i].parent != parent)
            continue;
        if (MatchNode(m, level, i, 0))
            return true;
    }
    return false;
}

} // namespace

void NormalizeCommand(std::string& t)
{
    auto white = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    // Content bounds; block bytes are content.
    std::size_t first = std::string::npos, last = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::size_t end;
        if (BlockAt(t.data(), t.size(), i, &end)) {
            if (first == std::string::npos)
                first = i;
            // White space at the end of block data is thus kept, while the same characters after
            // the block are trimmed.
            last = end - 1;
            i = end - 1;
            continue;
        }
        if (!white(t[i])) {
            if (first == std::string::npos)
                first = i;
            last = i;
        }
    }
    if (first == std::string::npos) {
        t.clear();
        return;
    }
    const std::string s = t.substr(first, last - first + 1);
    std::string out;
    out.reserve(s.size());
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::size_t end;
        if (!quoted && BlockAt(s.data(), s.size(), i, &end)) {
            out.append(s, i, end - i);
            i = end - 1;
            continue;
        }
        const char c = s[i];
        if (IsQuote(c))
            quoted = !quoted;
        if (c == ' ' && !quoted) {
            const char prev = i >= 1 ? s[i - 1] : 0;
            const char prev2 = i >= 2 ? s[i - 2] : 0;
            const char next = i + 1 < s.size() ? s[i + 1] : 0;
            // Neighbours are read from the input, not from what has been written. "5 mV" becomes
            // "5mV", "1, 2" becomes "1,2", "ON ,OFF" becomes "ON,OFF", and a run of spaces keeps
            // just its last one for the other rules to judge. After '?' the space stays before a
            // letter, as it separates header from parameters.
            const bool drop = (!IsAlpha(prev) && !IsAlpha(prev2) && IsAlpha(next) && prev != '?') ||
                              (prev == ',' && !IsAlpha(next)) || (IsAlpha(prev) && next == ',') ||
                              next == ' ';
            if (drop)
                continue;
        }
        out.push_back(c);
    }
    t.swap(out);
}

// Fills in the tokens and the query flag, or returns -113 for a malformed command. cmd.text must
// not change afterwards, because the elements store positions in it.
int ParseCommand(SScpiCommand& cmd)
{
    std::string& t = cmd.text;
    // The first '?' outside blocks marks a query.
    std::size_t mark = std::string::npos;
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::size_t end;
        if (BlockAt(t.data(), t.size(), i, &end)) {
            i = end - 1;
            continue;
        }
        if (t[i] == '?') {
            mark = i;
            break;
        }
    }
    if (mark != std::string::npos) {
        cmd.query = true;
        // Removed before any position is recorded; mark now points at the character that followed
        // the '?'.
        t.erase(mark, 1);
    }
    if (t.empty())
        return -113;
    cmd.first = t[0];
    const std::size_t head = (cmd.first == '*' || cmd.first == ':') ? 1 : 0;
    const SDelimiters delimiters = FindDelimiters(t, head);
    // Each colon outside quotes and blocks ends one header, and the last header ends at the space.
    // "CH1:VOLT 5,6" has one colon, so it gives two headers and two parameters.
    const int headers = 1 + int(delimiters.colon.size());
    cmd.headerCount = headers;
    // Tokens: each ends at the next ':' if any is left, else at a ' ', else at a ','.
    std::size_t nextColon = 0, nextSpace = 0, nextComma = 0;
    for (std::size_t pos = head; pos < t.size();) {
        std::size_t end = NextAt(delimiters.colon, &nextColon, pos);
        if (end == std::string::npos)
            end = NextAt(delimiters.space, &nextSpace, pos);
        if (end == std::string::npos)
            end = NextAt(delimiters.comma, &nextComma, pos);
        if (end == std::string::npos)
            end = t.size();
        // Two delimiters in a row leave an empty token, as in "1,,2", and the command is refused.
        if (end == pos)
            return -113;
        SHeaderElement e;
        e.start = pos;
        e.token = end - pos;
        e.length = e.token;
        cmd.elements.push_back(e);
        pos = end + 1;
    }
    // A trailing colon gets here: "VOLT:" counts two headers but yields one token.
    if (int(cmd.elements.size()) < headers)
        return -113;
    for (int h = 0; h < headers; ++h) {
        SHeaderElement& e = cmd.elements[std::size_t(h)];
        std::size_t alpha = 0;
        while (alpha < e.token && IsAlpha(t[e.start + alpha]))
            ++alpha;
        const std::size_t rest = e.token - alpha;
        if (rest > kMaxSuffixChars)
            return -113;
        // Matching sees only the letters, while token keeps the full width: "CH12" has length 2,
        // token 4 and suffix 12. Without leading letters the length is 0 and no keyword can match.
        e.length = alpha;
        e.suffix = alpha == 0 ? -1 : SuffixNumber(t.data() + e.start + alpha, rest);
    }
    cmd.paramCount = int(cmd.elements.size()) - headers;
    if (cmd.first == '*' && headers > 1)
        return -113;
    if (cmd.query && cmd.paramCount > 0) {
        const SHeaderElement& last = cmd.elements[std::size_t(headers - 1)];
        // With parameters present, the '?' must have stood directly behind the last header.
        // "MEAS:VOLT? 1" has its mark at 9, and VOLT starts at 5 and is 4 long.
        if (mark != last.start + last.token)
            return -113;
    }
    return 0;
}

// Runs the commands in order and stops at the first failure; those already run keep their effect.
// Errors go to the stream, and a failed query normally still gets a terminator.
void ProcessMessage(const char* message, std::size_t length, IResponseStream* stream,
                    CGenericDevice* device)
{
    const std::vector<SScpiLevel>* levels = g_levels.load(std::memory_order_acquire);
    if (!levels || levels->empty())
        return;
    // Commands: ';' outside quotes and blocks separates them, up to the first NUL or '\n'.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t start = 0;
    bool quoted = false;
    std::size_t i = 0;
    for (; i < length; ++i) {
        const char c = message[i];
        if (c == 0 || c == '\n')
            break;
        std::size_t end;
        // Block data is jumped over before the quote and ';' tests, so its bytes cannot split the
        // message.
        if (BlockAt(message, length, i, &end)) {
            i = end - 1;
            continue;
        }
        if (IsQuote(c))
            quoted = !quoted;
        else if (c == ';' && !quoted) {
            ranges.emplace_back(start, i);
            start = i + 1;
        }
    }
    // A NUL ends the message's text; a '\n' stays with the last command.
    const std::size_t stop = (i < length && message[i] == 0) ? i : length;
    ranges.emplace_back(start, std::max(start, stop));

    std::vector<std::string> texts(ranges.size());
    std::size_t lastCommand = ranges.size();
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        const std::size_t n = ranges[k].second - ranges[k].first;
        // The raw length counts here, so a "\r\n" left after a final ';' is skipped and does not
        // count as a command.
        if (n <= 2)
            continue;
        texts[k].assign(message + ranges[k].first, n);
        NormalizeCommand(texts[k]);
        // Remembers the last piece with content, so that its query is closed with the terminator
        // and not with a ';'.
        if (!texts[k].empty())
            lastCommand = k;
    }

    int prevLevel = 0;
    int prevParent = -1;
    int prevSuffix[kMaxDepth] = {};
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        if (ranges[k].second - ranges[k].first <= 2)
            continue;
        // A longer piece made only of white space ends the message, leaving the commands behind it
        // unrun.
        if (texts[k].empty())
            return;
        SScpiCommand cmd;
        cmd.text = std::move(texts[k]);
        const int parseError = ParseCommand(cmd);
        if (parseError != 0) {
            stream->PushError(parseError, std::string());
            if (cmd.query)
                stream->WriteTerminator();
            return;
        }
        SMatch m{cmd, *levels, device};
        m.previousSuffix = prevSuffix;
        bool found = Search(m, prevLevel, prevParent);
        const bool fromRoot = prevLevel == 0;
        // Back to the root only when nothing matched from the previous position.
        if (!found && !m.headerFound && !fromRoot && ranges.size() > 1) {
            // The failed first search must leave no error behind, or it would be reported for this
            // one.
            cmd.error = 0;
            found = Search(m, 0, -1);
        }
        if (!found && !m.headerFound && cmd.error == 0 && cmd.result.code == 0)
            cmd.error = -113;
        if (found) {
            prevLevel = m.matchLevel;
            prevParent = m.matchParent;
            // Depths below the match are cleared so that no suffix of an earlier, deeper command
            // is inherited.
            for (int d = 0; d < kMaxDepth; ++d)
                prevSuffix[d] = d <= m.matchLevel ? m.suffixes[d] : 0;
        }
        // An error set in the result takes precedence over the handler's return code, since it
        // carries its own text.
        if (cmd.result.code != 0) {
            stream->PushError(cmd.result.code, cmd.result.text);
            if (cmd.query)
                stream->WriteTerminator();
            return;
        }
        // This code ends the message with neither an error pushed nor a terminator written here.
        if (cmd.error == -365)
            return;
        if (cmd.error != 0) {
            stream->PushError(cmd.error, std::string());
            if (cmd.query)
                stream->WriteTerminator();
            return;
        }
        if (cmd.query) {
            if (k == lastCommand)
                stream->WriteTerminator();
            else
                stream->Write(";", 1);
        }
    }
}

} // namespace ScpiCore
