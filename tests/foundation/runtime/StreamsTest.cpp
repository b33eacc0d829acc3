#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "tests/common/FileTraps.h"
#include "tests/common/TempDir.h"

using namespace quil;

namespace {

std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

}  // namespace

TEST(MemoryStream, ReadWriteSeekAndSize) {
  TMemoryStream m;
  m.WriteBytes("hello world");
  EXPECT_EQ(m.Position(), 11);
  EXPECT_EQ(m.Size(), 11);
  struct Case {
    int64_t offset;
    TSeekOrigin origin;
    int64_t position;
  };
  for (const auto& c : std::vector<Case>{{0, soFromBeginning, 0},
                                         {6, soFromCurrent, 6},
                                         {-5, soFromEnd, 6},
                                         {2, soFromCurrent, 8},
                                         {20, soFromBeginning, 20}})
    EXPECT_EQ(m.Seek(c.offset, c.origin), c.position);
  char buf[4];
  EXPECT_EQ(m.Read(buf, 4), 0);  // past the end
  m.SetPosition(13);
  m.WriteBytes("!");  // the gap is filled with zero bytes
  EXPECT_EQ(m.Bytes(), std::string("hello world\0\0!", 14));
  m.SetPosition(6);
  EXPECT_EQ(m.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "worl");
  m.SetSize(5);
  EXPECT_EQ(m.Position(), 5);  // pulled back to the new end
  m.SetPosition(2);
  m.SetSize(8);
  EXPECT_EQ(m.Position(), 2);
  EXPECT_EQ(m.Bytes(), std::string("hello\0\0\0", 8));
  m.SetPosition(-1);
  EXPECT_EQ(m.Read(buf, 1), 0);
  EXPECT_EQ(m.Write(buf, 1), 0);
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
}

// What a fill does with the place it is offered: puts up to its size of
// Bytes there and says it put Said (the count it put when Said is unset);
// the largest place it was offered is kept.
struct TFill {
  TFill(std::string ABytes, std::optional<int64_t> ASaid = std::nullopt) : Bytes(std::move(ABytes)), Said(ASaid) {}
  std::string Bytes;
  std::optional<int64_t> Said;
  int64_t Offered = 0;
  int64_t operator()(char* At, int64_t Count) {
    Offered = std::max(Offered, Count);
    const auto n = std::min<int64_t>(Count, static_cast<int64_t>(Bytes.size()));
    std::memcpy(At, Bytes.data(), static_cast<size_t>(n));
    return Said.value_or(n);
  }
};

