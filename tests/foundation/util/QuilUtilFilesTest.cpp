#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Version.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/FileReading.h"
#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/ScratchFile.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/util/QuilUtilFiles.h"
#include "tests/common/Errors.h"
#include "tests/common/FileTraps.h"
#include "tests/common/MarkRefusingDisk.h"
#include "tests/common/TempDir.h"

using namespace quil;
using quil::test::InAChild;
using quil::test::MessageOf;
using quil::test::ReadFile;
using quil::test::TempDir;
using quil::test::WriteFile;

namespace {

std::vector<std::string> Lines(const TStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
  return out;
}

void SetModified(const std::string& file, int64_t unixSeconds) {
  utimbuf times{static_cast<time_t>(unixSeconds), static_cast<time_t>(unixSeconds)};
  ASSERT_EQ(utime(file.c_str(), &times), 0) << file;
}

// What Work gives, or "error: " and the message of the exception it raises.
std::string Here(const std::function<std::string()>& Work) {
  try {
    return Work();
  } catch (const Exception& e) {
    return "error: " + e.Message();
  }
}

}  // namespace

// --- Paths and searches --------------------------------------------------------------

TEST(QuilUtilFiles, Paths) {
  EXPECT_EQ(PathWithDelim(""), "");
  EXPECT_EQ(PathWithDelim("   "), "");
  EXPECT_EQ(PathWithDelim(" /tmp/a "), "/tmp/a/");
  EXPECT_EQ(PathWithDelim("/tmp/a/"), "/tmp/a/");

  const std::string app = ApplicationPath();
  ASSERT_FALSE(app.empty());
  EXPECT_EQ(app.back(), '/');
  EXPECT_EQ(app, std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
}

TEST(QuilUtilFiles, FindFilesMatchesAnyCaseAndSorts) {
  TempDir tmp;
  const std::string dir = PathWithDelim(tmp.Path().string());
  const std::pair<const char*, int64_t> files[] = {
      {"b.XML", 1600000000}, {"a.xml", 1700000000}, {"c.Xml", 1500000000}, {"d.txt", 1400000000}, {"noext", 0}};
  for (const auto& [name, stamp] : files) {
    WriteFile(dir + name, "x");
    if (stamp) SetModified(dir + name, stamp);
  }
  std::filesystem::create_directory(dir + "sub.xml");

  TStringList list;
  list.Add("stale");
  FindFiles(dir + "*.xml", list, false, fstFileName, fsdAscending);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a.xml", "b.XML", "c.Xml", "sub.xml"}));
  FindFiles(dir + "*.xml", list, true, fstFileName, fsdDescending);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{dir + "sub.xml", dir + "c.Xml", dir + "b.XML", dir + "a.xml"}));

  std::filesystem::remove(dir + "sub.xml");
  {
    ScopedTimeZone zone("America/Sao_Paulo");
    FindFiles(dir + "?.XML", list, false, fstDateTime, fsdAscending);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"c.Xml", "b.XML", "a.xml"}));
    FindFiles(dir + "*", list, false, fstDateTime, fsdDescending);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Strings(4), "d.txt");
  }

  FindFiles(dir + "*.*", list, false);
  EXPECT_EQ(list.Count(), 5);  // names without an extension too
  FindFiles(dir + "*.pdf", list);
  EXPECT_EQ(list.Count(), 0);
  FindFiles(dir + "missing/*.xml", list);
  EXPECT_EQ(list.Count(), 0);

  EXPECT_TRUE(FilesExists(dir + "*.XmL"));
  EXPECT_TRUE(FilesExists(dir + "noext"));
  EXPECT_FALSE(FilesExists(dir + "*.pdf"));
  EXPECT_FALSE(FilesExists(dir + "missing/*"));

  // Names may hold the wildcard characters themselves.
  WriteFile(dir + "*ax", "x");
  WriteFile(dir + "?b*c", "x");
  FindFiles(dir + "*x", list, false, fstFileName);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"*ax"}));
  FindFiles(dir + "*B*C", list, false, fstFileName);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"?b*c"}));
}

// File stamps beyond the years of the nanosecond clock (2262 on) keep their order.
TEST(QuilUtilFiles, FindFilesOrdersStampsOfAnyYear) {
  TempDir tmp;
  const std::string dir = PathWithDelim(tmp.Path().string());
  // 2100, 2300, 2400 and 1950; the file system keeps them all.
  const std::pair<const char*, int64_t> files[] = {
      {"a.xml", 4102444800}, {"b.xml", 10413792000}, {"c.xml", 13569465600}, {"d.xml", -631152000}};
  for (const auto& [name, stamp] : files) {
    WriteFile(dir + name, "x");
    SetModified(dir + name, stamp);
  }
  ScopedTimeZone zone("America/Sao_Paulo");
  TStringList list;
  FindFiles(dir + "*.xml", list, false, fstDateTime, fsdAscending);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"d.xml", "a.xml", "b.xml", "c.xml"}));
}

// --- Writing ----------------------------------------------------------------------------

TEST(QuilUtilFiles, WriteToTXTAndWriteToFile) {
  TempDir tmp;
  const std::string file = tmp.File("a.txt");
  WriteToTXT(file, "um");
  WriteToTXT(file, "dois");
  EXPECT_EQ(ReadFile(file), "um\r\ndois\r\n");
  WriteToTXT(file, "", true, true);  // empty data: nothing, not even the line break
  EXPECT_EQ(ReadFile(file), "um\r\ndois\r\n");
  WriteToTXT(file, "tr\xEAs", false, false);
  EXPECT_EQ(ReadFile(file), "tr\xEAs");
  WriteToTXT("", "x");

  WriteToFile(file, "");
  EXPECT_EQ(ReadFile(file), "tr\xEAs");  // untouched
  WriteToFile(file, std::string("\0\1", 2));
  EXPECT_EQ(ReadFile(file), std::string("\0\1", 2));
  const std::string empty = tmp.File("empty.bin");
  WriteToFile(empty, "");
  EXPECT_TRUE(std::filesystem::exists(empty));
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);

  const std::string deep = tmp.File("x/y/z.txt");
  EXPECT_THROW(WriteToFile(deep, "a"), EFCreateError);
  EXPECT_EQ(MessageOf([&] { WriteToFile(deep, "a"); }),
            "Cannot create file \"" + deep + "\". No such file or directory");
  WriteToFile(deep, "a", true);
  EXPECT_EQ(ReadFile(deep), "a");
  EXPECT_THROW(WriteToFile(tmp.File("x"), "a"), EFCreateError);  // a folder
  EXPECT_EQ(MessageOf([&] { WriteToFile(tmp.File("x"), "a"); }),
            "Cannot create file \"" + tmp.File("x") + "\". Is a directory");
  EXPECT_THROW(WriteToTXT(tmp.File("x"), "a"), EFOpenError);
}

TEST(QuilUtilFiles, WriteFileReplacing) {
  TempDir tmp;
  const std::string file = tmp.File("cache.txt");
  WriteFileReplacing(file, "primeiro\r\n");
  EXPECT_EQ(ReadFile(file), "primeiro\r\n");
  WriteFileReplacing(file, "b");
  EXPECT_EQ(ReadFile(file), "b");
  WriteFileReplacing(file, "");  // replaced by an empty file, not kept
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  // A file that cannot take the place of a folder: the folder stays, and
  // no scratch file is left behind.
  std::filesystem::create_directory(tmp.File("pasta"));
  WriteFile(tmp.File("pasta/dentro"), "x");
  EXPECT_THROW(WriteFileReplacing(tmp.File("pasta"), "a"), EFCreateError);
  EXPECT_EQ(ReadFile(tmp.File("pasta/dentro")), "x");
  EXPECT_THROW(WriteFileReplacing(tmp.File("sem/pasta.txt"), "a"), EFCreateError);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cache.txt", "pasta"}));
}

// Links planted under every name the scratch file could foreseeably take:
// none is followed, the file they point to keeps its bytes, and the file is
// written all the same, new and over an old one.
TEST(QuilUtilFiles, SavesNeverFollowALinkWhereTheirScratchFileGoes) {
  const std::pair<const char*, std::function<void(const std::string&, const std::string&)>> writers[] = {
      {"WriteFileReplacing", [](const std::string& f, const std::string& d) { WriteFileReplacing(f, d); }},
      {"WriteToFile", [](const std::string& f, const std::string& d) { WriteToFile(f, d); }},
      {"WriteToTXT", [](const std::string& f, const std::string& d) { WriteToTXT(f, d, false, false); }},
  };
  for (const auto& [what, write] : writers) {
    SCOPED_TRACE(what);
    TempDir tmp, elsewhere;
    const std::filesystem::path victim = elsewhere.Path() / "alheio.txt";
    WriteFile(victim, "de outro");
    const std::vector<std::string> names = test::ForeseeableNames("cache.txt.~", "");
    test::PlantLinks(tmp.Path(), names, victim);
    const std::string file = tmp.File("cache.txt");
    for (const std::string conteudo : {"novo", "substituto"}) {
      write(file, conteudo);
      EXPECT_EQ(ReadFile(file), conteudo);
      EXPECT_FALSE(std::filesystem::is_symlink(file));
    }
    EXPECT_EQ(ReadFile(victim), "de outro");
    for (const std::string& name : names) EXPECT_TRUE(test::IsLinkTo(tmp.Path() / name, victim)) << name;
    EXPECT_EQ(test::EntriesOf(tmp.Path()).size(), names.size() + 1);  // no scratch file left
  }
}

// A file written in place of another keeps that one's permissions; a new
// one gets those of any new file under the umask.
TEST(QuilUtilFiles, SavesKeepTheReplacedFilesPermissions) {
  const std::pair<const char*, std::function<void(const std::string&, const std::string&)>> writers[] = {
      {"WriteFileReplacing", [](const std::string& f, const std::string& d) { WriteFileReplacing(f, d); }},
      {"WriteToFile", [](const std::string& f, const std::string& d) { WriteToFile(f, d); }},
      {"WriteToTXT", [](const std::string& f, const std::string& d) { WriteToTXT(f, d, false, true); }},
  };
  test::ScopedUmask mask(027);
  for (const auto& [what, write] : writers) {
    SCOPED_TRACE(what);
    TempDir tmp;
    const std::string file = tmp.File("doc.txt");
    write(file, "um");
    EXPECT_EQ(test::PermissionsOf(file), 0640u);
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    write(file, "dois");
    EXPECT_EQ(test::PermissionsOf(file), 0604u);
    EXPECT_EQ(ReadFile(file).substr(0, 4), "dois");
  }
}

