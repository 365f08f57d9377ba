// What the program stores does not depend on the language: Stelvane.cfg, StelvaneExtra.cfg,
// the source-table cache, the receive log and the send text are byte for byte the same
// whichever language wrote them, and one language reads what the other wrote unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/DialogTexts.h"
#include "app/Resource.h"
#include "app/StelvaneDlg.h"
#include "platform/AppDir.h"
#include "platform/EpollLoop.h"
#include "tests/i18n/LanguageScope.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"
#include "tools/DemoStream.h"

namespace {

using namespace std::chrono_literals;
using platform::Language;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file of a folder by name; receive logs, named by the time, under one name.
std::map<std::string, std::string> FilesIn(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        files[entry.path().extension() == ".DAT" ? "receive log" : name] = ReadFile(entry.path());
    }
    return files;
}

// One session of the dialog in language in dir: it loads what lies there, receives a
// second of the stream (written to the receive log), stores its settings with the
// mount-point field as shown, fetches the source table, and saves the send text and the
// extra outputs. Passwords stay empty: a protected one differs at every save.
void RunSession(Language language, const std::string& dir, std::string* shownMountPoint) {
    i18ntest::LanguageScope scope(language);
    platform::SetProgramDirectory(dir);
    platform::EpollLoop loop;
    testsupport::MessageBoxRecorder boxes;
    app::CStelvaneDlg dlg(&loop);
    dlg.m_listSerialPorts = [] { return std::vector<std::string>{"COM33 (/dev/ttyUSB0)"}; };
    ASSERT_TRUE(dlg.Create());
    *shownMountPoint = dlg.GetDlgItem(app::IDC_MOUNT_POINT)->GetWindowText();

    const std::string stream =
        tools::MakeDemoStationSecond(std::chrono::system_clock::time_point{} + 1700000000s, 0);
    dlg.SendMessage(WM_CHANNEL_DATA, reinterpret_cast<WPARAM>(stream.data()),
                    static_cast<LPARAM>(stream.size()));
    dlg.UpdateData(TRUE);
    dlg.m_strNetworkPassword.clear();
    dlg.m_strOutputServerPassword.clear();
    dlg.m_strSendText = "$PASHS,RT3,1077,ON";
    dlg.SaveSettings();
    dlg.SaveSendText();

    if (!fs::exists(dir + "/sourcetable.dat")) {
        const std::string table = ReadFile(STELVANE_SOURCE_TABLE);
        dlg.m_bGetSourceTable = 1;
        dlg.OnSourceTableData(reinterpret_cast<const BYTE*>(table.data()),
                              static_cast<int>(table.size()));
    }
    if (dlg.m_extraSettings.outputs.empty()) {
        dlg.m_extraSettings.outputs = {{1, "caster.example.net", "2101", "bob", "", "MNT2"}};
    }
    dlg.SaveExtraSettings();
    dlg.DestroyWindow();
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
}

TEST(StoredFiles, AreTheSameInBothLanguages) {
    testsupport::TempDir chinese, english, chineseThenEnglish, englishThenChinese;
    std::string shown;
    RunSession(Language::kChinese, chinese.Str(), &shown);
    EXPECT_EQ(shown, app::kMountPointPrompt);
    RunSession(Language::kEnglish, english.Str(), &shown);
    EXPECT_EQ(shown, "Select a mount point or update the list");

    const auto written = FilesIn(chinese.Str());
    ASSERT_EQ(written.size(), 5u) << "settings, extra settings, cache, log, send text";
    EXPECT_NE(written.at("Stelvane.cfg").find(app::kMountPointPrompt), std::string::npos)
        << "the placeholder is stored in Chinese";
    EXPECT_EQ(FilesIn(english.Str()), written);

    // Each language reads what the other wrote and writes it back unchanged.
    for (const auto& [first, second, dir] :
         {std::tuple{Language::kChinese, Language::kEnglish, chineseThenEnglish.Str()},
          std::tuple{Language::kEnglish, Language::kChinese, englishThenChinese.Str()}}) {
        RunSession(first, dir, &shown);
        const auto before = FilesIn(dir);
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == ".DAT") fs::remove(entry.path());
        }
        RunSession(second, dir, &shown);
        EXPECT_EQ(FilesIn(dir), before);
    }
}

}  // namespace
