// Mutations of signed documents through the libxml2 signer's check and
// through xmlsec1: the library never accepts a document that
// `xmlsec1 --verify --insecure --id-attr:Id <element>` refuses.
//
// xmlsec1's own library (over OpenSSL) answers first, in this process, as
// the command does: the text parsed as it stands, the Id attribute of the
// elements of that name registered (a second element with the same Id
// refuses, as the command does), the first Signature of the document
// checked with the key of its own certificate, without a chain of trust.
// A document may hold more than one signature (the authority's of its
// protocol after the issuer's): when the first element of that name is
// followed, as its parent's last child, by a Signature that is not the
// document's first, that Signature is the one checked (the command's
// --node-xpath names it).
// Both are handed the same text: the one the library reads of the bytes
// (DecodificarXml, in UTF-8 behind a declaration that says so), which the
// library judges as it judged the bytes. A document that the library
// accepts and xmlsec1's library refuses is put to the command itself, and
// so is one in sixteen of those both accept; the run stops when the
// command refuses what the library accepted.
//
// Input: the first byte picks the signed element (infNFe, infEvento,
// infInut, infProt, or none: the one the reference names, whose name
// xmlsec1 is then given), the rest is the text, as for the
// check's own fuzz target, whose corpus of signed documents seeds this one.
// Besides libFuzzer's byte mutations, a mutator of its own changes the
// documents as an attacker would: elements copied, moved, wrapped, removed,
// renamed or hidden in a comment or a CDATA section beside a changed copy;
// Id, URI and Algorithm values swapped for others; comments, processing
// instructions, blanks and a document type put between elements.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "fuzz/FacadeXmlFuzz.h"
#include "fuzz/FuzzTempFolder.h"
#include "xml/CodificacaoXml.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* Data, size_t Size, size_t MaxSize);