// What a save finds at its name, at its scratch name and at a folder level
// below the folder the user chose, and what each route does with it: a
// save replacing a file (WriteToFile, the records' road), a log's line
// (WriteToTXT appending) and a set of new files (WriteNewFiles, prefix
// "doc"); the name is "doc.xml" in a folder of its own, or in its level
// "nivel" below it. Each save runs in a child process given a minute, so
// that a search without end fails the case instead of hanging the test; the
// cases about permissions save as an ordinary user (nobody), the child
// dropping to it when the test runs as root. A file elsewhere, which links
// point to, keeps its bytes whatever happens; what a route does not write
// through is left as it was planted; a file written has the bytes, the mode
// and the owner the route gives it.
TEST(QuilUtilFiles, EachRouteMeetsWhatHoldsItsNameItsScratchNameAndItsFolderLevels) {
  namespace fs = std::filesystem;
  enum class Where { Name, Scratch, Level };
  // Plants at Entry (the name, each name the child's scratch file could
  // foreseeably take, the level); Victim is a file in another folder.
  using Plant = std::function<void(const std::string& Entry, const fs::path& Victim)>;
  struct Case {
    const char* What;
    Where At = Where::Name;
    Plant Planted = nullptr;
    // "" when the route writes, else the start of its error ("{doc}" the
    // file's full name, "{folder}" the folder's, "{level}" the level's);
    // nullptr where the case is not the route's. New: the prefix taken.
    const char* Replacing = "";
    const char* Appending = "";
    const char* New = "doc";
    // The save is an ordinary user's.
    bool AsNobody = false;
    // The name in the folder (or the level), and the prefix of new files.
    std::string Name = "doc.xml";
    std::string Prefix = "doc";
  };
  constexpr uid_t kNobody = 65534, kOther = 1;
  // The file's owner: the test's user, another, or the one who saves.
  const uid_t kSaver = ::geteuid() == 0 ? kNobody : static_cast<uid_t>(-1);
  const auto file = [](mode_t Mode, uid_t Owner = static_cast<uid_t>(-1)) -> Plant {
    return [Mode, Owner](const std::string& E, const fs::path&) {
      WriteFile(E, "antigo\r\n");
      ASSERT_EQ(::chmod(E.c_str(), Mode), 0);
      if (Owner != static_cast<uid_t>(-1)) {
        ASSERT_EQ(::chown(E.c_str(), Owner, Owner), 0);
      }
    };
  };
  const Plant link = [](const std::string& E, const fs::path& V) { fs::create_symlink(V, E); };
  const Plant dangling = [](const std::string& E, const fs::path& V) {
    fs::create_symlink(V.parent_path() / "nada", E);
  };
  const Plant aFolder = [](const std::string& E, const fs::path&) {
    fs::create_directory(E);
    WriteFile(E + "/dentro", "x");
  };
  const Plant fifo = [](const std::string& E, const fs::path&) { ASSERT_EQ(::mkfifo(E.c_str(), 0644), 0); };
  // The system's null device, made again in the folder (root only).
  const Plant device = [](const std::string& E, const fs::path&) {
    ASSERT_EQ(::mknod(E.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  };
  const Plant aSocket = [](const std::string& E, const fs::path&) {
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(E.size(), sizeof address.sun_path);
    std::copy(E.begin(), E.end(), address.sun_path);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listening);
  };
  const Plant folderLink = [](const std::string& E, const fs::path& V) { fs::create_symlink(V.parent_path(), E); };
  // doc.xml and doc-N.xml for N = 1 + 2^k, k = 0..Last, as files, folders
  // and dangling links in turn: the doubling search meets a taken number at
  // every step up to 2^Last.
  const auto upTo = [](int Last) -> Plant {
    return [Last](const std::string& E, const fs::path& V) {
      const fs::path folder = fs::path(E).parent_path();
      WriteFile(E, "x");
      for (int k = 0; k <= Last; ++k) {
        const fs::path name = folder / ("doc-" + std::to_string((int64_t{1} << k) + 1) + ".xml");
        if (k % 3 == 0) WriteFile(name, "x");
        if (k % 3 == 1) fs::create_directory(name);
        if (k % 3 == 2) fs::create_symlink(V.parent_path() / ("nada-" + std::to_string(k)), name);
      }
    };
  };
  const auto refused = [](const char* What) { return std::string("error: Cannot open file \"{doc}\". ") + What; };
  const std::string isLink = refused("Is a link"), isFolder = refused("Is a directory"), isFifo = refused("Is a fifo");
  const std::string isDevice = refused("Is a device"), isSocket = refused("Is a socket");
  const std::string linkedLevel =
      "error: Cannot create file \"{doc}\". The folder \"{level}\" is a link, and no link is followed below "
      "\"{folder}\"";
  const std::string nul = "error: Cannot create file \"{folder}/nota.sh\\0.xml\". A file name may hold no NUL byte";
  const std::string longPrefix(251, 'n'), longName = longPrefix + ".xml";
  const std::vector<Case> cases = {
      {"nothing"},
      {"a file 0644", Where::Name, file(0644), "", "", "doc-2"},
      {"a file 0600", Where::Name, file(0600), "", "", "doc-2"},
      {"a file 0444 of the user's own", Where::Name, file(0444, kSaver),
       "error: Cannot create file \"{doc}\". Permission denied: the file is read-only to this user",
       "error: Cannot open file \"{doc}\". Permission denied", "doc-2", true},
      {"another user's file 0640", Where::Name, file(0640, kOther), "", "", "doc-2"},
      {"another user's file 0666, saved by a user who cannot keep its owner", Where::Name, file(0666, kOther),
       "error: Cannot create file \"{doc}\". Operation not permitted: the file belongs to user 1 and group 1", "",
       "doc-2", true},
      {"a link to a file elsewhere", Where::Name, link, "", isLink.c_str(), "doc-2"},
      {"a dangling link", Where::Name, dangling, "", isLink.c_str(), "doc-2"},
      {"a folder", Where::Name, aFolder, "error: Cannot create file \"{doc}\". Is a directory", isFolder.c_str(),
       "doc-2"},
      {"a fifo", Where::Name, fifo, "error: Cannot create file \"{doc}\". Is a fifo", isFifo.c_str(), "doc-2"},
      {"a device", Where::Name, device, "error: Cannot create file \"{doc}\". Is a device", isDevice.c_str(), "doc-2"},
      {"a socket", Where::Name, aSocket, "error: Cannot create file \"{doc}\". Is a socket", isSocket.c_str(), "doc-2"},
      {"a file at the scratch names", Where::Scratch, file(0644)},
      {"links at the scratch names", Where::Scratch, link},
      {"dangling links at the scratch names", Where::Scratch, dangling},
      {"folders at the scratch names", Where::Scratch, aFolder},
      {"fifos at the scratch names", Where::Scratch, fifo},
      {"a level to make", Where::Level},
      {"a level", Where::Level, [](const std::string& E, const fs::path&) { fs::create_directory(E); }},
      {"a link at a level", Where::Level, folderLink, linkedLevel.c_str(), linkedLevel.c_str(), linkedLevel.c_str()},
      {"a dangling link at a level", Where::Level, dangling, linkedLevel.c_str(), linkedLevel.c_str(),
       linkedLevel.c_str()},
      {"a file at a level", Where::Level, file(0644),
       "error: Cannot create file \"{doc}\". \"{level}\" is not a folder",
       "error: Cannot create file \"{doc}\". \"{level}\" is not a folder",
       "error: Cannot create file \"{doc}\". \"{level}\" is not a folder"},
      {"a fifo at a level", Where::Level, fifo, "error: Cannot create file \"{doc}\". \"{level}\" is not a folder",
       "error: Cannot create file \"{doc}\". \"{level}\" is not a folder",
       "error: Cannot create file \"{doc}\". \"{level}\" is not a folder"},
      {"a read-only folder", Where::Name, nullptr,
       "error: Cannot create file \"{doc}\". Permission denied on the folder \"{folder}\"",
       "error: Cannot create file \"{doc}\". Permission denied on the folder \"{folder}\"",
       "error: Cannot create file \"{doc}\". Permission denied on the folder \"{folder}\"", true},
      {"a name as long as the system allows", Where::Name, nullptr, "", "", longPrefix.c_str(), false, longName,
       longPrefix},
      {"a name one byte longer", Where::Name, nullptr, "error: Cannot create file \"{doc}\". File name too long",
       "error: Cannot open file \"{doc}\". File name too long",
       "error: Cannot create file \"{doc}\". File name too long", false, "n" + longName, "n" + longPrefix},
      {"a name with a NUL byte", Where::Name, nullptr, nul.c_str(), nul.c_str(), nul.c_str(), false,
       std::string("nota.sh\0.xml", 12), std::string("nota.sh\0", 8)},
      {"a name with \"..\" below a level", Where::Level, nullptr,
       "error: Cannot create file \"{doc}\". No folder below \"{folder}\" may be \"..\"",
       "error: Cannot create file \"{doc}\". No folder below \"{folder}\" may be \"..\"",
       "error: Cannot create file \"../doc.xml\". A name in the folder may hold no folder nor \"..\"", false,
       "../../doc.xml", "../doc"},
      {"a name with a folder", Where::Name, nullptr, nullptr, nullptr,
       "error: Cannot create file \"sub/doc.xml\". A name in the folder may hold no folder nor \"..\"", false,
       "doc.xml", "sub/doc"},
      {"42 entries on the doubling steps", Where::Name, upTo(40), nullptr, nullptr, "doc-1099511627778"},
      {"63 entries, every doubling step", Where::Name, upTo(61), nullptr, nullptr,
       "error: Cannot create file \"{doc}\". Every number looked at up to 4611686018427387904 is taken"},
  };
  // Whether the test can make another user's file and save as another user.
  const bool root = ::geteuid() == 0;
  const bool nobody = InAChild([] { return test::DropToAnOrdinaryUser() ? "yes" : "no"; }) == "yes";
  test::ScopedUmask mask(022);
  for (const Case& c : cases) {
    const bool others = std::string_view(c.What).find("another user") != std::string_view::npos ||
                        std::string_view(c.What) == "a device";
    if ((others && !root) || (c.AsNobody && !nobody)) {
      std::cout << "[ SKIPPED  ] " << c.What << ": this user can neither make another's file nor become another\n";
      continue;
    }
    const std::pair<const char*, const char*> routes[] = {
        {"replacing", c.Replacing}, {"appending", c.Appending}, {"new", c.New}};
    for (const auto& [route, expected] : routes) {
      if (!expected) continue;
      SCOPED_TRACE(std::string(c.What) + ", " + route);
      const std::string_view way = route;
      // The folder written into, inside one that only a name with ".."
      // could reach, beside a folder a level link points to.
      TempDir parent, elsewhere;
      const TempDir pasta(parent.Path());
      const std::vector<std::string> outside = test::EntriesOf(parent.Path());
      const fs::path victim = elsewhere.Path() / "alheio.txt";
      WriteFile(victim, "de outro");
      const bool level = c.At == Where::Level;
      const std::string folderOfFile = level ? pasta.File("nivel") + "/" : pasta.File("");
      const std::string doc = folderOfFile + c.Name;
      if (c.Planted && c.At == Where::Name) c.Planted(doc, victim);
      if (c.Planted && level) c.Planted(pasta.File("nivel"), victim);
      struct stat old {};
      const bool hadFile = ::lstat(doc.c_str(), &old) == 0 && S_ISREG(old.st_mode);
      const std::string oldBytes = hadFile ? ReadFile(doc) : "";
      const std::vector<std::string> before = test::EntriesOf(pasta.Path());
      const bool readOnly = std::string_view(c.What) == "a read-only folder";
      test::ScopedPermissions reachable(parent.Path(), c.AsNobody ? 0711 : 0);
      test::ScopedPermissions writable(pasta.Path(), c.AsNobody ? (readOnly ? 0555 : 0777) : 0);
      const uid_t saver = c.AsNobody && root ? kNobody : ::geteuid();
      const std::function<std::string()> save = [&]() -> std::string {
        if (c.At == Where::Scratch)
          for (const std::string& name : test::ForeseeableNames(c.Name + ".~", "")) c.Planted(pasta.File(name), victim);
        if (c.AsNobody) test::DropToAnOrdinaryUser();
        TWriteOptions options;
        if (level) {
          options.Chosen = pasta.Path().string();
          options.MakeFolders = true;
        }
        if (way == "replacing") WriteToFile(doc, "novo", false, options);
        if (way == "appending") WriteToTXT(doc, "novo", true, true, false, options);
        if (way == "new")
          return WriteNewFiles(folderOfFile, c.Prefix, {{".xml", "novo"}}, TIdentical::WriteAgain, options);
        return "";
      };
      // Only a save that becomes another user needs a process of its own.
      const std::string result = c.AsNobody ? InAChild(save) : Here(save);
      std::string wanted = expected;
      const auto fill = [&wanted](std::string_view Key, const std::string& Value) {
        for (size_t at; (at = wanted.find(Key)) != std::string::npos;) wanted.replace(at, Key.size(), Value);
      };
      fill("{doc}", fs::path(doc).lexically_normal().string());
      fill("{folder}", pasta.Path().string());
      fill("{level}", pasta.File("nivel"));
      if (wanted.starts_with("error: ")) {
        EXPECT_EQ(result.substr(0, wanted.size()), wanted) << result;
      } else {
        EXPECT_EQ(result, wanted);
      }
      EXPECT_EQ(ReadFile(victim), "de outro");
      EXPECT_EQ(test::EntriesOf(elsewhere.Path()), std::vector<std::string>{"alheio.txt"});
      EXPECT_EQ(test::EntriesOf(parent.Path()), outside);  // nothing written outside the folder
      const std::vector<std::string> after = test::EntriesOf(pasta.Path());
      struct stat now {};
      if (result.starts_with("error: ")) {
        EXPECT_EQ(after, before);  // nothing left, scratch files included
        if (hadFile) {
          EXPECT_EQ(ReadFile(doc), oldBytes);
          ASSERT_EQ(::lstat(doc.c_str(), &now), 0);
          EXPECT_EQ(now.st_mode, old.st_mode);
          EXPECT_EQ(now.st_uid, old.st_uid);
        }
        continue;
      }
      const std::string written = way == "new" ? folderOfFile + result + ".xml" : doc;
      ASSERT_EQ(::lstat(written.c_str(), &now), 0) << written;
      EXPECT_TRUE(S_ISREG(now.st_mode));
      if (way == "new") {
        EXPECT_EQ(ReadFile(written), "novo");
        if (hadFile) {
          EXPECT_EQ(ReadFile(doc), oldBytes);
        }
      } else {
        EXPECT_EQ(ReadFile(written),
                  (way == "appending" ? oldBytes : "") + "novo" + (way == "appending" ? "\r\n" : ""));
      }
      // A replaced or appended file keeps its mode and owner; a new one is
      // the saver's, with a new file's mode under the umask.
      const bool kept = hadFile && way != "new";
      EXPECT_EQ(now.st_mode & 07777, kept ? old.st_mode & 07777 : 0644u);
      EXPECT_EQ(now.st_uid, kept ? old.st_uid : saver);
      EXPECT_EQ(now.st_gid, kept ? old.st_gid : (saver == kNobody ? kNobody : ::getegid()));
      if (c.At == Where::Scratch) {
        // The planted entries stay as they were, and nothing else is left.
        for (const std::string& name : after) EXPECT_TRUE(name == c.Name || name.starts_with(c.Name + ".~")) << name;
      } else {
        EXPECT_LE(after.size(), before.size() + 1);
      }
    }
  }
}

// Every reader of a file, at a name that holds what another program could
// plant in a folder it may write: a fifo that no writer ever opens, a link
// to one, a link to /dev/zero, to a file elsewhere, a dangling link, a
// socket, a folder, and a file past the bound (sparse: no byte of it is
// read). The readers of a file the user names read through a link, to what
// it leads to, and judge that; the readers of an entry found in a folder
// refuse every link. Each ends at once in its result, in a child that an
// alarm would end after a minute, and leaves the entry as it was; the
// neighbours read whole: a file, one of exactly its reader's bound, one
// through a folder that is a link (the folders on the way are the user's).
TEST(QuilUtilFiles, EachReaderJudgesWhatIsAtItsNameAtOnce) {
  namespace fs = std::filesystem;
  TempDir tmp, elsewhere;
  const std::string fifo = elsewhere.File("fila");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  WriteFile(elsewhere.File("alheio.xml"), "<de-outro/>");
  using Plant = std::function<void(const std::string&)>;
  const auto link = [](std::string Target) -> Plant {
    return [Target](const std::string& E) { fs::create_symlink(Target, E); };
  };
  const std::string tooLarge = "File too large: it holds " + std::to_string(kLargestFileRead + 1) +
                               " bytes, more than the " + std::to_string(kLargestFileRead) +
                               " bytes a file read may hold";
  // What a reader of the user's files and a reader of found entries give:
  // a reason, or "=" and the bytes read.
  const struct {
    const char* What;
    Plant Planted;
    std::string ByUser;
    std::string InFolder;
  } plants[] = {
      {"a fifo", [](const std::string& E) { ASSERT_EQ(::mkfifo(E.c_str(), 0666), 0); }, "Is a fifo", "Is a fifo"},
      {"a link to a fifo", link(fifo), "Is a fifo", "Is a link"},
      {"a link to /dev/zero", link("/dev/zero"), "Is a device", "Is a link"},
      {"a link to a file elsewhere", link(elsewhere.File("alheio.xml")), "=<de-outro/>", "Is a link"},
      {"a dangling link", link(elsewhere.File("nada")), "No such file or directory", "Is a link"},
      {"a socket",
       [](const std::string& E) {
         const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(E.size(), sizeof address.sun_path);
         E.copy(address.sun_path, E.size());
         ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ::close(server);
       },
       "Is a socket", "Is a socket"},
      {"a folder", [](const std::string& E) { fs::create_directory(E); }, "Is a directory", "Is a directory"},
      {"a file past the bound",
       [](const std::string& E) {
         WriteFile(E, "");
         fs::resize_file(E, static_cast<uintmax_t>(kLargestFileRead) + 1);
       },
       tooLarge, tooLarge},
  };
  // The stream reads in parts, as its reader asks: no bound, and it is
  // left out of the file past the bound (the next test reads one in parts).
  const struct {
    const char* What;
    TFileNamed Named;
    bool Whole;
    bool Raises;
    std::function<std::string(const std::string&)> Read;
  } readers[] = {
      {"ReadFileBytes", TFileNamed::ByUser, true, true, [](const std::string& N) { return ReadFileBytes(N); }},
      {"TFileStream", TFileNamed::ByUser, false, true,
       [](const std::string& N) {
         TFileStream stream(N, fmOpenRead | fmShareDenyWrite);
         return stream.ReadToEnd();
       }},
      {"TMemoryStream", TFileNamed::ByUser, true, true,
       [](const std::string& N) {
         TMemoryStream stream;
         stream.LoadFromFile(N);
         return stream.Bytes();
       }},
      {"TStringList", TFileNamed::ByUser, true, true,
       [](const std::string& N) {
         TStringList lines;
         lines.LoadFromFile(N);
         return lines.Text();
       }},
      {"TryReadFileBytes", TFileNamed::ByUser, true, false,
       [](const std::string& N) {
         std::string bytes;
         TFileError error;
         return TryReadFileBytes(N, bytes, error) ? bytes : "error: " + error.Reason;
       }},
      {"ReadFoundFileBytes", TFileNamed::InFolder, true, true,
       [](const std::string& N) { return ReadFoundFileBytes(N); }},
      {"TryReadFoundFileBytes", TFileNamed::InFolder, true, false,
       [](const std::string& N) {
         std::string bytes;
         TFileError error;
         return TryReadFoundFileBytes(N, bytes, error) ? bytes : "error: " + error.Reason;
       }},
  };
  for (const auto& plant : plants) {
    const std::string name = tmp.File(std::string("lido-") + std::to_string(&plant - plants) + ".xml");
    plant.Planted(name);
    struct stat planted {};
    ASSERT_EQ(::lstat(name.c_str(), &planted), 0) << plant.What;
    const bool large = std::string_view(plant.What) == "a file past the bound";
    // Every reader in one child: a line of its result each.
    std::string wanted;
    for (const auto& reader : readers) {
      if (large && !reader.Whole) continue;
      const std::string& result = reader.Named == TFileNamed::ByUser ? plant.ByUser : plant.InFolder;
      if (result.starts_with("="))
        wanted += result.substr(1);
      else
        wanted += reader.Raises ? "error: Cannot open file \"" + name + "\". " + result : "error: " + result;
      wanted += "\n";
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string result = InAChild([&] {
      std::string lines;
      for (const auto& reader : readers) {
        if (large && !reader.Whole) continue;
        try {
          std::string read = reader.Read(name);
          // The text readers end the last line.
          while (read.ends_with("\r\n")) read.resize(read.size() - 2);
          lines += read + "\n";
        } catch (const Exception& e) {
          lines += "error: " + e.Message() + "\n";
        }
      }
      return lines;
    });
    EXPECT_EQ(result, wanted) << plant.What;
    // Bounded by the refusals, not by the alarm.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << plant.What;
    struct stat after {};
    ASSERT_EQ(::lstat(name.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, planted.st_ino) << plant.What;
    EXPECT_EQ(after.st_mode, planted.st_mode) << plant.What;
  }
  EXPECT_EQ(ReadFile(elsewhere.File("alheio.xml")), "<de-outro/>");
  // The neighbours.
  WriteFile(tmp.File("doc.xml"), "<a/>");
  for (const auto& reader : readers) EXPECT_EQ(reader.Read(tmp.File("doc.xml")).substr(0, 4), "<a/>") << reader.What;
  EXPECT_EQ(ReadFileBytes(tmp.File("doc.xml"), 4), "<a/>");
  EXPECT_EQ(MessageOf([&] { ReadFileBytes(tmp.File("doc.xml"), 3); }),
            "Cannot open file \"" + tmp.File("doc.xml") +
                "\". File too large: it holds 4 bytes, more than the 3 bytes "
                "a file read may hold");
  EXPECT_THROW(ReadFileBytes(tmp.File("doc.xml"), 3), EFReadRefused);
  EXPECT_THROW(ReadFileBytes(tmp.File("nada.xml")), EFNotFound);
  EXPECT_THROW(ReadFoundFileBytes(tmp.File("lido-3.xml")), EFReadRefused);
  EXPECT_THROW(ReadFileBytes(tmp.File("lido-4.xml")), EFNotFound);
  fs::create_directory_symlink(elsewhere.Path(), tmp.File("ligada"));
  EXPECT_EQ(ReadFileBytes(tmp.File("ligada/alheio.xml")), "<de-outro/>");
  EXPECT_EQ(ReadFoundFileBytes(tmp.File("ligada/alheio.xml")), "<de-outro/>");
  // What a file the system makes up as it is read holds, to its end.
  EXPECT_TRUE(ReadFileBytes("/proc/self/status").starts_with("Name:"));
}

// A save of a file the user named, through links, as two users meet in
// folders: the user (uid 1001) saves, another (uid 1002) plants, root owns
// the world-writable sticky folder they share (as /tmp). The save follows
// links as the system follows them, but a link in that folder is followed
// only when it is the user's or the folder's owner's, whatever the
// machine's protected-links setting (run with it off and on when it can be
// set): a link another planted there is refused by name, at the name or as
// a folder on the way, and the file it leads to keeps its bytes. The
// honest neighbours save: the user's own link there, the folder owner's, a
// link in an ordinary folder of the other user's, chains, a relative link
// with "..", one that leads to no file yet. A device, a fifo or a socket
// reached is refused before it is opened, and is left as it was; a loop is
// told; a folder the user may not write, that a save through a link needs,
// is named with why.
TEST(QuilUtilFiles, ASaveThroughLinksFollowsThemAsTheSystemDoesWithinTheProtectedLinksRule) {
  namespace fs = std::filesystem;
  if (::geteuid() != 0) GTEST_SKIP() << "two users take root to make";
  constexpr uid_t kUser = 1001, kOther = 1002;
  struct Case {
    const char* What;
    std::string Name;      // the name saved, below the test's folder
    std::string Expected;  // "" when saved, else the start of the error ("{t}": the test's folder)
    std::string Written;   // the file that takes the bytes, below the test's folder
  };
  const std::string denied =
      " is in a folder every user may write (\"{t}/tmp\") and belongs to user 1002, who is "
      "neither this user nor the folder's owner: it is not followed";
  const std::vector<Case> cases = {
      {"the other's link in the shared folder", "meu/app.ini",
       "error: Cannot create file \"{t}/meu/app.ini\". The link \"{t}/tmp/plantado.ini\"" + denied, ""},
      {"the other's link as a folder on the way", "tmp/pasta/segredo.ini",
       "error: Cannot create file \"{t}/tmp/pasta/segredo.ini\". The link \"{t}/tmp/pasta\"" + denied, ""},
      {"the user's own link in the shared folder", "tmp/meu.ini", "", "meu/segredo.ini"},
      {"the folder owner's link in the shared folder", "tmp/do-dono.ini", "", "meu/segredo.ini"},
      {"the other's link in an ordinary folder", "dele/app.ini", "", "meu/segredo.ini"},
      {"a chain through both", "meu/cadeia.ini", "", "meu/segredo.ini"},
      {"a relative link with \"..\"", "meu/sub/relativo.ini", "", "meu/segredo.ini"},
      {"a link to no file yet", "meu/novo.ini", "", "meu/ainda-nao.ini"},
      {"a name that is no link", "meu/segredo.ini", "", "meu/segredo.ini"},
      {"a link to a device", "meu/nulo.ini", "error: Cannot create file \"{t}/meu/nulo.ini\". Is a device", ""},
      {"a device itself", "dev/nulo", "error: Cannot create file \"{t}/dev/nulo\". Is a device", ""},
      {"a link to a fifo", "meu/fila.ini", "error: Cannot create file \"{t}/meu/fila.ini\". Is a fifo", ""},
      {"a link to a socket", "meu/tomada.ini", "error: Cannot create file \"{t}/meu/tomada.ini\". Is a socket", ""},
      {"a loop", "meu/laco.ini", "error: Cannot create file \"{t}/meu/laco.ini\". Too many levels of symbolic links",
       ""},
      {"a link into a folder the user may not write", "meu/raiz.ini",
       "error: Cannot create file \"{t}/raiz/aberto.ini\". Permission denied on the folder \"{t}/raiz\": a save "
       "through the link \"{t}/meu/raiz.ini\" replaces the file it leads to by a new one in that folder, which this "
       "user must be able to write",
       ""},
  };
  const auto own = [](const fs::path& Entry, uid_t Owner) { ASSERT_EQ(::lchown(Entry.c_str(), Owner, Owner), 0); };
  // The machine's own protected-links setting is left as it is (a test
  // never lowers a machine's guard, and tests beside it share the setting):
  // the save judges each link before the kernel follows it, so a refusal
  // names the link in the library's own words, which the kernel's refusal
  // (a bare "Permission denied") never does, whatever the setting.
  {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.What);
      TempDir base;
      const fs::path t = base.Path();
      ASSERT_EQ(::chmod(t.c_str(), 0755), 0);
      for (const char* folder : {"meu", "meu/sub", "dele", "tmp", "raiz", "dev"}) fs::create_directory(t / folder);
      ASSERT_EQ(::chmod((t / "tmp").c_str(), 01777), 0);
      own(t / "meu", kUser);
      own(t / "meu/sub", kUser);
      own(t / "dele", kOther);
      WriteFile(t / "meu/segredo.ini", "antigo");
      ASSERT_EQ(::chmod((t / "meu/segredo.ini").c_str(), 0600), 0);
      own(t / "meu/segredo.ini", kUser);
      WriteFile(t / "raiz/aberto.ini", "antigo");
      ASSERT_EQ(::chmod((t / "raiz/aberto.ini").c_str(), 0666), 0);
      ASSERT_EQ(::mknod((t / "dev/nulo").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
      ASSERT_EQ(::mkfifo((t / "dev/fila").c_str(), 0666), 0);
      const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string socketName = (t / "dev/tomada").string();
      ASSERT_LT(socketName.size(), sizeof address.sun_path);
      std::copy(socketName.begin(), socketName.end(), address.sun_path);
      ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      ::close(listening);
      const auto link = [&](const std::string& Target, const std::string& Name, uid_t Owner) {
        fs::create_symlink(Target, t / Name);
        own(t / Name, Owner);
      };
      link((t / "meu/segredo.ini").string(), "tmp/plantado.ini", kOther);
      link((t / "tmp/plantado.ini").string(), "meu/app.ini", kUser);
      link((t / "meu").string(), "tmp/pasta", kOther);
      link((t / "meu/segredo.ini").string(), "tmp/meu.ini", kUser);
      link((t / "meu/segredo.ini").string(), "tmp/do-dono.ini", 0);
      link((t / "meu/segredo.ini").string(), "dele/app.ini", kOther);
      link((t / "dele/app.ini").string(), "meu/cadeia.ini", kUser);
      link("../../dele/../meu/segredo.ini", "meu/sub/relativo.ini", kUser);
      link("ainda-nao.ini", "meu/novo.ini", kUser);
      link((t / "dev/nulo").string(), "meu/nulo.ini", kUser);
      link((t / "dev/fila").string(), "meu/fila.ini", kUser);
      link((t / "dev/tomada").string(), "meu/tomada.ini", kUser);
      link("laco.ini", "meu/laco.ini", kUser);
      link((t / "raiz/aberto.ini").string(), "meu/raiz.ini", kUser);
      const std::string result = InAChild([&]() -> std::string {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0) return "no user";
        TWriteOptions options;
        options.ThroughLink = true;
        WriteFileReplacing((t / c.Name).string(), "novo", options);
        return "";
      });
      std::string wanted = c.Expected;
      for (size_t at; (at = wanted.find("{t}")) != std::string::npos;) wanted.replace(at, 3, t.string());
      EXPECT_EQ(result, wanted);
      EXPECT_EQ(ReadFile(t / "meu/segredo.ini"), c.Written == "meu/segredo.ini" ? "novo" : "antigo");
      EXPECT_EQ(ReadFile(t / "raiz/aberto.ini"), "antigo");
      if (!c.Written.empty()) {
        EXPECT_EQ(ReadFile(t / c.Written), "novo");
        EXPECT_EQ(fs::is_symlink(t / c.Name), c.Name != c.Written);
      }
      if (c.Written == "meu/segredo.ini") {
        EXPECT_EQ(test::PermissionsOf(t / c.Written), 0600u);
        struct stat info {};
        ASSERT_EQ(::stat((t / c.Written).c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kUser);
      }
      struct stat node {};
      ASSERT_EQ(::lstat((t / "dev/nulo").c_str(), &node), 0);
      EXPECT_TRUE(S_ISCHR(node.st_mode));
      ASSERT_EQ(::lstat((t / "dev/fila").c_str(), &node), 0);
      EXPECT_TRUE(S_ISFIFO(node.st_mode));
      ASSERT_EQ(::lstat((t / "dev/tomada").c_str(), &node), 0);
      EXPECT_TRUE(S_ISSOCK(node.st_mode));
      // Nothing left beside any file.
      for (const char* folder : {"meu", "dele", "tmp", "raiz", "dev"})
        for (const std::string& name : test::EntriesOf(t / folder)) EXPECT_EQ(name.find(".~"), std::string::npos);
    }
  }
}

// A save killed at each of its steps: after the scratch file's bytes are
// written, after they are on the disk, after the name is given. A replaced
// file is its old self whole (with the scratch file beside it) until the
// rename, then its new self whole, its mode kept; a numbered file appears
// only whole, written without a name first or, where the file system has
// no such files, in a scratch file beside, and a document saved again after
// the crash ends as one whole file.
TEST(QuilUtilFiles, ASaveKilledAtEachStepLeavesTheOldFileOrTheNewWhole) {
  TempDir tmp;
  const std::string antigo = "<antigo>" + std::string(100000, 'a') + "</antigo>";
  const std::string novo(200000, 'n');
  static int told = -1;
  static TSaveStep stopAt = TSaveStep::Written;
  const TSaveStep steps[] = {TSaveStep::Written, TSaveStep::Synced, TSaveStep::Named};
  for (const int route : {0, 1, 2}) {
    const bool numbered = route > 0, unnamed = route == 1;
    for (const TSaveStep step : steps) {
      SCOPED_TRACE(std::string(!numbered ? "replacing"
                               : unnamed ? "numbered"
                                         : "numbered through a scratch file") +
                   ", step " + std::to_string(static_cast<int>(step)));
      const std::string pasta = tmp.File(std::to_string(route) + std::to_string(static_cast<int>(step)));
      std::filesystem::create_directory(pasta);
      const std::string file = pasta + "/doc.xml";
      if (!numbered) {
        WriteFile(file, antigo);
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
      }
      int channel[2];
      ASSERT_EQ(::pipe(channel), 0);
      stopAt = step;
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(channel[0]);
        told = channel[1];
        UseUnnamedFiles(unnamed);
        // Says where it is, then waits for its end; a parent that never
        // comes lets it go in a minute.
        SetSaveStepHook([](TSaveStep Step, const std::string&) {
          if (Step != stopAt) return;
          const char here = 's';
          if (::write(told, &here, 1) != 1) ::_exit(2);
          ::alarm(60);
          for (;;) ::pause();
        });
        if (numbered)
          WriteNewFiles(pasta + "/", "doc", {{".xml", novo}});
        else
          WriteFileReplacing(file, novo);
        ::_exit(3);
      }
      ::close(channel[1]);
      char here = 0;
      ssize_t n;
      while ((n = ::read(channel[0], &here, 1)) < 0 && errno == EINTR) {
      }
      ::close(channel[0]);
      ::kill(child, SIGKILL);
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      ASSERT_EQ(n, 1);
      ASSERT_TRUE(WIFSIGNALED(status));
      const bool named = step == TSaveStep::Named;
      if (numbered) {
        EXPECT_EQ(std::filesystem::exists(file), named);
        if (named) {
          EXPECT_EQ(ReadFile(file), novo);
        }
        // Saved again, as a downloaded document is: one whole file.
        EXPECT_EQ(WriteNewFiles(pasta + "/", "doc", {{".xml", novo}}, TIdentical::KeepTheOne), "doc");
        EXPECT_EQ(ReadFile(file), novo);
        std::vector<std::string> left{"doc.xml"};
        if (!unnamed) left.push_back("doc.xml.~" + std::to_string(child));
        EXPECT_EQ(test::EntriesOf(pasta), left);
      } else {
        EXPECT_EQ(ReadFile(file), named ? novo : antigo);
        EXPECT_EQ(test::PermissionsOf(file), 0640u);
        const std::string scratch = "doc.xml.~" + std::to_string(child);
        const std::vector<std::string> left =
            named ? std::vector<std::string>{"doc.xml"} : std::vector<std::string>{"doc.xml", scratch};
        EXPECT_EQ(test::EntriesOf(pasta), left);
        WriteFileReplacing(file, "depois");
        EXPECT_EQ(ReadFile(file), "depois");
      }
    }
  }
}

namespace {

// A set of two files (a request and its answer) whose writer is stopped
// between its two links, after the first name is given, in a folder of
// Parent: killed there, it leaves the first file alone under its name; on
// a disk that keeps the mark, the next save of a set at that number takes
// it back and names its own whole set there, marks gone; on one that
// refuses it (FAT, exFAT), the set was named unmarked, its half stays, and
// the next save takes the next number. Stopped there while it lives, its
// half is left to it, the next save takes the next number, and the stopped
// writer, let go, names its set whole. A file of a save of its own at the
// first name (a set of one) is no half set: the next save of two takes the
// next number and leaves it. On both roads of new files: without a name
// first, and through scratch files beside.
void SetKilledBetweenItsLinks(const std::filesystem::path& Parent, bool MarkKept) {
  static int told = -1, go = -1;
  const std::vector<TNewFile> depois = {{"-env.xml", "<envio>depois</envio>"},
                                        {"-ret.xml", "<retorno>depois</retorno>"}};
  const auto sticky = [](const std::string& File) {
    struct stat info {};
    return ::lstat(File.c_str(), &info) == 0 && (info.st_mode & S_ISVTX) != 0;
  };
  // The names of the folder that are no scratch file a crash left.
  const auto named = [](const std::filesystem::path& Folder) {
    std::vector<std::string> names;
    for (const std::string& name : test::EntriesOf(Folder))
      if (name.find(".~") == std::string::npos) names.push_back(name);
    return names;
  };
  for (const bool unnamed : {true, false}) {
    for (const bool killed : {true, false}) {
      SCOPED_TRACE(std::string(unnamed ? "without a name first" : "through scratch files") +
                   (killed ? ", killed" : ", stopped"));
      TempDir tmp(Parent);
      const std::string pasta = tmp.File("");
      int toldChannel[2], goChannel[2];
      ASSERT_EQ(::pipe(toldChannel), 0);
      ASSERT_EQ(::pipe(goChannel), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(toldChannel[0]);
        ::close(goChannel[1]);
        told = toldChannel[1];
        go = goChannel[0];
        ::alarm(60);
        UseUnnamedFiles(unnamed);
        // Stops once, after the first name is given, until it is let go.
        SetSaveStepHook([](TSaveStep Step, const std::string&) {
          if (Step != TSaveStep::Named || told < 0) return;
          const char here = 's';
          if (::write(told, &here, 1) != 1) ::_exit(2);
          ::close(std::exchange(told, -1));
          char back = 0;
          while (::read(go, &back, 1) < 0 && errno == EINTR) {
          }
        });
        try {
          const std::string prefix = WriteNewFiles(
              pasta, "doc", {{"-env.xml", "<envio>antes</envio>"}, {"-ret.xml", "<retorno>antes</retorno>"}});
          ::_exit(prefix == "doc" ? 0 : 4);
        } catch (...) {
          ::_exit(5);
        }
      }
      ::close(toldChannel[1]);
      ::close(goChannel[0]);
      char here = 0;
      ssize_t n;
      while ((n = ::read(toldChannel[0], &here, 1)) < 0 && errno == EINTR) {
      }
      ::close(toldChannel[0]);
      ASSERT_EQ(n, 1);
      EXPECT_EQ(named(tmp.Path()), std::vector<std::string>{"doc-env.xml"});
      EXPECT_EQ(sticky(pasta + "doc-env.xml"), MarkKept);
      int status = 0;
      if (killed) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        if (MarkKept) {
          EXPECT_EQ(WriteNewFiles(pasta, "doc", depois), "doc");
          EXPECT_EQ(named(tmp.Path()), (std::vector<std::string>{"doc-env.xml", "doc-ret.xml"}));
          EXPECT_EQ(ReadFile(pasta + "doc-env.xml"), "<envio>depois</envio>");
        } else {
          EXPECT_EQ(WriteNewFiles(pasta, "doc", depois), "doc-2");
          EXPECT_EQ(named(tmp.Path()), (std::vector<std::string>{"doc-2-env.xml", "doc-2-ret.xml", "doc-env.xml"}));
          EXPECT_EQ(ReadFile(pasta + "doc-env.xml"), "<envio>antes</envio>");
          EXPECT_EQ(ReadFile(pasta + "doc-2-env.xml"), "<envio>depois</envio>");
        }
        EXPECT_EQ(ReadFile(pasta + (MarkKept ? "doc-ret.xml" : "doc-2-ret.xml")), "<retorno>depois</retorno>");
        ::close(goChannel[1]);
      } else {
        EXPECT_EQ(WriteNewFiles(pasta, "doc", depois), "doc-2");
        ::close(goChannel[1]);  // let go
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(named(tmp.Path()),
                  (std::vector<std::string>{"doc-2-env.xml", "doc-2-ret.xml", "doc-env.xml", "doc-ret.xml"}));
        EXPECT_EQ(ReadFile(pasta + "doc-env.xml"), "<envio>antes</envio>");
        EXPECT_EQ(ReadFile(pasta + "doc-ret.xml"), "<retorno>antes</retorno>");
        EXPECT_EQ(ReadFile(pasta + "doc-2-ret.xml"), "<retorno>depois</retorno>");
        // Only the files of the writer killed may leave scratch files.
        EXPECT_EQ(test::EntriesOf(tmp.Path()), named(tmp.Path()));
      }
      for (const std::string& name : named(tmp.Path())) EXPECT_FALSE(sticky(pasta + name)) << name;
    }
  }
  UseUnnamedFiles(true);
  // A set of one at the first name, and the next set of two.
  TempDir tmp(Parent);
  EXPECT_EQ(WriteNewFiles(tmp.File(""), "doc", {{"-env.xml", "<so>envio</so>"}}), "doc");
  EXPECT_FALSE(sticky(tmp.File("doc-env.xml")));
  EXPECT_EQ(WriteNewFiles(tmp.File(""), "doc", depois), "doc-2");
  EXPECT_EQ(ReadFile(tmp.File("doc-env.xml")), "<so>envio</so>");
  EXPECT_EQ(test::EntriesOf(tmp.Path()), (std::vector<std::string>{"doc-2-env.xml", "doc-2-ret.xml", "doc-env.xml"}));
}

}  // namespace

TEST(QuilUtilFiles, ASetKilledBetweenItsLinksIsTakenBackAtTheNextSave) {
  SetKilledBetweenItsLinks(std::filesystem::temp_directory_path(), true);
}

// The same on a disk that refuses the mark (FAT, exFAT), beside one that
// keeps it, in a child run with the shim standing for such a disk: no save
// fails for the mark.
TEST(QuilUtilFiles, ASetIsSavedUnmarkedWhereTheDiskRefusesTheMark) {
  TempDir disk;
  const test::RunResult child =
      test::RunOnAMarkRefusingDisk("QuilUtilFilesChild.SetsOnADiskThatRefusesTheMark", disk.File("fat"));
  EXPECT_EQ(child.ExitStatus, 0) << child.Output;
  EXPECT_NE(child.Output.find("[  PASSED  ] 1 test."), std::string::npos) << child.Output;
}

// The child run of QuilUtilFiles.ASetIsSavedUnmarkedWhereTheDiskRefusesTheMark.
TEST(QuilUtilFilesChild, SetsOnADiskThatRefusesTheMark) {
  const std::string fat = test::MarkRefusingFolder();
  if (fat.empty()) GTEST_SKIP() << "run by QuilUtilFiles.ASetIsSavedUnmarkedWhereTheDiskRefusesTheMark";
  std::filesystem::create_directory(fat);
  TempDir beside;
  ASSERT_TRUE(test::MarkRefusedHere(fat, beside.Path().string()));
  SetKilledBetweenItsLinks(fat, false);
  SetKilledBetweenItsLinks(beside.Path(), true);
  // Sets of every size, secrets too, whole on either disk.
  for (const std::string& folder : {fat + "/", beside.File("")}) {
    for (const bool unnamed : {true, false}) {
      UseUnnamedFiles(unnamed);
      EXPECT_EQ(WriteNewFiles(folder, "par", {{"-a.xml", "a"}, {"-b.xml", "b"}, {"-c.xml", "c"}}), "par");
      TWriteOptions secret;
      secret.Secret = true;
      EXPECT_EQ(WriteNewFiles(folder, "par", {{"-a.xml", "a2"}, {"-b.xml", "b2"}}, TIdentical::WriteAgain, secret),
                "par-2");
      EXPECT_EQ(test::PermissionsOf(folder + "par-2-b.xml"), 0600u);
      EXPECT_EQ(ReadFile(folder + "par-2-b.xml"), "b2");
      for (const std::string& name : test::EntriesOf(folder)) std::filesystem::remove(folder + name);
    }
  }
  UseUnnamedFiles(true);
}

// A set named by its call's time (the web services' logs, by the second)
// whose writer died between its links leaves its half under a prefix the
// next save never uses: the next save of a set of those names takes it
// back wherever it is in the folder. What a dead writer leaves is forged:
// a file of the set's names, marked and this user's, that nobody holds
// locked. Left as they are: a half whose writer lives (it holds the lock),
// a whole set still marked, a file unmarked (a set of one, or a set named
// where the disk keeps no mark), a marked file of other names, and another
// user's marked file.
TEST(QuilUtilFiles, AHalfSetUnderAnotherPrefixIsTakenBackByTheNextSaveOfItsNames) {
  TempDir tmp;
  const std::string pasta = tmp.File("");
  const auto plant = [&](const std::string& Name, mode_t Mode) {
    WriteFile(pasta + Name, Name);
    ASSERT_EQ(::chmod((pasta + Name).c_str(), Mode), 0);
  };
  plant("20240101120000-ped-sta.xml", 01644);         // dead, half
  plant("20240101120001-2-ped-sta-soap.xml", 01644);  // dead, half, its second alone
  plant("20240101120002-ped-sta.xml", 01644);         // alive, half
  plant("20240101120003-ped-sta.xml", 01644);         // whole, still marked
  plant("20240101120003-ped-sta-soap.xml", 01644);    //
  plant("20240101120004-ped-sta.xml", 0644);          // unmarked
  plant("20240101120005-env-lot.xml", 01644);         // other names
  if (::geteuid() == 0) {
    plant("20240101120006-ped-sta.xml", 01644);  // another user's
    ASSERT_EQ(::chown((pasta + "20240101120006-ped-sta.xml").c_str(), 1002, 1002), 0);
  }
  const int alive = ::open((pasta + "20240101120002-ped-sta.xml").c_str(), O_RDONLY);
  ASSERT_GE(alive, 0);
  ASSERT_EQ(::flock(alive, LOCK_EX), 0);
  EXPECT_EQ(WriteNewFiles(pasta, "20240101120010", {{"-ped-sta.xml", "pedido"}, {"-ped-sta-soap.xml", "envelope"}}),
            "20240101120010");
  ::close(alive);
  std::vector<std::string> expected = {"20240101120002-ped-sta.xml", "20240101120003-ped-sta-soap.xml",
                                       "20240101120003-ped-sta.xml", "20240101120004-ped-sta.xml",
                                       "20240101120005-env-lot.xml", "20240101120010-ped-sta-soap.xml",
                                       "20240101120010-ped-sta.xml"};
  if (::geteuid() == 0) expected.insert(expected.begin() + 5, "20240101120006-ped-sta.xml");
  EXPECT_EQ(test::EntriesOf(tmp.Path()), expected);
  EXPECT_EQ(ReadFile(pasta + "20240101120010-ped-sta.xml"), "pedido");
  // A set of one looks at no other prefix.
  plant("20240101120020-ped-sta.xml", 01644);
  EXPECT_EQ(WriteNewFiles(pasta, "20240101120021", {{"-ped-sta.xml", "so"}}), "20240101120021");
  EXPECT_EQ(ReadFile(pasta + "20240101120020-ped-sta.xml"), "20240101120020-ped-sta.xml");
}

// The refusals kept, under a random stress of link operations: while
// another thread turns the entries of a folder others write, one random
// operation after another and each in one step (a rename over the entry),
// into files, links to a secret file elsewhere, to a fifo and to nothing,
// fifos, folders and nothing, the readers of found entries (whole, without
// raising, the folder's listing of its files read, the look of a save that
// keeps a copy it finds) read a file's bytes whole or refuse with a reason,
// never follow a link to the secret, never wait on a fifo; in a child an
// alarm would end. The seeds: QUIL_LINK_STRESS_SEEDS (3 by default).
TEST(QuilUtilFiles, FoundReadsRefuseLinksWhateverTheFolderBecomes) {
  namespace fs = std::filesystem;
  const char* given = std::getenv("QUIL_LINK_STRESS_SEEDS");
  const int seeds = given && *given ? std::max(1, std::atoi(given)) : 3;
  for (int seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir folder, elsewhere;
    const std::string secret = "SEGREDO-" + std::to_string(seed);
    WriteFile(elsewhere.File("segredo.xml"), secret);
    ASSERT_EQ(::mkfifo(elsewhere.File("fila").c_str(), 0644), 0);
    const std::string result = InAChild([&]() -> std::string {
      constexpr int kEntries = 6, kChanges = 3000, kReads = 3000;
      const auto entry = [&](int I) { return folder.File("e" + std::to_string(I) + ".xml"); };
      std::atomic<bool> done{false};
      std::thread others([&] {
        std::mt19937 random(static_cast<unsigned>(seed));
        for (int change = 0; change < kChanges; ++change) {
          const std::string name = entry(static_cast<int>(random() % kEntries));
          const std::string next = folder.File(".proximo");
          std::error_code error;
          fs::remove_all(next, error);
          switch (random() % 7) {
            case 0:
              WriteFile(next, "<arquivo n=\"" + std::to_string(change) + "\"/>");
              break;
            case 1:
              fs::create_symlink(elsewhere.File("segredo.xml"), next, error);
              break;
            case 2:
              fs::create_symlink(elsewhere.File("fila"), next, error);
              break;
            case 3:
              fs::create_symlink(elsewhere.File("nada"), next, error);
              break;
            case 4:
              ::mkfifo(next.c_str(), 0644);
              break;
            case 5:
              fs::remove_all(name, error);
              fs::create_directory(name, error);
              continue;
            default:
              fs::remove_all(name, error);
              continue;
          }
          // One step: what was there is gone and the new entry is there.
          if (fs::is_directory(fs::symlink_status(name, error))) fs::remove_all(name, error);
          fs::rename(next, name, error);
        }
        done = true;
      });
      // Two entries the other thread leaves as they are: a file, and a link
      // to the secret.
      WriteFile(entry(kEntries), "<arquivo n=\"fixo\"/>");
      fs::create_symlink(elsewhere.File("segredo.xml"), entry(kEntries + 1));
      std::mt19937 random(static_cast<unsigned>(seed) * 7919u);
      std::string wrong;
      int read = 0, refused = 0;
      const auto judge = [&](const std::string& Bytes) {
        if (Bytes.find("SEGREDO") != std::string::npos) wrong += "the secret read; ";
        if (!Bytes.starts_with("<arquivo n=\"")) wrong += "bytes of no file: " + Bytes.substr(0, 40) + "; ";
        ++read;
      };
      const std::set<std::string> reasons = {"Is a link", "Is a fifo", "Is a directory", "No such file or directory"};
      for (int i = 0; i < kReads || !done; ++i) {
        const std::string name = entry(static_cast<int>(random() % (kEntries + 2)));
        switch (random() % 4) {
          case 0: {
            std::string bytes;
            TFileError error;
            if (TryReadFoundFileBytes(name, bytes, error)) {
              judge(bytes);
            } else {
              ++refused;
              if (!reasons.count(error.Reason)) wrong += "reason " + error.Reason + "; ";
            }
            break;
          }
          case 1:
            try {
              judge(ReadFoundFileBytes(name));
            } catch (const EFOpenError& e) {
              ++refused;
              const std::string prefix = "Cannot open file \"" + name + "\". ";
              if (!e.Message().starts_with(prefix) || !reasons.count(e.Message().substr(prefix.size())))
                wrong += "message " + e.Message() + "; ";
            }
            break;
          case 2: {
            // The folder's files, each read as found.
            TStringList files;
            FindFiles(folder.File("") + "*.xml", files, true, fstNone, fsdAscending, TFindEntries::RegularFiles);
            for (const std::string& file : files) {
              std::string bytes;
              TFileError error;
              if (TryReadFoundFileBytes(file, bytes, error))
                judge(bytes);
              else
                ++refused;
            }
            break;
          }
          default: {
            // A save that keeps a copy it finds looks at what the names
            // hold, never through a link: the secret is never its copy.
            TWriteOptions options;
            options.MakeFolders = true;
            const std::string prefix =
                WriteNewFiles(folder.File("salvos/"), "e", {{".xml", secret}}, TIdentical::KeepTheOne, options);
            struct stat info {};
            if (::lstat(folder.File("salvos/" + prefix + ".xml").c_str(), &info) != 0 || !S_ISREG(info.st_mode))
              wrong += "a copy kept that is no file; ";
            fs::remove(folder.File("salvos/" + prefix + ".xml"));
            std::error_code error;
            fs::remove(folder.File("salvos/e.xml"), error);
            fs::create_symlink(elsewhere.File("segredo.xml"), folder.File("salvos/e.xml"), error);
            break;
          }
        }
      }
      others.join();
      if (read == 0 || refused == 0) wrong += "no variety; ";
      return wrong.empty() ? std::string("ok") : wrong.substr(0, 2000);
    });
    EXPECT_EQ(result, "ok");
    EXPECT_EQ(ReadFile(elsewhere.File("segredo.xml")), secret);
  }
}

// A disk that refuses the new bytes part of the way: the old file keeps
// every byte, replaced or appended to, and nothing else is left beside it.
TEST(QuilUtilFiles, AFailedWriteLeavesTheOldFileWhole) {
  struct Case {
    const char* What;
    std::function<void(const std::string&, const std::string&)> Write;
    const char* Error;
  };
  const Case cases[] = {
      {"WriteFileReplacing", [](const std::string& f, const std::string& d) { WriteFileReplacing(f, d); },
       "Stream write error"},
      {"WriteToFile", [](const std::string& f, const std::string& d) { WriteToFile(f, d); }, "Stream write error"},
      {"WriteToTXT replacing", [](const std::string& f, const std::string& d) { WriteToTXT(f, d, false, true); },
       "Stream write error"},
      {"WriteToTXT appending", [](const std::string& f, const std::string& d) { WriteToTXT(f, d, true, true); },
       "Stream write error"},
      {"WriteLog", [](const std::string& f, const std::string& d) { WriteLog(f, d); }, "(no error)"},
  };
  const std::string antigo = "linha antiga, inteira\r\n";
  const std::string novo(4096, 'n');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir tmp;
    const std::string file = tmp.File("doc.txt");
    WriteFile(file, antigo);
    std::string erro;
    bool limitado = false;
    {
      test::ScopedFileSizeLimit disco(1024);
      limitado = disco.Set();
      erro = MessageOf([&] { c.Write(file, novo); });
    }
    ASSERT_TRUE(limitado);
    EXPECT_EQ(erro, c.Error);
    EXPECT_EQ(ReadFile(file), antigo);
    EXPECT_EQ(test::EntriesOf(tmp.Path()), std::vector<std::string>{"doc.txt"});
    c.Write(file, "depois");  // the disk back, the file takes writes again
    EXPECT_TRUE(ReadFile(file).ends_with("depois\r\n") || ReadFile(file) == "depois") << ReadFile(file);
  }
}

