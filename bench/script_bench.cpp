// The script interpreter against interpreters of other languages run
// without compilers to machine code: lua5.4 (the targets: fib at most 3
// times its time, the loop at most 2 times), python3 (the target: faster on
// every program) and node --jitless. Five programs, the same in each
// language:
//   fib      a recursive fib(30);
//   loop     10,000,000 passes of integer arithmetic, a float sum, a test
//            and a one-character append;
//   strings  a text grown by 1,000,000 numbers and separators, each
//            appended to it;
//   sort     100,000 lines made up and sorted in a string list;
//   template the expression a report template evaluates for a band,
//            <ds."VALOR"> * 1.1 + FormatFloat('###,##0.00', x), 1,000,000
//            times, the dataset's value read through the host's Get.
// Every side times itself inside its own process, the program as a
// function called after the process has started (a script compiled
// beforehand, as the peers' programs are parsed before their clocks start),
// so no start-up is measured on any side nor subtracted from it.
//
// A text grows by one append at a time (joining two pieces to it in one
// expression makes a copy of it in every language here but node). Where a
// language has no way to grow a text (lua's texts are immutable), its
// program builds the text as that language's programs do: lua gathers the
// pieces in a table and joins them at the end. The peers format numbers with their own
// formatters, whose decimal point is "."; the script's FormatFloat writes
// the Brazilian ",", and reading the text back goes by the same settings,
// so each side does the same work.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "report/script/Script.h"
#include "report/script/ScriptLanguages.h"
#include "report/script/SysFunctions.h"
#include "report/script/libraries/ClassesRTTI.h"

