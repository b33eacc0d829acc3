// The scratch file written beside a target and renamed over it: its names,
// its permissions while it is written and after, and what is left when
// anything fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/runtime/ScratchFile.h"
#include "tests/common/FileTraps.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

using test::EntriesOf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const std::string kPid = std::to_string(::getpid());

mode_t OpenFileMode(int Handle) {
  struct stat info {};
  return ::fstat(Handle, &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(ScratchFile, IsANewFileOnlyItsOwnerReadsUntilItTakesTheTargetsPlace) {
  test::ScopedUmask mask(0);
  TempDir tmp;
  const std::string target = tmp.File("doc.xml");
  TScratchFile scratch(target, ".doc.xml.", ".parcial");
  ASSERT_EQ(scratch.Error(), 0);
  EXPECT_EQ(scratch.FileName(), tmp.File(".doc.xml." + kPid + ".parcial"));
  EXPECT_EQ(scratch.Target(), target);
  EXPECT_EQ(OpenFileMode(scratch.Handle()), 0600u);
  EXPECT_EQ(scratch.Write("<a/>"), 0);
  EXPECT_FALSE(std::filesystem::exists(target));  // nothing under the name before the end
  EXPECT_EQ(scratch.Commit(), 0);
  EXPECT_EQ(ReadFile(target), "<a/>");
  EXPECT_EQ(test::PermissionsOf(target), 0666u);
  EXPECT_EQ(EntriesOf(tmp.Path()), std::vector<std::string>{"doc.xml"});
}

// Whatever holds the first name (a link, a file, a folder) stays as it was;
// the file gets a name nobody could foresee.
TEST(ScratchFile, ATakenNameIsLeftAloneForAnother) {
  TempDir tmp, elsewhere;
  const std::filesystem::path victim = elsewhere.Path() / "alheio";
  WriteFile(victim, "de outro");
  struct Case {
    const char* What;
    void (*Plant)(const std::filesystem::path& Name, const std::filesystem::path& Victim);
  };
  const Case cases[] = {
      {"link", [](const auto& n, const auto& v) { std::filesystem::create_symlink(v, n); }},
      {"dangling link", [](const auto& n, const auto&) { std::filesystem::create_symlink("nada", n); }},
      {"file", [](const auto& n, const auto&) { WriteFile(n, "outro arquivo"); }},
      {"folder", [](const auto& n, const auto&) { std::filesystem::create_directory(n); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string target = tmp.File(std::string(c.What) + ".txt");
    const std::filesystem::path first = tmp.File(std::string(c.What) + ".txt.~" + kPid);
    c.Plant(first, victim);
    const auto before = std::filesystem::symlink_status(first).type();
    {
      TScratchFile scratch(target, std::string(c.What) + ".txt.~", "");
      ASSERT_EQ(scratch.Error(), 0);
      EXPECT_NE(scratch.FileName(), first.string());
      EXPECT_TRUE(scratch.FileName().starts_with(first.string() + "-")) << scratch.FileName();
      EXPECT_EQ(scratch.Write("novo"), 0);
      EXPECT_EQ(scratch.Commit(), 0);
    }
    EXPECT_EQ(ReadFile(target), "novo");
    EXPECT_EQ(std::filesystem::symlink_status(first).type(), before);
    EXPECT_EQ(ReadFile(victim), "de outro");
  }
  EXPECT_EQ(ReadFile(tmp.File("file.txt.~" + kPid)), "outro arquivo");
}

TEST(ScratchFile, AReplacedFileKeepsItsPermissions) {
  test::ScopedUmask mask(077);
  TempDir tmp;
  const std::string target = tmp.File("doc.txt");
  WriteFile(target, "antigo");
  ASSERT_EQ(::chmod(target.c_str(), 0754), 0);
  TScratchFile scratch(target, "doc.txt.~", "");
  ASSERT_EQ(scratch.Write("novo"), 0);
  ASSERT_EQ(scratch.Commit(), 0);
  EXPECT_EQ(ReadFile(target), "novo");
  EXPECT_EQ(test::PermissionsOf(target), 0754u);
}

// A write that fails, a folder that is not there, a target that cannot be
// replaced: the reason comes back, the old file is whole, no scratch file
// stays.
TEST(ScratchFile, FailuresLeaveTheTargetAsItWas) {
  TempDir tmp;
  const std::string target = tmp.File("doc.txt");
  WriteFile(target, "antigo");
  {
    TScratchFile scratch(target, "doc.txt.~", "");
    const TFileWriter cheio = [](int, const char*, size_t) -> ssize_t {
      errno = ENOSPC;
      return -1;
    };
    EXPECT_EQ(scratch.Write("novo", cheio), ENOSPC);
    EXPECT_EQ(scratch.Error(), ENOSPC);
    EXPECT_EQ(scratch.Commit(), ENOSPC);  // never over the old file
  }
  {
    TScratchFile scratch(target, "doc.txt.~", "");
    // Nothing taken and nothing said: a full disk all the same.
    EXPECT_EQ(scratch.Write("novo", [](int, const char*, size_t) -> ssize_t { return 0; }), ENOSPC);
  }
  {
    TScratchFile scratch(target, "doc.txt.~", "");
    EXPECT_EQ(scratch.Write("meio"), 0);
  }  // dropped without Commit
  EXPECT_EQ(ReadFile(target), "antigo");
  EXPECT_EQ(EntriesOf(tmp.Path()), std::vector<std::string>{"doc.txt"});

  TScratchFile semPasta(tmp.File("nao/ha/doc.txt"), "doc.txt.~", "");
  EXPECT_EQ(semPasta.Error(), ENOENT);
  EXPECT_EQ(semPasta.Handle(), -1);
  EXPECT_EQ(semPasta.Write("x"), ENOENT);
  EXPECT_EQ(semPasta.Commit(), ENOENT);

  std::filesystem::create_directory(tmp.File("pasta"));
  WriteFile(tmp.File("pasta/dentro"), "x");
  TScratchFile sobrePasta(tmp.File("pasta"), "pasta.~", "");
  ASSERT_EQ(sobrePasta.Error(), 0);
  EXPECT_EQ(sobrePasta.Write("novo"), 0);
  EXPECT_EQ(sobrePasta.Commit(), EISDIR);
  EXPECT_EQ(ReadFile(tmp.File("pasta/dentro")), "x");
  EXPECT_EQ(EntriesOf(tmp.Path()), (std::vector<std::string>{"doc.txt", "pasta"}));
}

// Only a taken name sends it to another: any other reason ends the tries.
TEST(ScratchFile, AReasonOtherThanATakenNameEndsTheTries) {
  TempDir tmp;
  // The first name as long as the system allows, and taken: the next, with
  // a random number, is too long.
  const std::string prefix(255 - kPid.size(), 'a');
  WriteFile(tmp.File(prefix + kPid), "ocupado");
  TScratchFile scratch(tmp.File("alvo"), prefix, "");
  EXPECT_EQ(scratch.Error(), ENAMETOOLONG);
  EXPECT_EQ(ReadFile(tmp.File(prefix + kPid)), "ocupado");
}

}  // namespace
}  // namespace quil
