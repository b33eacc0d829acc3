/*
 * Measures our functions against peer programs by starting each timed run as a process of its own
 * and comparing the figures. Functions are registered by name. Initialize makes the scratch
 * folder, and Compare turns its comparisons into jobs, shuffles them in each round and sends each
 * to RunSide, which spawns the steps' commands and reads what they print. A child started for a
 * registered function enters RunChild, which prints one line of seconds and peak memory.
 * Functions, parameters, options and the scratch folder are process-wide, so a child learns the
 * parameters from its command line. Two classes run the servers that benchmarks talk to.
 */
#include "bench/Harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quil::bench {

namespace {

namespace fs = std::filesystem;

// The map is built on the first call, so a function can be registered even while another source
// file's static objects are being initialised.
std::map<std::string, std::function<TSetUpCall(const std::string&)>>& Functions() {
  static std::map<std::string, std::function<TSetUpCall(const std::string&)>> functions;
  return functions;
}

// FunctionCommand copies these pairs into each function child's command line, so a value set after
// a child has started does not reach it.
std::map<std::string, std::string>& Params() {
  static std::map<std::string, std::string> params;
  return params;
}

struct TOptions {
  int Rounds = 7;
  // Part of a case name: Compare skips the cases that do not contain it, and an empty text keeps
  // them all.
  std::string Only;
};

TOptions& Options() {
  static TOptions options;
  return options;
}

// The scratch folder, removed by the process that made it.
struct TScratch {
  std::string Path;
  bool Owned = false;
  ~TScratch() {
    // A function child knows the folder only as the parameter "dir" and leaves Owned false, so its
    // exit does not delete files that later runs still need.
    if (!Owned) return;
    std::error_code error;
    fs::remove_all(Path, error);
  }
};

TScratch& Scratch() {
  static TScratch scratch;
  return scratch;
}

// The value of the first argument that starts with --Name=, so "--rounds=5" gives "5" for
// "rounds". A missing option and one with an empty value both give an empty text.
std::string Option(int argc, char** argv, const std::string& Name) {
  const std::string prefix = "--" + Name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
  return {};
}

std::string SelfProgram() {
  char path[4096];
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (size <= 0) throw std::runtime_error("cannot find this program");
  return std::string(path, static_cast<size_t>(size));
}

double Seconds(TClock Clock) {
  // The steady clock's starting point is arbitrary, so only the difference of two readings means
  // anything. The processor clock below counts all threads of this process and leaves out time
  // spent waiting.
  if (Clock == TClock::Wall)
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The same words go onto the child's command line, where RunChild compares them, and into the
// report.
const char* ModeName(TMode Mode) { return Mode == TMode::Cold ? "cold" : "warm"; }

// The arguments a function child gets: what it runs and how it times it.
std::vector<std::string> FunctionCommand(const std::string& Program, const std::string& Function, const TRun& Run) {
  std::vector<std::string> argv = {Program,
                                   "--child=" + Function,
                                   "--case=" + Run.Case,
                                   std::string("--mode=") + ModeName(Run.Mode),
                                   std::string("--clock=") + (Run.Clock == TClock::Wall ? "wall" : "cpu"),
                                   "--warm-up=" + std::to_string(Run.WarmUp),
                                   "--warm-calls=" + std::to_string(Run.WarmCalls),
                                   "--warm-seconds=" + std::to_string(Run.WarmSeconds)};
  // RunChild splits each pair at its first '=', so a value may hold that sign but a name may not.
  for (const auto& [name, value] : Params()) argv.push_back("--param=" + name + "=" + value);
  return argv;
}

// One child process: its output, the time from its start to its first
// line and to its end, the processor time it took, and its peak memory.
struct TChildResult {
  std::string Output;
  // Stays -1 when the output held no line end, which RunSide takes as a failure for a step that
  // times itself.
  double ToFirstLine = -1;
  double ToEnd = 0;
  double Processor = 0;
  int64_t PeakBytes = 0;
  int Status = -1;
};

// The peak resident size of this process, in bytes, from its status.
int64_t OwnPeakBytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The line gives the size in kB after the six characters of its label: "VmHWM: 20480 kB" is read
  // as 20480 and returned as 20971520 bytes.
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  return 0;
}

TChildResult Spawn(const std::vector<std::string>& Argv) {
  // A child's peak as the system counts it starts from this process's
  // resident size as the child starts (it runs in this process's memory
  // until it loads its program): the peak of this process so far must not
  // count, only what it holds now, which is little.
  std::ofstream("/proc/self/clear_refs") << "5";
  int out[2];
  // Both ends close themselves when the child loads its program. The copy made as descriptor 1
  // below does not carry that flag, so the child's standard output is its one way into the pipe.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for a child");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> args;
  // The pointers lead into the strings of Argv, which must stay unchanged until the child is
  // started.
  for (const std::string& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  TChildResult result;
  pid_t pid = 0;
  // Taken before the spawn, so the times to the first line and to the end include starting the
  // process and loading its program.
  const auto start = std::chrono::steady_clock::now();
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent's write end is closed right after this: while it stayed open, the read loop would
  // never see the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    // posix_spawnp returns its error number instead of setting errno, so the text is made from the
    // returned value.
    throw std::runtime_error("cannot start " + Argv[0] + ": " + std::strerror(spawned));
  }
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    // A signal may interrupt the read without any output being lost, so the read is simply
    // repeated. A count of 0 means that the last write end was closed.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (result.ToFirstLine < 0 && std::memchr(buffer, '\n', static_cast<size_t>(n)) != nullptr)
      result.ToFirstLine = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.Output.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  // wait4 gives the resource use of this one child, where getrusage would add up all the children
  // waited for so far.
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.ToEnd = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.Processor = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  // Linux counts ru_maxrss in kB.
  result.PeakBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;
  // A child ended by a signal gets the number a shell would show, such as 137 for SIGKILL (128 +
  // 9), so it cannot pass for a success.
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string Quoted(const std::vector<std::string>& Argv) {
  std::string text;
  for (const std::string& a : Argv) {
    if (!text.empty()) text += ' ';
    text += a.find_first_of(" '\"\n") == std::string::npos ? a : "'" + a + "'";
  }
  // Used in error messages only, where a command with many parameters is cut after 400 characters.
  return text.size() > 400 ? text.substr(0, 400) + "..." : text;
}

// What a child printed on its last line: the seconds of its call, and the
// peak of its process in kB when it is one of ours or the peers' program
// (0 when it printed none).
double PrintedSeconds(const std::string& Output, int64_t& PeakBytes) {
  // For the last line "0.001500000 20480" the result is 0.0015 and PeakBytes becomes 20971520.
  // Earlier lines are ignored, and -1 is returned when there is no text or the last line does not
  // start with a number.
  PeakBytes = 0;
  size_t end = Output.find_last_not_of(" \r\n");
  if (end == std::string::npos) return -1;
  const size_t start = Output.find_last_of('\n', end);
  const std::string line = Output.substr(start == std::string::npos ? 0 : start + 1, end + 1);
  char* stop = nullptr;
  const double value = std::strtod(line.c_str(), &stop);
  if (stop == line.c_str()) return -1;
  char* peakEnd = nullptr;
  // Reading goes on where the seconds stopped. When no number follows, peakEnd stays at stop and
  // PeakBytes keeps its 0, which tells RunSide to use the system's count.
  const long long peak = std::strtoll(stop, &peakEnd, 10);
  if (peakEnd != stop) PeakBytes = peak * 1024;
  return value;
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  // The first field of the file is the average over one minute. The value stays -1 when the file
  // cannot be opened.
  double load = -1;
  in >> load;
  return load;
}

// One side's figure in one round, and its steps' when it has several.
struct TFigure {
  double Seconds = 0;
  int64_t PeakBytes = 0;
  std::vector<double> Steps;
};

// Runs the side's steps one after the other, each in a new process. Their times add up, while the
// peak is that of the largest step, since the processes do not live at the same time. The first
// failed step throws, which ends the whole comparison.
TFigure RunSide(const TSide& Side, const TRun& Run) {
  TFigure figure;
  for (const TStep& step : Side.Steps) {
    const std::vector<std::string> argv = step.Command(Run);
    const TChildResult child = Spawn(argv);
    int64_t printedPeak = 0;
    const double printed = step.TimesItself ? PrintedSeconds(child.Output, printedPeak) : 0;
    // A step fails on a status other than 0, on a missing time or line end when it should time
    // itself, or when its own check turns the output down. A fast but wrong run therefore never
    // becomes a figure.
    if (child.Status != 0 || (step.TimesItself && (printed < 0 || child.ToFirstLine < 0)) ||
        (step.Check && !step.Check(child.Output)))
      throw std::runtime_error(Side.Name + " (" + step.Label + ", " + Run.Case + ", " + ModeName(Run.Mode) +
                               ") failed with status " + std::to_string(child.Status) + ": " + Quoted(argv) +
                               "\noutput: " + child.Output.substr(0, 400));
    // A whole process on the processor clock is its processor time to its
    // end (the end of a process that answered is little of it).
    const bool processor = Run.Clock == TClock::Cpu;
    // Three cases: a step that does not time itself counts as a whole process; a cold one marked
    // ColdIsProcess counts from its start to its first line, or its processor time; any other
    // counts the seconds it printed.
    if (!step.TimesItself)
      figure.Steps.push_back(processor ? child.Processor : child.ToEnd);
    else if (Run.Mode == TMode::Cold && step.ColdIsProcess)
      figure.Steps.push_back(processor ? child.Processor : child.ToFirstLine);
    else
      figure.Steps.push_back(printed);
    figure.Seconds += figure.Steps.back();
    // The peak the child read about itself goes before the system's count, which can include
    // memory of the process that started it.
    figure.PeakBytes = std::max(figure.PeakBytes, printedPeak > 0 ? printedPeak : child.PeakBytes);
  }
  return figure;
}

std::string Milliseconds(double Seconds) {
  char text[32];
  const double ms = Seconds * 1000;
  // Small times keep more digits: 0.0005 s gives "0.5000", 0.0123 s gives "12.30" and 0.25 s gives
  // "250".
  std::snprintf(text, sizeof text, ms < 1 ? "%.4f" : ms < 100 ? "%.2f" : "%.0f", ms);
  return text;
}

std::string Megabytes(double Bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", Bytes / (1 << 20));
  return text;
}

std::string Ratio(double Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", Value);
  return text;
}

}  // namespace

void Register(const std::string& Name, TPrepare Prepare) {
  // Wraps a function without a setup in the form RegisterSetUp stores, leaving Setup empty.
  // Prepare runs only in the child that was asked for this name. Registering a name again replaces
  // the earlier function.
  Functions()[Name] = [Prepare = std::move(Prepare)](const std::string& Case) { return TSetUpCall{{}, Prepare(Case)}; };
}

void RegisterSetUp(const std::string& Name, std::function<TSetUpCall(const std::string& Case)> Prepare) {
  Functions()[Name] = std::move(Prepare);
}

void SetParam(const std::string& Name, const std::string& Value) { Params()[Name] = Value; }

// The reference points into the map and stays good when other parameters are added, but it shows a
// new value when the same name is set again.
const std::string& Param(const std::string& Name) {
  const auto found = Params().find(Name);
  if (found == Params().end()) throw std::runtime_error("no parameter " + Name);
  return found->second;
}

// Initialize sets "dir" in the parent and the command line brings it to a child. Before either has
// happened this throws.
const std::string& ScratchFolder() { return Param("dir"); }

std::string CaseFolder(const std::string& Case) { return ScratchFolder() + "/" + Case; }

void WriteCaseFile(const std::string& Case, const std::string& Name, const std::string& Bytes) {
  fs::create_directories(CaseFolder(Case));
  std::ofstream out(CaseFolder(Case) + "/" + Name, std::ios::binary);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + CaseFolder(Case) + "/" + Name);
}

