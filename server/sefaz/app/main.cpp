// quil_sefaz_server: the stand-in tax authority on 127.0.0.1, for trying
// the document library's web services by hand.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/runtime/FileWriting.h"
#include "server/http/StopSignals.h"
#include "server/sefaz/SefazServer.h"

namespace {

// Shown for --help and after an argument error alike.
constexpr const char* Usage =
    "usage: quil_sefaz_server [--port N] [--certificado FILE]... [--servicos FILE]\n"
    "                         [--servicos-anteriores FILE] [--schemas FOLDER] [--ocioso SECONDS]\n"
    "                         [--sem-verificacoes]\n"
    "  --port N                    the port on 127.0.0.1 (default 8443; 0 takes a free one)\n"
    "  --certificado FILE          a client certificate (PEM or DER) the server knows; repeatable\n"
    "  --servicos FILE             write there the services INI pointed at this server\n"
    "  --servicos-anteriores FILE  the same with the addresses of layouts 3.10 and 2.00\n"
    "  --schemas FOLDER            check the messages against the schema files there\n"
    "                              (consStatServ_v4.00.xsd...); without it, no schema check\n"
    "  --ocioso SECONDS            stop after that long without a connection (default 600; 0: never)\n"
    "  --sem-verificacoes          answer clients without a certificate, and any certificate\n";

// Turns a failed write into false, so that main reports both INI files with one message.
bool Write(const std::string& File, const std::string& Text) {
  try {
    quil::WriteFileReplacing(File, Text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string port = "8443", servicos, anteriores, schemas;
  std::vector<std::string> certificados;
  int ocioso = 600;
  bool verificacoes = true;
  // An option that needs a value but comes last matches no branch and is reported as unexpected.
  // ++i takes the value, so it is not read as an option in the next turn.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--port" && hasValue) {
      port = argv[++i];
    } else if (arg == "--certificado" && hasValue) {
      certificados.push_back(argv[++i]);
    } else if (arg == "--servicos" && hasValue) {
      servicos = argv[++i];
    } else if (arg == "--servicos-anteriores" && hasValue) {
      anteriores = argv[++i];
    } else if (arg == "--schemas" && hasValue) {
      schemas = argv[++i];
    } else if (arg == "--ocioso" && hasValue) {
      ocioso = std::atoi(argv[++i]);
    } else if (arg == "--sem-verificacoes") {
      verificacoes = false;
    } else {
      std::cerr << (arg == "--help" ? "" : "quil_sefaz_server: unexpected argument " + arg + "\n") << Usage;
      // 2 marks a wrong command line, as against 1 for a failure while setting up or running.
      return arg == "--help" ? 0 : 2;
    }
  }

  // Declared outside the try block, so it is made before the server and outlives it.
  const quil::TStopSignals stop;

  try {
    quil::TSefazServer server(port);
    for (const std::string& file : certificados) {
      server.AdicionarCertificado(quil::ReadFileBytes(file));
    }
    if (!schemas.empty()) {
      std::error_code erro;
      // The error_code form answers false for a missing path instead of throwing, which leaves the
      // message to the line's own throw.
      if (!std::filesystem::is_directory(schemas, erro)) throw std::runtime_error("no schema folder at " + schemas);
      server.SetPastaSchemas(schemas);
    }
    // The controls are read, changed in one field and set back, so the others keep the server's
    // values.
    quil::TSefazControles controles = server.Controles();
    controles.Verificacoes = verificacoes;
    server.SetControles(controles);
    // The option is in seconds and the server is given milliseconds: the default 600 becomes
    // 600000.
    server.SetIdleStop(ocioso * 1000);
    // Nobody reads the record here: what a request held goes with its answer.
    server.SetLimiteRegistro(0);
    server.OnLog = [](const std::string& line) { std::cout << line << std::endl; };
    server.Start();
    // Either file is written only if its option was given. A failure throws before the listening
    // line is printed, so that line also tells whoever waits for it that the INI files are ready.
    if ((!servicos.empty() && !Write(servicos, server.ServicosIni())) ||
        (!anteriores.empty() && !Write(anteriores, server.ServicosIni(true))))
      throw std::runtime_error("cannot write the services INI");
    // The port is asked of the server, since with --port 0 the command line does not tell it.
    // std::endl flushes the line at once, even into a pipe.
    std::cout << "listening on https://127.0.0.1:" << server.Port() << "/ (Ctrl+C stops)" << std::endl;
    // Until a stop signal, or until the server stops by itself when idle.
    while (!server.Parado() && !stop.WaitFor(std::chrono::milliseconds(200))) {
    }
    // Reached both after a stop signal and after the server stopped by itself when idle.
    server.Stop();
  } catch (const std::exception& e) {
    std::cerr << "quil_sefaz_server: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
