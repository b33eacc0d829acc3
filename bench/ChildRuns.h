#pragma once
// What the benchmarks that measure in processes of their own share: the
// program starts itself again with an argument naming one measure, and the
// child prints the CPU seconds of a run: the first run of the fresh process
// (cold) or the median of its steady state (warm). The parent interleaves
// the children of all measures in random order, repeats them and reports
// medians.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quil::bench {

// Every process, parent or child, allocates under the same malloc policy.
// malloc raises its thresholds for mapping and for giving memory back to
// the system as the process frees large blocks, so each benchmark would run
// under a policy left by the ones before it (libxml2's large invoice ran
// twice as fast alone as after the samples). Fixed thresholds, at the
// values a long-running process ends up with, give every run the same heap.
inline void FixMallocPolicy() {
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

inline double ProcessCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The child's side: the CPU seconds of one Run, the first of the process
// for "cold"; for "warm", after WarmUps runs, the median of at least MinRuns
// runs, more while they take less than 0.2 s together (up to 1,000).
inline double TimeChildRuns(const std::string& Mode, const std::function<void()>& Run, int WarmUps = 3,
                            size_t MinRuns = 5) {
  const auto timed = [&] {
    const double start = ProcessCpuSeconds();
    Run();
    return ProcessCpuSeconds() - start;
  };
  if (Mode == "cold") return timed();
  for (int i = 0; i < WarmUps; ++i) timed();
  std::vector<double> times;
  for (double spent = 0; times.size() < MinRuns || (spent < 0.2 && times.size() < 1000);) {
    times.push_back(timed());
    spent += times.back();
  }
  std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
  return times[times.size() / 2];
}

inline std::string SelfPath() {
  char path[4096];
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (size <= 0) throw std::runtime_error("cannot find this program");
  return std::string(path, static_cast<size_t>(size));
}

// The parent's side: this program run again with Argument; the seconds it printed.
inline double ChildRun(const std::string& Argument) {
  const std::string command = "'" + SelfPath() + "' " + Argument;
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) throw std::runtime_error("cannot start " + command);
  double seconds = -1;
  const int read = std::fscanf(child, "%lf", &seconds);
  if (::pclose(child) != 0 || read != 1 || seconds < 0) throw std::runtime_error("child run failed: " + command);
  return seconds;
}

// A child's argument, --cold=REQUEST or --warm=REQUEST: true with its mode
// and request when the program runs as a child.
inline bool ChildArgument(int argc, char** argv, std::string& Mode, std::string& Request) {
  for (int i = 1; i < argc; ++i)
    for (const char* mode : {"cold", "warm"})
      if (std::strncmp(argv[i], "--", 2) == 0 && std::strncmp(argv[i] + 2, mode, 4) == 0 && argv[i][6] == '=') {
        Mode = mode;
        Request = argv[i] + 7;
        return true;
      }
  return false;
}

inline bool HasFlag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
  return false;
}

// The console's report, keeping the median of every benchmark by its name
// ("mode/..."), split at its first '/': the mode, and the rest.
class MedianReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median" || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      const size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      // Manual times are in seconds whatever the display unit.
      FMedians[name.substr(slash + 1)][name.substr(0, slash)] = run.real_accumulated_time / run.iterations;
    }
  }

protected:
  // The seconds of the measure's median in the mode, or 0 when not run.
  double Median(const std::string& Measure, const std::string& Mode) const {
    const auto found = FMedians.find(Measure);
    if (found == FMedians.end() || !found->second.count(Mode)) return 0;
    return found->second.at(Mode);
  }
  const std::map<std::string, std::map<std::string, double>>& Medians() const { return FMedians; }

private:
  std::map<std::string, std::map<std::string, double>> FMedians;
};

// Runs what Register(repetitions) registers, interleaved in random order,
// aggregates only, Repetitions times unless --benchmark_repetitions says
// otherwise, reported by the reporter MakeReporter gives.
inline int RunInterleaved(int argc, char** argv, int Repetitions, const std::function<void(int)>& Register,
                          const std::function<std::unique_ptr<benchmark::BenchmarkReporter>()>& MakeReporter) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0) Repetitions = std::max(1, std::atoi(argv[i] + 24));
  std::vector<char*> args(argv, argv + argc);
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  if (!HasFlag(argc, argv, "--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
  if (!HasFlag(argc, argv, "--benchmark_report_aggregates_only")) args.push_back(aggregates.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  Register(Repetitions);
  const std::unique_ptr<benchmark::BenchmarkReporter> reporter = MakeReporter();
  benchmark::RunSpecifiedBenchmarks(reporter.get());
  benchmark::Shutdown();
  return 0;
}

}  // namespace quil::bench