std::vector<std::string> CaseFiles(const std::string& Case) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(CaseFolder(Case)))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  // A directory is listed in no fixed order, so sorting gives the same sequence of documents in
  // each process.
  std::sort(files.begin(), files.end());
  // An empty case is an error, because a run over no documents would give a time that means
  // nothing.
  if (files.empty()) throw std::runtime_error("no documents for the case " + Case);
  return files;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path);
  in.seekg(0, std::ios::end);
  // The size is found by seeking to the end, so the text is allocated once and filled with one
  // read.
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::vector<std::string> CaseTexts(const std::string& Case) {
  std::vector<std::string> texts;
  for (const std::string& file : CaseFiles(Case)) texts.push_back(ReadFile(file));
  return texts;
}

// The empty assembly takes the pointer as an input and claims to touch memory, so the compiler
// cannot drop the work that produced the value. It adds no instructions of its own.
void Keep(const void* Value) { asm volatile("" : : "g"(Value) : "memory"); }

TStep Ours(const std::string& Function) {
  TStep step;
  step.Label = Function;
  // The name is captured by value because the command is built later, once for each run, when the
  // caller's text may be gone.
  step.Command = [Function](const TRun& Run) { return FunctionCommand(SelfProgram(), Function, Run); };
  return step;
}

TStep Peer(const std::string& Function) {
  TStep step;
  step.Label = Function;
  // The peers' program gets the same arguments as our own children, so both sides follow the same
  // case, mode, clock and warm-up.
  step.Command = [Function](const TRun& Run) { return FunctionCommand(QUIL_BENCH_PEERS, Function, Run); };
  return step;
}

