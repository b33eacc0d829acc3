// System stores as folders of PEM files.
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>

#include "foundation/runtime/FileReading.h"
#include "foundation/runtime/Utf8.h"
#include "platform/win/WinCrypt.h"
#include "platform/win/detail/WinCryptInterno.h"

namespace quil {

namespace {

std::mutex& TravaDasRaizes() {
  static std::mutex trava;
  return trava;
}

std::string& RaizDefinida(uint32_t ALocalizacao) {
  static std::string maquina, usuario;
  return (ALocalizacao & CERT_SYSTEM_STORE_LOCAL_MACHINE) ? maquina : usuario;
}

std::string RaizPadrao(uint32_t ALocalizacao) {
  if (ALocalizacao & CERT_SYSTEM_STORE_LOCAL_MACHINE) return "/etc/quil/certstore/LocalMachine";
  const char* dados = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (dados && *dados) {
    base = dados;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.local/share";
  }
  return base + "/quil/certstore/CurrentUser";
}

bool ArquivoDeCertificado(const std::filesystem::path& AArquivo) {
  const std::string ext = LowerCase(AArquivo.extension().string());
  return ext == ".pem" || ext == ".crt" || ext == ".cer";
}

X509* LerCertificado(const std::filesystem::path& AArquivo) {
  detail::TErrosDaChamada erros;
  std::string bytes;
  try {
    // The store is the user's: a certificate given by a link is read where
    // the link leads; what is no regular file is no certificate.
    bytes = ReadFileBytes(AArquivo.string(), std::numeric_limits<int>::max());
  } catch (const Exception&) {
    return nullptr;
  }
  BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
  if (!bio) return nullptr;
  X509* certificado = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return certificado;
}

}  // namespace

std::string CertStoreRaiz(uint32_t ALocalizacao) {
  std::lock_guard trava(TravaDasRaizes());
  const std::string& definida = RaizDefinida(ALocalizacao);
  return definida.empty() ? RaizPadrao(ALocalizacao) : definida;
}

void SetCertStoreRaiz(uint32_t ALocalizacao, std::string_view APasta) {
  std::lock_guard trava(TravaDasRaizes());
  RaizDefinida(ALocalizacao) = APasta;
}

std::unique_ptr<TCertStoreWinApi> CertOpenSystemStore(uint32_t AFlags, std::string_view AName) {
  const std::filesystem::path pasta = std::filesystem::path(CertStoreRaiz(AFlags)) / std::string(AName);
  std::error_code erro;
  // A store nobody has made yet is empty, as the platform makes it on
  // first use; something else in its place is no store.
  const bool nomeValido = !AName.empty() && AName != "." && AName != ".." &&
                          AName.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
  const std::filesystem::file_type tipo = std::filesystem::status(pasta, erro).type();
  if (!nomeValido || (tipo != std::filesystem::file_type::not_found && tipo != std::filesystem::file_type::directory)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::vector<std::filesystem::path> arquivos;
  // Each is judged by its reading, once: links to certificates are read
  // where they lead.
  for (const auto& entrada : std::filesystem::directory_iterator(pasta, erro))
    if (ArquivoDeCertificado(entrada.path())) arquivos.push_back(entrada.path());
  std::sort(arquivos.begin(), arquivos.end());
  auto store = std::make_unique<TCertStoreWinApi>();
  for (const auto& arquivo : arquivos) {
    X509* certificado = LerCertificado(arquivo);
    if (!certificado) continue;
    std::filesystem::path chave = arquivo;
    chave.replace_extension(".key");
    std::shared_ptr<TFonteDaChaveWinApi> fonte;
    if (!FileIsMissing(chave.string())) fonte = detail::FonteDoArquivoDeChave(chave.string(), certificado);
    store->Adicionar(std::make_unique<TCertContextWinApi>(certificado, std::move(fonte), std::vector<x509_st*>{}));
  }
  SetLastError(0);
  return store;
}

}  // namespace quil
