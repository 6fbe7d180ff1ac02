#pragma once
// The SCPI message parser: splits one complete message into commands at ';', normalizes and
// tokenizes each, finds its header in the command tree (g_levels) relative to the previous
// command or from the root, converts the parameters against the node's descriptors and runs the
// node's handler. Runs on a session's device thread only; the tree is read-only and shared.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ScpiCore {

class CGenericDevice;
class IResponseStream;

struct SScpiKeyword {
    const char* text;      // lower case
    int shortLength;       // keywords: short-form length, -1 = whole word only
    double multiplier;     // units
};

// Parameter descriptor kinds.
enum : int {
    kParamNumber = 2,
    kParamKeyword = 3,
    kParamNumberOrKeyword = 4,
    kParamList = 5,
    kParamString = 6,
    kParamBlock = 7,
};
// Descriptor flags.
enum : unsigned { kFlagKeywordForNumber = 2, kFlagOptional = 4 };

struct SScpiParam {
    int kind;
    const SScpiKeyword* keywords;
    int keywordCount;
    const SScpiKeyword* units;
    int unitCount;
    unsigned flags;
};

// Value kinds handed to a handler.
enum : int { kValueNumber = 2, kValueKeyword = 3, kValueBlock = 7, kValueSuffix = 8 };

struct SScpiValue {
    int kind = 0;
    int unit = -1;
    std::uint8_t flag = 0;
    double number = 0;
    std::string text;
    const char* block = nullptr; // first data byte inside the command text, valid in the call
};

struct SScpiResult {
    int code = 0;
    std::string text = "No error";
};

// Returns 0 or an SCPI error code; writes its response through the device's Write.
using ScpiHandler = int (*)(std::vector<SScpiValue> values, bool query, CGenericDevice* device,
                            SScpiResult* result);

enum : int { kAccessQuery = 1, kAccessSet = 2 };

struct SScpiNode {
    const char* keyword;   // lower-case long form
    int shortLength;       // -1: whole keyword only
    int parent;            // own index of the parent in the level above (0 on level 0)
    int ownIndex;          // position in its level; -1 for the common commands
    int optional;
    int suffix;            // 1: none, 2: numeric suffix allowed
    ScpiHandler handler;   // none for a path node
    int access;
    const SScpiParam* params;
    int paramCount;
};

struct SScpiLevel {
    const SScpiNode* nodes;
    int count;
};

struct SHeaderElement {
    std::size_t start = 0;
    std::size_t length = 0;   // header: alphabetic prefix; parameter: whole token
    std::size_t token = 0;    // whole token length
    int matched = 0;
    int suffix = 0;
};

struct SScpiCommand {
    std::string text;
    int headerCount = 0;
    char first = 0;
    std::vector<SHeaderElement> elements;
    int paramCount = 0;
    bool query = false;
    int error = 0;
    std::vector<SScpiValue> values;
    SScpiResult result;
};

// The command tree in use: the levels in order of depth. Written by RegisterLevels (every
// device constructor registers the same tables), read by the parser.
extern std::atomic<const std::vector<SScpiLevel>*> g_levels;
void RegisterLevels(const std::vector<SScpiLevel>* levels);

// Runs every command of one message (its '\n' included) against g_levels.
void ProcessMessage(const char* message, std::size_t length, IResponseStream* stream,
                    CGenericDevice* device);

// Exposed for tests and the fuzz target.
void NormalizeCommand(std::string& text);
int ParseCommand(SScpiCommand& command);

} // namespace ScpiCore
