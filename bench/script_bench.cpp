// The script interpreter against two interpreters of other languages run
// without their compilers to machine code: node --jitless (the target: at
// most 5 times its time) and lua5.4. Two programs, the same in each
// language: a loop of 10,000,000 passes doing integer arithmetic, a test and
// a string append, and a recursive fib(32). Ours runs a script compiled
// beforehand (compiling takes well under a millisecond); the peers time
// their own runs of the program as a function, so their start-up is left
// out as ours is.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "tests/report/script/ScriptTestModule.h"

namespace {

using namespace quil::bench;

const char* const LoopPascal =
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

const char* const FibPascal =
    "function fib(n: Integer): Integer;\n"
    "begin\n"
    "  if n < 2 then Result := n else Result := fib(n - 1) + fib(n - 2);\n"
    "end;\n"
    "begin\n"
    "  Print(fib(32));\n"
    "end.";

// Each program as the body of a function giving its result.
const char* const LoopJs =
    "let n = 0, s = ''; for (let i = 1; i <= 10000000; i++) { n = (n + i * 3) % 1000003; "
    "if (i % 100 === 0) s = ''; s = s + 'x'; } return n;";
const char* const FibJs = "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } return fib(32);";
const char* const LoopLua =
    "local n, s = 0, '' for i = 1, 10000000 do n = (n + i * 3) % 1000003 "
    "if i % 100 == 0 then s = '' end s = s .. 'x' end return n";
const char* const FibLua =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(32)";

// The timing around a program, in each language: the first run, or the
// median of the runs after the warm-up, as the arguments ask.
const char* const TimedJs = R"(
const [mode, clock, warmUp, warmCalls, warmSeconds] = process.argv.slice(1);
const now = clock === 'cpu' ? () => { const u = process.cpuUsage(); return (u.user + u.system) / 1e6; }
                            : () => Number(process.hrtime.bigint()) / 1e9;
let kept;
const timed = () => { const start = now(); kept = program(); return now() - start; };
if (mode === 'cold') {
  console.log(timed().toFixed(9));
} else {
  for (let i = 0; i < Number(warmUp); i++) kept = program();
  const times = [];
  let spent = 0;
  while (times.length < Number(warmCalls) || (spent < Number(warmSeconds) && times.length < 1000)) {
    times.push(timed());
    spent += times[times.length - 1];
  }
  times.sort((a, b) => a - b);
  const m = times.length;
  console.log((m % 2 ? times[(m - 1) / 2] : (times[m / 2 - 1] + times[m / 2]) / 2).toFixed(9));
}
)";

const char* const TimedLua = R"(
local kept
local function timed() local start = os.clock() kept = program() return os.clock() - start end
if mode == 'cold' then
  print(string.format('%.9f', timed()))
else
  for _ = 1, tonumber(warmUp) do kept = program() end
  local times, spent = {}, 0
  while #times < tonumber(warmCalls) or (spent < tonumber(warmSeconds) and #times < 1000) do
    times[#times + 1] = timed()
    spent = spent + times[#times]
  end
  table.sort(times)
  local m = #times
  print(string.format('%.9f', m % 2 == 1 and times[(m + 1) // 2] or (times[m // 2] + times[m // 2 + 1]) / 2))
end
)";

std::vector<std::string> Node(const TRun& Run) {
  std::vector<std::string> argv = {
      "/usr/bin/node", "--jitless", "-e",
      std::string("function program() {") + (Run.Case == "loop" ? LoopJs : FibJs) + "}\n" + TimedJs};
  for (const std::string& a : TimingArguments(Run)) argv.push_back(a);
  return argv;
}

// Lua's clock is the processor time: the comparison is timed so. The run's
// arguments are the chunk's first values.
std::vector<std::string> Lua(const TRun& Run) {
  std::string values;
  for (const std::string& a : TimingArguments(Run)) values += (values.empty() ? "'" : ", '") + a + "'";
  return {"/usr/bin/lua5.4", "-e",
          std::string("function program() ") + (Run.Case == "loop" ? LoopLua : FibLua) +
              " end\nlocal mode, clock, warmUp, warmCalls, warmSeconds = " + values + "\n" + TimedLua};
}

TCall RunScript(const std::string& Case) {
  std::shared_ptr<quil::TzkwScript> script =
      quil::test::MakeScript("PascalScript", Case == "loop" ? LoopPascal : FibPascal);
  if (!script->Compile()) throw std::runtime_error(script->ErrorMsg());
  return [script] {
    quil::test::TTestModule::Output().clear();
    script->Execute();
  };
}

}  // namespace

int main(int argc, char** argv) {
  Register("script", RunScript);
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  TComparison run;
  run.Title = "Script interpreter: a compiled script run";
  run.Cases = {"loop", "fib"};
  run.WarmUp = 1;
  run.WarmCalls = 3;
  run.Ours = {"ours", {Ours("script")}};
  run.Peers = {{{"node --jitless", {Program("node --jitless", Node, true)}}, 5.0, 5.0},
               {{"lua5.4", {Program("lua5.4", Lua, true)}}, std::nullopt, std::nullopt}};
  return Compare({run});
}