namespace {

using namespace quil::bench;

struct TProgram {
  const char* Name;
  const char* Pascal;
  const char* Js;      // a function body giving the result
  const char* Lua;     // a function body giving the result
  const char* Python;  // the body of a function giving the result, indented by four spaces
};

const TProgram Programs[] = {
    {"fib",
     "function fib(n: Integer): Integer;\n"
     "begin\n"
     "  if n < 2 then Result := n else Result := fib(n - 1) + fib(n - 2);\n"
     "end;\n"
     "var r: Integer;\n"
     "begin\n"
     "  r := fib(30);\n"
     "end.",
     "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } return fib(30);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(30)",
     "    def fib(n):\n"
     "        return n if n < 2 else fib(n - 1) + fib(n - 2)\n"
     "    return fib(30)\n"},
    {"loop",
     "var i, n: Integer; f: Double; s: String;\n"
     "begin\n"
     "  n := 0; f := 0; s := '';\n"
     "  for i := 1 to 10000000 do\n"
     "  begin\n"
     "    n := (n + i * 3) mod 1000003;\n"
     "    f := f + i * 0.5;\n"
     "    if i mod 100 = 0 then s := '';\n"
     "    s := s + 'x';\n"
     "  end;\n"
     "end.",
     "let n = 0, f = 0, s = ''; for (let i = 1; i <= 10000000; i++) { n = (n + i * 3) % 1000003; f = f + i * 0.5; "
     "if (i % 100 === 0) s = ''; s = s + 'x'; } return n + f + s.length;",
     "local n, f, s = 0, 0.0, '' for i = 1, 10000000 do n = (n + i * 3) % 1000003 f = f + i * 0.5 "
     "if i % 100 == 0 then s = '' end s = s .. 'x' end return n + f + #s",
     "    n, f, s = 0, 0.0, ''\n"
     "    for i in range(1, 10000001):\n"
     "        n = (n + i * 3) % 1000003\n"
     "        f = f + i * 0.5\n"
     "        if i % 100 == 0:\n"
     "            s = ''\n"
     "        s = s + 'x'\n"
     "    return n + f + len(s)\n"},
    {"strings",
     "var i: Integer; s: String;\n"
     "begin\n"
     "  s := '';\n"
     "  for i := 1 to 1000000 do\n"
     "  begin\n"
     "    s := s + IntToStr(i);\n"
     "    s := s + ';';\n"
     "  end;\n"
     "end.",
     "let s = ''; for (let i = 1; i <= 1000000; i++) { s += String(i); s += ';'; } return s.length;",
     "local t = {} for i = 1, 1000000 do t[#t + 1] = tostring(i) t[#t + 1] = ';' end return #table.concat(t)",
     "    s = ''\n"
     "    for i in range(1, 1000001):\n"
     "        s += str(i)\n"
     "        s += ';'\n"
     "    return len(s)\n"},
    {"sort",
     "var i, x: Integer; list: TStringList;\n"
     "begin\n"
     "  list := TStringList.Create;\n"
     "  x := 1;\n"
     "  for i := 1 to 100000 do\n"
     "  begin\n"
     "    x := (x * 1103 + 12345) mod 1000003;\n"
     "    list.Add('item' + IntToStr(x));\n"
     "  end;\n"
     "  list.Sort;\n"
     "  list.Free;\n"
     "end.",
     "const list = []; let x = 1; for (let i = 1; i <= 100000; i++) { x = (x * 1103 + 12345) % 1000003; "
     "list.push('item' + String(x)); } list.sort(); return list.length;",
     "local list, x = {}, 1 for i = 1, 100000 do x = (x * 1103 + 12345) % 1000003 list[#list + 1] = 'item' .. "
     "tostring(x) end table.sort(list) return #list",
     "    items, x = [], 1\n"
     "    for i in range(1, 100001):\n"
     "        x = (x * 1103 + 12345) % 1000003\n"
     "        items.append('item' + str(x))\n"
     "    items.sort()\n"
     "    return len(items)\n"},
    {"template",
     "var i: Integer; x, total: Extended;\n"
     "begin\n"
     "  total := 0;\n"
     "  for i := 1 to 1000000 do\n"
     "  begin\n"
     "    x := (i mod 1000) + 0.25;\n"
     "    total := total + (<ds.\"VALOR\"> * 1.1 + FormatFloat('###,##0.00', x));\n"
     "  end;\n"
     "end.",
     "const rows = [12.5, 130.75, 7.0, 999.99]; const fields = {'ds.\"VALOR\"': 0}; let row = 0; "
     "const get = (name) => { fields[name]; row = (row + 1) % rows.length; return rows[row]; }; "
     "let total = 0; for (let i = 1; i <= 1000000; i++) { const x = (i % 1000) + 0.25; "
     "total = total + (get('ds.\"VALOR\"') * 1.1 + Number(x.toFixed(2))); } return total;",
     "local rows, fields, row = {12.5, 130.75, 7.0, 999.99}, {['ds.\"VALOR\"'] = 0}, 0 "
     "local function get(name) local _ = fields[name] row = row % #rows + 1 return rows[row] end "
     "local total = 0 for i = 1, 1000000 do local x = (i % 1000) + 0.25 "
     "total = total + (get('ds.\"VALOR\"') * 1.1 + string.format('%.2f', x)) end return total",
     "    rows, fields, row = [12.5, 130.75, 7.0, 999.99], {'ds.\"VALOR\"': 0}, [0]\n"
     "    def get(name):\n"
     "        fields[name]\n"
     "        row[0] = (row[0] + 1) % len(rows)\n"
     "        return rows[row[0]]\n"
     "    total = 0.0\n"
     "    for i in range(1, 1000001):\n"
     "        x = (i % 1000) + 0.25\n"
     "        total = total + (get('ds.\"VALOR\"') * 1.1 + float(format(x, ',.2f')))\n"
     "    return total\n"},
};

const TProgram& ProgramOf(const std::string& Case) {
  for (const TProgram& p : Programs)
    if (Case == p.Name) return p;
  throw std::runtime_error("no script program " + Case);
}

// The timing around a program, in each language, on both clocks (the
// process's processor time, user and system, and the wall clock): the first
// run, or the median of the runs after the warm-up, as the arguments ask.
const char* const TimedJs = R"(
const [mode, clock, warmUp, warmCalls, warmSeconds] = process.argv.slice(1);
const cpu = () => { const u = process.cpuUsage(); return (u.user + u.system) / 1e6; };
const wall = () => Number(process.hrtime.bigint()) / 1e9;
let kept;
const timed = () => {
  const c = cpu(), w = wall();
  kept = program();
  return [cpu() - c, wall() - w];
};
const median = (times) => {
  times.sort((a, b) => a - b);
  const m = times.length;
  return m % 2 ? times[(m - 1) / 2] : (times[m / 2 - 1] + times[m / 2]) / 2;
};
let figures;
if (mode === 'cold') {
  figures = timed();
} else {
  for (let i = 0; i < Number(warmUp); i++) kept = program();
  const cpus = [], walls = [];
  let spent = 0;
  while (cpus.length < Number(warmCalls) || (spent < Number(warmSeconds) && cpus.length < 1000)) {
    const [c, w] = timed();
    cpus.push(c);
    walls.push(w);
    spent += w;
  }
  figures = [median(cpus), median(walls)];
}
console.log('cpu=' + figures[0].toFixed(9) + ' wall=' + figures[1].toFixed(9));
)";

// os.clock is lua's processor time; its wall clock is the module built
// beside this benchmark.
const char* const TimedLua = R"(
local wall = assert(package.loadlib(wallClock, 'quil_wall_clock'))
local kept
local function timed()
  local c, w = os.clock(), wall()
  kept = program()
  return os.clock() - c, wall() - w