std::vector<std::string> TimingArguments(const TRun& Run) {
  // Values without option names, so a program that receives them must read them in this order:
  // mode, clock, warm-up calls, least timed calls, least seconds.
  return {ModeName(Run.Mode), Run.Clock == TClock::Cpu ? "cpu" : "wall", std::to_string(Run.WarmUp),
          std::to_string(Run.WarmCalls), std::to_string(Run.WarmSeconds)};
}

TStep Program(const std::string& Label, TCommand Command, bool TimesItself) {
  TStep step;
  step.Label = Label;
  step.Command = std::move(Command);
  step.TimesItself = TimesItself;
  return step;
}

// Without --child it returns nothing and the caller goes on as the parent. Otherwise the value is
// the exit status: 0 after a printed time, 1 when the function threw, 2 for an unknown name. The
// functions must be registered before this call.
std::optional<int> RunChild(int argc, char** argv) {
  const std::string name = Option(argc, argv, "child");
  if (name.empty()) return std::nullopt;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--param=", 8) == 0) {
      const std::string pair = argv[i] + 8;
      const size_t eq = pair.find('=');
      if (eq != std::string::npos) SetParam(pair.substr(0, eq), pair.substr(eq + 1));
    }
  TRun run;
  run.Case = Option(argc, argv, "case");
  // A missing or unknown mode means cold, and a missing or unknown clock means processor time.
  run.Mode = Option(argc, argv, "mode") == "warm" ? TMode::Warm : TMode::Cold;
  run.Clock = Option(argc, argv, "clock") == "wall" ? TClock::Wall : TClock::Cpu;
  run.WarmUp = std::atoi(Option(argc, argv, "warm-up").c_str());
  // At least one timed call, so a warm run always has a value to take the median of.
  run.WarmCalls = std::max(1, std::atoi(Option(argc, argv, "warm-calls").c_str()));
  run.WarmSeconds = std::atof(Option(argc, argv, "warm-seconds").c_str());
  const auto function = Functions().find(name);
  if (function == Functions().end()) {
    std::fprintf(stderr, "no function %s in this program\n", name.c_str());
    return 2;
  }
  // A first call meets malloc as a fresh program does. Calls after it would
  // each run under a policy left by the ones before (malloc raises its
  // thresholds for mapping and for giving memory back as the process frees
  // large blocks: a write of 5 MB ran thirty times slower alone than after
  // some reads); fixed thresholds, at the values a long-running process
  // ends up with, give every warm call of every side the same heap.
  if (run.Mode == TMode::Warm) {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  }
  try {
    // Preparing the case, such as reading its documents, happens once and before any clock
    // reading, so it is not part of the printed seconds. It does count in the process's peak
    // memory.
    const TSetUpCall prepared = function->second(run.Case);
    const auto call = [&] {
      if (prepared.Setup) prepared.Setup();
      prepared.Call();
    };
    const auto timed = [&] {
      // The setup runs before each call and outside the timed stretch, so a call that uses up its
      // input finds a new one.
      if (prepared.Setup) prepared.Setup();
      const double start = Seconds(run.Clock);
      prepared.Call();
      return Seconds(run.Clock) - start;
    };
    double seconds = 0;
    if (run.Mode == TMode::Cold) {
      seconds = timed();
    } else {
      for (int i = 0; i < run.WarmUp; ++i) call();
      std::vector<double> times;
      // Runs until both the least number of calls and the least time are reached. With 5 calls,
      // 0.2 s and 0.03 s per call it stops after 7 calls, at 0.21 s. The limit of 1,000 holds back
      // only the calls added to fill the time.
      for (double spent = 0;
           static_cast<int>(times.size()) < run.WarmCalls || (spent < run.WarmSeconds && times.size() < 1000);) {
        times.push_back(timed());
        spent += times.back();
      }
      seconds = SpreadOf(times).Median;
    }
    // PrintedSeconds reads this line: seconds, a blank, the peak in kB. The line end is needed
    // too, since RunSide rejects a self-timed step without one.
    std::printf("%.9f %lld\n", seconds, static_cast<long long>(OwnPeakBytes() / 1024));
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s (%s): %s\n", name.c_str(), run.Case.c_str(), e.what());
    return 1;
  }
  return 0;
}

