#pragma once
// The output caster's address and login, filled by the dialog at Start and copied into the
// uplink. A plain value; the password in it is never written to a status text or a log.
#include <string>

struct ServerInfo {
    std::string strServerIP;    // host name or dotted IPv4 address, resolved at every attempt
    int nServerPort = 0;        // TCP port; outside 1..65535 every attempt fails
    std::string strUser;        // user name of the Basic authorization
    std::string strPassword;    // password of the request line and the Basic authorization
    std::string strMountpoint;  // mount point that receives the data; the station name in texts
    bool bTls = false;          // TLS over the connection; never a fall-back to plain TCP
    std::string strCaFile;      // with bTls: a private caster's CA file, or empty
};
