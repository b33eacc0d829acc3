#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Version.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/util/QuilUtilFiles.h"
#include "tests/common/Errors.h"
#include "tests/common/FileTraps.h"
#include "tests/common/TempDir.h"

using namespace quil;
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

// Replacing through a link writes the file it points to: the link stays.
TEST(QuilUtilFiles, WriteToTXTReplacesTheFileALinkNames) {
  TempDir tmp;
  WriteFile(tmp.File("real.txt"), "antigo");
  std::filesystem::create_symlink("real.txt", tmp.File("atalho.txt"));
  WriteToFile(tmp.File("atalho.txt"), "novo");
  EXPECT_TRUE(test::IsLinkTo(tmp.File("atalho.txt"), "real.txt"));
  EXPECT_EQ(ReadFile(tmp.File("real.txt")), "novo");
  EXPECT_EQ(test::EntriesOf(tmp.Path()), (std::vector<std::string>{"atalho.txt", "real.txt"}));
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

  TMemIniFile ini("");
  LerIniArquivoOuString("[Geral]\r\nNome=Jo\\x41o\r\nCidade=São Paulo\r\n", ini);
  EXPECT_EQ(ini.ReadString("Geral", "Nome", ""), "JoAo");
  EXPECT_EQ(ini.ReadString("geral", "cidade", ""), "São Paulo");

  TempDir tmp;
  const std::pair<std::string, std::string> files[] = {
      {"utf8.ini", "[S]\r\nv=ação\r\n"},
      {"bom.ini", "\xEF\xBB\xBF[S]\r\nv=ação\r\n"},
      {"ansi.ini", "[S]\r\nv=a\xE7\xE3o\r\n"},
  };
  for (const auto& [name, bytes] : files) {
    WriteFile(tmp.File(name), bytes);
    TMemIniFile fromFile("");
    LerIniArquivoOuString(tmp.File(name), fromFile);
    EXPECT_EQ(fromFile.ReadString("S", "v", ""), "ação") << name;
  }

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
