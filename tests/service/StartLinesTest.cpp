// The lines stelvaned prints before each Start: every input mode, and zero, one and five
// outputs (the main output and the four extra ones), never a password or a user name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/DialogTexts.h"
#include "service/StartLines.h"

namespace {

using app::NtripRequestKind;
using settings::ExtraOutputSettings;
using settings::ExtraSettings;
using settings::StelvaneSettings;

// Every secret and user name of the cases; none may ever be printed.
constexpr const char* kSecrets[] = {"in-secret", "in-user",      "main-secret",
                                    "main-user", "extra-secret", "extra-user"};

// A TCP client station with one caster; each case changes what it is about.
StelvaneSettings Station() {
    StelvaneSettings values;
    // Across the cases 0 reads as serial, 1 as TCP server, 2 as TCP client and 3 as NTRIP client;
    // 7 is reported as unknown.
    values.nCommType = 2;
    values.strComPort = "COM1";
    values.strComBaud = "115200";
    values.strNetworkIP = "127.0.0.1";
    values.strNetworkPort = "5555";
    values.strNetworkUser = "in-user";
    values.strNetworkPassword = "in-secret";
    values.strNetworkMountPoint = "MNT1";
    // A non-blank address is what lets the main output relay; cases that blank it expect none.
    values.strOutputServerIP = "caster.example.net";
    values.strOutputServerPort = "2101";
    values.strOutputServerUser = "main-user";
    values.strOutputServerPassword = "main-secret";
    values.strOutputServerMountpoint = "MNT1";
    return values;
}

// Builds an extra caster output on port 2102 carrying the extra secrets; tls is an int, as bTls
// is.
ExtraOutputSettings Extra(const char* host, const char* mount, const char* protocol, int tls) {
    ExtraOutputSettings output;
    output.strHost = host;
    output.strPort = "2102";
    output.strUser = "extra-user";
    output.strPassword = "extra-secret";
    output.strMountpoint = mount;
    output.strProtocol = protocol;
    output.bTls = tls;
    return output;
}

// change edits the station's defaults in place before StartLines runs; lines holds the expected
// strings in order.
struct StartLinesCase {
    const char* name;
    std::function<void(StelvaneSettings&, ExtraSettings&)> change;
    NtripRequestKind request;
    std::vector<std::string> lines;  // "tag: text"
};

const StartLinesCase kCases[] = {
    {"serial port by name, its device from the port table",
     [](StelvaneSettings& v, ExtraSettings&) {
         // The expected line shows COM33 resolved to /dev/ttyUSB0 from the port table.
         v.nCommType = 0;
         v.strComPort = "COM33";
     },
     NtripRequestKind::kStream,
     {"input: serial COM33 (/dev/ttyUSB0) 115200 baud",
      "output main: MNT1@caster.example.net:2101, NTRIP 1.0"}},
    {"serial device path as typed",
     [](StelvaneSettings& v, ExtraSettings&) {
         v.nCommType = 0;
         // The spaces around a typed path are trimmed, and a path is printed as given, with no
         // device in parentheses.
         v.strComPort = " /dev/ttyAMA0 ";
         v.strComBaud = "9600";
     },
     NtripRequestKind::kStream,
     {"input: serial /dev/ttyAMA0 9600 baud",
      "output main: MNT1@caster.example.net:2101, NTRIP 1.0"}},
    {"serial port without a device",
     [](StelvaneSettings& v, ExtraSettings&) {
         v.nCommType = 0;
         // COM200 has no entry in the table, so the line says no device.
         v.strComPort = "COM200";
     },
     NtripRequestKind::kStream,
     {"input: serial COM200 (no device) 115200 baud",
      "output main: MNT1@caster.example.net:2101, NTRIP 1.0"}},
    {"TCP server",
     [](StelvaneSettings& v, ExtraSettings&) { v.nCommType = 1; },
     NtripRequestKind::kStream,
     {"input: TCP server on port 5555", "output main: MNT1@caster.example.net:2101, NTRIP 1.0"}},
    {"TCP client: the input's TLS is the NTRIP client's alone",
     [](StelvaneSettings& v, ExtraSettings& x) {
         // The spaces are trimmed. The TLS flag and version 2 are absent from the line, since they
         // belong to the NTRIP client input alone.
         v.strNetworkIP = " 127.0.0.1 ";
         x.bInputTls = 1;
         x.nInputNtripVersion = 2;
     },
     NtripRequestKind::kStream,
     {"input: TCP client 127.0.0.1:5555", "output main: MNT1@caster.example.net:2101, NTRIP 1.0"}},
    {"NTRIP client, version 2 over TLS, a list entry's mount point",
     [](StelvaneSettings& v, ExtraSettings& x) {
         v.nCommType = 3;
         v.strNetworkIP = "caster.example.net";
         v.strNetworkPort = "2101";
         // Only the part before the first slash, MNT1, is printed as the mount point.
         v.strNetworkMountPoint = "MNT1/RTCM 3.2/GPS+GLO";
         x.nInputNtripVersion = 2;
         x.bInputTls = 1;
     },
     NtripRequestKind::kStream,
     {"input: NTRIP client caster.example.net:2101/MNT1, NTRIP 2.0, TLS",
      "output main: MNT1@caster.example.net:2101, NTRIP 1.0"}},
    {"NTRIP client asking for the source table",
     [](StelvaneSettings& v, ExtraSettings&) {
         v.nCommType = 3;
         // With the prompt as mount point and a source-table request, the line names the source
         // table instead of a mount point, and still uses the station's host, port and version
         // 1.0.
         v.strNetworkMountPoint = app::kMountPointPrompt;
     },
     NtripRequestKind::kSourceTable,
     {"input: NTRIP client 127.0.0.1:5555, the source table, NTRIP 1.0",
      "output main: MNT1@caster.example.net:2101, NTRIP 1.0"}},
    {"unknown input type",
     [](StelvaneSettings& v, ExtraSettings&) { v.nCommType = 7; },
     NtripRequestKind::kStream,
     {"input: none, the input type 7 is unknown: nothing is read",
      "output main: MNT1@caster.example.net:2101, NTRIP 1.0"}},
    {"zero outputs: no caster address, no extra output",
     [](StelvaneSettings& v, ExtraSettings&) { v.strOutputServerIP = "  "; },
     NtripRequestKind::kStream,
     {"input: TCP client 127.0.0.1:5555",
      "output main: none, the caster's address is empty: nothing is relayed"}},
    {"one output: the main output's protocol and TLS",
     [](StelvaneSettings& v, ExtraSettings& x) {
         // The mount point is trimmed to MNT7; ntrip2 reads as NTRIP 2.0 and bMainTls adds TLS.
         v.strOutputServerMountpoint = " MNT7 ";
         x.strMainProtocol = "ntrip2";
         x.bMainTls = 1;
     },
     NtripRequestKind::kStream,
     {"input: TCP client 127.0.0.1:5555",
      "output main: MNT7@caster.example.net:2101, NTRIP 2.0, TLS"}},
    {"one output: ntrip1 reads as NTRIP 1.0",
     [](StelvaneSettings&, ExtraSettings& x) { x.strMainProtocol = "ntrip1"; },
     NtripRequestKind::kStream,
     {"input: TCP client 127.0.0.1:5555", "output main: MNT1@caster.example.net:2101, NTRIP 1.0"}},
    {"five outputs: the main one and four extra ones",
     [](StelvaneSettings&, ExtraSettings& x) {
         // The main output comes first, then the extras in vector order. A disabled extra says
         // disabled; one with an empty host is still listed, as none.
         x.outputs = {Extra("a.example.net", "MNT2", "ntrip2", 1),
                      Extra("b.example.net", "MNT3", "ntrip1", 0),
                      Extra("c.example.net", "MNT4", "ntrip2", 0), Extra("", "MNT5", "ntrip1", 0)};
         x.outputs[2].bEnabled = 0;
     },
     NtripRequestKind::kStream,
     {"input: TCP client 127.0.0.1:5555", "output main: MNT1@caster.example.net:2101, NTRIP 1.0",
      "output MNT2@a.example.net:2102: NTRIP 2.0, TLS", "output MNT3@b.example.net:2102: NTRIP 1.0",
      "output MNT4@c.example.net:2102: disabled",
      "output MNT5@:2102: none, the caster's address is empty"}},
    {"no main output, an extra output still relays",
     [](StelvaneSettings& v, ExtraSettings& x) {
         // Unlike the disabled case further down, the main line drops "nothing is relayed" because
         // an enabled extra output still relays.
         v.strOutputServerIP = "";
         x.outputs = {Extra("a.example.net", "MNT2", "ntrip1", 0)};
     },
     NtripRequestKind::kStream,
     {"input: TCP client 127.0.0.1:5555", "output main: none, the caster's address is empty",
      "output MNT2@a.example.net:2102: NTRIP 1.0"}},
    {"shaped outputs: a line each after the outputs, none for one that does not relay",
     [](StelvaneSettings&, ExtraSettings& x) {
         // Shaping lines follow all output lines, main first. MNT3 has no shaping and MNT4 is
         // disabled, so neither gets a line; the station ID and MSM4 are joined by " | ".
         x.mainShaping.messages = {1074, 1230};
         x.outputs = {Extra("a.example.net", "MNT2", "ntrip1", 0),
                      Extra("b.example.net", "MNT3", "ntrip1", 0),
                      Extra("c.example.net", "MNT4", "ntrip1", 0)};
         x.outputs[0].shaping.msm4 = true;
         x.outputs[0].shaping.stationId = 12;
         x.outputs[2].shaping.msm4 = true;
         x.outputs[2].bEnabled = 0;
     },
     NtripRequestKind::kStream,
     {"input: TCP client 127.0.0.1:5555", "output main: MNT1@caster.example.net:2101, NTRIP 1.0",
      "output MNT2@a.example.net:2102: NTRIP 1.0", "output MNT3@b.example.net:2102: NTRIP 1.0",
      "output MNT4@c.example.net:2102: disabled", "shaping main: messages 1074,1230",
      "shaping MNT2@a.example.net:2102: station ID 12 | MSM4"}},
    {"shaped local outputs: a line each that is enabled, named as its own lines name it",
     [](StelvaneSettings&, ExtraSettings& x) {
         x.localOutputs.resize(3);
         x.localOutputs[0].shaping.msm4 = true;  // a caster on the main mount point
         x.localOutputs[1].strKind = "tcp";
         x.localOutputs[1].strListen = "[::]:2103";
         x.localOutputs[1].shaping.messages = {1005, 1074};
         x.localOutputs[2].shaping.msm4 = true;
         x.localOutputs[2].bEnabled = 0;
     },
     NtripRequestKind::kStream,
     {"input: TCP client 127.0.0.1:5555", "output main: MNT1@caster.example.net:2101, NTRIP 1.0",
      "shaping local MNT1@0.0.0.0:2102: MSM4", "shaping local [::]:2103: messages 1005,1074"}},
    {"no main output, the only extra output disabled",
     [](StelvaneSettings& v, ExtraSettings& x) {
         // With no caster address and the only extra disabled, the main line says nothing is
         // relayed.
         v.strOutputServerIP = "";
         x.outputs = {Extra("a.example.net", "MNT2", "ntrip1", 0)};
         x.outputs[0].bEnabled = 0;
     },
     NtripRequestKind::kStream,
     {"input: TCP client 127.0.0.1:5555",
      "output main: none, the caster's address is empty: nothing is relayed",
      "output MNT2@a.example.net:2102: disabled"}},
};

TEST(StartLines, SayWhatTheRunReadsAndWhereItRelays) {
    for (const StartLinesCase& c : kCases) {
        SCOPED_TRACE(c.name);
        StelvaneSettings values = Station();
        ExtraSettings extra;
        c.change(values, extra);
        std::vector<std::string> got;
        // Every line is checked against every secret as it is built, so a leak is reported even
        // when the list also differs.
        for (const service::StartLine& line : service::StartLines(values, extra, c.request)) {
            got.push_back(line.tag + ": " + line.text);
            for (const char* secret : kSecrets) {
                EXPECT_EQ(got.back().find(secret), std::string::npos) << got.back();
            }
        }
        // The whole list is compared, so its order and its count of lines both matter.
        EXPECT_EQ(got, c.lines);
    }
}

}  // namespace
