// The files the application writes for the user, on their own: the partial
// copy beside each file, what a planted link there cannot do, and the
// permissions the file ends with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/Arquivos.h"
#include "tests/common/FileTraps.h"
#include "tests/common/TempDir.h"

namespace quil::test {
namespace {

namespace fs = std::filesystem;

// Links under every name the partial copy could foreseeably take: the file
// they point to keeps its bytes, the links stay, and the download is written
// all the same, new and over an older copy.
TEST(Arquivos, APlantedLinkNeverTakesTheDownload) {
  TempDir pasta, outra;
  const fs::path alheio = outra.Path() / "alheio.xml";
  WriteFile(alheio, "de outro usuário");
  const std::string nome = "35210312345678000190550010000000011000000010-nfe.xml";
  const std::vector<std::string> planted = ForeseeableNames("." + nome + ".", ".parcial");
  PlantLinks(pasta.Path(), planted, alheio);
  const std::string arquivo = pasta.File(nome);
  for (const std::string conteudo : {"<nfeProc>1</nfeProc>", "<nfeProc>2</nfeProc>"}) {
    app::GravarArquivo(arquivo, conteudo);
    EXPECT_EQ(ReadFile(arquivo), conteudo);
    EXPECT_FALSE(fs::is_symlink(arquivo));
  }
  EXPECT_EQ(ReadFile(alheio), "de outro usuário");
  for (const std::string& name : planted) EXPECT_TRUE(IsLinkTo(pasta.Path() / name, alheio)) << name;
  EXPECT_EQ(EntriesOf(pasta.Path()).size(), planted.size() + 1);
}

// The copy of a new file is created as a plain creation would create the
// file, the umask's permissions from the start; over a file, only its owner
// can open the copy while it is written, and the finished file keeps the
// permissions of the file it replaces.
TEST(Arquivos, ThePartialCopyOverAFileIsTheOwnersAloneUntilComplete) {
  ScopedUmask mask(022);
  TempDir pasta;
  const std::string arquivo = pasta.File("nota.xml");
  std::vector<mode_t> enquanto, depois;
  {
    // The writer looks at the copy it writes to; the file layer's own comes
    // back at the end of the block, whatever happens in it.
    struct Volta {
      app::TEscritaDeArquivo Normal;
      ~Volta() { app::EscritaDeArquivo = std::move(Normal); }
    } volta{std::exchange(app::EscritaDeArquivo, [&](int Handle, const char* Dados, size_t Tamanho) {
      struct stat info {};
      enquanto.push_back(::fstat(Handle, &info) == 0 ? info.st_mode & 07777 : 0);
      return ::write(Handle, Dados, Tamanho);
    })};
    app::GravarArquivo(arquivo, "<a/>");
    depois.push_back(PermissionsOf(arquivo));
    ASSERT_EQ(::chmod(arquivo.c_str(), 0640), 0);
    app::GravarArquivo(arquivo, "<b/>");
    depois.push_back(PermissionsOf(arquivo));
  }
  EXPECT_EQ(enquanto, (std::vector<mode_t>{0644, 0600}));
  EXPECT_EQ(depois, (std::vector<mode_t>{0644, 0640}));
  EXPECT_EQ(ReadFile(arquivo), "<b/>");
}

}  // namespace
}  // namespace quil::test
