/*
 * Checks a ring buffer through its public calls alone, comparing what for_each yields with a plain
 * vector. FillWrapped first moves the front away from the start of the array, so growth, removal
 * and swapping meet a front that is not at slot 0. Each test then reads the ring back from front
 * to back, or through back and at.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "Controller/RingBuffer.h"

using Controller::CRingBuffer;

namespace {

std::vector<int> Contents(const CRingBuffer<int>& ring)
{
    std::vector<int> values;
    ring.for_each([&](int v) { values.push_back(v); });
    return values;
}

// A ring whose front has moved on, so that its values wrap around the end of the array.
void FillWrapped(CRingBuffer<int>& ring, int first, int count)
{
    // Ten pushes and ten pops leave the ring empty with its front at slot 10. In an array of 16,
    // twelve values then take slots 10 to 15 and 0 to 5.
    for (int i = 0; i < 10; ++i)
        ring.push_back(-1);
    for (int i = 0; i < 10; ++i)
        ring.pop_front();
    for (int i = 0; i < count; ++i)
        ring.push_back(first + i);
}

} // namespace

TEST(RingBuffer, KeepsOrderWhenItGrowsWhileWrapped)
{
    CRingBuffer<int> ring;
    FillWrapped(ring, 0, 12);   // the first array holds 16 values
    // Values 12 to 15 fill the 16 slots; pushing 16 forces the growth while the contents are still
    // split.
    for (int i = 12; i < 40; ++i)
        ring.push_back(i);
    std::vector<int> expected;
    for (int i = 0; i < 40; ++i)
        expected.push_back(i);
    EXPECT_EQ(Contents(ring), expected);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(ring.take_front(), i);
    EXPECT_TRUE(ring.empty());
}

TEST(RingBuffer, RemovesInPlaceAndKeepsTheOthersInOrder)
{
    const struct {
        const char* name;
        void (*remove)(CRingBuffer<int>&);
        std::vector<int> expected;
    } cases[] = {
        {"odd values", [](CRingBuffer<int>& r) { EXPECT_EQ(r.erase_if([](int v) { return v % 2; }), 5u); },
         {0, 2, 4, 6, 8}},
        {"nothing", [](CRingBuffer<int>& r) { EXPECT_EQ(r.erase_if([](int) { return false; }), 0u); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"odd values, the kept ones changed",
         [](CRingBuffer<int>& r) {
             // Odd values return true before the multiplication is reached. Even ones are changed
             // through the reference, and the comma makes the result false, so 4 stays as 40.
             EXPECT_EQ(r.erase_if([](int& v) { return v % 2 || (v *= 10, false); }), 5u);
         },
         {0, 20, 40, 60, 80}},
        {"the front", [](CRingBuffer<int>& r) { r.erase(0); }, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"the middle", [](CRingBuffer<int>& r) { r.erase(7); }, {0, 1, 2, 3, 4, 5, 6, 8, 9}},
        {"the last", [](CRingBuffer<int>& r) { r.erase(9); }, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRingBuffer<int> ring;
        FillWrapped(ring, 0, 10);
        c.remove(ring);
        EXPECT_EQ(Contents(ring), c.expected);
        EXPECT_EQ(ring.back(), c.expected.back());
        // A push after the removal shows that the end moved back with the size.
        ring.push_back(100);
        EXPECT_EQ(ring[ring.size() - 1], 100);
        EXPECT_EQ(ring.back(), 100);
    }
}

TEST(RingBuffer, SwapsContentsAndChecksIndices)
{
    CRingBuffer<int> a, b;
    FillWrapped(a, 1, 3);
    b.push_back(7);
    a.swap(b);
    EXPECT_EQ(Contents(a), std::vector<int>{7});
    EXPECT_EQ(Contents(b), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(b.at(2), 3);
    EXPECT_THROW(b.at(3), std::out_of_range);
    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_THROW(b.at(0), std::out_of_range);
}
