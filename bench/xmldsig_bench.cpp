// Signing and checking enveloped XML-DSig signatures: the libxml2 signer
// through the security facade (OpenSSL provider) against libxmlsec1, over
// the sample NF-e, the 990-item invoice and a cancellation event.
//
// The two sides never share a process: every measurement is a child
// process of its own (this program again, started with --lado), which
// loads its key, then times its first call (cold) and, after a warm-up, the
// median of its further calls (warm). Rounds alternate which side goes
// first, and the figures are the median of the rounds with their minimum
// and maximum. Both sides sign the same template and check the same signed
// text, taking the key from the certificate the text carries. The parent
// makes the texts with our signer before any child starts. The xmlsec1
// command line signing the large invoice is timed for information only.
//
// Target: on the 990-item invoice, the warm median within 1.2 times
// libxmlsec1's for signing and for checking.
//
//   <build>/bench/xmldsig_bench [--rodadas N]
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmlsec/crypto.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "nfe/component/DFeSSL.h"
#include "security/InstalarDFeSSL.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

const std::string kPfx = std::string(QUIL_SHARED_DATA_DIR) + "/certs/cert_cnpj_06157250000116_senha_minhasenha.pfx";
const std::string kSenha = "minhasenha";
constexpr int kAquecimento = 5;
constexpr int kMedidas = 21;
constexpr double kAlvo = 1.2;