TEST(MemoryStream, WriteFromPutsTheBytesAtThePosition) {
  const struct {
    const char* name;
    std::string contents;
    int64_t position;
    int64_t count;
    TFill fill;
    std::string expected;
    int64_t written;
  } cases[] = {
      {"empty, at the end", "", 0, 5, {"abcde"}, "abcde", 5},
      {"at the end", "xy", 2, 3, {"abc"}, "xyabc", 3},
      {"fewer than offered", "xy", 2, 10, {"abc"}, "xyabc", 3},
      {"no more than the count", "xy", 2, 2, {"abc"}, "xyab", 2},
      {"nothing put", "xy", 2, 3, {"abc", 0}, "xy", 0},
      {"a failed fill", "xy", 2, 3, {"abc", -1}, "xy", 0},
      {"a count of none", "xy", 2, 0, {"abc"}, "xy", 0},
      {"inside the contents", "hello", 1, 3, {"EYX"}, "hEYXo", 3},
      {"across the end", "hello", 3, 3, {"LOW"}, "helLOW", 3},
      {"past the end, the gap zeros", "hi", 4, 1, {"x"}, std::string("hi\0\0x", 5), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream m;
    m.WriteBytes(c.contents);
    m.SetPosition(c.position);
    TFill fill = c.fill;
    EXPECT_EQ(m.WriteFrom(c.count, std::ref(fill)), c.written);
    EXPECT_EQ(m.Bytes(), c.expected);
    EXPECT_EQ(m.Position(), c.position + c.written);
    EXPECT_LE(fill.Offered, c.count);
  }
}

// A count the writer was told (a peer's word) takes memory only as the
// bytes come; a fill that fails leaves the contents as they were.
TEST(MemoryStream, WriteFromTakesMemoryAsTheBytesCome) {
  TMemoryStream m;
  m.WriteBytes("kept");
  TFill fill{"abc"};
  EXPECT_EQ(m.WriteFrom(int64_t{1} << 50, std::ref(fill)), 3);
  EXPECT_EQ(m.Bytes(), "keptabc");
  EXPECT_GT(fill.Offered, 0);
  EXPECT_LE(fill.Offered, 1 << 20);
  EXPECT_LE(m.Bytes().capacity(), size_t{1} << 21);
  EXPECT_THROW(m.WriteFrom(10,
                           [](char* At, int64_t) -> int64_t {
                             At[0] = 'z';
                             throw EWriteError("Stream write error");
                           }),
               EWriteError);
  EXPECT_EQ(m.Bytes(), "keptabc");
  EXPECT_EQ(m.Position(), 7);
}

// Other streams take what the fill puts through a buffer of their own.
TEST(FileStream, WriteFromWritesWhatTheFillPuts) {
  test::TempDir dir;
  TFileStream f(dir.File("f"), fmCreate);
  f.WriteBytes("abcdef");
  f.SetPosition(3);
  TFill fill{std::string(100000, 'q')};
  const int64_t written = f.WriteFrom(200000, std::ref(fill));
  EXPECT_GT(written, 0);
  EXPECT_LE(written, 100000);
  EXPECT_EQ(f.Position(), 3 + written);
  f.SetPosition(0);
  EXPECT_EQ(f.ReadToEnd(), "abc" + std::string(static_cast<size_t>(written), 'q'));
}

// The contents go to their taker without a copy; the stream is left empty
// and ready for more.
TEST(MemoryStream, TakeBytesHandsTheContentsOver) {
  TMemoryStream m;
  m.WriteBytes(std::string(1000, 'b'));
  const char* memory = m.Memory();
  std::string into = "old";
  m.TakeBytes(into);
  EXPECT_EQ(into, std::string(1000, 'b'));
  EXPECT_EQ(into.data(), memory);
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
  m.WriteBytes("next");
  EXPECT_EQ(m.Bytes(), "next");
}

TEST(MemoryStream, ReserveMakesRoomAndChangesNothing) {
  TMemoryStream m;
  m.WriteBytes("ab");
  m.Reserve(5000);
  EXPECT_GE(m.Bytes().capacity(), 5002u);
  const char* memory = m.Memory();
  TFill fill{std::string(4998, 'x')};
  EXPECT_EQ(m.WriteFrom(4998, std::ref(fill)), 4998);
  EXPECT_EQ(m.Memory(), memory);  // the room was there: nothing moved
  m.Reserve(-1);
  m.Reserve(INT64_MAX);  // more than a string can hold: passed over
  EXPECT_EQ(m.Bytes(), "ab" + std::string(4998, 'x'));
  EXPECT_EQ(m.Position(), 5000);
}

// Past a few megabytes a stream grows into blocks offered for large pages,
// its bytes moved over: whatever way the bytes come, they, the position
// and the gap a write past the end leaves come through as they would in
// small steps.
TEST(MemoryStream, GrowingPastMegabytesKeepsTheBytes) {
  std::string expected;
  for (int n = 0; expected.size() < (size_t{9} << 20); ++n) expected += std::to_string(n) + ',';
  const auto size = static_cast<int64_t>(expected.size());
  {
    SCOPED_TRACE("written in pieces");
    TMemoryStream m;
    for (size_t at = 0; at < expected.size(); at += 65536) m.WriteBytes(std::string_view(expected).substr(at, 65536));
    EXPECT_TRUE(m.Bytes() == expected);
    EXPECT_EQ(m.Position(), size);
  }
  {
    SCOPED_TRACE("filled in place");
    TMemoryStream m;
    int64_t at = 0;
    while (at < size) {
      const int64_t n = m.WriteFrom(size - at, [&](char* Into, int64_t Room) {
        const int64_t count = std::min<int64_t>({Room, 100000, size - at});
        std::memcpy(Into, expected.data() + at, static_cast<size_t>(count));
        return count;
      });
      ASSERT_GT(n, 0);
      at += n;
    }
    EXPECT_TRUE(m.Bytes() == expected);
    EXPECT_EQ(m.Position(), size);
  }
  {
    SCOPED_TRACE("room reserved after the contents, the position inside them");
    TMemoryStream m;
    m.WriteBytes(std::string_view(expected).substr(0, size_t{5} << 20));
    m.SetPosition(1000);
    m.Reserve(int64_t{8} << 20);
    EXPECT_GE(m.Bytes().capacity(), (size_t{8} << 20) + 1000);
    EXPECT_EQ(m.Position(), 1000);
    m.WriteBytes("x");
    std::string changed = expected.substr(0, size_t{5} << 20);
    changed[1000] = 'x';
    EXPECT_TRUE(m.Bytes() == changed);
  }
  {
    SCOPED_TRACE("a write past the end");
    TMemoryStream m;
    m.WriteBytes("ab");
    m.SetPosition(int64_t{6} << 20);
    m.WriteBytes("yz");
    EXPECT_TRUE(m.Bytes() == "ab" + std::string((size_t{6} << 20) - 2, '\0') + "yz");
    EXPECT_EQ(m.Position(), (int64_t{6} << 20) + 2);
  }
}

TEST(MemoryStream, BufferErrors) {
  TStringStream s("abc");
  char buf[8];
  try {
    s.ReadBuffer(buf, 4);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
  s.SetPosition(0);
  EXPECT_EQ(s.ReadBytes(3), "abc");
  EXPECT_THROW(s.ReadBytes(1), EReadError);
  EXPECT_NO_THROW(s.ReadBuffer(buf, 0));
}

TEST(Streams, CopyFrom) {
  TStringStream source("0123456789");
  TMemoryStream dest;
  source.SetPosition(7);
  EXPECT_EQ(dest.CopyFrom(source, 0), 10);  // 0: the whole source from its start
  EXPECT_EQ(dest.Bytes(), "0123456789");
  source.SetPosition(2);
  EXPECT_EQ(dest.CopyFrom(source, 3), 3);
  EXPECT_EQ(dest.Bytes(), "0123456789234");
  EXPECT_EQ(source.Position(), 5);
  EXPECT_THROW(dest.CopyFrom(source, 6), EReadError);

  const std::string big(200000, 'x');
  TStringStream large(big);
  TMemoryStream copy;
  copy.CopyFrom(large, 0);
  EXPECT_EQ(copy.Bytes(), big);
}

TEST(StringStream, DataStringIsTheWholeBuffer) {
  TStringStream s("abcdef");
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(s.ReadString(2), "ab");
  EXPECT_EQ(s.ReadString(100), "cdef");
  EXPECT_EQ(s.ReadString(1), "");
  s.SetPosition(3);
  s.WriteString("XYZW");
  EXPECT_EQ(s.DataString(), "abcXYZW");
  TBytesStream b(std::string("\0\1", 2));
  EXPECT_EQ(b.Size(), 2);
}

TEST(FileStream, ModesAndRoundTrips) {
  test::TempDir dir;
  const std::string file = dir.File("data.bin");
  {
    TFileStream f(file, fmCreate);
    f.WriteBytes(AllBytes());
    EXPECT_EQ(f.Size(), 256);
  }
  EXPECT_EQ(test::ReadFile(file), AllBytes());
  {
    TFileStream f(file, fmOpenReadWrite | fmShareExclusive);
    f.Seek(-6, soFromEnd);
    EXPECT_EQ(f.ReadBytes(6), AllBytes().substr(250));
    f.SetPosition(0);
    f.WriteBytes("AB");  // opening for writing does not truncate
    f.SetSize(4);
    EXPECT_EQ(f.Position(), 4);
    EXPECT_EQ(f.Size(), 4);
  }
  EXPECT_EQ(test::ReadFile(file), std::string("AB\2\3", 4));
  {
    TFileStream f(file, fmOpenRead | fmShareDenyNone);
    char c = 'x';
    EXPECT_EQ(f.Write(&c, 1), 0);
    try {
      f.WriteBuffer(&c, 1);
      FAIL();
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.Message(), "Stream write error");
    }
  }
  {
    TFileStream f(file, fmCreate);  // creating truncates
  }
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  TMemoryStream m;
  m.WriteBytes(AllBytes());
  m.SaveToFile(file);
  TMemoryStream back;
  back.LoadFromFile(file);
  EXPECT_EQ(back.Bytes(), AllBytes());
  EXPECT_EQ(back.Position(), 0);
  TMemoryStream viaStream;
  TFileStream f(file, fmOpenRead);
  viaStream.LoadFromStream(f);
  EXPECT_EQ(viaStream.Bytes(), AllBytes());
}

TEST(FileStream, OpenAndCreateErrorsGiveTheSystemReason) {
  test::TempDir dir;
  struct Case {
    std::string name;
    uint16_t mode;
    bool create;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {dir.File("absent.txt"), fmOpenRead, false, "No such file or directory"},
      {dir.File("absent.txt"), fmOpenReadWrite, false, "No such file or directory"},
      {dir.File("no/such/dir.txt"), fmCreate, true, "No such file or directory"},
      {dir.Path().string(), fmOpenRead, false, "Is a directory"},
      {dir.Path().string(), fmCreate, true, "Is a directory"},
  };
  for (const auto& c : cases) {
    try {
      TFileStream f(c.name, c.mode);
      ADD_FAILURE() << c.name;
    } catch (const EFCreateError& e) {
      EXPECT_TRUE(c.create);
      EXPECT_EQ(e.Message(), "Cannot create file \"" + c.name + "\". " + c.reason);
    } catch (const EFOpenError& e) {
      EXPECT_FALSE(c.create);
      EXPECT_EQ(e.Message(), "Cannot open file \"" + c.name + "\". " + c.reason);
    }
  }
  // A relative name is shown made absolute.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  try {
    TFileStream f("./rel.txt", fmOpenRead);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + dir.File("rel.txt") + "\". No such file or directory");
  }
  std::filesystem::current_path(cwd);
  EXPECT_THROW(ReadFileBytes(dir.File("absent")), EFOpenError);
}

