#pragma once
// Certificates for the provider's tests, made by the openssl command line:
// a key, a request with the subject and alternative names asked for, and
// the certificate signed with its own key by "openssl ca" (which takes a
// serial number and dates of validity of the test's choosing), exported as
// PFX with a password. What openssl says of a certificate is the oracle.
#include <string>
#include <vector>

#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/common/TlsPeers.h"

namespace quil::test {

struct PedidoDeCertificado {
  std::string Sujeito = "/C=BR/O=Quil Teste/CN=EMPRESA TESTE LTDA:06157250000116";
  // subjectAltName entries, e.g. "otherName:2.16.76.1.3.3;OCTETSTRING:06157250000116".
  std::string NomesAlternativos;
  std::string Serie = "1A2B3C";
  // "YYMMDDHHMMSSZ" (UTCTime) or "YYYYMMDDHHMMSSZ"; empty: now and Dias.
  std::string Inicio;
  std::string Fim;
  int Dias = 30;
  std::string Senha = "senha do pfx";
};

class CertificadoDeTeste {
public:
  explicit CertificadoDeTeste(const PedidoDeCertificado& APedido = {})
      : Pedido(APedido), Pem(Dir.File("cert.pem")), Chave(Dir.File("key.pem")), Pfx(Dir.File("cert.pfx")) {
    WriteFile(Dir.File("ca.cnf"), Configuracao());
    WriteFile(Dir.File("index.txt"), "");
    WriteFile(Dir.File("serial"), APedido.Serie + "\n");
    std::vector<std::string> req = {
        OpenSSLProgram, "req",   "-new",         "-newkey",           "rsa:2048", "-nodes",
        "-keyout",      Chave,   "-out",         Dir.File("req.csr"), "-config",  Dir.File("ca.cnf"),
        "-utf8",        "-subj", APedido.Sujeito};
    if (!APedido.NomesAlternativos.empty()) {
      req.push_back("-addext");
      req.push_back("subjectAltName=" + APedido.NomesAlternativos);
    }
    Calado(req);
    std::vector<std::string> ca = {OpenSSLProgram, "ca",       "-batch",  "-config", Dir.File("ca.cnf"),
                                   "-selfsign",    "-keyfile", Chave,     "-in",     Dir.File("req.csr"),
                                   "-out",         Pem,        "-notext", "-outdir", Dir.File("")};
    if (APedido.Inicio.empty()) {
      ca.insert(ca.end(), {"-days", std::to_string(APedido.Dias)});
    } else {
      ca.insert(ca.end(), {"-startdate", APedido.Inicio, "-enddate", APedido.Fim});
    }
    Calado(ca);
    Calado({OpenSSLProgram, "pkcs12", "-export", "-in", Pem, "-inkey", Chave, "-out", Pfx, "-passout",
            "pass:" + APedido.Senha});
  }

  // What `openssl x509 <options>` says of the certificate, names as UTF-8
  // with ", " between their parts.
  std::string X509(const std::vector<std::string>& Opcoes) const {
    std::vector<std::string> argv = {
        OpenSSLProgram, "x509", "-in", Pem, "-noout", "-nameopt", "sep_comma_plus_space,utf8"};
    argv.insert(argv.end(), Opcoes.begin(), Opcoes.end());
    return Run(argv).Output;
  }
  std::string Bytes() const { return ReadFile(Pfx); }

  PedidoDeCertificado Pedido;
  TempDir Dir;
  std::string Pem;
  std::string Chave;
  std::string Pfx;

private:
  // The program's chatter on its standard error is left out.
  static void Calado(const std::vector<std::string>& AArgv) {
    std::string comando;
    for (const std::string& a : AArgv) {
      std::string citado = "'";
      for (char c : a) citado += c == '\'' ? std::string("'\\''") : std::string(1, c);
      comando += citado + "' ";
    }
    Shell(comando + "2>/dev/null");
  }
  std::string Configuracao() const {
    return "[ca]\ndefault_ca = padrao\n[padrao]\ndatabase = " + Dir.File("index.txt") +
           "\nnew_certs_dir = " + Dir.File("") + "\nserial = " + Dir.File("serial") + "\n" + kResto;
  }
  static constexpr const char* kResto = R"(default_md = sha256
policy = livre
unique_subject = no
copy_extensions = copy
preserve = yes
utf8 = yes
string_mask = utf8only
[livre]
countryName = optional
stateOrProvinceName = optional
localityName = optional
organizationName = optional
organizationalUnitName = optional
commonName = supplied
emailAddress = optional
[req]
distinguished_name = dn
utf8 = yes
string_mask = utf8only
[dn]
)";
};

}  // namespace quil::test
