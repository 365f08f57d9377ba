#include <gtest/gtest.h>

#include <algorithm>

#include "platform/SerialPortTable.h"
#include "platform/Text.h"
#include "tests/channels_serial/SocatPtyPair.h"
#include "tests/support/TempDir.h"

namespace {

using platform::SerialPortTable;

TEST(SerialPortTableTest, FixedTableNamesTheLinuxDevices) {
    const struct {
        int nPort;
        const char* path;
    } cases[] = {
        {1, "/dev/ttyS0"},
        {32, "/dev/ttyS31"},
        {33, "/dev/ttyUSB0"},
        {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"},
        {97, "/dev/ttyAMA0"},
        {128, "/dev/ttyAMA31"},
        {129, "/dev/rfcomm0"},
        {160, "/dev/rfcomm31"},
        {161, ""},
        {254, ""},
        {0, ""},
        {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialPortTable::DefaultDevicePath(c.nPort), c.path) << "COM" << c.nPort;
}

class SerialPortListTest : public ::testing::Test {
  protected:
    void TearDown() override { SerialPortTable::ClearOverrides(); }
    testsupport::SocatPtyPair pair;
    testsupport::TempDir dir;
};

TEST_F(SerialPortListTest, ShowsAnsweringPortsAscendingWithTheirDevices) {
    ASSERT_TRUE(pair.Ready());
    const std::string plainFile = (dir.Path() / "not-a-tty").string();
    testsupport::WriteFile(plainFile, "x");

    ASSERT_TRUE(SerialPortTable::Override(200, pair.PortPath()));
    ASSERT_TRUE(SerialPortTable::Override(3, pair.FarPath()));
    ASSERT_TRUE(SerialPortTable::Override(100, (dir.Path() / "missing").string()));
    ASSERT_TRUE(SerialPortTable::Override(101, plainFile));
    EXPECT_FALSE(SerialPortTable::Override(255, pair.PortPath()));
    EXPECT_FALSE(SerialPortTable::Override(0, pair.PortPath()));

    const auto ports = SerialPortTable::List();
    std::vector<int> numbers;
    for (const auto& entry : ports) {
        const int nPort = platform::AtoI(entry.substr(3));
        EXPECT_EQ(entry, platform::Format("COM%d (%s)", nPort,
                                          SerialPortTable::DevicePath(nPort).c_str()));
        EXPECT_GE(nPort, 1);
        EXPECT_LE(nPort, 254);
        if (!numbers.empty()) {
            EXPECT_GT(nPort, numbers.back()) << entry;
        }
        numbers.push_back(nPort);
    }
    const auto has = [&](int n) {
        return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
    };
    EXPECT_TRUE(has(3));
    EXPECT_TRUE(has(200));
    EXPECT_FALSE(has(100)) << "a missing device does not answer";
    EXPECT_FALSE(has(101)) << "a plain file is no serial line";
}

}  // namespace
