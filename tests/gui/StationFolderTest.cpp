// The window on a station folder: a second one on a folder in use says in a box which process
// runs it and does not start; a folder that cannot be locked is named with the reason; a free
// folder is taken without a word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "app/StationFolder.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"

namespace {

using platform::FolderLock;

struct StationFolderCase {
    const char* name;
    bool inUse;         // another holder has the folder (a lock of its own, as a process's)
    const char* under;  // the folder below the temporary one ("" for itself)
    bool held;
    // How the box's text begins ("@" stands for the folder, "#" for the pid); "" for no box.
    // The system's reason comes last, in the system's language.
    const char* box;
};

const StationFolderCase kCases[] = {
    {"free folder", false, "", true, ""},
    {"folder in use", true, "", false, "文件夹@正由进程#使用，一个站点文件夹只能运行一个程序！"},
    {"folder that cannot be locked", false, "/missing", false,
     "无法锁定文件夹@，请检查！\ncannot open @/.stelvane.lock: "},
};

std::string Filled(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
    if (const auto at = text.find('#'); at != std::string::npos) {
        text.replace(at, 1, std::to_string(::getpid()));
    }
    return text;
}

TEST(StationFolder, TheWindowTakesAFreeFolderOnly) {
    for (const StationFolderCase& c : kCases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir temp;
        testsupport::MessageBoxRecorder boxes;
        const std::string dir = temp.Str() + c.under;
        std::optional<FolderLock> first;
        if (c.inUse) {
            ASSERT_TRUE(first.emplace(dir).Held());
        }

        const FolderLock lock = app::HoldStationFolder(dir);
        EXPECT_EQ(lock.Held(), c.held);
        const std::vector<std::string> texts = boxes.Texts();
        if (*c.box) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_TRUE(texts[0].starts_with(Filled(c.box, dir))) << texts[0];
        } else {
            EXPECT_TRUE(texts.empty());
        }
    }
}

}  // namespace