// New files under a prefix: the prefix when its names are free, then
// "-2", "-3", ...; a pair goes under one number, the first where both are
// free; a name any entry holds (a file of the pair alone, a folder, a link,
// a dangling one included) is never written through, and the number after
// a long run of taken ones is found as well.
TEST(QuilUtilFiles, WriteNewFilesNeverReplaceAFile) {
  TempDir tmp, elsewhere;
  const std::string pasta = tmp.Path().string() + "/";
  const std::vector<TNewFile> par = {{"-env.xml", "a"}, {"-env-soap.xml", "b"}};
  EXPECT_EQ(WriteNewFiles(pasta, "pre", par), "pre");
  EXPECT_EQ(WriteNewFiles(pasta, "pre", par), "pre-2");
  WriteFile(tmp.File("pre-3-env-soap.xml"), "de outro");
  std::filesystem::create_directory(tmp.File("pre-4-env.xml"));
  std::filesystem::create_symlink(elsewhere.File("alvo"), tmp.File("pre-5-env.xml"));
  EXPECT_EQ(WriteNewFiles(pasta, "pre", par), "pre-6");
  EXPECT_EQ(ReadFile(tmp.File("pre-env.xml")), "a");
  EXPECT_EQ(ReadFile(tmp.File("pre-2-env-soap.xml")), "b");
  EXPECT_EQ(ReadFile(tmp.File("pre-6-env.xml")), "a");
  EXPECT_EQ(ReadFile(tmp.File("pre-3-env-soap.xml")), "de outro");
  EXPECT_FALSE(std::filesystem::exists(tmp.File("pre-3-env.xml")));
  EXPECT_FALSE(std::filesystem::exists(elsewhere.File("alvo")));
  // One file of a name already numbered far: a thousand taken.
  for (int n = 1; n <= 1000; ++n) WriteFile(tmp.File(n == 1 ? "doc.xml" : "doc-" + std::to_string(n) + ".xml"), "x");
  EXPECT_EQ(WriteNewFiles(pasta, "doc", {{".xml", "novo"}}), "doc-1001");
  EXPECT_EQ(ReadFile(tmp.File("doc-1001.xml")), "novo");
  EXPECT_EQ(ReadFile(tmp.File("doc-1000.xml")), "x");
}