end
local function median(times)
  table.sort(times)
  local m = #times
  return m % 2 == 1 and times[(m + 1) // 2] or (times[m // 2] + times[m // 2 + 1]) / 2
end
local cpu, elapsed
if mode == 'cold' then
  cpu, elapsed = timed()
else
  for _ = 1, tonumber(warmUp) do kept = program() end
  local cpus, walls, spent = {}, {}, 0
  while #cpus < tonumber(warmCalls) or (spent < tonumber(warmSeconds) and #cpus < 1000) do
    local c, w = timed()
    cpus[#cpus + 1], walls[#walls + 1] = c, w
    spent = spent + w
  end
  cpu, elapsed = median(cpus), median(walls)
end
print(string.format('cpu=%.9f wall=%.9f', cpu, elapsed))
)";

std::vector<std::string> Node(const TRun& Run) {
  std::vector<std::string> argv = {"/usr/bin/node", "--jitless", "-e",
                                   std::string("function program() {") + ProgramOf(Run.Case).Js + "}\n" + TimedJs};
  for (const std::string& a : TimingArguments(Run)) argv.push_back(a);
  return argv;
}

// The run's arguments, and the wall clock's module, are the chunk's first
// values.
std::vector<std::string> Lua(const TRun& Run) {
  std::string values;
  for (const std::string& a : TimingArguments(Run)) values += (values.empty() ? "'" : ", '") + a + "'";
  return {"/usr/bin/lua5.4", "-e",
          std::string("function program() ") + ProgramOf(Run.Case).Lua +
              " end\nlocal mode, clock, warmUp, warmCalls, warmSeconds = " + values + "\nlocal wallClock = '" +
              QUIL_LUA_WALL_CLOCK + "'\n" + TimedLua};
}

std::vector<std::string> Python(const TRun& Run) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                   std::string("import sys\nsys.path.insert(0, sys.argv[1])\nimport peer_timing\n"
                                               "def program():\n") +
                                       ProgramOf(Run.Case).Python + "peer_timing.run(program, sys.argv[2:7])\n",
                                   QUIL_BENCH_DIR};
  for (const std::string& a : TimingArguments(Run)) argv.push_back(a);
  return argv;
}

// The report's dataset as its host answers a template's <ds."FIELD">: the
// value of the field in the row the band prints, a row further each time.
class TDataSetHost {
public:
  quil::Variant Get(const std::string& Name) {
    if (Name != "ds.\"VALOR\"") throw std::runtime_error("no field " + Name);
    FRow = (FRow + 1) % FRows.size();
    return quil::Variant(FRows[FRow]);
  }

private:
  std::vector<double> FRows = {12.5, 130.75, 7.0, 999.99};
  size_t FRow = 0;
};

TCall RunScript(const std::string& Case) {
  quil::zkwInitialize();
  quil::zkwRTTIModules()->clear();
  quil::zkwAddSysFunctions();
  quil::zkwStartClassesRTTI();
  auto script = std::make_shared<quil::TzkwScript>();
  script->SetSyntaxType("PascalScript");
  script->AddRTTI();
  auto host = std::make_shared<TDataSetHost>();
  script->AddMethod("function Get(Name: String): Variant",
                    [host](quil::TObject*, const quil::TClassInfo*, const std::string&,
                           quil::TzkwMethodHelper& Caller) { return host->Get(Caller.GetVParam(0).AsString()); });
  script->Lines().SetText(ProgramOf(Case).Pascal);
  if (!script->Compile()) throw std::runtime_error(script->ErrorMsg() + " at " + script->ErrorPos());
  return [script, host] { script->Execute(); };
}

}  // namespace

int main(int argc, char** argv) {
  Register("script", RunScript);
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  auto comparison = [](const std::string& Case, std::optional<double> LuaTarget) {
    TComparison run;
    run.Title = "Script interpreter: " + Case + ", a compiled script run";
    run.Cases = {Case};
    run.WarmUp = 1;
    run.WarmCalls = 3;
    run.Ours = {"ours", {Ours("script")}};
    run.Peers = {{{"lua5.4", {Program("lua5.4", Lua, true)}}, LuaTarget, LuaTarget},
                 {{"python3", {Program("python3", Python, true)}}, 1.0, 1.0},
                 {{"node --jitless", {Program("node --jitless", Node, true)}}, std::nullopt, std::nullopt}};
    return run;
  };
  return Compare({comparison("fib", 3.0), comparison("loop", 2.0), comparison("strings", std::nullopt),
                  comparison("sort", std::nullopt), comparison("template", std::nullopt)});
}
