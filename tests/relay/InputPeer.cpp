/*
 * Implements the per-mode input peers. ForMode picks the peer class from the mode number,
 * Configure writes the matching input fields into the dialog before Start, and Attach makes or
 * waits for the connection after Start. The network peers send through SendBounded, so a dialog
 * that stops reading shows up as a failed Send rather than a hung test.
 */
#include "tests/relay/InputPeer.h"

#include <sys/socket.h>
#include <sys/time.h>

#include "platform/SerialPortTable.h"
#include "tests/relay/RelayFixture.h"

namespace relaytest {

namespace {

// A source whose dialog stopped reading must fail the test, not block it.
bool SendBounded(nettest::RawPeer& peer, const std::string& bytes) {
    // With a 10-second SO_SNDTIMEO, a send blocked that long returns an error and SendAll reports
    // false.
    const timeval limit{10, 0};
    ::setsockopt(peer.Fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return peer.SendAll(bytes);
}

}  // namespace

std::unique_ptr<InputPeer> InputPeer::ForMode(int mode, bool devicePath) {
    // Any mode other than 0 or 1 gets the listening peer, which the dialog's client connects to.
    switch (mode) {
        case 0:
            return std::make_unique<SerialPeer>(devicePath);
        case 1:
            return std::make_unique<ConnectingPeer>();
        default:
            return std::make_unique<ListeningPeer>();
    }
}

void SerialPeer::Configure(app::CStelvaneDlg& dlg) {
    dlg.m_nCommType = 0;
    if (m_devicePath) {
        dlg.m_strComPort = m_pair.PortPath();
    } else {
        // Without a device path, COM7 is mapped to the pty's path in the port table, so the dialog
        // resolves the COM name to this pair.
        platform::SerialPortTable::Override(kPort, m_pair.PortPath());
        dlg.m_strComPort = "COM" + std::to_string(kPort);
    }
    dlg.m_strComBaud = "115200";
}

void ConnectingPeer::Configure(app::CStelvaneDlg& dlg) {
    dlg.m_nCommType = 1;
    dlg.m_strNetworkPort = std::to_string(m_port);
}

bool ConnectingPeer::Attach(RelayFixture& fixture, app::CStelvaneDlg& dlg) {
    // Counted before connecting, so only a join line added by this connection ends the wait.
    const int joined = RelayFixture::CountLines(dlg, "有客户端接入");
    m_peer = nettest::RawPeer::Connect(m_port, m_ipv6);
    if (m_peer->Fd() < 0) return false;
    return fixture.WaitFor([&] { return RelayFixture::CountLines(dlg, "有客户端接入") > joined; });
}

bool ConnectingPeer::Send(const std::string& bytes) {
    return SendBounded(*m_peer, bytes);
}

void ListeningPeer::Configure(app::CStelvaneDlg& dlg) {
    dlg.m_nCommType = 2;
    dlg.m_strNetworkIP = m_ipv6 ? "::1" : "127.0.0.1";
    dlg.m_strNetworkPort = std::to_string(m_listener.Port());
}

bool ListeningPeer::Attach(RelayFixture&, app::CStelvaneDlg&) {
    m_peer = m_listener.Accept();
    return m_peer.has_value();
}

bool ListeningPeer::Send(const std::string& bytes) {
    return SendBounded(*m_peer, bytes);
}

}  // namespace relaytest
