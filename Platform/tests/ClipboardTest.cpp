/*
 * Checks that the static Clipboard hands text to the installed backend and returns its answer, and
 * reports failure when none is installed.
 */
#include <gtest/gtest.h>

#include "Platform/Clipboard.h"

using namespace Platform;

namespace {

struct RecordingClipboard : IClipboardBackend {
    std::string text;
    bool accept = true;
    bool setText(const std::string& t) override
    {
        if (accept)
            text = t;
        return accept;
    }
};

} // namespace

TEST(Clipboard, WithoutBackendNothingIsPlacedAndItSaysSo)
{
    ASSERT_EQ(Clipboard::backend(), nullptr);
    EXPECT_FALSE(Clipboard::setText("текст"));
}

TEST(Clipboard, InstalledBackendReceivesTheTextAndItsAnswer)
{
    RecordingClipboard b;
    Clipboard::setBackend(&b);
    EXPECT_TRUE(Clipboard::setText("Частота\t12,5"));
    EXPECT_EQ(b.text, "Частота\t12,5");
    b.accept = false;
    EXPECT_FALSE(Clipboard::setText("refused"));
    EXPECT_EQ(b.text, "Частота\t12,5");
    // The backend is a local of this test, so it is uninstalled before it goes out of scope.
    Clipboard::setBackend(nullptr);
    EXPECT_FALSE(Clipboard::setText("gone"));
}
