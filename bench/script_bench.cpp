// The script interpreter against two interpreters of other languages run
// without their compilers to machine code: node --jitless (the target: at
// most 5 times its time) and lua5.4. Two programs, the same in each
// language: a loop of 10,000,000 passes doing integer arithmetic, a test and
// a string append, and a recursive fib(32). A peer's time is the wall time
// of its whole process less the time of the same process running an empty
// program; every figure is the median of its repetitions. Ours is the time
// to run an already compiled script (compiling takes well under a
// millisecond).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/report/script/ScriptTestModule.h"

extern char** environ;

namespace {

using quil::test::MakeScript;

const char* const kLoopPascal =
    "var i, n: Integer; s: String;\n"
    "begin\n"
    "  n := 0; s := '';\n"
    "  for i := 1 to 10000000 do\n"
    "  begin\n"
    "    n := (n + i * 3) mod 1000003;\n"
    "    if i mod 100 = 0 then s := '';\n"
    "    s := s + 'x';\n"
    "  end;\n"
    "  Print(n);\n"
    "end.";

const char* const kFibPascal =
    "function fib(n: Integer): Integer;\n"
    "begin\n"
    "  if n < 2 then Result := n else Result := fib(n - 1) + fib(n - 2);\n"
    "end;\n"
    "begin\n"
    "  Print(fib(32));\n"
    "end.";

const char* const kLoopJs =
    "let n = 0, s = ''; for (let i = 1; i <= 10000000; i++) { n = (n + i * 3) % 1000003; "
    "if (i % 100 === 0) s = ''; s = s + 'x'; } console.log(n);";
const char* const kFibJs = "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } console.log(fib(32));";
const char* const kLoopLua =
    "local n, s = 0, '' for i = 1, 10000000 do n = (n + i * 3) % 1000003 "
    "if i % 100 == 0 then s = '' end s = s .. 'x' end print(n)";
const char* const kFibLua =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end print(fib(32))";

void Ours(benchmark::State& state, const char* text) {
  std::unique_ptr<quil::TzkwScript> script = MakeScript("PascalScript", text);
  if (!script->Compile()) {
    state.SkipWithError(script->ErrorMsg().c_str());
    return;
  }
  for (auto _ : state) {
    quil::test::TTestModule::Output().clear();
    script->Execute();
  }
}

// Runs a program to its end, its output thrown away; false when it could
// not start or failed.
bool RunPeer(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Peer(benchmark::State& state, std::vector<std::string> argv) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = RunPeer(argv);
    const auto end = std::chrono::steady_clock::now();
    if (!ok) {
      state.SkipWithError(("cannot run " + argv[0]).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

// The median time of every run, by name.
class MedianReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
        Medians[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> Medians;
};

void Register(const char* name, void (*fn)(benchmark::State&, const char*), const char* text) {
  benchmark::RegisterBenchmark(name, fn, text)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
}

void RegisterPeer(const char* name, std::vector<std::string> argv) {
  benchmark::RegisterBenchmark(name, Peer, std::move(argv))
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(5);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Register("loop/ours", Ours, kLoopPascal);
  Register("fib/ours", Ours, kFibPascal);
  RegisterPeer("loop/node", {"node", "--jitless", "-e", kLoopJs});
  RegisterPeer("fib/node", {"node", "--jitless", "-e", kFibJs});
  RegisterPeer("start/node", {"node", "--jitless", "-e", ""});
  RegisterPeer("loop/lua", {"lua5.4", "-e", kLoopLua});
  RegisterPeer("fib/lua", {"lua5.4", "-e", kFibLua});
  RegisterPeer("start/lua", {"lua5.4", "-e", ""});
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& m = reporter.Medians;
  auto at = [&m](const std::string& name) { return m.count(name) ? m.at(name) : -1.0; };
  std::printf("\nMedian times (ms); a peer's without its start-up; ratio = ours / peer (target for node: <= 5)\n");
  for (const char* program : {"loop", "fib"}) {
    const double ours = at(std::string(program) + "/ours");
    for (const char* peer : {"node", "lua"}) {
      const double total = at(std::string(program) + "/" + peer);
      const double start = at(std::string("start/") + peer);
      if (ours <= 0 || total <= 0 || start < 0) {
        std::printf("%-5s vs %-5s: not measured\n", program, peer);
        continue;
      }
      const double net = total - start;
      std::printf("%-5s vs %-5s: ours %8.1f, peer %8.1f (start-up %.1f), ratio %.2f\n", program, peer, ours, net, start,
                  ours / net);
    }
  }
  return 0;
}
