// stelvane-demo-settings DIR INPUT_PORT OUTPUT_PORT: writes DIR/Stelvane.cfg for the demo,
// a TCP client input from 127.0.0.1:INPUT_PORT relayed to the caster at
// 127.0.0.1:OUTPUT_PORT, mount point DEMO, user and password "demo", hex display on; and
// DIR/StelvaneExtra.cfg with two extra outputs to the same caster, mount point DEMO2 over
// NTRIP 1.0 and DEMO3 over NTRIP 2.0. Written with the program's own settings code, so the
// passwords are protected as usual.
#include <cstdio>
#include <string>
#include <utility>

#include "platform/AppDir.h"
#include "platform/Text.h"
#include "settings/ExtraSettings.h"
#include "settings/StelvaneSettings.h"

namespace {

bool IsPort(const std::string& text) {
    const int port = platform::AtoI(text);
    return port > 0 && port < 65536 && std::to_string(port) == text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || !IsPort(argv[2]) || !IsPort(argv[3])) {
        std::fprintf(stderr, "usage: stelvane-demo-settings DIR INPUT_PORT OUTPUT_PORT\n");
        return 2;
    }
    const std::string dir = argv[1];
    if (!platform::MakeDirectories(dir)) {
        std::fprintf(stderr, "stelvane-demo-settings: cannot create %s\n", dir.c_str());
        return 1;
    }
    settings::StelvaneSettings values;
    values.nCommType = 2;
    values.strComPort = "COM1";
    values.strComBaud = "115200";
    values.strNetworkIP = "127.0.0.1";
    values.strNetworkPort = argv[2];
    values.strNetworkUser = "demo";
    values.strNetworkPassword = "demo";
    values.strNetworkMountPoint = "DEMO";
    values.strOutputServerIP = "127.0.0.1";
    values.strOutputServerPort = argv[3];
    values.strOutputServerUser = "demo";
    values.strOutputServerPassword = "demo";
    values.strOutputServerMountpoint = "DEMO";
    values.bDisplay = 1;
    values.bHex = 1;
    values.bAutoSave = 0;  // a demo leaves no receive logs behind
    const std::string path = dir + "/" + settings::kSettingsFileName;
    if (!settings::SaveSettingsFile(path, values)) {
        std::fprintf(stderr, "stelvane-demo-settings: cannot write %s\n", path.c_str());
        return 1;
    }
    settings::ExtraSettings extra;
    for (const auto& [mount, protocol] : {std::pair{"DEMO2", "ntrip1"}, {"DEMO3", "ntrip2"}}) {
        settings::ExtraOutputSettings output;
        output.strHost = "127.0.0.1";
        output.strPort = argv[3];
        output.strUser = "demo";
        output.strPassword = "demo";
        output.strMountpoint = mount;
        output.strProtocol = protocol;
        extra.outputs.push_back(output);
    }
    const std::string extraPath = dir + "/" + settings::kExtraSettingsFileName;
    if (!settings::SaveExtraSettingsFile(extraPath, extra)) {
        std::fprintf(stderr, "stelvane-demo-settings: cannot write %s\n", extraPath.c_str());
        return 1;
    }
    return 0;
}
