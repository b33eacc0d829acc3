#pragma once
// A python3 HTTP peer that logs every request it gets and answers what the
// test tells it to (rest_peer.py beside this file).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "foundation/StringList.h"
#include "tests/net/NetTestPeers.h"

namespace quil::test {

struct TLoggedRequest {
  std::string Method;
  std::string Target;
  std::vector<std::string> Segments;  // of the path, decoded by the peer
  std::string Query;
  std::string Body;
  std::string Auth;  // "user:password" of a basic authorization
};

class RestPeer {
public:
  RestPeer() {
    Program = std::make_unique<nettest::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", QUIL_SOURCE_DIR "/tests/platform/rest/rest_peer.py",
                                 Work.Path.string()},
        Work.Path / "peer.log");
    if (nettest::WaitForFile(Work.Path / "port")) Port = std::stoi(nettest::ReadFile(Work.Path / "port"));
  }

  // The next answers: "200 OK" and the body, say.
  void Answer(const std::string& Status, const std::string& Body) const {
    nettest::WriteFile(Work.Path / "answer", Status + "\n" + Body);
  }

  std::vector<TLoggedRequest> Requests() const {
    std::vector<TLoggedRequest> requests;
    TStringList lines;
    lines.SetText(nettest::ReadFile(Work.Path / "requests.log"));
    for (const std::string& line : lines) {
      auto json = TJsonBaseObject::ParseUtf8(line);
      auto* o = dynamic_cast<TJsonObject*>(json.get());
      if (!o) continue;
      TLoggedRequest r{o->GetString("method"), o->GetString("target"), {}, o->GetString("query"),
                       o->GetString("body"), o->GetString("auth")};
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

  nettest::TempDir Work;
  std::unique_ptr<nettest::ChildProcess> Program;
  int Port = 0;
};

}  // namespace quil::test
