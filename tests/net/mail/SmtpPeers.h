#pragma once
// The SMTP peers of the mail tests: the scripted peer for exact command
// traces (smtp_peer.py) and a real server, aiosmtpd (smtp_server.py), whose
// messages python3's email package reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/TlsPeers.h"

namespace quil::test {

// The scripted peer; Scenario is the JSON the script reads.
class SmtpPeer : public PythonPeer {
public:
  explicit SmtpPeer(const std::string& Scenario, const SelfSignedCert* Cert = nullptr)
      : PythonPeer(PeerScript("smtp_peer.py"), Args(Scenario, Cert)) {}

  std::string PortText() const { return std::to_string(Port); }
  // The trace lines with one tag ("C: ", "S: ", "D: "), without it. Call
  // once the client has hung up and the peer has ended (Finish).
  std::vector<std::string> Tagged(const std::string& Tag) const {
    std::vector<std::string> out;
    for (const std::string& line : Lines(Read("trace")))
      if (line.starts_with(Tag)) out.push_back(line.substr(Tag.size()));
    return out;
  }
  std::vector<std::string> Commands() const { return Tagged("C: "); }
  std::vector<std::string> Data() const { return Tagged("D: "); }
  // Waits for the peer to end by itself, after its last connection.
  bool Finish() const { return WaitForExit(Proc); }

private:
  static std::vector<std::string> Args(const std::string& Scenario, const SelfSignedCert* Cert) {
    std::vector<std::string> args = {Scenario};
    if (Cert) {
      args.push_back(Cert->Cert);
      args.push_back(Cert->Key);
    }
    return args;
  }
};

// The scenario of a server that accepts everything a send needs. Rules (JSON
// rules joined by commas) come first and so answer before the others; EHLO
// gets the Ehlo lines.
inline std::string AcceptingServer(const std::string& Rules = "",
                                   const std::string& Ehlo = R"(["250-peer", "250 8BITMIME"])", int Connections = 1) {
  return R"({"conns": )" + std::to_string(Connections) + R"(, "rules": [)" + Rules + (Rules.empty() ? "" : ",") +
         R"(
    {"match": "EHLO .*", "reply": )" +
         Ehlo + R"(},
    {"match": "MAIL FROM:.*", "reply": ["250 2.1.0 Ok"]},
    {"match": "RCPT TO:.*", "reply": ["250 2.1.5 Ok"]},
    {"match": "DATA", "reply": ["354 End data with <CR><LF>.<CR><LF>"]},
    {"match": "\\.", "reply": ["250 2.0.0 Ok: queued"]},
    {"match": "NOOP|RSET", "reply": ["250 2.0.0 Ok"]},
    {"match": "QUIT", "reply": ["221 2.0.0 Bye"]}]})";
}

// aiosmtpd with the given options (see smtp_server.py).
class SmtpServer : public PythonPeer {
public:
  explicit SmtpServer(const std::vector<std::string>& Options = {})
      : PythonPeer(PeerScript("smtp_server.py"), Options) {}

  std::string PortText() const { return std::to_string(Port); }
  bool HasMessage(int N) const { return std::filesystem::exists(Dir.Path() / ("msg-" + std::to_string(N) + ".json")); }
  std::string MessageFile(int N) const { return (Dir.Path() / ("msg-" + std::to_string(N) + ".eml")).string(); }
  std::string Envelope(int N) const { return Read("msg-" + std::to_string(N) + ".json"); }
};

// What python3's email package reads in a message file: one line per
// header asked for (decoded), the tree of content types, and one line per
// leaf part with its type, disposition, file name, content ID and decoded
// bytes in hexadecimal.
inline std::vector<std::string> ReadMessage(const std::string& File) {
  return Lines(Shell("/usr/bin/python3 - '" + File + "' <<'EOF'\n" + R"(import sys
from email import message_from_bytes, policy
msg = message_from_bytes(open(sys.argv[1], "rb").read(), policy=policy.default)
for name in ("From", "To", "Cc", "Bcc", "Subject", "Reply-To", "Disposition-Notification-To", "Return-Receipt-To",
             "X-mailer", "X-Priority"):
    if msg[name] is not None:
        print("%s: %s" % (name, msg[name]))
def tree(part):
    if part.is_multipart():
        return part.get_content_type() + "[" + ",".join(tree(p) for p in part.iter_parts()) + "]"
    return part.get_content_type()
print("Tree: " + tree(msg))
for part in msg.walk():
    if part.is_multipart():
        continue
    print("Part: %s|%s|%s|%s|%s|%s" % (part.get_content_type(), part.get_content_disposition(), part.get_filename(),
          part.get("Content-ID"), part.get_content_charset(), part.get_payload(decode=True).hex()))
)" + "\nEOF\n"));
}

}  // namespace quil::test