// Where the number lands after a gap: with 1 to 5 and 9 taken the looks go
// 1, 2, 3, 5, 9, 17, then halve back to 13, 11 and 10, the free number
// right after the last taken one looked at.
TEST(QuilUtilFiles, WriteNewFilesTakesTheFreeNumberAfterTheLastTakenItLooksAt) {
  TempDir tmp;
  const auto name = [&](int n) { return tmp.File(n == 1 ? "doc.xml" : "doc-" + std::to_string(n) + ".xml"); };
  for (const int n : {1, 2, 3, 4, 5, 9}) WriteFile(name(n), "x");
  EXPECT_EQ(WriteNewFiles(tmp.File(""), "doc", {{".xml", "y"}}), "doc-10");
  EXPECT_EQ(ReadFile(name(10)), "y");
  EXPECT_FALSE(std::filesystem::exists(name(6)));
}

// Asked to keep one copy, a save whose bytes a file of a number the search
// looks at holds already (the first and the last taken always are) writes
// nothing and names that one; other bytes, a file that is a link to the
// bytes, a set of which one file differs get a number of their own. Unasked
// (request and answer logs), every save is a file.
TEST(QuilUtilFiles, WriteNewFilesKeepsOneCopyOfTheSameBytesWhenAsked) {
  TempDir tmp, elsewhere;
  const std::string pasta = tmp.File("");
  const auto one = [](std::string_view Bytes) { return std::vector<TNewFile>{{".xml", Bytes}}; };
  constexpr TIdentical keep = TIdentical::KeepTheOne;
  EXPECT_EQ(WriteNewFiles(pasta, "doc", one("a"), keep), "doc");
  EXPECT_EQ(WriteNewFiles(pasta, "doc", one("a"), keep), "doc");
  EXPECT_EQ(WriteNewFiles(pasta, "doc", one("b"), keep), "doc-2");
  EXPECT_EQ(WriteNewFiles(pasta, "doc", one("b"), keep), "doc-2");
  EXPECT_EQ(WriteNewFiles(pasta, "doc", one("a"), keep), "doc");
  EXPECT_EQ(WriteNewFiles(pasta, "doc", one("ab"), keep), "doc-3");
  EXPECT_EQ(WriteNewFiles(pasta, "doc", one("a")), "doc-4");
  WriteFile(elsewhere.File("alheio"), "c");
  std::filesystem::create_symlink(elsewhere.File("alheio"), tmp.File("doc-5.xml"));
  EXPECT_EQ(WriteNewFiles(pasta, "doc", one("c"), keep), "doc-6");
  EXPECT_TRUE(test::IsLinkTo(tmp.File("doc-5.xml"), elsewhere.File("alheio")));
  EXPECT_EQ(ReadFile(tmp.File("doc-3.xml")), "ab");
  EXPECT_EQ(ReadFile(tmp.File("doc-6.xml")), "c");

  const std::vector<TNewFile> par = {{"-a.xml", "1"}, {"-b.xml", "2"}};
  EXPECT_EQ(WriteNewFiles(pasta, "par", par, keep), "par");
  EXPECT_EQ(WriteNewFiles(pasta, "par", par, keep), "par");
  EXPECT_EQ(WriteNewFiles(pasta, "par", {{"-a.xml", "1"}, {"-b.xml", "3"}}, keep), "par-2");
  EXPECT_EQ(test::EntriesOf(tmp.Path()).size(), 10u);
}