TEST(FileStream, ReadFileBytesReadsWholeFilesOfAnySize) {
  test::TempDir dir;
  std::string grande;
  for (int i = 0; i < 200000; ++i) grande += static_cast<char>((i * 7919) % 256);
  for (size_t tamanho : {size_t{0}, size_t{1}, size_t{65536}, size_t{65537}, grande.size()}) {
    const std::string bytes = grande.substr(0, tamanho);
    test::WriteFile(dir.File("f"), bytes);
    EXPECT_EQ(ReadFileBytes(dir.File("f")), bytes) << tamanho;
  }
  // A file the system makes up as it is read says its size is 0.
  EXPECT_TRUE(ReadFileBytes("/proc/self/status").starts_with("Name:"));
}

// A stream reads a file in parts, as its reader asks: a file of 300 MiB,
// past the bound of a whole-file read, made sparse (no disk taken) with
// bytes of its own at its start, across the bound and at its end, is read
// in parts of a MiB, each part the bytes the file holds there, to its end;
// read whole, the same file is refused before a byte of it is read.
TEST(FileStream, AFileLargerThanAWholeReadIsReadInParts) {
  test::TempDir dir;
  const std::string name = dir.File("grande.bin");
  constexpr int64_t kSize = int64_t{300} << 20, kPart = int64_t{1} << 20;
  const std::vector<std::pair<int64_t, std::string>> marks = {
      {0, "inicio"}, {kLargestFileRead - 3, "na fronteira"}, {int64_t{200} << 20, "no meio"}, {kSize - 3, "fim"}};
  {
    TFileStream file(name, fmCreate);
    file.SetSize(kSize);
    for (const auto& [at, bytes] : marks) {
      file.SetPosition(at);
      file.WriteBytes(bytes);
    }
  }
  ASSERT_EQ(std::filesystem::file_size(name), static_cast<uintmax_t>(kSize));
  const auto expected = [&](int64_t From, int64_t Count) {
    std::string bytes(static_cast<size_t>(Count), '\0');
    for (const auto& [at, mark] : marks)
      for (size_t i = 0; i < mark.size(); ++i)
        if (at + static_cast<int64_t>(i) >= From && at + static_cast<int64_t>(i) < From + Count)
          bytes[static_cast<size_t>(at + static_cast<int64_t>(i) - From)] = mark[i];
    return bytes;
  };
  TFileStream stream(name, fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(stream.SizeWhenOpened(), kSize);
  std::string part(static_cast<size_t>(kPart), '\0');
  int64_t at = 0, wrong = 0;
  for (int64_t n; (n = stream.Read(part.data(), kPart)) > 0; at += n)
    if (std::string_view(part.data(), static_cast<size_t>(n)) != expected(at, n)) ++wrong;
  EXPECT_EQ(at, kSize);
  EXPECT_EQ(wrong, 0);
  // Parts anywhere, as a reader that seeks takes them.
  for (const auto& [mark, bytes] : marks) {
    stream.SetPosition(mark);
    EXPECT_EQ(stream.ReadBytes(static_cast<int64_t>(bytes.size())), bytes);
  }
  EXPECT_THROW(ReadFileBytes(name), EFReadRefused);
}

// A file the user names is read through a link at its name, and so is the
// standard input named as /dev/stdin, a link to the file the process reads
// (in a child whose input is a file); a save of the user's INI file goes
// where its link leads, keeps the link and keeps the file its owner's.
TEST(FileStream, AFileTheUserNamesIsReadThroughItsLink) {
  test::TempDir dir, elsewhere;
  test::WriteFile(elsewhere.File("dados.txt"), "lido pelo link");
  std::filesystem::create_symlink(elsewhere.File("dados.txt"), dir.File("ligado.txt"));
  std::filesystem::create_symlink(dir.File("ligado.txt"), dir.File("ligado-2.txt"));
  for (const std::string& name : {dir.File("ligado.txt"), dir.File("ligado-2.txt")}) {
    EXPECT_EQ(ReadFileBytes(name), "lido pelo link");
    TFileStream stream(name, fmOpenRead);
    EXPECT_EQ(stream.ReadToEnd(), "lido pelo link");
    TStringList lines;
    lines.LoadFromFile(name);
    EXPECT_EQ(lines.Text(), "lido pelo link\r\n");
    EXPECT_THROW(ReadFoundFileBytes(name), EFReadRefused);
  }
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    const int input = ::open(elsewhere.File("dados.txt").c_str(), O_RDONLY);
    std::string read;
    try {
      if (input < 0 || ::dup2(input, 0) != 0) ::_exit(2);
      read = ReadFileBytes("/dev/stdin");
    } catch (const Exception& e) {
      read = e.Message();
    }
    const ssize_t n = ::write(channel[1], read.data(), read.size());
    ::_exit(n == static_cast<ssize_t>(read.size()) ? 0 : 3);
  }
  ::close(channel[1]);
  std::string told;
  char buffer[256];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;)
    if (n > 0) told.append(buffer, static_cast<size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(told, "lido pelo link");
  // The standard input a pipe, as a shell hands it ("cmd | program
  // /dev/stdin"): read to its writer's end, in parts it waits for; a fifo
  // with a name in a folder stays refused, a writer on it or not.
  ASSERT_EQ(::mkfifo(dir.File("nomeado").c_str(), 0644), 0);
  const std::string piped = test::InAChild([&] {
    int ends[2];
    if (::pipe(ends) != 0 || ::dup2(ends[0], 0) != 0) return std::string("no pipe");
    std::thread writer([&] {
      for (const char* part : {"pelo ", "cano"}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (::write(ends[1], part, std::strlen(part)) < 0) break;
      }
      ::close(ends[1]);
    });
    std::string read = ReadFileBytes("/dev/stdin");
    writer.join();
    const int fifoWriter = ::open(dir.File("nomeado").c_str(), O_RDWR);
    for (const std::string& name : {std::string("/dev/stdin"), dir.File("nomeado")}) {
      try {
        read += "|" + (name == "/dev/stdin" ? ReadFoundFileBytes(name) : ReadFileBytes(name));
      } catch (const Exception& e) {
        read += "|" + e.Message();
      }
    }
    ::close(fifoWriter);
    return read;
  });
  EXPECT_EQ(piped, "pelo cano|Cannot open file \"/dev/stdin\". Is a link|Cannot open file \"" + dir.File("nomeado") +
                       "\". Is a fifo");

  // The INI the user keeps elsewhere, linked where the program looks for it.
  test::WriteFile(elsewhere.File("app.ini"), "[Geral]\r\nNome=antigo\r\n");
  ASSERT_EQ(::chmod(elsewhere.File("app.ini").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("cfg"));
  std::filesystem::create_symlink("../" + std::filesystem::relative(elsewhere.File("app.ini"), dir.Path()).string(),
                                  dir.File("cfg/app.ini"));
  {
    TMemIniFile ini(dir.File("cfg/app.ini"));
    EXPECT_EQ(ini.ReadString("Geral", "Nome", ""), "antigo");
    ini.WriteString("Geral", "Nome", "novo");
    ini.SetSecret(true);
    ini.UpdateFile();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("cfg/app.ini")));
  EXPECT_EQ(test::ReadFile(elsewhere.File("app.ini")), "[Geral]\r\nNome=novo\r\n\r\n");
  struct stat saved {};
  ASSERT_EQ(::stat(elsewhere.File("app.ini").c_str(), &saved), 0);
  EXPECT_EQ(saved.st_mode & 07777, 0600u);
  // Neither beside the link nor beside the file is anything left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("cfg")), {}), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere.Path()), {}), 2);
  // An INI that is there but cannot be read is told; one that is not there
  // holds nothing.
  EXPECT_EQ(TMemIniFile(dir.File("nada.ini")).ReadString("Geral", "Nome", "-"), "-");
  ASSERT_EQ(::mkfifo(dir.File("fila.ini").c_str(), 0644), 0);
  try {
    TMemIniFile fifo(dir.File("fila.ini"));
    ADD_FAILURE();
  } catch (const EFReadRefused& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + dir.File("fila.ini") + "\". Is a fifo");
  }
}
