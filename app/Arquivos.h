#pragma once
// The files and folders the application writes for the user. A file takes
// its name only once it is complete, so a full disk or a failure half-way
// never leaves a cut file behind nor spoils the one that was there; every
// failure comes with its reason in the user's words.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"

namespace quil::app {

// A file or folder that could not be written. The message names the path
// and the reason; Motivo is the reason alone.
class EArquivo : public Exception {
public:
  EArquivo(std::string Mensagem, std::string Motivo) : Exception(std::move(Mensagem)), FMotivo(std::move(Motivo)) {}
  const std::string& Motivo() const { return FMotivo; }

private:
  std::string FMotivo;
};

// A system error code (errno) as the user reads it: "permissão negada".
std::string MotivoDoErro(int Codigo);

// Creates the folder with the folders missing above it; nothing when it
// exists. EArquivo when it cannot be made, a file of that name included.
void CriarPasta(const std::string& Pasta);

// Writes the bytes as the file, replacing the one of that name only when
// every byte is on disk. On failure the partial copy is removed, an existing
// file keeps its content, and EArquivo tells the path and the reason.
void GravarArquivo(const std::string& Arquivo, std::string_view Bytes);

// How bytes reach an open file: as ::write, the count written or -1 with
// errno set. Tests put a failing one in its place.
using TEscritaDeArquivo = std::function<ssize_t(int Handle, const char* Dados, size_t Tamanho)>;
extern TEscritaDeArquivo EscritaDeArquivo;

}  // namespace quil::app
