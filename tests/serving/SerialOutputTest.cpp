// The serial radio output: pieces cut at whole frames, and the stream written to a socat
// pseudo-terminal that takes it slower than it comes (only whole frames arrive, the drops
// are counted and said) and that goes away and comes back under the same port name.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/EpollLoop.h"
#include "platform/SerialPortTable.h"
#include "serving/SerialOutput.h"
#include "tests/channels_serial/SocatPtyPair.h"
#include "tools/Rtcm3Messages.h"

namespace {

using namespace std::chrono_literals;
using serving::Clock;
using serving::FrameSplitter;
using serving::SerialOutput;

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A frame whose payload carries its sequence number, so that order and gaps show.
std::string Frame(std::size_t payload, unsigned number) {
    std::string body(payload, '\x05');
    body[0] = static_cast<char>(number >> 8);
    body[1] = static_cast<char>(number & 0xff);
    return tools::FrameRtcm3(body);
}

// The sequence numbers of a stream made of whole frames; empty when it is not.
std::vector<unsigned> NumbersOf(const std::string& stream) {
    std::vector<unsigned> numbers;
    for (std::size_t pos = 0; pos < stream.size();) {
        if (pos + 6 > stream.size() || static_cast<std::uint8_t>(stream[pos]) != 0xd3) return {};
        const std::size_t size = (((static_cast<std::uint8_t>(stream[pos + 1]) & 3u) << 8) |
                                  static_cast<std::uint8_t>(stream[pos + 2])) +
                                 6;
        if (pos + size > stream.size()) return {};
        numbers.push_back((static_cast<std::uint8_t>(stream[pos + 3]) << 8) |
                          static_cast<std::uint8_t>(stream[pos + 4]));
        pos += size;
    }
    return numbers;
}

TEST(FrameSplitter, PiecesAreWholeFramesOrShortRunsOfOtherBytes) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::size_t> sizes;  // of the pieces, over all chunks
    };
    const std::string f100 = Frame(94, 1), f600 = Frame(594, 2);
    const Case cases[] = {
        {"frames one by one", {f100 + f600 + f100}, {100, 600, 100}},
        {"a frame cut by the chunk waits for its end",
         {f100 + f600.substr(0, 10), f600.substr(10)},
         {100, 600}},
        {"a cut inside the header", {f100.substr(0, 2), f100.substr(2)}, {100}},
        {"other bytes before a frame", {"abc" + f100}, {3, 100}},
        {"a long run of other bytes", {std::string(2500, 'x')}, {1024, 1024, 452}},
    };
    for (const Case& c : cases) {
        FrameSplitter splitter;
        std::vector<std::size_t> sizes;
        std::string joined, sent;
        for (const auto& chunk : c.chunks) {
            sent += chunk;
            for (const auto& piece : splitter.Add(Bytes(chunk))) {
                sizes.push_back(piece.size());
                joined += piece;
            }
        }
        EXPECT_EQ(sizes, c.sizes) << c.name;
        EXPECT_EQ(joined, sent) << c.name;
    }
}

TEST(SerialOutput, PortNamesGoThroughThePortTable) {
    ASSERT_TRUE(platform::SerialPortTable::Override(240, "/tmp/stelvane-radio"));
    EXPECT_EQ(SerialOutput::DevicePathOf("COM240"), "/tmp/stelvane-radio");
    EXPECT_EQ(SerialOutput::DevicePathOf("com33"), "/dev/ttyUSB0");
    EXPECT_EQ(SerialOutput::DevicePathOf("/dev/ttyAMA0"), "/dev/ttyAMA0");
    EXPECT_EQ(SerialOutput::DevicePathOf("COM99999999"), "");
    platform::SerialPortTable::ClearOverrides();
}

class SerialOutputTest : public ::testing::Test {
  protected:
    static constexpr int kPort = 250;

