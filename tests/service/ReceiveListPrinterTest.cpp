#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/ColorListBox.h"
#include "service/ReceiveListPrinter.h"

namespace {

using app::kDataLineColour;
using app::kEventLineColour;

// A reporter whose output stream is a string: each line without its time stamp.
class CapturedReporter {
  public:
    CapturedReporter() : m_out(::open_memstream(&m_buffer, &m_size)), m_reporter(m_out, m_out) {}
    ~CapturedReporter() {
        std::fclose(m_out);
        std::free(m_buffer);
    }
    service::ConsoleReporter& Reporter() { return m_reporter; }

    std::vector<std::string> Lines() {
        std::fflush(m_out);
        std::vector<std::string> lines;
        std::istringstream in(std::string(m_buffer, m_size));
        for (std::string line; std::getline(in, line);) {
            // "YYYY-MM-DD HH:MM:SS " comes first.
            lines.push_back(line.size() > 20 ? line.substr(20) : line);
        }
        return lines;
    }

  private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_out;
    service::ConsoleReporter m_reporter;
};

TEST(ReceiveListPrinter, ReportsEachNewEventLineOnce) {
    CapturedReporter captured;
    app::CColorListBox list;
    {
        service::ReceiveListPrinter printer(list, captured.Reporter());
        list.AddColoredLine("D3 00 13", kDataLineColour);
        list.AddColoredLine("连接被断开", kEventLineColour);
        // A row changed later is no new event: its colour set again, a data row turned red.
        list.SetItemData(1, kEventLineColour);
        list.SetItemData(0, kEventLineColour);
        // The full list drops its oldest row; the lines added afterwards still count.
        list.DeleteString(0);
        list.AddColoredLine("连接被断开", kEventLineColour);
        list.ResetContent();
        list.AddColoredLine("multi\nline", kEventLineColour);
    }
    list.AddColoredLine("after the printer has gone", kEventLineColour);

    const std::vector<std::string> expected{"event: 连接被断开", "event: 连接被断开",
                                            "event: multi line"};
    EXPECT_EQ(captured.Lines(), expected);
}

}  // namespace