namespace {

using quil::fuzz::Exigir;

const std::string kElementos[] = {"infNFe", "infEvento", "infInut", "infProt", ""};

const std::string& ElementoDe(uint8_t AByte) { return kElementos[AByte % 5]; }

// --- xmlsec1, in this process and as a command ---------------------------------------

void SemMensagem(const char*, int, const char*, const char*, const char*, int, const char*) {}
void SemMensagemXml(void*, const char*, ...) {}

xmlSecKeysMngrPtr Chaves() {
  static xmlSecKeysMngrPtr chaves = [] {
    xmlInitParser();
    Exigir(xmlSecInit() >= 0 && xmlSecCryptoAppInit(nullptr) >= 0 && xmlSecCryptoInit() >= 0);
    xmlSecErrorsSetCallback(SemMensagem);
    xmlSetGenericErrorFunc(nullptr, SemMensagemXml);
    xmlSecKeysMngrPtr m = xmlSecKeysMngrCreate();
    Exigir(m && xmlSecCryptoAppDefaultKeysMngrInit(m) >= 0);
    return m;
  }();
  return chaves;
}

std::string_view LocalName(const xmlNode* ANo) {
  const std::string_view nome = reinterpret_cast<const char*>(ANo->name);
  const size_t doisPontos = nome.find(':');
  return doisPontos == std::string_view::npos ? nome : nome.substr(doisPontos + 1);
}

// The Id attributes of the elements named AElemento, as --id-attr:Id
// registers them; false for a value that a second element carries.
bool RegistrarIds(xmlDocPtr ADoc, xmlNodePtr ANo, const std::string& AElemento) {
  for (xmlNodePtr no = ANo; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    if (LocalName(no) == AElemento) {
      if (xmlAttrPtr id = xmlHasProp(no, reinterpret_cast<const xmlChar*>("Id"))) {
        xmlChar* valor = xmlNodeListGetString(ADoc, id->children, 1);
        if (valor) {
          const xmlAttr* antes = xmlGetID(ADoc, valor);
          const bool unico = !antes || antes == id;
          if (!antes) xmlAddID(nullptr, ADoc, valor, id);
          xmlFree(valor);
          if (!unico) return false;
        }
      }
    }
    if (!RegistrarIds(ADoc, no->children, AElemento)) return false;
  }
  return true;
}

// The first element named AElemento, in document order.
xmlNodePtr PrimeiroChamado(xmlNodePtr ANo, const std::string& AElemento) {
  for (xmlNodePtr no = ANo; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    if (LocalName(no) == AElemento) return no;
    if (xmlNodePtr achado = PrimeiroChamado(no->children, AElemento)) return achado;
  }
  return nullptr;
}

// The Signature to check, and whether it is the document's first.
xmlNodePtr AssinaturaAConferir(xmlNodePtr ARaiz, const std::string& AElemento, bool& APrimeira) {
  xmlNodePtr primeira = xmlSecFindNode(ARaiz, xmlSecNodeSignature, xmlSecDSigNs);
  APrimeira = true;
  xmlNodePtr elemento = AElemento.empty() ? nullptr : PrimeiroChamado(ARaiz, AElemento);
  if (!elemento || !elemento->parent || elemento->parent->type != XML_ELEMENT_NODE) return primeira;
  xmlNodePtr ultimo = xmlGetLastChild(elemento->parent);
  while (ultimo && ultimo->type != XML_ELEMENT_NODE) ultimo = ultimo->prev;
  if (!ultimo || !xmlSecCheckNodeName(ultimo, xmlSecNodeSignature, xmlSecDSigNs) || ultimo == primeira) return primeira;
  APrimeira = false;
  return ultimo;
}

bool Xmlsec1NoProcesso(std::string_view ATexto, const std::string& AElemento, bool& APrimeira) {
  xmlSecKeysMngrPtr chaves = Chaves();
  APrimeira = true;
  xmlDocPtr doc = xmlReadMemory(ATexto.data(), static_cast<int>(ATexto.size()), nullptr, nullptr,
                                XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NONET);
  if (!doc) return false;
  bool aceita = false;
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  if (raiz && (AElemento.empty() || RegistrarIds(doc, raiz, AElemento))) {
    if (xmlNodePtr assinatura = AssinaturaAConferir(raiz, AElemento, APrimeira)) {
      xmlSecDSigCtxPtr contexto = xmlSecDSigCtxCreate(chaves);
      contexto->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
      aceita = xmlSecDSigCtxVerify(contexto, assinatura) >= 0 && contexto->status == xmlSecDSigStatusSucceeded;
      xmlSecDSigCtxDestroy(contexto);
    }
  }
  xmlFreeDoc(doc);
  return aceita;
}

extern "C" char** environ;

bool Xmlsec1Comando(std::string_view ATexto, const std::string& AElemento, bool APrimeira) {
  const std::string arquivo = quil::fuzz::TempFolder() + "/documento.xml";
  {
    std::ofstream saida(arquivo, std::ios::binary);
    saida.write(ATexto.data(), static_cast<std::streamsize>(ATexto.size()));
    Exigir(static_cast<bool>(saida));
  }
  std::vector<std::string> argumentos = {"xmlsec1", "--verify", "--insecure"};
  if (!AElemento.empty()) argumentos.insert(argumentos.end(), {"--id-attr:Id", AElemento});
  if (!APrimeira)
    argumentos.insert(argumentos.end(), {"--node-xpath", "(//*[local-name()='" + AElemento + "'])[1]/../*[last()]"});
  argumentos.push_back(arquivo);
  std::vector<char*> argv;
  for (std::string& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int gerado = posix_spawnp(&pid, "xmlsec1", &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  int estado = 0;
  pid_t esperado = -1;
  // libFuzzer's time-out alarm interrupts the wait; the command goes on.
  if (gerado == 0)
    while ((esperado = waitpid(pid, &estado, 0)) < 0 && errno == EINTR) {
    }
  unlink(arquivo.c_str());
  Exigir(gerado == 0 && esperado == pid && WIFEXITED(estado));
  return WEXITSTATUS(estado) == 0;
}

// With no element named, the library takes the element that the Id of the
// reference names; xmlsec1 is told that element's name.
std::string ElementoReferido(std::string_view ATexto) {
  xmlDocPtr doc = xmlReadMemory(ATexto.data(), static_cast<int>(ATexto.size()), nullptr, nullptr, XML_PARSE_NONET);
  if (!doc) return {};
  std::string nome;
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  xmlNodePtr assinatura = raiz ? xmlSecFindNode(raiz, xmlSecNodeSignature, xmlSecDSigNs) : nullptr;
  xmlNodePtr referencia = assinatura ? xmlSecFindNode(assinatura, xmlSecNodeReference, xmlSecDSigNs) : nullptr;
  xmlChar* uri = referencia ? xmlGetProp(referencia, reinterpret_cast<const xmlChar*>("URI")) : nullptr;
  if (uri && uri[0] == '#') {
    const std::string id = reinterpret_cast<const char*>(uri) + 1;
    const auto procurar = [&id](const auto& self, xmlNodePtr ANo) -> xmlNodePtr {
      for (xmlNodePtr no = ANo; no; no = no->next) {
        if (no->type != XML_ELEMENT_NODE) continue;
        xmlChar* valor = xmlGetNoNsProp(no, reinterpret_cast<const xmlChar*>("Id"));
        const bool achou = valor && id == reinterpret_cast<const char*>(valor);
        if (valor) xmlFree(valor);
        if (achou) return no;
        if (xmlNodePtr achado = self(self, no->children)) return achado;
      }
      return nullptr;
    };
    if (xmlNodePtr referido = procurar(procurar, raiz)) nome = LocalName(referido);
  }
  if (uri) xmlFree(uri);
  xmlFreeDoc(doc);
  return nome;
}

// --- The library ----------------------------------------------------------------------

bool BibliotecaAceita(std::string_view ATexto, const std::string& AElemento) {
  quil::TDFeSSL& ssl = quil::fuzz::FacadeXml();
  try {
    std::string erro;
    return ssl.VerificarAssinatura(ATexto, erro, AElemento);
  } catch (const quil::Exception&) {
    return false;
  } catch (...) {
    std::abort();
  }
}

// --- Mutations ------------------------------------------------------------------------

struct TMarca {
  enum TTipo { Abre, Fecha, Vazia, Outra } Tipo;
  size_t Inicio, Fim;  // [Inicio, Fim)
  std::string Nome;
};

std::vector<TMarca> Marcas(const std::string& T) {
  std::vector<TMarca> marcas;
  size_t i = 0;
  const auto ate = [&T](size_t De, std::string_view Fim) {
    const size_t at = T.find(Fim, De);
    return at == std::string::npos ? std::string::npos : at + Fim.size();
  };
  while ((i = T.find('<', i)) != std::string::npos) {
    size_t fim;
    TMarca::TTipo tipo = TMarca::Outra;
    if (T.compare(i, 4, "<!--") == 0)
      fim = ate(i + 4, "-->");
    else if (T.compare(i, 9, "<![CDATA[") == 0)
      fim = ate(i + 9, "]]>");
    else if (T.compare(i, 2, "<?") == 0)
      fim = ate(i + 2, "?>");
    else if (T.compare(i, 2, "<!") == 0)
      fim = ate(i + 2, ">");
    else {
      tipo = T.compare(i, 2, "</") == 0 ? TMarca::Fecha : TMarca::Abre;
      char aspas = 0;
      fim = i + 1;
      for (; fim < T.size(); ++fim) {
        if (aspas) {
          if (T[fim] == aspas) aspas = 0;
        } else if (T[fim] == '"' || T[fim] == '\'') {
          aspas = T[fim];
        } else if (T[fim] == '>') {
          break;
        }
      }
      fim = fim < T.size() ? fim + 1 : std::string::npos;
      if (fim != std::string::npos && tipo == TMarca::Abre && T[fim - 2] == '/') tipo = TMarca::Vazia;
    }
    if (fim == std::string::npos) break;
    std::string nome;
    if (tipo != TMarca::Outra) {
      const size_t de = i + (tipo == TMarca::Fecha ? 2 : 1);
      size_t n = de;
      while (n < fim && !std::strchr(" \t\r\n/>", T[n])) ++n;
      nome = T.substr(de, n - de);
    }
    marcas.push_back({tipo, i, fim, nome});
    i = fim;
  }
  return marcas;
}

struct TElemento {
  size_t Inicio = 0, Fim = 0;
  std::string Nome;
};

// Every element whose end tag the scan finds.
std::vector<TElemento> Elementos(const std::vector<TMarca>& AMarcas) {
  std::vector<TElemento> elementos;
  std::vector<size_t> abertos;
  for (size_t i = 0; i < AMarcas.size(); ++i) {
    const TMarca& m = AMarcas[i];
    if (m.Tipo == TMarca::Vazia) elementos.push_back({m.Inicio, m.Fim, m.Nome});
    if (m.Tipo == TMarca::Abre) abertos.push_back(i);
    if (m.Tipo == TMarca::Fecha && !abertos.empty()) {
      const TMarca& abre = AMarcas[abertos.back()];
      abertos.pop_back();
      elementos.push_back({abre.Inicio, m.Fim, abre.Nome});
    }
  }
  return elementos;
}

const char* const kNomes[] = {"infNFe", "NFe",        "nfeProc",   "Signature", "extra",        "infEvento",
                              "evento", "SignedInfo", "Reference", "Object",    "ds:Signature", "x:infNFe"};
const char* const kAlgoritmos[] = {
    "http://www.w3.org/TR/2001/REC-xml-c14n-20010315",
    "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments",
    "http://www.w3.org/2001/10/xml-exc-c14n#",
    "http://www.w3.org/2006/12/xml-c14n11",
    "http://www.w3.org/2000/09/xmldsig#enveloped-signature",
    "http://www.w3.org/TR/1999/REC-xpath-19991116",
    "http://www.w3.org/TR/1999/REC-xslt-19991116",
    "http://www.w3.org/2000/09/xmldsig#base64",
    "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
    "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
    "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512",
    "http://www.w3.org/2001/04/xmldsig-more#rsa-md5",
    "http://www.w3.org/2000/09/xmldsig#hmac-sha1",
    "http://www.w3.org/2000/09/xmldsig#dsa-sha1",
    "http://www.w3.org/2000/09/xmldsig#sha1",
    "http://www.w3.org/2001/04/xmlenc#sha256",
    "http://www.w3.org/2001/04/xmlenc#sha512",
    "http://www.w3.org/2001/04/xmldsig-more#md5",
    "http://www.w3.org/2001/04/xmldsig-more#sha384",
};
const char* const kTrechos[] = {
    "<!--x-->",
    " \n\t",
    "<?Signature x?>",
    "<![CDATA[x]]>",
    "<?xml-stylesheet href=\"a\"?>",
    "&#10;",
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>",
    "<extra Id=\"X\"/>",
    "<infNFe Id=\"X\"/>",
};

// A value of the text's attributes named ANome: [Inicio, Fim) of the value.
std::vector<std::pair<size_t, size_t>> Valores(const std::string& T, std::string_view ANome) {
  std::vector<std::pair<size_t, size_t>> valores;
  const std::string marca = " " + std::string(ANome) + "=";
  for (size_t at = T.find(marca); at != std::string::npos; at = T.find(marca, at + 1)) {
    const size_t aspas = at + marca.size();
    if (aspas >= T.size() || (T[aspas] != '"' && T[aspas] != '\'')) continue;
    const size_t fim = T.find(T[aspas], aspas + 1);
    if (fim != std::string::npos) valores.emplace_back(aspas + 1, fim);
  }
  return valores;
}

// One structural change of the text; false when none applied.
bool Mudar(std::string& T, std::minstd_rand& R) {
  const std::vector<TMarca> marcas = Marcas(T);
  const std::vector<TElemento> elementos = Elementos(marcas);
  if (marcas.empty()) return false;
  const auto um = [&R](size_t N) { return static_cast<size_t>(R() % N); };
  // A place between tags.
  const auto lugar = [&] {
    const TMarca& m = marcas[um(marcas.size())];
    return R() % 2 ? m.Inicio : m.Fim;
  };
  const auto digitoTrocado = [&](std::string E) {
    for (size_t tentativa = 0; tentativa < 8; ++tentativa) {
      const size_t at = um(E.size());
      if (E[at] >= '0' && E[at] <= '9') {
        E[at] = static_cast<char>('0' + (E[at] - '0' + 1) % 10);
        break;
      }
    }
    return E;
  };
  switch (R() % 9) {
    case 0: {  // copy an element elsewhere
      if (elementos.empty()) return false;
      const TElemento& e = elementos[um(elementos.size())];
      T.insert(lugar(), T.substr(e.Inicio, e.Fim - e.Inicio));
      return true;
    }
    case 1: {  // move an element
      if (elementos.empty()) return false;
      const TElemento& e = elementos[um(elementos.size())];
      const std::string trecho = T.substr(e.Inicio, e.Fim - e.Inicio);
      T.erase(e.Inicio, e.Fim - e.Inicio);
      T.insert(std::min(lugar(), T.size()), trecho);
      return true;
    }
    case 2: {  // wrap an element
      if (elementos.empty()) return false;
      const TElemento& e = elementos[um(elementos.size())];
      const std::string nome = kNomes[um(std::size(kNomes))];
      T.insert(e.Fim, "</" + nome + ">");
      T.insert(e.Inicio, "<" + nome + ">");
      return true;
    }
    case 3: {  // remove an element
      if (elementos.empty()) return false;
      const TElemento& e = elementos[um(elementos.size())];
      T.erase(e.Inicio, e.Fim - e.Inicio);
      return true;
    }
    case 4: {  // hide an element, with a changed copy beside it
      if (elementos.empty()) return false;
      const TElemento& e = elementos[um(elementos.size())];
      const std::string trecho = T.substr(e.Inicio, e.Fim - e.Inicio);
      const std::string escondido = R() % 2 ? "<!--" + trecho + "-->" : "<![CDATA[" + trecho + "]]>";
      T.replace(e.Inicio, e.Fim - e.Inicio, escondido + digitoTrocado(trecho));
      return true;
    }
    case 5: {  // another value for an Id, URI or Algorithm
      static const char* const atributos[] = {"Id", "URI", "Algorithm"};
      const std::string atributo = atributos[um(3)];
      const auto valores = Valores(T, atributo);
      if (valores.empty()) return false;
      const auto [de, ate] = valores[um(valores.size())];
      std::string novo;
      if (atributo == "Algorithm") {
        novo = kAlgoritmos[um(std::size(kAlgoritmos))];
      } else {
        const auto ids = Valores(T, "Id");
        std::string outro = "X";
        if (!ids.empty()) {
          const auto [inicio, fim] = ids[um(ids.size())];
          outro = T.substr(inicio, fim - inicio);
        }
        novo = atributo == "URI" ? (R() % 4 == 0 ? std::string() : "#" + outro) : outro;
      }
      T.replace(de, ate - de, novo);
      return true;
    }
    case 6: {  // a comment, a processing instruction, blanks... between tags
      T.insert(lugar(), kTrechos[um(std::size(kTrechos))]);
      return true;
    }
    case 7: {  // rename an element (its start and end tags)
      std::vector<TElemento> comFim;
      for (const TElemento& e : elementos)
        if (T.compare(e.Fim - 2, 2, "/>") != 0) comFim.push_back(e);
      if (comFim.empty()) return false;
      const TElemento& e = comFim[um(comFim.size())];
      const std::string nome = kNomes[um(std::size(kNomes))];
      const size_t fecha = T.rfind("</", e.Fim);
      T.replace(fecha + 2, e.Nome.size(), nome);
      T.replace(e.Inicio + 1, e.Nome.size(), nome);
      return true;
    }
    default: {  // a document type declaration
      const size_t raiz = T.find('<', T.compare(0, 5, "<?xml") == 0 ? T.find("?>") : 0);
      if (raiz == std::string::npos) return false;
      T.insert(raiz, "<!DOCTYPE d [<!ENTITY e \"1\">]>");
      return true;
    }
  }
}

// How much of the run reached the oracle, told at its end.
unsigned AceitosPelaBiblioteca = 0, LevadosAoComando = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quil::fuzz::UseOwnTempFolder("verificar_assinatura_diferencial");
  Chaves();
  std::atexit([] {
    std::fprintf(stderr, "verificar_assinatura_diferencial: %u aceitos pela biblioteca, %u levados ao xmlsec1\n",
                 AceitosPelaBiblioteca, LevadosAoComando);
  });
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* Data, size_t Size, size_t MaxSize, unsigned int Seed) {
  std::minstd_rand r(Seed);
  if (Size < 2 || r() % 4 == 0) return LLVMFuzzerMutate(Data, Size, MaxSize);
  std::string texto(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  const int mudancas = 1 + static_cast<int>(r() % 3);
  bool mudou = false;
  for (int i = 0; i < mudancas; ++i) mudou = Mudar(texto, r) || mudou;
  if (!mudou || texto.size() + 1 > MaxSize) return LLVMFuzzerMutate(Data, Size, MaxSize);
  if (r() % 16 == 0) Data[0] = static_cast<uint8_t>(r());
  std::memcpy(Data + 1, texto.data(), texto.size());
  return texto.size() + 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string& elemento = ElementoDe(data[0]);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!BibliotecaAceita(bytes, elemento)) return 0;
  ++AceitosPelaBiblioteca;
  // What the library read of the bytes, and accepts as it accepted them.
  std::string texto;
  try {
    texto = quil::DecodificarXml(bytes);
  } catch (const quil::Exception&) {
    std::abort();
  }
  Exigir(BibliotecaAceita(texto, elemento));
  // The command itself when xmlsec1's library disagrees, and now and then
  // when it agrees, lest the two differ where it counts.
  const std::string paraOXmlsec1 = elemento.empty() ? ElementoReferido(texto) : elemento;
  bool primeira = true;
  if (!Xmlsec1NoProcesso(texto, paraOXmlsec1, primeira) || AceitosPelaBiblioteca % 16 == 0) {
    ++LevadosAoComando;
    Exigir(Xmlsec1Comando(texto, paraOXmlsec1, primeira));
  }
  Exigir(quil::fuzz::TempFolderIsEmpty());
  return 0;
}