void Initialize(int argc, char** argv) {
  if (const std::string rounds = Option(argc, argv, "rounds"); !rounds.empty())
    Options().Rounds = std::max(1, std::atoi(rounds.c_str()));
  Options().Only = Option(argc, argv, "only");
  std::string folder = (fs::temp_directory_path() / "quil-bench-XXXXXX").string();
  // mkdtemp writes the name it chose over the six X of the template, so folder holds the real path
  // from here on.
  if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no scratch folder");
  Scratch().Path = folder;
  Scratch().Owned = true;
  // Function children find the folder through this parameter, so it must be set before the first
  // of them starts.
  SetParam("dir", folder);
}

// Serve runs in a forked copy of this process and must call Ready with its port once it takes
// connections. The constructor waits on the pipe for that number, so a constructed object has a
// server that reported itself ready.
TServerProcess::TServerProcess(const std::function<void(const TReady& Ready)>& Serve) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("no pipe for the server");
  FPid = ::fork();
  if (FPid == 0) {
    ::close(channel[0]);
    int port = -1;
    try {
      Serve([&](int Port) {
        port = Port;
        (void)!::write(channel[1], &port, sizeof port);
        ::close(channel[1]);
      });
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the server failed: %s\n", e.what());
    }
    // When Serve ends without a call to Ready, -1 goes to the waiting parent. The _exit that
    // follows skips the destructors of static objects, as the copied scratch folder object would
    // otherwise delete the parent's folder.
    if (port < 0) (void)!::write(channel[1], &port, sizeof port);
    ::_exit(1);
  }
  ::close(channel[1]);
  // The read waits until the child writes or its end of the pipe closes. A failed fork, a short
  // read and a port of 0 or less all end as port 0, which throws below.
  if (FPid < 0 || ::read(channel[0], &FPort, sizeof FPort) != sizeof FPort || FPort <= 0) FPort = 0;
  ::close(channel[0]);
  if (FPort == 0) throw std::runtime_error("the server did not start");
}

