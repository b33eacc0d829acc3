// The scratch file written beside a target and renamed over it: its names,
// its permissions while it is written and after, and what is left when
// anything fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/runtime/FileWriting.h"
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

// Over a file, the scratch file is its owner's alone until it takes the
// file's place and permissions; for a new file, it is created as the file
// itself would be, so that the system gives it the umask's permissions.
TEST(ScratchFile, OverAFileOnlyItsOwnerReadsItAndANewFileIsCreatedAsItself) {
  test::ScopedUmask mask(0);
  TempDir tmp;
  const std::string target = tmp.File("doc.xml");
  {
    TScratchFile scratch(target, ".doc.xml.", ".parcial");
    ASSERT_EQ(scratch.Error(), 0);
    EXPECT_EQ(scratch.FileName(), tmp.File(".doc.xml." + kPid + ".parcial"));
    EXPECT_EQ(scratch.Target(), target);
    EXPECT_EQ(OpenFileMode(scratch.Handle()), 0666u);
    EXPECT_EQ(scratch.Write("<a/>"), 0);
    EXPECT_FALSE(std::filesystem::exists(target));  // nothing under the name before the end
    EXPECT_EQ(scratch.Commit(), 0);
  }
  EXPECT_EQ(ReadFile(target), "<a/>");
  EXPECT_EQ(test::PermissionsOf(target), 0666u);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  TScratchFile scratch(target, ".doc.xml.", ".parcial");
  ASSERT_EQ(scratch.Error(), 0);
  EXPECT_EQ(OpenFileMode(scratch.Handle()), 0600u);
  EXPECT_EQ(scratch.Write("<b/>"), 0);
  EXPECT_EQ(scratch.Commit(), 0);
  EXPECT_EQ(ReadFile(target), "<b/>");
  EXPECT_EQ(test::PermissionsOf(target), 0640u);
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

// A target whose name is as long as the folder allows gets a scratch name
// that fits, taken or not: the target's name within the prefix is cut,
// between characters, so that the process id and the random number after
// it fit too.
TEST(ScratchFile, ALongNameGetsAScratchNameThatFits) {
  TempDir tmp;
  std::string name;
  for (int i = 0; i < 127; ++i) name += "\xC3\xA7";  // "ç", two bytes
  name += "x";                                       // 255 bytes
  const std::string target = tmp.File(name);
  // The scratch file's name, checked: it fits, it is the target's name
  // cut between characters, ".~" and the process id, and more when Taken.
  const auto fitting = [&](const TScratchFile& Scratch, bool Taken) {
    const std::string scratchName = std::filesystem::path(Scratch.FileName()).filename().string();
    EXPECT_LE(scratchName.size(), 255u);
    const size_t marker = scratchName.find(".~" + kPid);
    EXPECT_NE(marker, std::string::npos) << scratchName;
    if (marker == std::string::npos) return scratchName;
    EXPECT_EQ(marker % 2, 0u);
    EXPECT_TRUE(name.starts_with(scratchName.substr(0, marker)));
    EXPECT_EQ(scratchName.size() > marker + 2 + kPid.size(), Taken);
    return scratchName;
  };
  std::string first;
  {
    TScratchFile scratch(target);
    ASSERT_EQ(scratch.Error(), 0) << scratch.ErrorText();
    first = fitting(scratch, false);
  }
  WriteFile(tmp.File(first), "ocupado");
  TScratchFile scratch(target);
  ASSERT_EQ(scratch.Error(), 0) << scratch.ErrorText();
  fitting(scratch, true);
  EXPECT_EQ(scratch.Write("x"), 0);
  EXPECT_EQ(scratch.Commit(), 0);
  EXPECT_EQ(ReadFile(target), "x");
  EXPECT_EQ(ReadFile(tmp.File(first)), "ocupado");
}

namespace {

// An access list as the system keeps it in its attribute: version 2, then
// each entry's tag, permissions and id, little-endian.
std::string AccessList(std::initializer_list<std::tuple<uint16_t, uint16_t, uint32_t>> Entries) {
  std::string list;
  const auto put = [&list](uint64_t Value, int Bytes) {
    for (int i = 0; i < Bytes; ++i) list += static_cast<char>((Value >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : Entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return list;
}

std::string Attribute(const std::string& File, const char* Name) {
  char value[1024];
  const ssize_t n = ::getxattr(File.c_str(), Name, value, sizeof value);
  return n < 0 ? "(none)" : std::string(value, static_cast<size_t>(n));
}

}  // namespace

// A replaced file keeps its access list and its extended attributes with
// its mode; a secret keeps neither the list nor the mode: 0600, its owner's
// alone, created so whatever the umask grants.
TEST(ScratchFile, AReplacedFileKeepsItsAccessListButASecretIsItsOwnersAlone) {
  TempDir tmp;
  const std::string target = tmp.File("doc.txt");
  WriteFile(target, "antigo");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  constexpr uint32_t none = 0xFFFFFFFF;
  // The owner reads and writes, user 12345 too, the group reads.
  const std::string list =
      AccessList({{0x01, 6, none}, {0x02, 6, 12345}, {0x04, 4, none}, {0x10, 6, none}, {0x20, 0, none}});
  // A file system may keep neither (the list is then not looked at), or the
  // list without the user's attributes.
  const bool lists = ::setxattr(target.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
  if (!lists) std::cout << "[ NOTE     ] the temporary folder keeps no access lists: " << std::strerror(errno) << "\n";
  const bool attributes = ::setxattr(target.c_str(), "user.quil", "valor", 5, 0) == 0;
  const std::string kept = Attribute(target, "system.posix_acl_access");
  const mode_t mode = test::PermissionsOf(target);
  WriteFileReplacing(target, "novo");
  EXPECT_EQ(ReadFile(target), "novo");
  EXPECT_EQ(Attribute(target, "system.posix_acl_access"), kept);
  if (attributes) {
    EXPECT_EQ(Attribute(target, "user.quil"), "valor");
  }
  EXPECT_EQ(test::PermissionsOf(target), mode);

  TWriteOptions secret;
  secret.Secret = true;
  WriteFileReplacing(target, "segredo", secret);
  EXPECT_EQ(ReadFile(target), "segredo");
  EXPECT_EQ(test::PermissionsOf(target), 0600u);
  EXPECT_EQ(Attribute(target, "system.posix_acl_access"), "(none)");
  if (attributes) {
    EXPECT_EQ(Attribute(target, "user.quil"), "valor");
  }

  // New secrets, whichever route writes them, under a umask that grants all.
  test::ScopedUmask mask(0);
  WriteFileReplacing(tmp.File("chave.pfx"), "pfx", secret);
  AppendToFile(tmp.File("senha.log"), "linha", secret);
  EXPECT_EQ(WriteNewFiles(tmp.File(""), "novo", {{".ini", "senha"}}, TIdentical::WriteAgain, secret), "novo");
  for (const char* name : {"chave.pfx", "senha.log", "novo.ini"})
    EXPECT_EQ(test::PermissionsOf(tmp.File(name)), 0600u) << name;
  WriteFileReplacing(tmp.File("aberto.txt"), "x");
  EXPECT_EQ(test::PermissionsOf(tmp.File("aberto.txt")), 0666u);
}

// In a folder whose default access list grants the group writing and
// another user reading and writing, a new file gets what a plain creation
// gives it (the list, masked by the mode asked, and no umask), on every
// route: replaced, numbered without a name first and through a scratch file,
// appended, the one new name, a scratch file of the library's own; a secret
// is its owner's alone all the same.
TEST(ScratchFile, NewFilesTakeTheFoldersDefaultAccessListAsAPlainCreationDoes) {
  test::ScopedUmask mask(022);
  TempDir tmp;
  constexpr uint32_t none = 0xFFFFFFFF;
  const std::string list =
      AccessList({{0x01, 6, none}, {0x02, 6, 12345}, {0x04, 6, none}, {0x10, 6, none}, {0x20, 4, none}});
  if (::setxattr(tmp.Path().c_str(), "system.posix_acl_default", list.data(), list.size(), 0) != 0) {
    std::cout << "[ SKIPPED  ] the temporary folder keeps no access lists: " << std::strerror(errno) << "\n";
    return;
  }
  const std::string plain = tmp.File("simples.txt");
  const int handle = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  ASSERT_GE(handle, 0);
  ::close(handle);
  const mode_t mode = test::PermissionsOf(plain);
  const std::string access = Attribute(plain, "system.posix_acl_access");
  EXPECT_EQ(mode, 0664u);  // the umask has no say under a default list
  const auto save = [&](const std::string& What, const std::function<void()>& Save, const std::string& File) {
    SCOPED_TRACE(What);
    Save();
    EXPECT_EQ(test::PermissionsOf(tmp.File(File)), mode);
    EXPECT_EQ(Attribute(tmp.File(File), "system.posix_acl_access"), access);
  };
  save(
      "replaced", [&] { WriteFileReplacing(tmp.File("substituido.txt"), "x"); }, "substituido.txt");
  save(
      "numbered",
      [&] {
        WriteNewFiles(tmp.File(""), "numerado", {{".txt", "x"}, {"-b.txt", "y"}});
      },
      "numerado-b.txt");
  UseUnnamedFiles(false);
  save(
      "numbered through a scratch file",
      [&] {
        WriteNewFiles(tmp.File(""), "rascunho", {{".txt", "x"}});
      },
      "rascunho.txt");
  UseUnnamedFiles(true);
  save(
      "appended", [&] { AppendToFile(tmp.File("log.txt"), "linha\r\n"); }, "log.txt");
  save(
      "one new name", [&] { WriteNewFile(tmp.File("novo.txt"), "x"); }, "novo.txt");
  save(
      "a scratch file of the library's own",
      [&] {
        TScratchFile scratch(tmp.File("proprio.txt"), ".proprio.", ".parcial");
        ASSERT_EQ(scratch.Write("x"), 0);
        ASSERT_EQ(scratch.Commit(), 0);
      },
      "proprio.txt");
  TWriteOptions secret;
  secret.Secret = true;
  WriteFileReplacing(tmp.File("chave.pfx"), "pfx", secret);
  AppendToFile(tmp.File("senha.log"), "linha", secret);
  WriteNewFiles(tmp.File(""), "segredo", {{".ini", "senha"}}, TIdentical::WriteAgain, secret);
  for (const char* name : {"chave.pfx", "senha.log", "segredo.ini"}) {
    EXPECT_EQ(test::PermissionsOf(tmp.File(name)), 0600u) << name;
    EXPECT_EQ(Attribute(tmp.File(name), "system.posix_acl_access"), "(none)") << name;
  }
  // A replaced file keeps its own mode, and no list it did not have.
  WriteFile(tmp.File("antigo.txt"), "antigo");
  ASSERT_EQ(::removexattr(tmp.File("antigo.txt").c_str(), "system.posix_acl_access"), 0);
  ASSERT_EQ(::chmod(tmp.File("antigo.txt").c_str(), 0640), 0);
  WriteFileReplacing(tmp.File("antigo.txt"), "novo");
  EXPECT_EQ(test::PermissionsOf(tmp.File("antigo.txt")), 0640u);
  EXPECT_EQ(Attribute(tmp.File("antigo.txt"), "system.posix_acl_access"), "(none)");
}

}  // namespace
}  // namespace quil
