#pragma once
// The one way the benchmarks measure. A comparison sets our side against one
// or more peers on a list of cases. Every figure comes from a fresh child
// process: a round runs every case of every side, cold and warm, each in a
// process of its own, all of them shuffled into a random order, so that a
// busy moment of the machine falls on any side alike. A peer never runs in
// the same process as our code: the library peers are functions of the
// separate program bench_peers, which links none of our libraries, and the
// others are programs of their own (curl, python3, node, lua).
//
//   cold   the first call in a fresh process, heap and caches untouched
//          (or, for a side timed as a whole process, the process from its
//          start to its answer);
//   warm   the median of the calls after a few to warm up, in one process.
//
// Each round gives one ratio per case, mode and peer (our figure over the
// peer's: above 1, we are slower); the report gives the median, minimum and
// maximum of the per-round ratios, the median times and peak memory of each
// side, the target where there is one, and the machine's load average
// while the rounds ran.
//
// A benchmark program registers the functions its children run, lets
// RunChild take over when it was started as a child, sets up what its
// sides share (data files, a server) and calls Compare. The options of
// every benchmark program:
//   --rounds=N   rounds (default 7)
//   --only=TEXT  only the cases whose name contains TEXT
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quil::bench {

enum class TMode { Cold, Warm };

// What a side's figures measure: wall-clock time, or the processor time of
// its process (steadier on a busy machine, for work that runs in one
// process without waiting).
enum class TClock { Wall, Cpu };

// A prepared call: what a child times. Preparing (reading its files,
// building its input) is not timed.
using TCall = std::function<void()>;
using TPrepare = std::function<TCall(const std::string& Case)>;

// Makes Name a function the children of this program can run.
void Register(const std::string& Name, TPrepare Prepare);

// A call whose every run needs something put in place first (a fresh
// object to fill, ...), which the clock leaves out: Setup runs before each
// timed Call.
struct TSetUpCall {
  std::function<void()> Setup;
  TCall Call;
};
void RegisterSetUp(const std::string& Name, std::function<TSetUpCall(const std::string& Case)> Prepare);

// When the program was started as a child (--child=NAME ...), runs it and
// gives its exit code; otherwise nothing. The first thing main does after
// registering its functions.
std::optional<int> RunChild(int argc, char** argv);

// Values the parent hands to every child ("--param=NAME=VALUE"): the
// scratch folder of the case files ("dir"), a server's URL, and so on.
void SetParam(const std::string& Name, const std::string& Value);
// An unknown name is an error that stops the program.
const std::string& Param(const std::string& Name);

// The scratch folder of the cases, made by the parent and removed with it:
// the case "x" is the folder <dir>/x with its documents, read in the order
// of their names.
const std::string& ScratchFolder();
std::string CaseFolder(const std::string& Case);
void WriteCaseFile(const std::string& Case, const std::string& Name, const std::string& Bytes);
std::vector<std::string> CaseFiles(const std::string& Case);
std::vector<std::string> CaseTexts(const std::string& Case);
std::string ReadFile(const std::string& Path);

// Keeps the compiler from dropping a result nobody reads.
void Keep(const void* Value);
template <class T>
void Keep(const T& Value) {
  Keep(static_cast<const void*>(&Value));
}

// One run of a step: the case, the mode, and how the comparison times it.
struct TRun {
  std::string Case;
  TMode Mode = TMode::Cold;
  TClock Clock = TClock::Cpu;
  int WarmUp = 2;
  int WarmCalls = 5;
  double WarmSeconds = 0.25;
};
using TCommand = std::function<std::vector<std::string>(const TRun& Run)>;

// How a program that times itself is told to time a run: the mode ("cold"
// or "warm"), the clock ("wall" or "cpu"), the warm-up, the least count of
// warm calls and the least seconds they take; the last arguments of its
// command. A python peer hands them to peer_timing.py.
std::vector<std::string> TimingArguments(const TRun& Run);

// One process of a side's round.
struct TStep {
  std::string Label;
  TCommand Command;
  // The child prints the seconds of its call (cold) or its median call
  // (warm); otherwise the figure is the whole process, from its start to
  // its end, and its warm figure the same. On the processor clock a whole
  // process counts the processor time it took (user and system).
  bool TimesItself = true;
  // The cold figure is the process from its start to its answer (on the
  // processor clock: to its end), not the call the child timed.
  bool ColdIsProcess = false;
  // Checks the output of a run; a run that fails the check, or fails, stops
  // the benchmark.
  std::function<bool(const std::string& Output)> Check;
};

// A function of this program (ours) or of bench_peers, run in a child.
TStep Ours(const std::string& Function);
TStep Peer(const std::string& Function);
// Another program; one that times itself prints the seconds of its call
// as the run asks (the first call, or the median after the warm-up).
TStep Program(const std::string& Label, TCommand Command, bool TimesItself);

// A side: its steps run one after the other in each round; its figure is
// their sum, its peak memory the largest of theirs.
struct TSide {
  std::string Name;
  std::vector<TStep> Steps;
};

struct TPeer {
  TSide Side;
  // Targets for our figure over the peer's, per mode.
  std::optional<double> ColdTarget;
  std::optional<double> WarmTarget;
};

struct TComparison {
  std::string Title;
  std::vector<std::string> Cases;
  std::vector<TMode> Modes = {TMode::Cold, TMode::Warm};
  TClock Clock = TClock::Cpu;
  TSide Ours;
  std::vector<TPeer> Peers;
  // The most our side's process may take at its peak, per case and mode;
  // 0 for no limit.
  std::function<int64_t(const std::string& Case, TMode Mode)> OursPeakLimit;
  // The warm figure: the median of at least this many calls and of this
  // many seconds, after WarmUp calls.
  int WarmCalls = 5;
  double WarmSeconds = 0.25;
  int WarmUp = 2;
};

// The program's options (--rounds, --only) and the scratch folder; before
// anything is written to the folder.
void Initialize(int argc, char** argv);

// Runs the rounds of every comparison, interleaved, and prints the report;
// 0 when every run succeeded (whether the targets were met or not).
int Compare(const std::vector<TComparison>& Comparisons);

// A server in a process of its own, which the benchmark's process starts
// and stops: the children that measure are then started by a process
// holding little memory, and their peaks count only their own, while the
// server's work is on no side's processor time. Serve runs in the new
// process: it starts the server, tells Ready its port and serves until the
// process is stopped (it never returns).
class TServerProcess {
public:
  using TReady = std::function<void(int Port)>;
  explicit TServerProcess(const std::function<void(const TReady& Ready)>& Serve);
  ~TServerProcess();
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  int Port() const { return FPort; }

private:
  int FPid = -1;
  int FPort = 0;
};

// A program serving on 127.0.0.1, given a free port: Command makes its
// shell command from the port. It is started by the benchmark's process and
// stopped (SIGTERM) with the object, which is made once the port takes
// connections.
class TServerProgram {
public:
  explicit TServerProgram(const std::function<std::string(int Port)>& Command);
  ~TServerProgram();
  TServerProgram(const TServerProgram&) = delete;
  TServerProgram& operator=(const TServerProgram&) = delete;

  int Port() const { return FPort; }

private:
  int FPid = -1;
  int FPort = 0;
};

// The median, least and largest of some figures.
struct TSpread {
  double Median = 0;
  double Min = 0;
  double Max = 0;
};
TSpread SpreadOf(std::vector<double> Values);

}  // namespace quil::bench
