#pragma once
// The statistics institute's service played by python3's http.server over
// TLS (ibge_peer.py), from the data files of the states and municipalities.
#include <string>
#include <vector>

#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/TlsPeers.h"

namespace quil::test {

inline const std::string IbgeDataDir = std::string(QUIL_DATA_DIR) + "/ibge";

class IbgePeer : public PythonPeer {
public:
  explicit IbgePeer(const SelfSignedCert& Cert, bool Tls13 = false)
      : PythonPeer(PeerScript("ibge_peer.py"), Args(Cert, Tls13)) {}
  // The service's address, with a prefix that changes its answers.
  std::string Url(const std::string& Prefix = "") const { return "https://127.0.0.1:" + std::to_string(Port) + Prefix; }
  // Every request path, in order.
  std::vector<std::string> Requests() const { return Lines(Read("requests")); }

private:
  static std::vector<std::string> Args(const SelfSignedCert& Cert, bool Tls13) {
    std::vector<std::string> args = {Cert.Cert, Cert.Key, IbgeDataDir};
    if (Tls13) args.push_back("--tls13");
    return args;
  }
};

}  // namespace quil::test
