#pragma once
// Makes one established TCP connection of the test's network namespace die without a word:
// an nftables table whose input hook drops every packet to or from one local port, in both
// directions, while every other connection (a new login included) passes. Restore() lets it
// live again; the table goes with the object.
namespace deadlinktest {

class LinkCutter {
  public:
    LinkCutter() = default;
    ~LinkCutter() { Restore(); }
    LinkCutter(const LinkCutter&) = delete;
    LinkCutter& operator=(const LinkCutter&) = delete;

    // Drops the connection whose one end is this local port; false when nft failed.
    bool Cut(unsigned port);
    void Restore();

  private:
    bool m_cut = false;
};

// The local port of the established connection to 127.0.0.1:remotePort in the calling
// process's namespace (from /proc/self/net/tcp), or 0 when there is none.
unsigned LocalPortOfConnectionTo(unsigned remotePort);

}  // namespace deadlinktest