// Names of the folder's own files pass, dots and all; a name that could
// reach out of the folder is refused before anything is looked at.
TEST(QuilUtilFiles, WriteNewFilesWritesOnlyNamesOfTheFolder) {
  TempDir parent;
  const TempDir tmp(parent.Path());
  const std::string pasta = tmp.File("");
  for (const char* prefix : {"nota.v2", ".oculto", "a.b.c", "35240612345678000199550010000000011000000019"})
    EXPECT_EQ(WriteNewFiles(pasta, prefix, {{"-env.xml", "x"}}), prefix);
  const std::pair<std::string, std::string> refused[] = {{"..", ".xml"},          {"../fora", ".xml"},
                                                         {"a/b", ".xml"},         {"x..y", ".xml"},
                                                         {"doc", "/../fora.xml"}, {std::string("a\0b", 3), ".xml"}};
  for (const auto& [prefix, rest] : refused) {
    SCOPED_TRACE(prefix + rest);
    EXPECT_THROW(WriteNewFiles(pasta, prefix, {{rest, "x"}}), EFCreateError);
  }
  EXPECT_EQ(test::EntriesOf(tmp.Path()).size(), 4u);
  EXPECT_EQ(test::EntriesOf(parent.Path()).size(), 1u);
}

// One new name that must not be replaced: written whole when nothing holds
// it; any entry there (a file, a link, a dangling one, a folder, a fifo)
// stays as it was, nothing is written through it, and the save fails
// saying the name is taken.
TEST(QuilUtilFiles, WriteNewFileTakesItsNameOnlyWhenNothingHoldsIt) {
  namespace fs = std::filesystem;
  TempDir tmp, elsewhere;
  WriteFile(elsewhere.File("alheio.txt"), "de outro");
  const std::string nome = tmp.File("cidades.txt");
  WriteNewFile(nome, "novo");
  EXPECT_EQ(ReadFile(nome), "novo");
  const std::pair<const char*, std::function<void()>> ocupados[] = {
      {"a file", [] {}},
      {"a link", [&] { fs::create_symlink(elsewhere.File("alheio.txt"), nome); }},
      {"a dangling link", [&] { fs::create_symlink(elsewhere.File("nada.txt"), nome); }},
      {"a folder", [&] { fs::create_directory(nome); }},
      {"a fifo", [&] { ASSERT_EQ(::mkfifo(nome.c_str(), 0644), 0); }},
  };
  for (const auto& [what, plant] : ocupados) {
    SCOPED_TRACE(what);
    if (std::string_view(what) != "a file") fs::remove_all(nome);
    plant();
    struct stat before {};
    ASSERT_EQ(::lstat(nome.c_str(), &before), 0);
    EXPECT_EQ(MessageOf([&] { WriteNewFile(nome, "outro"); }), "Cannot create file \"" + nome + "\". File exists");
    struct stat after {};
    ASSERT_EQ(::lstat(nome.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(test::EntriesOf(tmp.Path()), std::vector<std::string>{"cidades.txt"});
  }
  EXPECT_EQ(ReadFile(elsewhere.File("alheio.txt")), "de outro");
  EXPECT_EQ(test::EntriesOf(elsewhere.Path()), std::vector<std::string>{"alheio.txt"});
}

// A folder that takes no file, and a disk that refuses the bytes: the call
// fails and leaves nothing behind.
TEST(QuilUtilFiles, AFailedWriteNewFilesLeavesNothing) {
  TempDir tmp;
  EXPECT_THROW(WriteNewFiles(tmp.Path().string() + "/falta/", "pre", {{".xml", "a"}}), EFCreateError);
  std::string erro;
  {
    test::ScopedFileSizeLimit disco(1024);
    ASSERT_TRUE(disco.Set());
    erro = MessageOf([&] {
      WriteNewFiles(tmp.Path().string() + "/", "pre", {{".xml", "pequeno"}, {"-soap.xml", std::string(4096, 'n')}});
    });
  }
  EXPECT_EQ(erro, "Stream write error");
  EXPECT_EQ(test::EntriesOf(tmp.Path()), std::vector<std::string>{});
}

// Writers in threads of their own, each saving pairs under one prefix into
// one folder: every pair lands whole under a number of its own.
TEST(QuilUtilFiles, WritersInThreadsNeverTakeOneName) {
  TempDir tmp;
  const std::string pasta = tmp.Path().string() + "/";
  constexpr int escritores = 4, vezes = 25;
  std::vector<std::vector<std::string>> tomados(escritores);
  std::vector<std::thread> threads;
  for (int e = 0; e < escritores; ++e)
    threads.emplace_back([&, e] {
      for (int v = 0; v < vezes; ++v) {
        const std::string conteudo = std::to_string(e) + ":" + std::to_string(v);
        tomados[e].push_back(WriteNewFiles(pasta, "pre", {{"-a.xml", conteudo}, {"-a-soap.xml", conteudo}}));
      }
    });
  for (std::thread& t : threads) t.join();
  std::set<std::string> todos;
  for (int e = 0; e < escritores; ++e)
    for (int v = 0; v < vezes; ++v) {
      const std::string& prefixo = tomados[e][v];
      EXPECT_TRUE(todos.insert(prefixo).second) << prefixo;
      const std::string conteudo = std::to_string(e) + ":" + std::to_string(v);
      EXPECT_EQ(ReadFile(tmp.File(prefixo + "-a.xml")), conteudo);
      EXPECT_EQ(ReadFile(tmp.File(prefixo + "-a-soap.xml")), conteudo);
    }
  EXPECT_EQ(test::EntriesOf(tmp.Path()).size(), 2u * escritores * vezes);
}

// Threads saving sets of two files and of one under one prefix, so that
// the second name of a pair is often taken by another writer after the
// first was named: every set lands whole under a number of its own, by
// either way of writing new files, and nothing else is left.
TEST(QuilUtilFiles, SetsRacedByThreadsAreSavedWholeUnderNumbersOfTheirOwn) {
  constexpr int escritores = 32, vezes = 5;
  const std::vector<std::vector<std::string>> conjuntos = {{"-env.xml", "-soap.xml"}, {"-soap.xml"}, {"-env.xml"}};
  for (const bool semNome : {true, false}) {
    SCOPED_TRACE(semNome ? "written without a name" : "written in a scratch file");
    UseUnnamedFiles(semNome);
    TempDir tmp;
    const std::string pasta = tmp.File("");
    std::vector<std::vector<std::string>> tomados(escritores);
    std::vector<std::string> falhas(escritores);
    std::vector<std::thread> threads;
    for (int e = 0; e < escritores; ++e)
      threads.emplace_back([&, e] {
        try {
          for (int v = 0; v < vezes; ++v) {
            const std::string conteudo = std::to_string(e) + ":" + std::to_string(v);
            std::vector<TNewFile> arquivos;
            for (const std::string& resto : conjuntos[static_cast<size_t>(e + v) % conjuntos.size()])
              arquivos.push_back({resto, conteudo});
            tomados[e].push_back(WriteNewFiles(pasta, "pre", arquivos));
          }
        } catch (const Exception& E) {
          falhas[e] = E.Message();
        }
      });
    for (std::thread& t : threads) t.join();
    UseUnnamedFiles(true);
    size_t escritos = 0;
    std::set<std::string> nomes;
    for (int e = 0; e < escritores; ++e) {
      EXPECT_EQ(falhas[e], "") << e;
      ASSERT_EQ(tomados[e].size(), static_cast<size_t>(vezes)) << e;
      for (int v = 0; v < vezes; ++v) {
        const std::string conteudo = std::to_string(e) + ":" + std::to_string(v);
        for (const std::string& resto : conjuntos[static_cast<size_t>(e + v) % conjuntos.size()]) {
          const std::string nome = tomados[e][v] + resto;
          EXPECT_TRUE(nomes.insert(nome).second) << nome;
          EXPECT_EQ(ReadFile(tmp.File(nome)), conteudo) << nome;
          ++escritos;
        }
      }
    }
    EXPECT_EQ(test::EntriesOf(tmp.Path()).size(), escritos);
  }
}

// A log file another user's reader holds locked (a lock needs no more
// than the right to read): the line goes in at once, whole.
TEST(QuilUtilFiles, ALogLineNeverWaitsOnAnotherProcesssLock) {
  TempDir tmp;
  const std::string log = tmp.File("log.txt");
  ASSERT_EQ(WriteLog(log, "primeira"), "");
  ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
  test::ScopedPermissions reachable(tmp.Path(), 0755);
  int pronto[2], solto[2];
  ASSERT_EQ(::pipe(pronto), 0);
  ASSERT_EQ(::pipe(solto), 0);
  const pid_t leitor = ::fork();
  ASSERT_GE(leitor, 0);
  if (leitor == 0) {
    ::close(pronto[0]);
    ::close(solto[1]);
    ::alarm(60);
    // Another user where this one may become one; a reader either way.
    if (!test::DropToAnOrdinaryUser()) ::_exit(2);
    const int handle = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0 || ::flock(handle, LOCK_EX) != 0) ::_exit(3);
    if (::write(pronto[1], "l", 1) != 1) ::_exit(4);
    char fim;
    while (::read(solto[0], &fim, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(pronto[1]);
  ::close(solto[0]);
  char travado = 0;
  ssize_t n;
  while ((n = ::read(pronto[0], &travado, 1)) < 0 && errno == EINTR) {
  }
  ::close(pronto[0]);
  const std::string resultado = n == 1 ? InAChild([&] { return "[" + WriteLog(log, "segunda") + "]"; }) : "no lock";
  ::close(solto[1]);
  int status = 0;
  while (::waitpid(leitor, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_EQ(resultado, "[]");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(log), "primeira\r\nsegunda\r\n");
}

TEST(QuilUtilFiles, WriteLog) {
  TempDir tmp;
  const std::string log = tmp.File("log.txt");
  WriteLog(log,
           "a\x02"
           "b");
  WriteLog(log,
           "\x02"
           "A\x03\x04\xC8\x7F",
           true);
  EXPECT_EQ(ReadFile(log),
            "a\x02"
            "b\r\n[STX]A[ETX][4][200][127]\r\n");
  WriteLog("", "x");
  WriteLog(tmp.File("no/such/folder/log.txt"), "x");  // swallowed
  EXPECT_FALSE(std::filesystem::exists(tmp.File("no")));

  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string text = TranslateUnprintable(all);
  EXPECT_TRUE(text.starts_with("[NUL][SOH][STX][ETX][4][ENQ][ACK][7][BS][TAB][LF]"));
  EXPECT_NE(text.find("[11][FF][CR][14]"), std::string::npos);
  EXPECT_NE(text.find("[16][WAK][18][19][20][NAK]"), std::string::npos);
  EXPECT_NE(text.find("[26][ESC][FS][GS][30][31] !\"#"), std::string::npos);
  EXPECT_NE(text.find("}~[127][128]"), std::string::npos);
  EXPECT_TRUE(text.ends_with("[254][255]"));
}

// A log file that takes no line (a link the user made, a folder) loses it:
// WriteLog says why, and a component's log file tells its handler once,
// the next lines lost silently until a line is written again; the work
// goes on. Without a handler, the standard error hears it.
TEST(QuilUtilFiles, ALostLogLineIsToldOnce) {
  TempDir tmp, elsewhere;
  const std::string log = tmp.File("log.txt");
  std::filesystem::create_symlink(elsewhere.File("alvo.txt"), log);
  const std::string reason = "Cannot open file \"" + log + "\". Is a link";
  EXPECT_EQ(WriteLog(log, "x"), reason);
  TLogFile file;
  std::vector<std::string> told;
  const auto tell = [&told](const std::string& Message, bool&) { told.push_back(Message); };
  for (int i = 0; i < 3; ++i) file.Write(log, "linha", tell);
  EXPECT_EQ(told, std::vector<std::string>{"ERRO: Arquivo de log não gravado: " + reason});
  std::filesystem::remove(log);
  file.Write(log, "escrita", tell);
  EXPECT_EQ(ReadFile(log), "escrita\r\n");
  std::filesystem::remove(log);
  std::filesystem::create_directory(log);
  file.Write(log, "perdida", tell);
  file.Write(log, "perdida", tell);
  EXPECT_EQ(told.size(), 2u);
  testing::internal::CaptureStderr();
  TLogFile semDono;
  semDono.Write(log, "perdida", nullptr);
  semDono.Write(log, "perdida", nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), told.back() + "\n");
  EXPECT_FALSE(std::filesystem::exists(elsewhere.File("alvo.txt")));
}

// --- INI input -------------------------------------------------------------------------

TEST(QuilUtilFiles, IniFromTextOrFile) {
  EXPECT_TRUE(StringIsINI("[a]\nb=1"));
  EXPECT_FALSE(StringIsINI("[a]"));
  EXPECT_TRUE(StringIsXML("<a/>"));
  EXPECT_FALSE(StringIsXML("a>"));
  EXPECT_TRUE(StringIsAFile("/tmp/x.ini"));
  EXPECT_FALSE(StringIsAFile(""));
  EXPECT_FALSE(StringIsAFile("<a/>"));
  EXPECT_TRUE(StringIsAFile(std::string(254, 'a')));
  EXPECT_FALSE(StringIsAFile(std::string(255, 'a')));
  std::string accented;
  for (int i = 0; i < 254; ++i) accented += "ç";
  EXPECT_TRUE(StringIsAFile(accented));  // characters, not bytes

  // The same bytes given as text or held by a file read alike: UTF-8 as
  // it is (characters Windows-1252 lacks too), past a mark; the older
  // programs' Windows-1252; every character as itself, a backslash too.
  TempDir tmp;
  const struct {
    std::string Bytes, Valor;
  } casos[] = {
      {"[S]\r\nv=ação\r\n", "ação"},
      {"\xEF\xBB\xBF[S]\r\nv=ação\r\n", "ação"},
      {"[S]\r\nv=a\xE7\xE3o \x80\r\n", "ação €"},
      {"\xEF\xBB\xBF[S]\r\nv=a\xE7\xE3o\r\n", "ação"},
      {"[S]\nv=Łódź ☃ 𝄞\n", "Łódź ☃ 𝄞"},
      {"[S]\nv=Jo\\x41o\\x20\\xE7 C:\\nfe\n", "Jo\\x41o\\x20\\xE7 C:\\nfe"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Bytes);
    WriteFile(tmp.File("a.ini"), caso.Bytes);
    TMemIniFile doTexto(""), doArquivo("");
    LerIniArquivoOuString(caso.Bytes, doTexto);
    LerIniArquivoOuString(tmp.File("a.ini"), doArquivo);
    EXPECT_EQ(doTexto.ReadString("S", "v", ""), caso.Valor);
    EXPECT_EQ(doArquivo.ReadString("s", "V", ""), caso.Valor);
    EXPECT_EQ(LerTextoIniArquivoOuString(caso.Bytes), LerTextoIniArquivoOuString(tmp.File("a.ini")));
  }
  TMemIniFile ini("");

  const std::string missing = tmp.File("missing.ini");
  EXPECT_EQ(MessageOf([&] { LerIniArquivoOuString(missing, ini); }), "Arquivo: " + missing + " não encontrado.");
  EXPECT_EQ(MessageOf([&] { LerIniArquivoOuString(std::string(255, 'a'), ini); }),
            "String INI informada não é válida.");
  EXPECT_EQ(MessageOf([&] { LerIniArquivoOuString("<a>[b]</a>", ini); }), "String INI informada não é válida.");
  EXPECT_EQ(MessageOf([&] { LerIniArquivoOuString("", ini); }), "String INI informada não é válida.");
}

// --- Versions -------------------------------------------------------------------------

TEST(QuilUtilFiles, Versions) {
  const std::string own = ApplicationPath() + std::filesystem::read_symlink("/proc/self/exe").filename().string();
  const std::string version = GetFileVersion(own);
  EXPECT_EQ(version, QUIL_VERSION_STRING);
  EXPECT_EQ(GetFileVersion("/proc/self/exe"), version);
  EXPECT_EQ(GetFileVersion("/bin/sh"), "");
  EXPECT_EQ(GetFileVersion("/no/such/file"), "");
  EXPECT_EQ(GetFileVersion(""), "");

  struct Case {
    const char *a, *b, *delimiter;
    int64_t result;
  };
  const Case cases[] = {
      {"1.2.10", "1.2.9", ".", 1},
      {"1.10", "1.9.1", ".", 9},
      {"1.2a", "1.2b", ".", -1},
      {" 1.2.3 ", "1.2.3", ".", 0},
      {"1.2", "1.2.0", ".", 0},
      {"2", "1.9.9", ".", 100 - 10 - 1},
      {"1-0-5", "1-0-4", "-", 1},
      {"1.0.0", "1.0.0.1", ".", -1},
      {"10.0", "9.0", ".", 10},
      {"1.0", "1.0a", ".", -1},
      // Build numbers of more than nine digits keep every digit.
      {"1.1234567891", "1.1234567890", ".", 1},
      {"1.1000000000", "1.999999999", ".", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b, c.delimiter), c.result) << c.a << " " << c.b;
    EXPECT_EQ(CompareVersions(c.b, c.a, c.delimiter), -c.result) << c.b << " " << c.a;
  }
  std::string many(60, '.');
  EXPECT_GT(CompareVersions("1" + many, many), 0);

  EXPECT_EQ(FormataSubVer(""), "000000000");
  EXPECT_EQ(FormataSubVer(" 12 "), "000000012");
  EXPECT_EQ(FormataSubVer(" 12b "), "12b");
  EXPECT_EQ(FormataSubVer("1234567890"), "1234567890");
}

// --- Other ---------------------------------------------------------------------------

TEST(QuilUtilFiles, StrCryptScramblesSymmetrically) {
  const std::string key = "123456789";
  const std::string secret = "Senha#2024 ção";
  const TByteString scrambled = StrCrypt(secret, key);
  EXPECT_NE(scrambled, secret);
  EXPECT_EQ(scrambled.find('\0'), std::string::npos);
  EXPECT_EQ(StrCrypt(scrambled, key), secret);
  // Exclusive-or with the key repeated; a byte equal to its key byte stays.
  EXPECT_EQ(StrCrypt("AB1", "AC"), std::string("A\x01p", 3));
  EXPECT_EQ(StrCrypt("x", ""), "x");
  EXPECT_EQ(StrCrypt("", "k"), "");
}

TEST(QuilUtilFiles, LastErrorAsHexadecimal) {
  EXPECT_EQ(GetLastErrorAsHexaStr(5), "00000005");
  EXPECT_EQ(GetLastErrorAsHexaStr(-2147467259), "80004005");
  errno = ENOENT;
  EXPECT_EQ(GetLastErrorAsHexaStr(), "00000002");
}

TEST(QuilUtilFiles, UnZipIsReachableFromTheFileHelpers) {
  const std::string data = "conteúdo conteúdo conteúdo";
  const std::string packed = GZipCompress(data);
  EXPECT_EQ(UnZip(packed), data);
  TStringStream stream(packed);
  EXPECT_EQ(UnZip(stream), data);
}