    void SetUp() override {
        output.SetTextSink([this](const std::string& line) { lines.push_back(line); });
        // The tick runs often here, so that a port that comes back is found at once.
        tick = loop.AddTimer(20ms, [this] { output.OnTick(Clock::now()); });
    }
    void TearDown() override {
        output.Stop();
        loop.RemoveTimer(tick);
        platform::SerialPortTable::ClearOverrides();
    }
    bool Said(const std::string& text) const {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    platform::EpollLoop loop;
    SerialOutput output{"radio", "COM250", 9600};
    std::vector<std::string> lines;
    platform::EventLoop::TimerId tick = 0;
};

TEST_F(SerialOutputTest, ABaudRateTheLineCannotHaveKeepsItOffWithALine) {
    SerialOutput odd("radio", "COM250", 12345);
    std::vector<std::string> said;
    odd.SetTextSink([&](const std::string& line) { said.push_back(line); });
    EXPECT_FALSE(odd.Start());
    EXPECT_EQ(said, std::vector<std::string>{"cannot write to COM250: no such baud rate 12345"});
    odd.OnTick(Clock::now());
    EXPECT_EQ(said.size(), 1u) << "not tried again";
}

TEST_F(SerialOutputTest, ALineSlowerThanTheStreamGetsWholeFramesInOrderAndTheDropsAreSaid) {
    testsupport::SocatPtyPair pair;
    ASSERT_TRUE(pair.Ready()) << "socat did not start";
    ASSERT_TRUE(platform::SerialPortTable::Override(kPort, pair.PortPath()));
    ASSERT_TRUE(output.Start());
    ASSERT_TRUE(Said("writing to COM250 at 9600 baud"));

    // Nobody reads the far end yet: the line's buffers fill and the output has to choose.
    constexpr unsigned kFrames = 2000;
    std::string sent;
    for (unsigned i = 0; i < kFrames; ++i) sent += Frame(994, i);
    for (std::size_t at = 0; at < sent.size(); at += 5000) {
        const auto chunk = Bytes(sent).subspan(at, std::min<std::size_t>(5000, sent.size() - at));
        output.Send(chunk, Clock::now());
        ASSERT_LE(output.Waiting(), output.QueueLimit() + 1000);
    }
    ASSERT_GT(output.DroppedFrames(), 0u);

    std::string got;
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline &&
           !(output.Waiting() == 0 && got.size() + output.DroppedBytes() == sent.size())) {
        loop.RunUntil([] { return false; }, 10ms);
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(pair.FarFd(), buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_EQ(got.size() + output.DroppedBytes(), sent.size());
    const auto numbers = NumbersOf(got);
    ASSERT_FALSE(numbers.empty()) << "not whole frames";
    EXPECT_EQ(numbers.size() + output.DroppedFrames(), kFrames);
    for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_LT(numbers[i - 1], numbers[i]);
    EXPECT_EQ(numbers.front(), 0u);  // the oldest are dropped, never the one being written

    // Said at the first tick, then once a minute while it lasts, with the count since.
    const auto dropLines = [this] {
        std::vector<std::string> said;
        for (const auto& line : lines)
            if (line.find("dropped") != std::string::npos) said.push_back(line);
        return said;
    };
    ASSERT_EQ(dropLines(),
              std::vector<std::string>{std::to_string(output.DroppedFrames()) + " frames (" +
                                       std::to_string(output.DroppedBytes()) +
                                       " bytes) dropped: the line is slower "
                                       "than the stream"});
    const auto framesBefore = output.DroppedFrames();
    for (std::size_t at = 0; at < sent.size(); at += 5000)
        output.Send(Bytes(sent).subspan(at, std::min<std::size_t>(5000, sent.size() - at)),
                    Clock::now());
    ASSERT_GT(output.DroppedFrames(), framesBefore);
    output.OnTick(Clock::now());
    EXPECT_EQ(dropLines().size(), 1u) << "within the minute";
    output.OnTick(Clock::now() + 2min);
    ASSERT_EQ(dropLines().size(), 2u);
    EXPECT_EQ(
        dropLines()[1].find(std::to_string(output.DroppedFrames() - framesBefore) + " frames ("),
        0u);
}

TEST_F(SerialOutputTest, APortThatGoesAwayIsReopenedWhenItComesBack) {
    auto first = std::make_unique<testsupport::SocatPtyPair>();
    ASSERT_TRUE(first->Ready()) << "socat did not start";
    ASSERT_TRUE(platform::SerialPortTable::Override(kPort, first->PortPath()));
    ASSERT_TRUE(output.Start());
    const std::string before = Frame(200, 1) + Frame(300, 2);
    output.Send(Bytes(before), Clock::now());
    EXPECT_EQ(first->ReadFar(before.size()), before);

    first->Stop();  // the adapter is pulled
    ASSERT_TRUE(loop.RunUntil([&] { return Said("port lost"); }, 10s));
    EXPECT_EQ(output.ClientCount(), 0u);
    output.Send(Bytes(Frame(100, 3)), Clock::now());  // nowhere to go; nothing breaks

    testsupport::SocatPtyPair second;  // it comes back, under the same name
    ASSERT_TRUE(second.Ready()) << "socat did not start";
    ASSERT_TRUE(platform::SerialPortTable::Override(kPort, second.PortPath()));
    ASSERT_TRUE(loop.RunUntil([&] { return Said("port back: writing to COM250"); }, 10s));
    const std::string after = Frame(400, 4) + Frame(50, 5);
    output.Send(Bytes(after), Clock::now());
    EXPECT_EQ(second.ReadFar(after.size()), after);
    EXPECT_EQ(output.ClientCount(), 1u);
}

}  // namespace
