#pragma once
// The analyser's SCPI command tree: 190 nodes in six levels (16, 37, 84, 34, 10 and 9), built
// once from its outline (keywords with their short forms, optional and suffix marks, access,
// parameter descriptors and handlers) into the records the parser searches. The tables never
// change after they are built and are shared by every session.

#include <deque>
#include <string>
#include <vector>

#include "ScpiCore/Parser.h"

namespace ScpiSna {

// What a node's handler is, for the resolver that picks the function.
struct SHandlerInfo {
    std::string key;        // path of the node whose handler this is ("SYSTem:ERRor")
    bool answersUndefined;  // the node only answers -113 by design
    bool keywordParameter;  // its first descriptor is a keyword list
};

using HandlerResolver = ScpiCore::ScpiHandler (*)(const SHandlerInfo& info);

class CCommandTree {
public:
    explicit CCommandTree(HandlerResolver resolver);
    const std::vector<ScpiCore::SScpiLevel>& Levels() const { return m_levels; }
    // Path of a node in outline notation ("SENSe<n>:FREQuency:[CW]").
    const std::string& Path(int level, int index) const;
    // Handler key of a node (empty for a path node).
    const std::string& HandlerKey(int level, int index) const;

private:
    std::deque<std::string> m_strings;
    std::deque<std::vector<ScpiCore::SScpiKeyword>> m_keywordLists;
    std::deque<std::vector<ScpiCore::SScpiParam>> m_paramLists;
    std::vector<std::vector<ScpiCore::SScpiNode>> m_nodes;
    std::vector<std::vector<std::string>> m_paths;
    std::vector<std::vector<std::string>> m_keys;
    std::vector<ScpiCore::SScpiLevel> m_levels;
};

// The product tree (handlers of this build, the rest on ScpiPending).
const CCommandTree& SnaTree();

} // namespace ScpiSna
