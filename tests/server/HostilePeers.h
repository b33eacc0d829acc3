#pragma once
// Slow legitimate clients beside hostile ones, run against a server on
// 127.0.0.1 by tests/server/hostile_peers.py (each peer on a thread of its
// own); what each connection heard.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

namespace quil::test {

struct PeerEnd {
  std::string Kind;
  int Number = 0;
  int Round = 0;
  bool Legit = false;
  double Seconds = 0;
  // "OK" for a legitimate answer taken whole; else the status line (and
  // the answer's body), or the error that ended the connection.
  std::string Heard;
};

// Runs the plan (hostile_peers.py's lines) against Port; one end per
// connection.
inline std::vector<PeerEnd> RunPeers(int Port, bool Tls, const std::string& Plan) {
  TempDir dir;
  WriteFile(dir.File("plan.txt"), Plan);
  const RunResult run = Run({"/usr/bin/python3", std::string(QUIL_SOURCE_DIR) + "/tests/server/hostile_peers.py",
                             std::to_string(Port), Tls ? "1" : "0", dir.File("plan.txt")});
  EXPECT_EQ(run.ExitStatus, 0) << run.Output;
  std::vector<PeerEnd> ends;
  for (const std::string& line : Lines(run.Output)) {
    std::istringstream fields(line);
    PeerEnd end;
    std::string legit, seconds;
    if (!std::getline(fields, end.Kind, '\t') || !(fields >> end.Number >> end.Round >> legit >> seconds)) continue;
    fields.ignore(1);
    std::getline(fields, end.Heard);
    end.Legit = legit == "1";
    end.Seconds = std::stod(seconds);
    ends.push_back(end);
  }
  return ends;
}

}  // namespace quil::test