std::string Ler(const fs::path& Arquivo) {
  std::ifstream entrada(Arquivo, std::ios::binary);
  if (!entrada) throw std::runtime_error("cannot read " + Arquivo.string());
  return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

void Gravar(const fs::path& Arquivo, const std::string& Texto) {
  std::ofstream saida(Arquivo, std::ios::binary);
  saida << Texto;
  if (!saida) throw std::runtime_error("cannot write " + Arquivo.string());
}

double Mediana(std::vector<double> Valores) {
  std::sort(Valores.begin(), Valores.end());
  const size_t meio = Valores.size() / 2;
  return Valores.size() % 2 ? Valores[meio] : (Valores[meio - 1] + Valores[meio]) / 2;
}

// --- The children ----------------------------------------------------------------------

// The first call's time and the median of kMedidas calls after kAquecimento,
// in microseconds.
struct Tempos {
  double Frio = 0;
  double Quente = 0;
};

Tempos Medir(const std::function<void()>& Chamada) {
  const auto micros = [](Relogio::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
  Tempos tempos;
  auto inicio = Relogio::now();
  Chamada();
  tempos.Frio = micros(Relogio::now() - inicio);
  for (int i = 0; i < kAquecimento; ++i) Chamada();
  std::vector<double> medidas;
  for (int i = 0; i < kMedidas; ++i) {
    inicio = Relogio::now();
    Chamada();
    medidas.push_back(micros(Relogio::now() - inicio));
  }
  tempos.Quente = Mediana(medidas);
  return tempos;
}

// A facade with the OpenSSL provider and the libxml2 signer; with the
// certificate loaded when it signs (checking unloads it every time).
Tempos MedirQuil(bool Assinar, const std::string& Texto, const std::string& docElement, const std::string& infElement) {
  quil::TDFeSSL ssl;
  quil::InstalarDFeSSL(ssl);
  ssl.SetSSLCryptLib(quil::TSSLCryptLib::cryOpenSSL);
  ssl.SetSSLXmlSignLib(quil::TSSLXmlSignLib::xsLibXml2);
  if (Assinar) {
    ssl.SetArquivoPFX(kPfx);
    ssl.SetSenha(kSenha);
    ssl.CarregarCertificado();
    return Medir([&] {
      if (ssl.Assinar(Texto, docElement, infElement).empty()) throw std::runtime_error("nothing signed");
    });
  }
  return Medir([&] {
    std::string erro;
    if (!ssl.VerificarAssinatura(Texto, erro, infElement)) throw std::runtime_error("not verified: " + erro);
  });
}

// libxmlsec1 over OpenSSL: the key loaded once for signing; for checking, a
// keys manager that takes the key from the text's certificate without a
// chain of trust, as the facade does.
Tempos MedirXmlsec(bool Assinar, const std::string& Texto) {
  ::xmlInitParser();
  if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
    throw std::runtime_error("xmlsec could not start");
  xmlSecKeyPtr chave =
      Assinar ? xmlSecCryptoAppKeyLoad(kPfx.c_str(), xmlSecKeyDataFormatPkcs12, kSenha.c_str(), nullptr, nullptr)
              : nullptr;
  if (Assinar && !chave) throw std::runtime_error("xmlsec could not load the key");
  xmlSecKeysMngrPtr chaves = Assinar ? nullptr : xmlSecKeysMngrCreate();
  if (!Assinar && (!chaves || xmlSecCryptoAppDefaultKeysMngrInit(chaves) < 0))
    throw std::runtime_error("xmlsec could not make a keys manager");

  const Tempos tempos = Medir([&] {
    xmlDocPtr doc = ::xmlReadMemory(Texto.data(), static_cast<int>(Texto.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!doc) throw std::runtime_error("libxml2 parse failed");
    const xmlChar* ids[] = {BAD_CAST "Id", nullptr};
    xmlSecAddIDs(doc, ::xmlDocGetRootElement(doc), ids);
    xmlNodePtr no = xmlSecFindNode(::xmlDocGetRootElement(doc), xmlSecNodeSignature, xmlSecDSigNs);
    xmlSecDSigCtxPtr contexto = xmlSecDSigCtxCreate(chaves);
    bool ok = false;
    if (Assinar) {
      contexto->signKey = xmlSecKeyDuplicate(chave);
      ok = xmlSecDSigCtxSign(contexto, no) >= 0;
      xmlChar* saida = nullptr;
      int tamanho = 0;
      ::xmlDocDumpMemory(doc, &saida, &tamanho);
      ok = ok && tamanho > 0;
      ::xmlFree(saida);
    } else {
      contexto->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
      ok = xmlSecDSigCtxVerify(contexto, no) >= 0 && contexto->status == xmlSecDSigStatusSucceeded;
    }
    xmlSecDSigCtxDestroy(contexto);
    ::xmlFreeDoc(doc);
    if (!ok) throw std::runtime_error(Assinar ? "xmlsec could not sign" : "xmlsec could not verify");
  });
  if (chave) xmlSecKeyDestroy(chave);
  if (chaves) xmlSecKeysMngrDestroy(chaves);
  xmlSecCryptoShutdown();
  xmlSecCryptoAppShutdown();
  xmlSecShutdown();
  return tempos;
}

// --lado <quil|libxmlsec1> <assinar|verificar> <file> <docElement> <infElement>
int Filho(char** argv) {
  const std::string lado = argv[2];
  const bool assinar = std::string(argv[3]) == "assinar";
  const std::string texto = Ler(argv[4]);
  // Both sides run under the heap policy a long-running process ends with.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  const Tempos tempos = lado == "quil" ? MedirQuil(assinar, texto, argv[5], argv[6]) : MedirXmlsec(assinar, texto);
  std::printf("%.3f %.3f\n", tempos.Frio, tempos.Quente);
  return 0;
}

// --- The parent ------------------------------------------------------------------------

struct Caso {
  std::string Nome;
  std::string docElement;
  std::string infElement;
};

const std::vector<Caso>& Casos() {
  static const std::vector<Caso> casos = {
      {"NFe", "NFe", "infNFe"}, {"Nota990", "NFe", "infNFe"}, {"Evento", "evento", "infEvento"}};
  return casos;
}

std::string TextoDe(const std::string& Nome) {
  if (Nome == "NFe") return quil::bench::ReadSample("nfe_layout4.xml");
  if (Nome == "Nota990") return quil::bench::LargeInvoice();
  const std::string chave = "35240506157250000116550010000001231123456789";
  return "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>42</idLote>"
         "<evento versao=\"1.00\"><infEvento Id=\"ID110111" +
         chave + "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>06157250000116</CNPJ><chNFe>" + chave +
         "</chNFe><dhEvento>2024-05-01T13:45:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
         "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
         "<descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt>"
         "<xJust>Cancelamento por erro de digitacao do valor</xJust></detEvento></infEvento>"
         "</evento></envEvento>";
}

// Per case, in Pasta: <case>.texto (unsigned, our side's input), .modelo
// (the signed text with its values emptied, libxmlsec1's input) and
// .assinado (what both sides check).
void Preparar(const fs::path& Pasta) {
  quil::TDFeSSL ssl;
  quil::InstalarDFeSSL(ssl);
  ssl.SetSSLCryptLib(quil::TSSLCryptLib::cryOpenSSL);
  ssl.SetSSLXmlSignLib(quil::TSSLXmlSignLib::xsLibXml2);
  ssl.SetArquivoPFX(kPfx);
  ssl.SetSenha(kSenha);
  static const std::regex assinatura("<Signature[ >][\\s\\S]*?</Signature>\\s*");
  static const std::regex valores("<(DigestValue|SignatureValue|X509Certificate)>[^<]*</");
  for (const Caso& caso : Casos()) {
    const std::string texto = std::regex_replace(TextoDe(caso.Nome), assinatura, "");
    const std::string assinado = ssl.Assinar(texto, caso.docElement, caso.infElement);
    Gravar(Pasta / (caso.Nome + ".texto"), texto);
    Gravar(Pasta / (caso.Nome + ".assinado"), assinado);
    Gravar(Pasta / (caso.Nome + ".modelo"), std::regex_replace(assinado, valores, "<$1></"));
  }
}

// The program again as a child, and what it printed.
std::string Executar(const std::vector<std::string>& Argumentos) {
  int tubo[2];
  if (::pipe(tubo) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&acoes, tubo[0]);
  posix_spawn_file_actions_addclose(&acoes, tubo[1]);
  std::vector<char*> argv;
  for (const std::string& a : Argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t filho = 0;
  const int erro = posix_spawn(&filho, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  ::close(tubo[1]);
  std::string saida;
  char bloco[256];
  for (ssize_t lidos; (lidos = ::read(tubo[0], bloco, sizeof bloco)) > 0;) saida.append(bloco, lidos);
  ::close(tubo[0]);
  int estado = 0;
  if (erro != 0 || ::waitpid(filho, &estado, 0) != filho || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
    throw std::runtime_error("child failed: " + Argumentos[1] + " " + Argumentos[2] + " " + Argumentos[3]);
  return saida;
}

// The median of the rounds with their minimum and maximum.
struct Faixa {
  double Mediana = 0, Minimo = 0, Maximo = 0;
};

Faixa FaixaDe(const std::vector<double>& Valores) {
  return {Mediana(Valores), *std::min_element(Valores.begin(), Valores.end()),
          *std::max_element(Valores.begin(), Valores.end())};
}

std::string Mostrar(const Faixa& F) {
  char texto[96];
  std::snprintf(texto, sizeof texto, "%10.1f [%9.1f .. %9.1f]", F.Mediana, F.Minimo, F.Maximo);
  return texto;
}

// A scratch folder, removed with its scope.
struct Rascunho {
  Rascunho() {
    char modelo[] = "/tmp/quil-xmldsig-bench-XXXXXX";
    if (!::mkdtemp(modelo)) throw std::runtime_error("no scratch folder");
    Pasta = modelo;
  }
  ~Rascunho() {
    std::error_code erro;
    fs::remove_all(Pasta, erro);
  }
  Rascunho(const Rascunho&) = delete;
  Rascunho& operator=(const Rascunho&) = delete;
  fs::path Pasta;
};

int Pai(int Rodadas) {
  const std::string programa = fs::read_symlink("/proc/self/exe").string();
  const Rascunho rascunho;
  const fs::path& pasta = rascunho.Pasta;
  Preparar(pasta);

  const char* lados[] = {"quil", "libxmlsec1"};
  const char* operacoes[] = {"assinar", "verificar"};
  // [case][operation][side] -> cold and warm times of each round
  std::vector<std::vector<std::vector<std::vector<double>>>> frio(
      Casos().size(), std::vector<std::vector<std::vector<double>>>(2, std::vector<std::vector<double>>(2)));
  auto quente = frio;
  for (int rodada = 0; rodada < Rodadas; ++rodada) {
    for (size_t c = 0; c < Casos().size(); ++c) {
      const Caso& caso = Casos()[c];
      for (int o = 0; o < 2; ++o) {
        for (int vez = 0; vez < 2; ++vez) {
          const int l = (vez + rodada) % 2;
          const std::string entrada = (pasta / (caso.Nome + (o == 1   ? ".assinado"
                                                             : l == 0 ? ".texto"
                                                                      : ".modelo")))
                                          .string();
          double f = 0, q = 0;
          const std::string saida =
              Executar({programa, "--lado", lados[l], operacoes[o], entrada, caso.docElement, caso.infElement});
          if (std::sscanf(saida.c_str(), "%lf %lf", &f, &q) != 2) throw std::runtime_error("child said " + saida);
          frio[c][o][l].push_back(f);
          quente[c][o][l].push_back(q);
        }
      }
    }
  }

  std::printf("%d rounds; microseconds: median [min .. max] of the rounds; warm = median of %d calls after %d\n",
              Rodadas, kMedidas, kAquecimento);
  std::printf("%-22s %-11s %-35s %-35s %s\n", "case", "side", "cold", "warm", "warm ratio");
  for (size_t c = 0; c < Casos().size(); ++c) {
    for (int o = 0; o < 2; ++o) {
      const Faixa pares = FaixaDe(quente[c][o][1]);
      for (int l = 0; l < 2; ++l) {
        const Faixa q = FaixaDe(quente[c][o][l]);
        std::string razao;
        if (l == 0) {
          const double r = q.Mediana / pares.Mediana;
          razao = std::to_string(r).substr(0, 4);
          if (Casos()[c].Nome == "Nota990") {
            razao += r <= kAlvo ? " (target <= 1.2: met)" : " (target <= 1.2: MISSED)";
          }
        }
        std::printf("%-22s %-11s %s %s %s\n", (std::string(operacoes[o]) + " " + Casos()[c].Nome).c_str(), lados[l],
                    Mostrar(FaixaDe(frio[c][o][l])).c_str(), Mostrar(q).c_str(), razao.c_str());
      }
    }
  }

  // For information: the command line, process start and key loading
  // included.
  const std::string comando = "xmlsec1 --sign --pkcs12 '" + kPfx + "' --pwd " + kSenha +
                              " --id-attr:Id infNFe --output /dev/null '" + (pasta / "Nota990.modelo").string() +
                              "' 2>/dev/null";
  std::vector<double> linha;
  for (int i = 0; i < Rodadas; ++i) {
    const auto inicio = Relogio::now();
    if (std::system(comando.c_str()) != 0) {
      linha.clear();
      break;
    }
    linha.push_back(std::chrono::duration<double, std::micro>(Relogio::now() - inicio).count());
  }
  if (!linha.empty())
    std::printf("%-22s %-11s %s (command line, for information)\n", "assinar Nota990", "xmlsec1",
                Mostrar(FaixaDe(linha)).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 7 && std::string(argv[1]) == "--lado") return Filho(argv);
    int rodadas = 7;
    if (argc == 3 && std::string(argv[1]) == "--rodadas") rodadas = std::max(1, std::atoi(argv[2]));
    return Pai(rodadas);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
