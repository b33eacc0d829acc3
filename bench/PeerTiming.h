#pragma once
// The timing shared by the benchmarks that race a peer program: each named
// side's mean time a run, the output of a peer's command, and a main that
// prints the ratio of the two sides after the runs (below 1: we are faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace quil::bench {

inline std::map<std::string, double>& SecondsPerRun() {
  static std::map<std::string, double> seconds;
  return seconds;
}

// Runs Once per iteration and keeps its mean time under Name ("ours" or the
// peer's name).
template <class Run>
void Timed(benchmark::State& State, const char* Name, Run&& Once) {
  double total = 0;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    Once();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  SecondsPerRun()[Name] = total / static_cast<double>(State.iterations());
}

// What a shell command writes (the first 127 bytes).
inline std::string CommandOutput(const std::string& Command) {
  FILE* pipe = popen(Command.c_str(), "r");
  if (!pipe) return {};
  char buffer[128] = {};
  std::string output(buffer, fread(buffer, 1, sizeof buffer - 1, pipe));
  pclose(pipe);
  return output;
}

// Runs the benchmarks, then prints "<Label> / <Peer> time ratio" for our
// side ("ours") and every other side timed against the peer.
inline int RunAndCompare(int argc, char** argv, const char* Label, const char* Peer) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& seconds = SecondsPerRun();
  if (!seconds.count(Peer)) return 0;
  for (const auto& [name, ours] : seconds) {
    if (name == Peer) continue;
    const std::string label = name == "ours" ? std::string(Label) : std::string(Label) + " (" + name + ")";
    std::printf("%s / %s time ratio: %.2f (%.0f ms against %.0f ms)\n", label.c_str(), Peer, ours / seconds[Peer],
                ours * 1000, seconds[Peer] * 1000);
  }
  return 0;
}

}  // namespace quil::bench
