#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "FlowCore/DevCommand.h"

using namespace FlowCore;

namespace {

// A command that counts the live instances; its id is its serial number.
class CountedCommand : public CDevCommand {
public:
    explicit CountedCommand(std::uint32_t serial) : CDevCommand(OB_SET, 2, 0, 0, serial)
    {
        ++s_alive;
    }
    ~CountedCommand() override { --s_alive; }

    static std::uint32_t Serial(const CDevCommand* command)
    {
        const std::uint8_t* id = command->Head() + 12;
        return id[0] | (id[1] << 8) | (id[2] << 16) | (static_cast<std::uint32_t>(id[3]) << 24);
    }

    static std::atomic<int> s_alive;
};

std::atomic<int> CountedCommand::s_alive{0};

} // namespace

TEST(CSafeSendParameter, OwnsWhatItHolds)
{
    ASSERT_EQ(CountedCommand::s_alive, 0);
    CountedCommand* taken = nullptr;
    {
        CSafeSendParameter holder;
        EXPECT_EQ(holder.Get(), nullptr);
        auto* first = new CountedCommand(1);
        holder.Set(first);
        EXPECT_EQ(holder.Get(), first);
        holder.Set(first); // the same command again stays held
        EXPECT_EQ(CountedCommand::s_alive, 1);

        auto* second = new CountedCommand(2);
        holder.Set(second); // the unsent first one is deleted
        EXPECT_EQ(CountedCommand::s_alive, 1);
        EXPECT_EQ(holder.Get(), second);

        holder.Null(); // handed on: forgotten, not deleted
        EXPECT_EQ(holder.Get(), nullptr);
        EXPECT_EQ(CountedCommand::s_alive, 1);
        taken = second;

        holder.Set(new CountedCommand(3));
        holder.Set(nullptr);
        EXPECT_EQ(CountedCommand::s_alive, 1);
        holder.Set(new CountedCommand(4));
        EXPECT_EQ(CountedCommand::s_alive, 2);
    } // the destructor deletes the held one
    EXPECT_EQ(CountedCommand::s_alive, 1);
    delete taken;
    EXPECT_EQ(CountedCommand::s_alive, 0);
}

// One thread posts commands as a user would change settings, the other takes the latest one and
// hands it to an output that refuses now and then (a full queue); a refused command stays in the
// holder until a newer one replaces it.
TEST(CSafeSendParameter, HandsTheLatestCommandBetweenThreads)
{
    constexpr std::uint32_t kCommands = 20000;
    CSafeSendParameter holder;
    std::atomic<bool> producerDone{false};
    std::vector<std::uint32_t> received;

    std::thread consumer([&] {
        unsigned attempt = 0;
        for (;;) {
            const bool finished = producerDone.load();
            CDevCommand* sent = nullptr;
            {
                std::lock_guard<CSafeSendParameter> lock(holder);
                if (CDevCommand* command = holder.Get()) {
                    if (++attempt % 3 != 0) { // the output accepted it
                        sent = command;
                        holder.Null();
                    }
                }
            }
            if (sent) {
                received.push_back(CountedCommand::Serial(sent));
                delete sent;
            } else if (finished) {
                std::lock_guard<CSafeSendParameter> lock(holder);
                if (!holder.Get())
                    break;
            }
        }
    });

    for (std::uint32_t serial = 1; serial <= kCommands; ++serial) {
        auto* command = new CountedCommand(serial);
        std::lock_guard<CSafeSendParameter> lock(holder);
        holder.Set(command);
    }
    producerDone = true;
    consumer.join();

    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), kCommands); // the last command always gets through
    for (std::size_t i = 1; i < received.size(); ++i)
        ASSERT_LT(received[i - 1], received[i]) << "an older command after a newer one";
    EXPECT_EQ(holder.Get(), nullptr);
    EXPECT_EQ(CountedCommand::s_alive, 0); // every replaced command was deleted
}