TServerProcess::~TServerProcess() {
  // kill takes 0 for the whole process group and -1 for every process it may signal, so neither
  // may reach it.
  if (FPid <= 0) return;
  ::kill(FPid, SIGTERM);
  ::waitpid(FPid, nullptr, 0);
}

namespace {

int FreeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port is left at 0, which makes the system choose a free one. getsockname then tells which,
  // and closing the socket frees it for the server program.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

bool TakesConnections(int Port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(Port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

}  // namespace

TServerProgram::TServerProgram(const std::function<std::string(int Port)>& Command) : FPort(FreeLoopbackPort()) {
  // With exec the shell is replaced by the server, so FPid is the server's own process and the
  // destructor's SIGTERM reaches it instead of a shell in between.
  const std::string command = "exec " + Command(FPort);
  FPid = ::fork();
  if (FPid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Up to 500 tries 20 ms apart, so a server has about 10 seconds to start taking connections, and
  // a quick one is noticed soon after it does.
  for (int i = 0; i < 500 && !TakesConnections(FPort); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (FPid < 0 || !TakesConnections(FPort)) throw std::runtime_error("the server did not start: " + command);
}

TServerProgram::~TServerProgram() {
  if (FPid <= 0) return;
  ::kill(FPid, SIGTERM);
  ::waitpid(FPid, nullptr, 0);
}

// Takes a copy because it sorts the values.
TSpread SpreadOf(std::vector<double> Values) {
  TSpread spread;
  if (Values.empty()) return spread;
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  // An even count has no middle value, so the two around the middle are averaged: 3, 1, 2, 10
  // sorts to 1, 2, 3, 10 and gives 2.5.
  spread.Median = n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
  spread.Min = Values.front();
  spread.Max = Values.back();
  return spread;
}

int Compare(const std::vector<TComparison>& Comparisons) {
  // One job: a side of a comparison on a case in a mode; its figures, one
  // per round.
  struct TJob {
    size_t Comparison;
    std::string Case;
    TMode Mode;
    int Side;  // -1 ours, else the peer's index
    std::vector<TFigure> Figures;
  };
  // The list is complete before the first run and each round adds one figure to each job. So
  // Figures[r] of any two jobs belong to the same round, which the ratios below rely on.
  std::vector<TJob> jobs;
  for (size_t c = 0; c < Comparisons.size(); ++c)
    for (const std::string& name : Comparisons[c].Cases) {
      if (!Options().Only.empty() && name.find(Options().Only) == std::string::npos) continue;
      for (TMode mode : Comparisons[c].Modes)
        for (int side = -1; side < static_cast<int>(Comparisons[c].Peers.size()); ++side)
          jobs.push_back({c, name, mode, side, {}});
    }
  const auto sideOf = [&](const TJob& Job) -> const TSide& {
    const TComparison& comparison = Comparisons[Job.Comparison];
    return Job.Side < 0 ? comparison.Ours : comparison.Peers[static_cast<size_t>(Job.Side)].Side;
  };

  std::random_device seed;
  std::mt19937 random(seed());
  std::vector<double> loads = {LoadAverage()};
  const auto started = std::chrono::steady_clock::now();
  try {
    for (int round = 0; round < Options().Rounds; ++round) {
      std::vector<size_t> order(jobs.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      // A new order in each round keeps a slow stretch of the machine, or the effect of the run
      // before, from always falling on the same job.
      std::shuffle(order.begin(), order.end(), random);
      std::fprintf(stderr, "round %d of %d: %zu runs\n", round + 1, Options().Rounds, order.size());
      for (size_t index : order) {
        TJob& job = jobs[index];
        const TComparison& comparison = Comparisons[job.Comparison];
        TRun run;
        run.Case = job.Case;
        run.Mode = job.Mode;
        run.Clock = comparison.Clock;
        run.WarmUp = comparison.WarmUp;
        run.WarmCalls = comparison.WarmCalls;
        run.WarmSeconds = comparison.WarmSeconds;
        job.Figures.push_back(RunSide(sideOf(job), run));
      }
      loads.push_back(LoadAverage());
    }
  } catch (const std::exception& e) {
    // One failed run ends everything without a report, since the jobs would no longer have the
    // same number of figures.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const double minutes = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60;

  const TSpread load = SpreadOf(loads);
  std::printf(
      "\n%d rounds in %.1f minutes, every run a fresh process, in random order; load average (1 minute) %.1f "
      "(%.1f .. %.1f) on %u processors\n",
      Options().Rounds, minutes, load.Median, load.Min, load.Max, std::thread::hardware_concurrency());
  std::printf("ratio = our time / the peer's (above 1: we are slower): median [least .. largest] of the rounds\n");
  for (size_t c = 0; c < Comparisons.size(); ++c) {
    const TComparison& comparison = Comparisons[c];
    std::printf("\n== %s (%s) ==\n", comparison.Title.c_str(),
                comparison.Clock == TClock::Wall ? "wall-clock time" : "processor time");
    std::printf("  %-22s %-4s %-40s %10s %9s %26s  %s\n", "case", "mode", "side", "median ms", "peak MB",
                "ratio [least .. most]", "target");
    for (const TJob& ours : jobs) {
      if (ours.Comparison != c || ours.Side != -1) continue;
      std::vector<double> oursSeconds, oursPeak;
      for (const TFigure& f : ours.Figures) {
        oursSeconds.push_back(f.Seconds);
        oursPeak.push_back(static_cast<double>(f.PeakBytes));
      }
      // The highest peak of all rounds is held against the limit, so a single round above it is
      // enough for "NOT MET".
      const double peak = SpreadOf(oursPeak).Max;
      std::string limitNote;
      if (comparison.OursPeakLimit) {
        const int64_t limit = comparison.OursPeakLimit(ours.Case, ours.Mode);
        // A limit of 0 or less means that this case and mode has none.
        if (limit > 0)
          limitNote = "peak <= " + Megabytes(static_cast<double>(limit)) +
                      " MB: " + (peak <= static_cast<double>(limit) ? "met" : "NOT MET");
      }
      std::printf("  %-22s %-4s %-40s %10s %9s %26s  %s\n", ours.Case.c_str(), ModeName(ours.Mode),
                  comparison.Ours.Name.c_str(), Milliseconds(SpreadOf(oursSeconds).Median).c_str(),
                  Megabytes(peak).c_str(), "", limitNote.c_str());
      for (const TJob& peer : jobs) {
        if (peer.Comparison != c || peer.Side < 0 || peer.Case != ours.Case || peer.Mode != ours.Mode) continue;
        const TPeer& definition = comparison.Peers[static_cast<size_t>(peer.Side)];
        std::vector<double> seconds, peaks, ratios;
        for (size_t r = 0; r < peer.Figures.size(); ++r) {
          seconds.push_back(peer.Figures[r].Seconds);
          peaks.push_back(static_cast<double>(peer.Figures[r].PeakBytes));
          // Each round gives its own ratio, so load that slowed both sides in that round largely
          // cancels out. With our times 2, 6, 3 and the peer's 4, 5, 2 the ratios are 0.5, 1.2 and
          // 1.5 and the median is 1.2, while dividing the medians would give 0.75.
          if (peer.Figures[r].Seconds > 0) ratios.push_back(ours.Figures[r].Seconds / peer.Figures[r].Seconds);
        }
        const TSpread ratio = SpreadOf(ratios);
        const std::optional<double> target = ours.Mode == TMode::Cold ? definition.ColdTarget : definition.WarmTarget;
        std::string targetNote;
        // The comparison uses the full value, not the two printed digits: a median of 1.004
        // against a target of 1 prints as 1.00 and is still "NOT MET".
        if (target) targetNote = "<= " + Ratio(*target) + ": " + (ratio.Median <= *target ? "met" : "NOT MET");
        const std::string spread = Ratio(ratio.Median) + " [" + Ratio(ratio.Min) + " .. " + Ratio(ratio.Max) + "]";
        std::printf("  %-22s %-4s %-40s %10s %9s %26s  %s\n", "", "", definition.Side.Name.c_str(),
                    Milliseconds(SpreadOf(seconds).Median).c_str(), Megabytes(SpreadOf(peaks).Max).c_str(),
                    spread.c_str(), targetNote.c_str());
        if (definition.Side.Steps.size() > 1)
          for (size_t s = 0; s < definition.Side.Steps.size(); ++s) {
            std::vector<double> step;
            // RunSide adds one time per step in the order of the side's steps, so the same index
            // gives the step's label and its times.
            for (const TFigure& f : peer.Figures) step.push_back(f.Steps[s]);
            std::printf("  %-22s %-4s   %-38s %10s\n", "", "", definition.Side.Steps[s].Label.c_str(),
                        Milliseconds(SpreadOf(step).Median).c_str());
          }
      }
    }
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace quil::bench
