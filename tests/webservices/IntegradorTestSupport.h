#pragma once
// What the integrator tests share: a scratch set of the integrator's folders
// under a clock that only moves when the client waits, and the python3
// stand-in for the integrator program (fake_integrador.py), which takes one
// turn at every wait of the client, so that a command and its answer meet
// without anybody waiting for real.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestClock.h"
#include "webservices/QuilIntegrador.h"

extern char** environ;

namespace quil::test {

inline std::chrono::system_clock::time_point Instante(int Dia, int Hora, int Minuto, int Segundo) {
  using namespace std::chrono;
  return sys_days{year{2024} / month{5} / day{static_cast<unsigned>(Dia)}} + hours{Hora} + minutes{Minuto} +
         seconds{Segundo};
}

// The files of a folder, by name.
inline std::vector<std::string> Arquivos(const std::filesystem::path& Pasta) {
  std::vector<std::string> nomes;
  std::error_code erro;
  for (const auto& entrada : std::filesystem::directory_iterator(Pasta, erro))
    nomes.push_back(entrada.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// The python3 integrator over the folders, with the plan it answers by.
class FakeIntegrador {
public:
  FakeIntegrador(const std::string& Entrada, const std::string& Saida, const std::string& Plano) {
    WriteFile(Trabalho.File("plano.py"), Plano);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    const std::string script = std::string(QUIL_SOURCE_DIR) + "/tests/webservices/fake_integrador.py";
    const std::string plano = Trabalho.File("plano.py");
    const std::string trabalho = Trabalho.Path().string();
    std::vector<const char*> argv = {"/usr/bin/python3", script.c_str(),   Entrada.c_str(), Saida.c_str(),
                                     plano.c_str(),      trabalho.c_str(), nullptr};
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, in[0], 0);
    posix_spawn_file_actions_adddup2(&acoes, out[1], 1);
    if (::posix_spawn(&FPid, argv[0], &acoes, nullptr, const_cast<char* const*>(argv.data()), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&acoes);
    ::close(in[0]);
    ::close(out[1]);
    FIn = in[1];
    FOut = out[0];
    // A peer that died must not take the test with it.
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~FakeIntegrador() {
    // Without input it ends by itself.
    if (FIn >= 0) ::close(FIn);
    if (FPid > 0) ::waitpid(FPid, nullptr, 0);
    if (FOut >= 0) ::close(FOut);
  }
  FakeIntegrador(const FakeIntegrador&) = delete;
  FakeIntegrador& operator=(const FakeIntegrador&) = delete;

  // One turn of the integrator: it looks at its input folder once.
  void Passo() {
    if (!FVivo) return;
    ++FPassos;
    if (::write(FIn, "\n", 1) != 1) return Morto("cannot reach it");
    std::string linha;
    while (linha.find('\n') == std::string::npos) {
      // A bound against a peer that hangs, never a measure of time.
      pollfd fd{FOut, POLLIN, 0};
      if (::poll(&fd, 1, 60000) <= 0) return Morto("no turn within a minute");
      char buffer[64];
      const ssize_t n = ::read(FOut, buffer, sizeof buffer);
      if (n <= 0) return Morto("ended");
      linha.append(buffer, static_cast<size_t>(n));
    }
  }
  int Passos() const { return FPassos; }

  // What it read of the n-th command it took (1-based): key=value lines.
  std::vector<std::string> Comando(int N) const {
    return Lines(ReadFile(Trabalho.Path() / ("comando-" + std::to_string(N) + ".txt")));
  }
  std::string BytesComando(int N) const {
    return ReadFile(Trabalho.Path() / ("comando-" + std::to_string(N) + ".bin"));
  }
  int ComandosTomados() const {
    int n = 0;
    while (std::filesystem::exists(Trabalho.Path() / ("comando-" + std::to_string(n + 1) + ".txt"))) ++n;
    return n;
  }

  TempDir Trabalho;

private:
  void Morto(const char* Razao) {
    FVivo = false;
    ADD_FAILURE() << "the fake integrator " << Razao;
  }

  pid_t FPid = -1;
  int FIn = -1;
  int FOut = -1;
  bool FVivo = true;
  int FPassos = 0;
};

// The integrator's folders in a scratch folder, the time zone of the
// examples, and a clock that starts at 1 May 2024 13:45:00 local time.
class IntegradorTest : public ::testing::Test {
protected:
  IntegradorTest() : Zona("America/Sao_Paulo"), Relogio(Instante(1, 16, 45, 0)) {
    std::filesystem::create_directories(Entrada);
    std::filesystem::create_directories(Saida);
    Integrador.SetPastaInput(Entrada);
    Integrador.SetPastaOutput(Saida);
  }

  // The integrator stand-in, taking a turn at every wait of the client.
  FakeIntegrador& Integrar(const std::string& Plano) {
    Fake = std::make_unique<FakeIntegrador>(Entrada, Saida, Plano);
    Relogio.OnSleep = [this](int) { Fake->Passo(); };
    return *Fake;
  }

  TempDir Pastas;
  const std::string Entrada = Pastas.File("Input/");
  const std::string Saida = Pastas.File("Output/");
  const std::string Backup = Pastas.File("Backup");
  ScopedTimeZone Zona;
  TestClock Relogio;
  TQuilIntegrador Integrador;
  std::unique_ptr<FakeIntegrador> Fake;
};

// An answer envelope of the integrator, {sessao} left for the stand-in.
inline std::string Envelope(const std::string& Codigo, const std::string& Corpo) {
  return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<Integrador>\r\n<Identificador><Valor>{sessao}</Valor>"
         "</Identificador>\r\n<IntegradorResposta><Codigo>" +
         Codigo + "</Codigo><Valor>Processado</Valor></IntegradorResposta>\r\n" + Corpo + "\r\n</Integrador>";
}

// A plan (a python literal) that answers each command with the texts in
// turn, after letting Atraso turns pass.
inline std::string Plano(const std::vector<std::string>& Respostas, int Atraso = 0) {
  std::string plano = "{'atraso': " + std::to_string(Atraso) + ", 'respostas': [";
  for (size_t i = 0; i < Respostas.size(); ++i) plano += (i ? ", " : "") + PyLiteral(Respostas[i]);
  return plano + "]}";
}

// The same plan, with every command's envelope passed on to the tax
// authority at Url under the client certificate in CertPem and KeyPem;
// {sefaz} in an answer stands for the authority's answer.
inline std::string PlanoRepassando(const std::vector<std::string>& Respostas, const std::string& Url,
                                   const std::string& CertPem, const std::string& KeyPem) {
  const std::string plano = Plano(Respostas);
  return plano.substr(0, plano.size() - 1) + ", 'sefaz': {'url': " + PyLiteral(Url) +
         ", 'certificado': " + PyLiteral(CertPem) + ", 'chave': " + PyLiteral(KeyPem) + "}}";
}

}  // namespace quil::test
