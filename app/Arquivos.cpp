#include "app/Arquivos.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "app/AppMessages.h"
#include "foundation/runtime/Format.h"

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

[[noreturn]] void Falha(std::string_view Mensagem, const std::string& Caminho, int Codigo) {
  std::string motivo = MotivoDoErro(Codigo);
  throw EArquivo(Format(Mensagem, {Caminho, motivo}), motivo);
}

// Every byte into the open file; the system's error code, 0 when all went.
int EscreverTudo(int Handle, std::string_view Bytes) {
  size_t feito = 0;
  while (feito < Bytes.size()) {
    const ssize_t n = EscritaDeArquivo(Handle, Bytes.data() + feito, Bytes.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing and reports nothing is a full disk.
    if (n <= 0) return n < 0 && errno != 0 ? errno : ENOSPC;
    feito += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

void CriarPasta(const std::string& Pasta) {
  std::error_code erro;
  if (fs::is_directory(Pasta, erro)) return;
  // Something else under that name: the folder cannot take its place.
  if (fs::exists(fs::symlink_status(Pasta, erro))) Falha(SErroCriarPasta, Pasta, EEXIST);
  fs::create_directories(Pasta, erro);
  if (erro) Falha(SErroCriarPasta, Pasta, erro.value());
}

void GravarArquivo(const std::string& Arquivo, std::string_view Bytes) {
  const fs::path destino(Arquivo);
  // Beside the file, so that the rename stays on the same disk; the process
  // id keeps two copies of the program apart.
  const fs::path parcial =
      destino.parent_path() / ("." + destino.filename().string() + "." + std::to_string(::getpid()) + ".parcial");
  int handle = -1;
  do {
    handle = ::open(parcial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) Falha(SErroGravarArquivo, Arquivo, errno);

  int codigo = EscreverTudo(handle, Bytes);
  // Only bytes the disk holds make the file complete.
  if (codigo == 0 && ::fsync(handle) != 0) codigo = errno;
  if (::close(handle) != 0 && codigo == 0 && errno != EINTR) codigo = errno;
  if (codigo == 0 && ::rename(parcial.c_str(), destino.c_str()) != 0) codigo = errno;
  if (codigo != 0) {
    ::unlink(parcial.c_str());
    Falha(SErroGravarArquivo, Arquivo, codigo);
  }
}

}  // namespace quil::app
