/*
 * Takes the station folder's lock and, when it is not held, explains why in a message box. The
 * lock comes back in every state, and the caller decides from GetState() whether to go on.
 */
#include "app/StationFolder.h"

#include "controls/MessageBox.h"
#include "platform/Text.h"
#include "platform/Translate.h"

namespace app {

using namespace platform;

FolderLock HoldStationFolder(const std::string& dir) {
    FolderLock folder(dir);
    switch (folder.GetState()) {
        case FolderLock::State::kHeld:
            break;
        case FolderLock::State::kInUse:
            // A positive Holder() is the id of the holding process; otherwise the message only
            // says that another process has the folder.
            if (folder.Holder() > 0) {
                AfxMessageBox(Format(Tr("文件夹%s正由进程%d使用，一个站点文件夹只能运行一个程序！"),
                                     dir.c_str(), static_cast<int>(folder.Holder())));
            } else {
                AfxMessageBox(
                    Format(Tr("文件夹%s正由另一个进程使用，一个站点文件夹只能运行一个程序！"),
                           dir.c_str()));
            }
            break;
        case FolderLock::State::kFailed:
            AfxMessageBox(Format(Tr("无法锁定文件夹%s，请检查！"), dir.c_str()) + "\n" +
                          folder.Problem());
            break;
    }
    return folder;
}

}  // namespace app
