#pragma once
// A python3 HTTP peer that logs every request it gets and answers what the
// test tells it to (rest_peer.py beside this file).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/json/Json.h"
#include "foundation/runtime/StringList.h"
#include "platform/rest/DSRestClient.h"
#include "tests/common/LoopbackPeer.h"

namespace quil::test {

struct TLoggedRequest {
  std::string Method;
  std::string Target;
  std::vector<std::string> Segments;  // of the path, decoded by the peer
  std::string Query;
  std::string Body;
  std::string Auth;  // "user:password" of a basic authorization
};

class RestPeer : public PythonPeer {
public:
  RestPeer() : PythonPeer(QUIL_SOURCE_DIR "/tests/platform/rest/rest_peer.py") {}

  // The next answers: "200 OK" and the body, say.
  void Answer(const std::string& Status, const std::string& Body) const {
    WriteFile(Dir.Path() / "answer", Status + "\n" + Body);
  }

  std::vector<TLoggedRequest> Requests() const {
    std::vector<TLoggedRequest> requests;
    TStringList lines;
    lines.SetText(Read("requests.log"));
    for (const std::string& line : lines) {
      auto json = TJsonBaseObject::ParseUtf8(line);
      auto* o = dynamic_cast<TJsonObject*>(json.get());
      if (!o) continue;
      TLoggedRequest r{o->GetString("method"), o->GetString("target"), {},
                       o->GetString("query"),  o->GetString("body"),   o->GetString("auth")};
      const TJsonArray* segments = o->GetArray("segments");
      for (int i = 0; i < segments->Count(); ++i) r.Segments.push_back(segments->GetString(i));
      requests.push_back(std::move(r));
    }
    return requests;
  }
  TLoggedRequest Last() const {
    auto all = Requests();
    return all.empty() ? TLoggedRequest{} : all.back();
  }
};

// A python3 HTTP peer whose answers never end, in the way Mode names
// (hostile_peer.py beside this file).
class HostilePeer : public PythonPeer {
public:
  explicit HostilePeer(const std::string& Mode)
      : PythonPeer(QUIL_SOURCE_DIR "/tests/platform/rest/hostile_peer.py", {Mode}) {}
};

// A python3 HTTP relay to a server on 127.0.0.1 that holds each answer after
// the first bytes of its body until the test lets it go (relay_peer.py
// beside this file).
class RelayPeer : public PythonPeer {
public:
  RelayPeer(int UpstreamPort, int FirstBytes)
      : PythonPeer(QUIL_SOURCE_DIR "/tests/platform/rest/relay_peer.py",
                   {std::to_string(UpstreamPort), std::to_string(FirstBytes)}) {}
  // Whether an answer is held, and the length of its body.
  bool Holding() const { return std::filesystem::exists(Dir.Path() / "held"); }
  int64_t HeldLength() const { return std::stoll(Read("held")); }
  // The held answer goes on, and every later one passes whole.
  void LetGo() const { WriteFile(Dir.Path() / "go", ""); }
};

// A connection to a fresh peer for each test.
class RestPeerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_GT(Peer.Port, 0) << "the python peer did not start";
    Connection.SetHost("127.0.0.1");
    Connection.SetPort(Peer.Port);
  }
  RestPeer Peer;
  TDSRestConnection Connection;
};

}  // namespace quil::test
