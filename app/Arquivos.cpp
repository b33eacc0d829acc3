/*
 * Creates folders and writes files for the user, turning a system error code into an EArquivo with
 * a readable reason. A file's bytes go through EscritaDeArquivo into a scratch copy that is then
 * committed under the final name. Both writers end their failures in Falha, which words the code
 * by MotivoDoErro.
 */
#include "app/Arquivos.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "app/AppMessages.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/ScratchFile.h"

namespace quil::app {

namespace fs = std::filesystem;

TEscritaDeArquivo EscritaDeArquivo = [](int Handle, const char* Dados, size_t Tamanho) {
  return ::write(Handle, Dados, Tamanho);
};

std::string MotivoDoErro(int Codigo) {
  switch (Codigo) {
    case EACCES:
    case EPERM:
      return std::string(SMotivoPermissao);
    case ENOSPC:
      return std::string(SMotivoDiscoCheio);
    case EDQUOT:
      return std::string(SMotivoCota);
    case EROFS:
      return std::string(SMotivoSomenteLeitura);
    case EEXIST:
      return std::string(SMotivoArquivoExiste);
    case EISDIR:
      return std::string(SMotivoPastaExiste);
    case ENOTDIR:
      return std::string(SMotivoNaoEPasta);
    case ENOENT:
      return std::string(SMotivoNaoExiste);
    case ENAMETOOLONG:
      return std::string(SMotivoNomeLongo);
    case EFBIG:
      return std::string(SMotivoArquivoGrande);
    case EIO:
      return std::string(SMotivoEntradaSaida);
    case ELOOP:
      return std::string(SMotivoLinks);
    case EMFILE:
    case ENFILE:
      return std::string(SMotivoArquivosAbertos);
    default:
      return Format(SMotivoOutro, {Codigo});
  }
}

namespace {

// The reason goes in twice: inside the message after the path, and alone for Motivo().
[[noreturn]] void Falha(std::string_view Mensagem, const std::string& Caminho, int Codigo) {
  std::string motivo = MotivoDoErro(Codigo);
  throw EArquivo(Format(Mensagem, {Caminho, motivo}), motivo);
}

}  // namespace

void CriarPasta(const std::string& Pasta) {
  std::error_code erro;
  // Follows links, so a link to a folder counts as a folder; an error in this look gives false and
  // goes on.
  if (fs::is_directory(Pasta, erro)) return;
  // Something else under that name: the folder cannot take its place.
  if (fs::exists(fs::symlink_status(Pasta, erro))) Falha(SErroCriarPasta, Pasta, EEXIST);
  // Sets erro anew, so what the looks above left in it is not taken for a failure here.
  fs::create_directories(Pasta, erro);
  if (erro) Falha(SErroCriarPasta, Pasta, erro.value());
}

void GravarArquivo(const std::string& Arquivo, std::string_view Bytes) {
  // A hidden copy beside the file until it is whole; the process id keeps
  // two copies of the program apart.
  TScratchFile parcial(Arquivo, "." + fs::path(Arquivo).filename().string() + ".", ".parcial");
  // Each step runs only while codigo is 0, so the first failure is the one told.
  int codigo = parcial.Error();
  if (codigo == 0) codigo = parcial.Write(Bytes, EscritaDeArquivo);
  if (codigo == 0) codigo = parcial.Commit();
  if (codigo != 0) Falha(SErroGravarArquivo, Arquivo, codigo);
}

}  // namespace quil::app
