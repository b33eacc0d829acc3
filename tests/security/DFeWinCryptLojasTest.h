#pragma once
// Folder stores for the tests of the platform-store provider: a scratch
// root for each location, and entries made with the openssl command line
// (a certificate with the serial and names asked for, and its key beside
// it: encrypted PKCS#8, plain at the mode asked for, a token URI, or none).
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "foundation/runtime/Utf8.h"
#include "nfe/component/DFeSSL.h"
#include "platform/win/WinCrypt.h"
#include "security/InstalarDFeSSL.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/common/TlsPeers.h"

namespace quil::test {

// The trimmed value of a "name=value" line, as openssl prints its fields.
inline std::string DepoisDoIgual(const std::string& ALinha) { return Trim(ALinha.substr(ALinha.find('=') + 1)); }

enum class TChaveDaEntrada { Cifrada, Aberta, Nenhuma, URI };

struct EntradaDeTeste {
  std::string Nome = "empresa";
  std::string Serie = "0x1A2B3C";
  std::string Sujeito = "/C=BR/O=Quil Teste/CN=EMPRESA TESTE LTDA:06157250000116";
  std::string NomesAlternativos;
  int Bits = 2048;
  TChaveDaEntrada Chave = TChaveDaEntrada::Cifrada;
  std::string Senha = "senha da chave";
  int Modo = 0600;
  std::string URI;
};

class LojasDeTeste {
public:
  LojasDeTeste() {
    SetCertStoreRaiz(CERT_SYSTEM_STORE_CURRENT_USER, Dir.File("usuario"));
    SetCertStoreRaiz(CERT_SYSTEM_STORE_LOCAL_MACHINE, Dir.File("maquina"));
  }
  ~LojasDeTeste() {
    SetCertStoreRaiz(CERT_SYSTEM_STORE_CURRENT_USER, "");
    SetCertStoreRaiz(CERT_SYSTEM_STORE_LOCAL_MACHINE, "");
  }
  LojasDeTeste(const LojasDeTeste&) = delete;
  LojasDeTeste& operator=(const LojasDeTeste&) = delete;

  // The folder of a store ("usuario" or "maquina"), made when missing.
  std::string Pasta(const std::string& ALocal, const std::string& AStore) const {
    const std::string pasta = Dir.File(ALocal + "/" + AStore);
    std::filesystem::create_directories(pasta);
    return pasta;
  }

  // An entry in the store; the plain key file's path (kept for the oracles).
  std::string Adicionar(const std::string& ALocal, const std::string& AStore, const EntradaDeTeste& E) const {
    const std::string pasta = Pasta(ALocal, AStore);
    const std::string cert = pasta + "/" + E.Nome + ".pem";
    const std::string chave = Dir.File(E.Nome + "-" + ALocal + "-" + AStore + ".plain");
    std::string comando = OpenSSLProgram + " req -x509 -newkey rsa:" + std::to_string(E.Bits) +
                          " -nodes -days 30 -keyout '" + chave + "' -out '" + cert + "' -utf8 -subj '" + E.Sujeito +
                          "' -set_serial " + E.Serie;
    if (!E.NomesAlternativos.empty()) comando += " -addext 'subjectAltName=" + E.NomesAlternativos + "'";
    Shell(comando + " 2>/dev/null");
    const std::string arquivoDaChave = pasta + "/" + E.Nome + ".key";
    switch (E.Chave) {
      case TChaveDaEntrada::Cifrada:
        Shell(OpenSSLProgram + " pkcs8 -topk8 -in '" + chave + "' -out '" + arquivoDaChave +
              "' -passout 'pass:" + E.Senha + "'");
        break;
      case TChaveDaEntrada::Aberta:
        std::filesystem::copy_file(chave, arquivoDaChave);
        ::chmod(arquivoDaChave.c_str(), static_cast<mode_t>(E.Modo));
        break;
      case TChaveDaEntrada::URI:
        WriteFile(arquivoDaChave, E.URI + "\n");
        break;
      case TChaveDaEntrada::Nenhuma:
        break;
    }
    return chave;
  }

  // Two entries "a" and "b" (serials 0A and 0B, names "CN=a, C=BR" and
  // "CN=b, C=BR") in the user's store "My", for the selection tests.
  void AdicionarDuasParaEscolher() const {
    for (const std::string nome : {"a", "b"}) {
      EntradaDeTeste e;
      e.Nome = nome;
      e.Serie = nome == "a" ? "0x0A" : "0x0B";
      e.Sujeito = "/C=BR/CN=" + nome;
      Adicionar("usuario", "My", e);
    }
  }

  // The certificate of the pieces of a PFX file in the user's store "My",
  // its key encrypted with ASenha; its serial number as openssl gives it.
  std::string AdicionarPecas(const PfxPieces& APecas, const std::string& ASenha) const {
    const std::string pasta = Pasta("usuario", "My");
    std::filesystem::copy_file(APecas.CertPem, pasta + "/empresa.pem");
    Shell(OpenSSLProgram + " pkcs8 -topk8 -in '" + APecas.KeyPem + "' -out '" + pasta +
          "/empresa.key' -passout 'pass:" + ASenha + "'");
    const std::string serie = Shell(OpenSSLProgram + " x509 -in '" + APecas.CertPem + "' -noout -serial");
    return Trim(serie.substr(serie.find('=') + 1));
  }

  TempDir Dir;
};

// A facade with the platform-store provider on the store "My".
struct FacadeDaLoja {
  FacadeDaLoja() {
    InstalarDFeSSL(SSL);
    SSL.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    SSL.SetStoreName("My");
  }
  TDFeSSL SSL;
};

}  // namespace quil::test
