#pragma once
// The far side of the dialog's input, one per mode: a socat pseudo-terminal (mode 0), a data
// source that connects to the dialog's server (mode 1), and a data source the dialog's client
// connects to (mode 2). Used on the test thread, which also runs the dialog's loop; Send and
// Read block (bounded), so a test sends from a thread of its own while the loop runs.
#include <memory>
#include <optional>
#include <string>

#include "app/StelvaneDlg.h"
#include "tests/channels_net/LoopbackPeer.h"
#include "tests/channels_serial/SocatPtyPair.h"

namespace relaytest {

class RelayFixture;

class InputPeer {
  public:
    virtual ~InputPeer() = default;

    // Before Start: points the dialog's input texts (and mode) at this peer.
    virtual void Configure(app::CStelvaneDlg& dlg) = 0;
    // After Start: makes the connection the mode needs; false when it did not come.
    virtual bool Attach(RelayFixture& fixture, app::CStelvaneDlg& dlg) = 0;
    // Bytes into the dialog's input.
    virtual bool Send(const std::string& bytes) = 0;
    // Bytes the dialog sent into its input (bounded wait).
    virtual std::string Read(std::size_t count) = 0;
    // True when the dialog has closed its end, seen within the bounded wait.
    virtual bool WaitClosedByDialog() = 0;

    // The peer of a mode; mode 0 names its port COM7 through the port table, or by the
    // device path when devicePath is set.
    static std::unique_ptr<InputPeer> ForMode(int mode, bool devicePath = false);
};

// Mode 0: the dialog opens one end of a socat pair.
class SerialPeer : public InputPeer {
  public:
    static constexpr int kPort = 7;
    explicit SerialPeer(bool devicePath) : m_devicePath(devicePath) {}
    void Configure(app::CStelvaneDlg& dlg) override;
    bool Attach(RelayFixture&, app::CStelvaneDlg&) override { return m_pair.Ready(); }
    bool Send(const std::string& bytes) override { return m_pair.WriteFar(bytes); }
    std::string Read(std::size_t count) override { return m_pair.ReadFar(count); }
    bool WaitClosedByDialog() override { return false; }  // a terminal shows no close
    testsupport::SocatPtyPair& Pair() { return m_pair; }

  private:
    bool m_devicePath;
    testsupport::SocatPtyPair m_pair;
};

// Mode 1: connects to the dialog's server (ipv6: at ::1).
class ConnectingPeer : public InputPeer {
  public:
    explicit ConnectingPeer(bool ipv6 = false) : m_ipv6(ipv6) {}
    void Configure(app::CStelvaneDlg& dlg) override;
    bool Attach(RelayFixture& fixture, app::CStelvaneDlg& dlg) override;
    bool Send(const std::string& bytes) override;
    std::string Read(std::size_t count) override { return m_peer->Read(count); }
    bool WaitClosedByDialog() override { return m_peer->WaitClosed(); }
    unsigned Port() const { return m_port; }
    void Close() { m_peer.reset(); }

  private:
    bool m_ipv6;
    unsigned m_port = nettest::UnusedPort();
    std::optional<nettest::RawPeer> m_peer;
};

// Mode 2: listens for the dialog's client (ipv6: on ::1, the dialog given that address).
class ListeningPeer : public InputPeer {
  public:
    explicit ListeningPeer(bool ipv6 = false) : m_ipv6(ipv6), m_listener(ipv6) {}
    void Configure(app::CStelvaneDlg& dlg) override;
    bool Attach(RelayFixture& fixture, app::CStelvaneDlg& dlg) override;
    bool Send(const std::string& bytes) override;
    std::string Read(std::size_t count) override { return m_peer->Read(count); }
    bool WaitClosedByDialog() override { return m_peer->WaitClosed(); }
    nettest::RawListener& Listener() { return m_listener; }
    void Close() { m_peer.reset(); }

  private:
    bool m_ipv6;
    nettest::RawListener m_listener;
    std::optional<nettest::RawPeer> m_peer;
};

}  // namespace relaytest
