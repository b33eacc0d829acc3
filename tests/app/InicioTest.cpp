// The program started as the user starts it, in a child process: its INI
// file beside it given by a link, and an INI there that cannot be read.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TempDir.h"

namespace quil::test {
namespace {

namespace fs = std::filesystem;

// How long the program may take to start under the sanitizers on a busy
// machine, at most: the test goes on as soon as it has started.
constexpr int kStartMs = 180000;

// The program, as a file of a folder of the test's own: the INI it reads is
// the one beside it.
class Programa {
public:
  Programa() : Arquivo(Pasta.File("voq_xml")) {
    std::error_code erro;
    fs::create_hard_link(QUIL_VOQ_XML_PROGRAM, Arquivo, erro);
    if (erro) fs::copy_file(QUIL_VOQ_XML_PROGRAM, Arquivo);
  }
  ~Programa() { Parar(); }
  Programa(const Programa&) = delete;
  Programa& operator=(const Programa&) = delete;

  // Starts it without a screen, the environment naming no server, its
  // standard error read by the test.
  void Iniciar() {
    int canal[2];
    ASSERT_EQ(::pipe2(canal, O_CLOEXEC), 0);
    FPid = ::fork();
    ASSERT_GE(FPid, 0);
    if (FPid == 0) {
      ::dup2(canal[1], 2);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("HOME", Pasta.Path().c_str(), 1);
      for (const char* nome : {"QUIL_SERVER_HOST", "QUIL_SERVER_PORT", "QUIL_ADMIN_EMAIL"}) ::unsetenv(nome);
      ::execl(Arquivo.c_str(), Arquivo.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(canal[1]);
    FErro = canal[0];
  }
  // The first line of its standard error that starts with Inicio, read
  // until it comes or the program ends.
  std::string LinhaDeErro(const std::string& Inicio) {
    std::string lido;
    char bloco[4096];
    for (;;) {
      for (size_t fim; (fim = lido.find('\n')) != std::string::npos; lido.erase(0, fim + 1))
        if (lido.starts_with(Inicio)) return lido.substr(0, fim);
      pollfd espera{FErro, POLLIN, 0};
      if (::poll(&espera, 1, kStartMs) <= 0) return "(nothing within the start's bound)";
      const ssize_t n = ::read(FErro, bloco, sizeof bloco);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return "(the program ended without it: " + lido + ")";
      lido.append(bloco, static_cast<size_t>(n));
    }
  }
  // Still running: neither ended nor killed by a signal of its own.
  bool Rodando() const {
    int estado = 0;
    return FPid > 0 && ::waitpid(FPid, &estado, WNOHANG) == 0;
  }
  void Parar() {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      while (::waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    FPid = -1;
    if (FErro >= 0) ::close(FErro);
    FErro = -1;
  }

  TempDir Pasta;
  std::string Arquivo;

private:
  pid_t FPid = -1;
  int FErro = -1;
};

// A server of the test on 127.0.0.1 that takes one connection and reads
// what the program asks.
class Servidor {
public:
  Servidor() {
    FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0 && ::listen(FSocket, 4) == 0 &&
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0)
      Porta = ntohs(endereco.sin_port);
  }
  ~Servidor() { ::close(FSocket); }
  Servidor(const Servidor&) = delete;
  Servidor& operator=(const Servidor&) = delete;

  // The head of the first request that comes, or why none came.
  std::string Pedido() {
    pollfd espera{FSocket, POLLIN, 0};
    if (::poll(&espera, 1, kStartMs) <= 0) return "(no connection within the start's bound)";
    const int conexao = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (conexao < 0) return "(no connection)";
    std::string lido;
    char bloco[4096];
    while (lido.find("\r\n\r\n") == std::string::npos && lido.size() < 65536) {
      pollfd dados{conexao, POLLIN, 0};
      if (::poll(&dados, 1, kStartMs) <= 0) break;
      const ssize_t n = ::read(conexao, bloco, sizeof bloco);
      if (n <= 0) break;
      lido.append(bloco, static_cast<size_t>(n));
    }
    ::close(conexao);
    return lido.substr(0, lido.find("\r\n\r\n"));
  }

  int Porta = 0;

private:
  int FSocket = -1;
};

// Its INI file beside it given by a link to the user's file elsewhere (as
// packaged installs and dotfile managers give it): the program starts, and
// asks the server that file names, a server of the test, for the newest
// version.
TEST(Inicio, TheProgramStartsWithItsIniAsALink) {
  Servidor servidor;
  ASSERT_NE(servidor.Porta, 0);
  Programa programa;
  TempDir usuario;
  WriteFile(usuario.File("voq_xml.ini"), "[Servidor]\r\nHost=127.0.0.1\r\nPorta=" + std::to_string(servidor.Porta) +
                                             "\r\n[Administrador]\r\nEmail=adm@exemplo.com.br\r\n");
  fs::create_symlink(usuario.File("voq_xml.ini"), programa.Pasta.File("voq_xml.ini"));
  programa.Iniciar();
  const std::string pedido = servidor.Pedido();
  EXPECT_TRUE(pedido.find(" HTTP/1.") != std::string::npos) << pedido;
  EXPECT_TRUE(pedido.find("127.0.0.1:" + std::to_string(servidor.Porta)) != std::string::npos) << pedido;
  EXPECT_TRUE(programa.Rodando());
}

// An INI file beside it that is there but cannot be read (a link to a fifo
// no writer opens, a folder, a file past the bound of a read): the program
// does not die of it; it says why, naming the file and what it is, on its
// standard error and in a dialog, and ends there, asking no server. A link
// that leads nowhere is no INI: the program starts on its defaults.
TEST(Inicio, AnIniThatCannotBeReadEndsTheProgramWithItsReason) {
  TempDir outra;
  ASSERT_EQ(::mkfifo(outra.File("fila").c_str(), 0644), 0);
  WriteFile(outra.File("grande.ini"), "");
  fs::resize_file(outra.File("grande.ini"), (uintmax_t{256} << 20) + 1);
  const struct {
    const char* What;
    std::string Target;
    std::string Reason;
  } cases[] = {
      {"a link to a fifo", outra.File("fila"), "Is a fifo"},
      {"a folder", "", "Is a directory"},
      {"a link to a file past the bound", outra.File("grande.ini"),
       "File too large: it holds 268435457 bytes, more than the 268435456 bytes a file read may hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Programa programa;
    const std::string ini = programa.Pasta.File("voq_xml.ini");
    if (c.Target.empty())
      fs::create_directory(ini);
    else
      fs::create_symlink(c.Target, ini);
    programa.Iniciar();
    EXPECT_EQ(programa.LinhaDeErro("voq_xml: "),
              "voq_xml: Não foi possível ler a configuração do programa (Cannot open file \"" + ini + "\". " +
                  c.Reason + "). O programa será encerrado.");
    // Showing its dialog, or ended after it; never a death of its own.
    programa.Parar();
  }
}

}  // namespace
}  // namespace quil::test
