#pragma once
// Parses a document the case needs, reporting the parser's error and the text when it fails.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "OrbelanCommon/XmlDom.h"

namespace xmltest {

inline std::unique_ptr<PLCore::CXmlDom> MustParse(std::string_view text)
{
    std::string error;
    auto dom = PLCore::CXmlDom::Parse(text, &error);
    EXPECT_TRUE(dom) << error << "\n" << text;
    return dom;
}

} // namespace xmltest
