// uplink_driver: runs one uplink by hand, the way the dialog drives it, with no window.
//   uplink_driver HOST PORT MOUNT USER PASSWORD [TICK_MS]
// Forwards standard input to the caster while connected (as the dialog forwards its input),
// calls OnReconnectTimer every TICK_MS (5000, the dialog's period) and prints every status
// text with a time stamp. SIGINT or SIGTERM: Stop, then exit.
#include <fcntl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/EpollLoop.h"
#include "platform/MessageTarget.h"
#include "platform/Text.h"
#include "uplink/CStaticReferenceStation_Client.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s HOST PORT MOUNT USER PASSWORD [TICK_MS]\n", argv[0]);
        return 2;
    }
    const int tickMs = argc > 6 ? platform::AtoI(argv[6]) : 5000;
    platform::EpollLoop loop;
    platform::MessageTarget status(&loop);
    status.OnMessage(WM_UPLINK_STATUS, [](WPARAM w, LPARAM) -> LRESULT {
        std::printf("%s %s\n", platform::LocalTimeStamp().c_str(),
                    reinterpret_cast<const char*>(w));
        std::fflush(stdout);
        return 0;
    });

    CStaticReferenceStation_Client uplink(&loop);
    ServerInfo info;
    info.strServerIP = argv[1];
    info.nServerPort = platform::AtoI(argv[2]);
    info.strMountpoint = argv[3];
    info.strUser = argv[4];
    info.strPassword = argv[5];
    uplink.SetServerInfo(info);
    uplink.m_hStatusWnd = status.GetSafeHwnd();
    uplink.m_nStatusMsg = WM_UPLINK_STATUS;

    long long forwarded = 0;
    bool inputOpen = true;
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    platform::EventLoop::WatchId input = 0;
    input = loop.Watch(STDIN_FILENO, platform::EventLoop::kReadable, [&](unsigned) {
        BYTE buffer[8096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0 && uplink.IsConnected()) {
            uplink.SendData(buffer, static_cast<int>(n));
            forwarded += n;
        } else if (n == 0) {
            loop.Unwatch(input);
            inputOpen = false;
        }
    });
    loop.AddTimer(std::chrono::milliseconds(tickMs), [&] { uplink.OnReconnectTimer(); });

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    loop.Watch(signalFd, platform::EventLoop::kReadable, [&](unsigned) { loop.Quit(); });

    if (!uplink.Start()) std::fprintf(stderr, "no connect thread could be made\n");
    loop.Run();
    uplink.m_bAutoConnect = 0;
    uplink.Close();
    std::printf("%s forwarded %lld bytes, dropped %llu, input %s\n",
                platform::LocalTimeStamp().c_str(), forwarded,
                static_cast<unsigned long long>(uplink.DroppedBytes()),
                inputOpen ? "open" : "ended");
    return 0;
}
