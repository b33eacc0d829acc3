#pragma once
// Outside programs as oracles for the tests: a command line, an argument
// vector or a python3 script (Debian's interpreter, for its standard and
// packaged modules), with optional standard input and environment. Gives back
// what the program printed on its standard output and how it ended; its
// standard error goes where ours goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/TempDir.h"

extern char** environ;

namespace quil::test {

struct RunOptions {
  std::string Input;                     // the program's standard input
  std::vector<std::string> Environment;  // NAME=value pairs over our own environment
};

inline RunOptions WithInput(std::string input) {
  RunOptions options;
  options.Input = std::move(input);
  return options;
}

struct RunResult {
  std::string Output;   // standard output
  int ExitStatus = -1;  // -1 when the program did not start or did not exit by itself
};

namespace oracle_detail {

inline std::string_view EnvName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Our environment with the given pairs in place of (or added to) ours.
inline std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged = extra;
  for (char** e = environ; *e; ++e) {
    bool overridden = false;
    for (const std::string& pair : extra) overridden = overridden || EnvName(pair) == EnvName(*e);
    if (!overridden) merged.emplace_back(*e);
  }
  return merged;
}

inline void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace oracle_detail

// A program found like the shell finds it, with its arguments.
inline RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {}) {
  RunResult result;
  if (argv.empty()) return result;
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return result;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    oracle_detail::CloseFd(in[0]);
    oracle_detail::CloseFd(in[1]);
    return result;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> environment = oracle_detail::MergedEnvironment(options.Environment);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A program that ends without reading all its input must not take us with
  // it: SIGPIPE stays blocked here while we write, and unblocked in the child.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &previous);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const bool started = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data()) == 0;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  oracle_detail::CloseFd(in[0]);
  oracle_detail::CloseFd(out[1]);

  if (started) {
    const std::string& input = options.Input;
    size_t written = 0;
    if (input.empty())
      oracle_detail::CloseFd(in[1]);
    else
      ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    char buffer[65536];
    while (out[0] >= 0) {
      pollfd fds[2] = {{out[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
      if (::poll(fds, in[1] >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (in[1] >= 0 && fds[1].revents) {
        const ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) oracle_detail::CloseFd(in[1]);
      }
      if (fds[0].revents) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0)
          result.Output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
          oracle_detail::CloseFd(out[0]);
      }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  oracle_detail::CloseFd(in[1]);
  oracle_detail::CloseFd(out[0]);
  // A SIGPIPE our writes raised is ours alone: take it before unblocking.
  const timespec now{};
  while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

// A command line, through /bin/sh (pipes, redirections, `cd dir && ...`).
inline RunResult RunShell(const std::string& command, const RunOptions& options = {}) {
  return Run({"/bin/sh", "-c", command}, options);
}

// The output of a command line that must succeed: any other exit status fails
// the test.
inline std::string Shell(const std::string& command, const RunOptions& options = {}) {
  RunResult result = RunShell(command, options);
  EXPECT_EQ(result.ExitStatus, 0) << command;
  return std::move(result.Output);
}

// A python3 script with the given arguments (sys.argv[1:]).
inline RunResult RunPython(std::string_view script, const std::vector<std::string>& args = {},
                           const RunOptions& options = {}) {
  TempDir dir;
  const std::string file = dir.File("oracle.py");
  WriteFile(file, script);
  std::vector<std::string> argv = {"/usr/bin/python3", file};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, options);
}

// Splits text into lines (LF), dropping a final empty line.
inline std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The lines a python3 script printed, run with the given NAME=value pairs in
// its environment.
inline std::vector<std::string> PythonLines(std::string_view script, std::vector<std::string> environment = {}) {
  RunOptions options;
  options.Environment = std::move(environment);
  return Lines(RunPython(script, {}, options).Output);
}

// A python3 string literal of UTF-8 text.
inline std::string PyLiteral(std::string_view text) {
  std::string s = "'";
  for (unsigned char c : text) {
    if (c == '\\' || c == '\'') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 32) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "'";
}

// Bytes as lowercase hexadecimal, the form in which they travel to and from
// the oracles.
inline std::string ToHex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

inline std::string FromHex(std::string_view hex) {
  std::string s;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    s += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return s;
}

}  // namespace quil::test
