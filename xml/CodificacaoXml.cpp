#include "xml/CodificacaoXml.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilXml.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

namespace {

using detail::TTrocaXml;

constexpr std::string_view kMarcaUTF8 = "\xEF\xBB\xBF";
// The mark as the three characters its bytes read as in the ANSI code page,
// in UTF-8: a text that went through that code page once.
constexpr std::string_view kMarcaComoAnsi = "\xC3\xAF\xC2\xBB\xC2\xBF";

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t PularBrancos(std::string_view ATexto, size_t APosicao) {
  while (APosicao < ATexto.size() && Branco(ATexto[APosicao])) ++APosicao;
  return APosicao;
}

bool EhUTF16(TCodificacaoXml ACodificacao) {
  return ACodificacao == TCodificacaoXml::UTF16LE || ACodificacao == TCodificacaoXml::UTF16BE;
}

// A name as a message quotes it: bounded, and text whatever its bytes.
std::string Citado(std::string_view ANome) { return "\"" + TextExcerpt(ANome, 40) + "\""; }

// The names libxml2 reads natively and those the C library's iconv gives
// the same encodings (its aliases), upper case; those a declaration can
// hold (a letter, then letters, digits, '.', '_' and '-'). US-ASCII is read
// as the UTF-8 it is a part of.
struct TNome {
  std::string_view Nome;
  TCodificacaoXml Codificacao;
};
constexpr TNome kNomes[] = {
    {"UTF-8", TCodificacaoXml::UTF8},
    {"UTF8", TCodificacaoXml::UTF8},
    {"US-ASCII", TCodificacaoXml::UTF8},
    {"ASCII", TCodificacaoXml::UTF8},
    {"ANSI_X3.4-1968", TCodificacaoXml::UTF8},
    {"ANSI_X3.4-1986", TCodificacaoXml::UTF8},
    {"ISO646-US", TCodificacaoXml::UTF8},
    {"ISO-IR-6", TCodificacaoXml::UTF8},
    {"US", TCodificacaoXml::UTF8},
    {"IBM367", TCodificacaoXml::UTF8},
    {"CP367", TCodificacaoXml::UTF8},
    {"CSASCII", TCodificacaoXml::UTF8},
    {"ISO-8859-1", TCodificacaoXml::Latin1},
    {"ISO8859-1", TCodificacaoXml::Latin1},
    {"ISO_8859-1", TCodificacaoXml::Latin1},
    {"ISO88591", TCodificacaoXml::Latin1},
    {"ISO-IR-100", TCodificacaoXml::Latin1},
    {"LATIN1", TCodificacaoXml::Latin1},
    {"L1", TCodificacaoXml::Latin1},
    {"IBM819", TCodificacaoXml::Latin1},
    {"CP819", TCodificacaoXml::Latin1},
    {"CSISOLATIN1", TCodificacaoXml::Latin1},
    {"ISO-LATIN-1", TCodificacaoXml::Latin1},
    {"WINDOWS-1252", TCodificacaoXml::Windows1252},
    {"CP1252", TCodificacaoXml::Windows1252},
    {"MS-ANSI", TCodificacaoXml::Windows1252},
    // Of either order: the bytes tell which.
    {"UTF-16", TCodificacaoXml::UTF16BE},
    {"UTF16", TCodificacaoXml::UTF16BE},
    {"UTF-16BE", TCodificacaoXml::UTF16BE},
    {"UTF16BE", TCodificacaoXml::UTF16BE},
    {"UTF-16LE", TCodificacaoXml::UTF16LE},
    {"UTF16LE", TCodificacaoXml::UTF16LE},
};

[[noreturn]] void NaoSuportada(std::string_view ANome) {
  throw EQuilXmlException("Codificação " + Citado(ANome) + " não suportada no XML");
}

TCodificacaoXml Conhecida(std::string_view ANome) {
  if (const std::optional<TCodificacaoXml> codificacao = CodificacaoXmlDoNome(ANome)) return *codificacao;
  NaoSuportada(ANome);
}

[[noreturn]] void DeOutraCodificacao(std::string_view ANome) {
  throw EQuilXmlException("Documento declarado em " + Citado(ANome) + " num texto de outra codificação");
}

[[noreturn]] void UTF16SemSerUTF16() { throw EQuilXmlException("XML declarado em UTF-16 sem estar em UTF-16"); }

// UTF-16 by what the first bytes say: a mark, or a NUL beside a character
// in the first two, which no 8-bit text of XML holds (its first character
// is '<', a blank or a mark). Read into UTF-8, the mark is UTF-8's.
std::optional<TCodificacaoXml> UTF16DosBytes(std::string_view ABytes) {
  if (ABytes.size() < 2) return std::nullopt;
  const auto a = static_cast<unsigned char>(ABytes[0]), b = static_cast<unsigned char>(ABytes[1]);
  if (a == 0xFF && b == 0xFE) return TCodificacaoXml::UTF16LE;
  if (a == 0xFE && b == 0xFF) return TCodificacaoXml::UTF16BE;
  if (a != 0 && b == 0) return TCodificacaoXml::UTF16LE;
  if (a == 0 && b != 0) return TCodificacaoXml::UTF16BE;
  return std::nullopt;
}

bool Abre(std::string_view ATexto, size_t APosicao, std::string_view AMarca) {
  return APosicao <= ATexto.size() && ATexto.substr(APosicao).starts_with(AMarca);
}

// libxml2 reads no mark before a document's declaration or root but the
// one its bytes open with, so no reader here takes one there either: a
// declaration it hid would be read by one reader and not by another.
// EQuilXmlException for a mark past the blanks from APosicao.
void SemOutraMarca(std::string_view ATexto, size_t APosicao) {
  APosicao = PularBrancos(ATexto, APosicao);
  if (Abre(ATexto, APosicao, kMarcaUTF8) || Abre(ATexto, APosicao, kMarcaComoAnsi))
    throw EQuilXmlException("Marca de ordem de bytes fora do início do XML");
}

// Where a document that begins at APosicao of a text (bytes of an 8-bit
// encoding, or UTF-16 read into UTF-8 with its mark) starts: past the mark
// its file opened with, and past the older programs' reading of that mark
// as three ANSI characters, which their texts carry alone or after a mark
// of their own. EQuilXmlException for any mark more (SemOutraMarca).
size_t DepoisDaMarca(std::string_view ATexto, size_t APosicao) {
  if (Abre(ATexto, APosicao, kMarcaUTF8)) APosicao += kMarcaUTF8.size();
  if (Abre(ATexto, APosicao, kMarcaComoAnsi)) APosicao += kMarcaComoAnsi.size();
  SemOutraMarca(ATexto, APosicao);
  return APosicao;
}

std::string DeUTF16(std::string_view ABytes, bool ALittleEndian) {
  const auto unidade = [&](size_t i) {
    const auto a = static_cast<unsigned char>(ABytes[i]), b = static_cast<unsigned char>(ABytes[i + 1]);
    return static_cast<char32_t>(ALittleEndian ? a | (b << 8) : (a << 8) | b);
  };
  const auto invalido = [] { return EQuilXmlException("Texto UTF-16 inválido no XML"); };
  if (ABytes.size() % 2 != 0) throw invalido();
  std::string texto;
  texto.reserve(ABytes.size() / 2 * 3);
  for (size_t i = 0; i < ABytes.size(); i += 2) {
    char32_t c = unidade(i);
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 3 >= ABytes.size()) throw invalido();
      const char32_t baixo = unidade(i + 2);
      if (baixo < 0xDC00 || baixo >= 0xE000) throw invalido();
      c = 0x10000 + ((c - 0xD800) << 10) + (baixo - 0xDC00);
      i += 2;
    } else if (c >= 0xDC00 && c < 0xE000) {
      throw invalido();
    }
    AppendUtf8(texto, c);
  }
  return texto;
}

// A text in UTF-16 read into UTF-8 without the mark it opens with.
std::string TextoUTF16(std::string_view ABytes, TCodificacaoXml ACodificacao) {
  std::string texto = DeUTF16(ABytes, ACodificacao == TCodificacaoXml::UTF16LE);
  texto.erase(0, DepoisDaMarca(texto, 0));
  return texto;
}

std::string DeLatin1(std::string_view ABytes) {
  std::string texto;
  texto.reserve(ABytes.size() + ABytes.size() / 8);
  for (size_t i = 0; i < ABytes.size(); ++i) {
    const size_t ascii = AsciiPrefixLength(ABytes.substr(i));
    texto.append(ABytes.substr(i, ascii));
    i += ascii;
    if (i < ABytes.size()) AppendUtf8(texto, static_cast<unsigned char>(ABytes[i]));
  }
  return texto;
}

// U+FFFE and U+FFFF, the two characters that UTF-8 writes and XML holds
// nowhere: bytes EF BF BE or EF BF BF at APosicao.
bool NaoCaractereXml(std::string_view ABytes, size_t APosicao) {
  return ABytes.substr(APosicao, 2) == "\xEF\xBF" && APosicao + 2 < ABytes.size() &&
         (ABytes[APosicao + 2] == '\xBE' || ABytes[APosicao + 2] == '\xBF');
}

// Whether the bytes are UTF-8 holding only characters of XML: a text of
// other bytes may be of an 8-bit encoding that writes them (Latin-1's
// "ï¿¾"), whose documents are found in it as in any other such text.
bool UTF8DeXml(std::string_view ABytes) {
  if (!IsValidUtf8(ABytes)) return false;
  for (size_t i = ABytes.find('\xEF'); i != std::string_view::npos; i = ABytes.find('\xEF', i + 1))
    if (NaoCaractereXml(ABytes, i)) return false;
  return true;
}

// A name as a declaration or a charset writes one: a letter, then letters,
// digits, '.', '_' and '-'; bounded. Nothing iconv would read as more than
// a name (a "//" and what follows it).
bool NomeDeCodificacao(std::string_view ANome) {
  if (ANome.empty() || ANome.size() > 40 || !std::isalpha(static_cast<unsigned char>(ANome.front()))) return false;
  return std::all_of(ANome.begin(), ANome.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
}

// Bytes of an encoding not read here, by the C library's iconv, whose
// tables libxml2 takes for it too; the whole text, or an error.
std::string PeloIconv(std::string_view ABytes, std::string_view ANome) {
  const iconv_t conversor =
      NomeDeCodificacao(ANome) ? iconv_open("UTF-8", std::string(ANome).c_str()) : reinterpret_cast<iconv_t>(-1);
  if (conversor == reinterpret_cast<iconv_t>(-1)) NaoSuportada(ANome);
  struct TFechar {
    iconv_t Conversor;
    ~TFechar() { iconv_close(Conversor); }
  } fechar{conversor};
  std::string texto;
  texto.reserve(ABytes.size() + ABytes.size() / 4);
  char* entrada = const_cast<char*>(ABytes.data());
  size_t restante = ABytes.size();
  char bloco[4096];
  // The last round, with no input, ends the shift state of a stateful
  // encoding.
  for (bool fim = false; !fim;) {
    fim = restante == 0;
    char* saida = bloco;
    size_t livre = sizeof bloco;
    const size_t feito = fim ? iconv(conversor, nullptr, nullptr, &saida, &livre)
                             : iconv(conversor, &entrada, &restante, &saida, &livre);
    texto.append(bloco, static_cast<size_t>(saida - bloco));
    if (feito != static_cast<size_t>(-1)) continue;
    if (errno != E2BIG) throw EQuilXmlException("Texto inválido na codificação " + Citado(ANome) + " do XML");
    fim = false;
  }
  return texto;
}

// The older files' rule, on one part of a text: UTF-8 when its bytes are,
// else Windows-1252.
std::string DeUTF8OuWindows1252(std::string_view ABytes) {
  return IsValidUtf8(ABytes) ? std::string(ABytes) : Cp1252ToUtf8(ABytes);
}

std::string Decodificado(std::string_view ABytes, TCodificacaoXml ACodificacao) {
  switch (ACodificacao) {
    case TCodificacaoXml::Latin1:
      return DeLatin1(ABytes);
    case TCodificacaoXml::Windows1252:
      return Cp1252ToUtf8(ABytes);
    default:
      return DeUTF8OuWindows1252(ABytes);
  }
}

// The bytes read as UTF-8, each byte that is not UTF-8 (or that writes no
// character of XML) as the Windows-1252 character it is, and where those
// are. The markup, ASCII, stands where it stood in every 8-bit encoding
// read here: the parser finds the documents of the text, and their roots'
// ends, in it.
std::string Misturado(std::string_view ABytes, std::vector<TTrocaXml>& ATrocas) {
  std::string texto;
  texto.reserve(ABytes.size() + ABytes.size() / 8);
  size_t acumulado = 0;
  for (size_t i = 0; i < ABytes.size();) {
    const size_t ascii = AsciiPrefixLength(ABytes.substr(i));
    texto.append(ABytes.substr(i, ascii));
    i += ascii;
    if (i == ABytes.size()) break;
    const size_t tamanho = NaoCaractereXml(ABytes, i) ? 1 : Utf8CharLen(ABytes, i);
    if (tamanho > 1) {
      texto.append(ABytes.substr(i, tamanho));
      i += tamanho;
      continue;
    }
    const size_t antes = texto.size();
    AppendUtf8(texto, Cp1252ToChar(static_cast<unsigned char>(ABytes[i])));
    acumulado += texto.size() - antes - 1;
    ATrocas.push_back({antes, texto.size() - antes - 1, acumulado});
    ++i;
  }
  return texto;
}

// Where a position of the text read as UTF-8 (Misturado) lies in its bytes.
size_t NosBytes(const std::vector<TTrocaXml>& ATrocas, size_t APosicao) {
  const auto depois = std::lower_bound(ATrocas.begin(), ATrocas.end(), APosicao,
                                       [](const TTrocaXml& T, size_t P) { return T.Posicao < P; });
  return depois == ATrocas.begin() ? APosicao : APosicao - std::prev(depois)->Acumulado;
}

bool TrocaEntre(const std::vector<TTrocaXml>& ATrocas, size_t AInicio, size_t AFim) {
  const auto primeira = std::lower_bound(ATrocas.begin(), ATrocas.end(), AInicio,
                                         [](const TTrocaXml& T, size_t P) { return T.Posicao < P; });
  return primeira != ATrocas.end() && primeira->Posicao < AFim;
}

// A document that names UTF-8, or nothing, and whose bytes are not all
// UTF-8: its own bytes, up to its root's end, decide how it reads; what
// follows its root, by its own. One that is not well-formed is read whole
// by the rule.
std::string DeUTF8Antigo(std::string_view ABytes) {
  if (IsValidUtf8(ABytes)) return std::string(ABytes);
  std::vector<TTrocaXml> trocas;
  const std::string misturado = Misturado(ABytes, trocas);
  const std::string_view declaracao = DeclaracaoXmlInicial(misturado);
  const size_t corpo =
      declaracao.empty() ? 0 : static_cast<size_t>(declaracao.data() + declaracao.size() - misturado.data());
  TXmlReadTree arvore;
  TXmlReadTree::TFirstDocument primeiro;
  arvore.ParseFirst(std::string_view(misturado).substr(corpo), primeiro);
  if (primeiro.End == 0) return Cp1252ToUtf8(ABytes);
  const size_t fimDaRaiz = NosBytes(trocas, corpo + primeiro.RootEnd);
  return DeUTF8OuWindows1252(ABytes.substr(0, fimDaRaiz)) + DeUTF8OuWindows1252(ABytes.substr(fimDaRaiz));
}

// A charset as a Content-Type gives it: blanks and quotes around it go.
std::string_view NomeDoCharset(std::string_view ACharset) {
  ACharset = TrimView(ACharset);
  if (ACharset.size() >= 2 && ACharset.front() == '"' && ACharset.back() == '"')
    ACharset = TrimView(ACharset.substr(1, ACharset.size() - 2));
  return ACharset;
}

}  // namespace

std::string ComDeclaracaoUTF8(std::string ATexto) {
  const std::string_view nome = CodificacaoDaDeclaracao(DeclaracaoXmlInicial(ATexto));
  const std::string maiusculo = UpperCase(nome);
  if (!nome.empty() && maiusculo != "UTF-8" && maiusculo != "UTF8")
    ATexto.replace(static_cast<size_t>(nome.data() - ATexto.data()), nome.size(), "UTF-8");
  return ATexto;
}

std::string AtrasDaDeclaracaoUTF8(std::string ATexto) {
  const std::string_view declaracao = DeclaracaoXmlInicial(ATexto);
  ATexto.replace(0, declaracao.empty() ? 0 : static_cast<size_t>(declaracao.data() + declaracao.size() - ATexto.data()),
                 CUTF8DeclaracaoXML);
  return ATexto;
}

std::string LerArquivoXml(const std::string& ACaminho, TFileNamed ANomeado) {
  TStringList linhas;
  linhas.SetText(
      DecodificarXml(ANomeado == TFileNamed::InFolder ? ReadFoundFileBytes(ACaminho) : ReadFileBytes(ACaminho)));
  return linhas.Text();
}

std::string_view DeclaracaoXmlInicial(std::string_view ATexto) {
  const size_t inicio = PularBrancos(ATexto, 0);
  const std::string_view resto = ATexto.substr(inicio);
  if (!resto.starts_with("<?xml") || resto.size() < 6 || !Branco(resto[5])) return {};
  // Nothing in a declaration is a '>': the first one ends it, or it does
  // not end.
  const size_t fim = resto.find('>');
  if (fim == std::string_view::npos || resto[fim - 1] != '?') {
    std::string trecho(resto.substr(0, std::min<size_t>(fim, 60)));
    while (!trecho.empty() && !IsValidUtf8(trecho)) trecho.pop_back();
    throw EQuilXmlException("Declaração XML sem \"?>\": " + trecho);
  }
  return resto.substr(0, fim + 1);
}

std::string_view CodificacaoDaDeclaracao(std::string_view ADeclaracao) {
  size_t i = ADeclaracao.find("encoding");
  if (i == std::string_view::npos) return {};
  i = PularBrancos(ADeclaracao, i + 8);
  if (i >= ADeclaracao.size() || ADeclaracao[i] != '=') return {};
  i = PularBrancos(ADeclaracao, i + 1);
  if (i >= ADeclaracao.size() || (ADeclaracao[i] != '"' && ADeclaracao[i] != '\'')) return {};
  const size_t fecha = ADeclaracao.find(ADeclaracao[i], i + 1);
  return fecha == std::string_view::npos ? std::string_view() : ADeclaracao.substr(i + 1, fecha - i - 1);
}

std::optional<TCodificacaoXml> CodificacaoXmlDoNome(std::string_view ANome) {
  const std::string nome = UpperCase(ANome);
  for (const TNome& conhecido : kNomes)
    if (conhecido.Nome == nome) return conhecido.Codificacao;
  return std::nullopt;
}

namespace {

std::string Lido(std::string_view ABytes, std::string_view ACharset) {
  if (const std::optional<TCodificacaoXml> utf16 = UTF16DosBytes(ABytes)) {
    std::string texto = TextoUTF16(ABytes, *utf16);
    const std::string_view nome = CodificacaoDaDeclaracao(DeclaracaoXmlInicial(texto));
    if (!nome.empty() && !EhUTF16(Conhecida(nome))) DeOutraCodificacao(nome);
    return ComDeclaracaoUTF8(std::move(texto));
  }
  const size_t marca = DepoisDaMarca(ABytes, 0);
  const std::string_view bytes = ABytes.substr(marca);
  const std::string_view nome = CodificacaoDaDeclaracao(DeclaracaoXmlInicial(bytes));
  const std::string_view charset = NomeDoCharset(ACharset);
  // The mark says UTF-8 before any protocol does; a declaration, after it,
  // says what the bytes are, as libxml2 reads them.
  TCodificacaoXml codificacao = TCodificacaoXml::UTF8;
  if (!nome.empty()) {
    codificacao = Conhecida(nome);
  } else if (marca == 0 && !charset.empty() && !IsValidUtf8(bytes)) {
    // What says nothing of itself is UTF-8 when its bytes are, whatever
    // the protocol's label; else the label says, read here or by iconv.
    const std::optional<TCodificacaoXml> rotulo = CodificacaoXmlDoNome(charset);
    if (!rotulo) return ComDeclaracaoUTF8(PeloIconv(bytes, charset));
    codificacao = *rotulo;
  }
  if (EhUTF16(codificacao)) UTF16SemSerUTF16();
  return ComDeclaracaoUTF8(codificacao == TCodificacaoXml::UTF8 ? DeUTF8Antigo(bytes)
                                                                : Decodificado(bytes, codificacao));
}

}  // namespace

std::string DecodificarXml(std::string_view ABytes, std::string_view ACharset) {
  std::string texto = Lido(ABytes, ACharset);
  // A text read once reads the same read again: it opens with no mark (a
  // charset read by iconv may write one, which the next reading would
  // take), and holds no NUL, no character of XML, which would make it
  // UTF-16 beside the first.
  SemOutraMarca(texto, 0);
  if (texto.find('\0') != std::string::npos) throw EQuilXmlException("Caractere nulo (U+0000) no XML");
  return texto;
}

// --- The documents of a text ---------------------------------------------------------------

TDocumentosXml::TDocumentosXml(std::string ABytes, TXmlReadTree::TNamespace ANamespace) {
  if (ANamespace) {
    FNomeDoNamespace = std::string(*ANamespace);
    FNamespace = FNomeDoNamespace;
  }
  if (const std::optional<TCodificacaoXml> utf16 = UTF16DosBytes(ABytes)) {
    FTexto = TextoUTF16(ABytes, *utf16);
    FUTF16 = true;
    return;
  }
  ABytes.erase(0, DepoisDaMarca(ABytes, 0));
  if (UTF8DeXml(ABytes)) {
    FTexto = std::move(ABytes);
  } else {
    FTexto = Misturado(ABytes, FTrocas);
    FBytes = std::move(ABytes);
  }
}

TDocumentosXml::~TDocumentosXml() = default;

std::string_view TDocumentosXml::Bytes(size_t AInicio, size_t AFim) const {
  if (FTrocas.empty()) return std::string_view(FTexto).substr(AInicio, AFim - AInicio);
  const size_t inicio = NosBytes(FTrocas, AInicio);
  return std::string_view(FBytes).substr(inicio, NosBytes(FTrocas, AFim) - inicio);
}

bool TDocumentosXml::Proximo() {
  FPrimeiro = FDocumentos++ == 0;
  // A document after another, of a text joined from files, may carry its
  // file's mark too; the text's own came off with its reading.
  FInicio = PularBrancos(FTexto, FFim);
  if (!FPrimeiro) FInicio = PularBrancos(FTexto, DepoisDaMarca(FTexto, FInicio));
  FTemProprio = false;
  FProprio.clear();
  FArvore.reset();
  if (FInicio >= FTexto.size()) return false;

  // Its declarations (a file may repeat one) name what its bytes are.
  FSoBrancosAntes = FInicio == PularBrancos(FTexto, 0);
  FDeclaracoes = 0;
  std::optional<TCodificacaoXml> codificacao;
  for (;;) {
    const std::string_view declaracao = DeclaracaoXmlInicial(std::string_view(FTexto).substr(FInicio));
    if (declaracao.empty()) break;
    ++FDeclaracoes;
    FInicio = static_cast<size_t>(declaracao.data() + declaracao.size() - FTexto.data());
    const std::string_view nome = CodificacaoDaDeclaracao(declaracao);
    if (nome.empty()) continue;
    const TCodificacaoXml declarada = Conhecida(nome);
    if (FUTF16 && !EhUTF16(declarada)) DeOutraCodificacao(nome);
    if (!FUTF16 && EhUTF16(declarada)) UTF16SemSerUTF16();
    if (codificacao && *codificacao != declarada && !FUTF16) DeOutraCodificacao(nome);
    codificacao = declarada;
  }

  const std::string_view resto = std::string_view(FTexto).substr(FInicio);
  TXmlReadTree::TFirstDocument primeiro;
  FArvore = std::make_unique<TXmlReadTree>();
  if (!FArvore->ParseFirst(resto, primeiro, FNamespace)) FArvore.reset();
  FRaizLocal = std::move(primeiro.RootLocalName);
  FRaizNamespace = std::move(primeiro.RootNamespace);
  FInteiro = primeiro.End > 0;
  FFim = FInicio + (FInteiro ? primeiro.End : resto.size());
  FFimDaRaiz = FInteiro ? FInicio + primeiro.RootEnd : FFim;
  // The blanks before the next document are none of this one's.
  if (FFim < FTexto.size())
    while (FFim > FFimDaRaiz && Branco(FTexto[FFim - 1])) --FFim;
  if (!FUTF16) DecodificarProprio(codificacao.value_or(TCodificacaoXml::UTF8));
  return true;
}

void TDocumentosXml::DecodificarProprio(TCodificacaoXml ACodificacao) {
  // Most documents are UTF-8 by their bytes and by their declaration, and
  // ASCII under any other: their text is FTexto's.
  std::string texto;
  if (ACodificacao == TCodificacaoXml::UTF8) {
    if (!TrocaEntre(FTrocas, FInicio, FFim)) return;
    texto = DeUTF8OuWindows1252(Bytes(FInicio, FFimDaRaiz)) + DeUTF8OuWindows1252(Bytes(FFimDaRaiz, FFim));
  } else {
    const std::string_view bytes = Bytes(FInicio, FFim);
    if (AsciiPrefixLength(bytes) == bytes.size()) return;
    texto = Decodificado(bytes, ACodificacao);
  }
  if (texto == Documento()) return;
  FProprio = std::move(texto);
  FTemProprio = true;
  TXmlReadTree::TFirstDocument proprio;
  FArvore = std::make_unique<TXmlReadTree>();
  if (!FArvore->ParseFirst(FProprio, proprio, FNamespace) || proprio.End != FProprio.size()) FArvore.reset();
}

std::string_view TDocumentosXml::Documento() const {
  if (FTemProprio) return FProprio;
  return std::string_view(FTexto).substr(FInicio, FFim - FInicio);
}

std::string TDocumentosXml::TextoDoDocumento() {
  if (FTemProprio) {
    FProprio.insert(0, CUTF8DeclaracaoXML);
    return std::move(FProprio);
  }
  // The only document of a text is the text itself, from its declaration's
  // end (blanks kept), its own declaration in front in its own memory.
  if (FPrimeiro && FSoBrancosAntes && FDeclaracoes <= 1 && FFim == FTexto.size()) {
    FTexto.replace(0, FDeclaracoes == 0 ? 0 : FInicio, CUTF8DeclaracaoXML);
    std::string texto = std::move(FTexto);
    FTexto.clear();
    FFim = FInicio = FFimDaRaiz = 0;
    return texto;
  }
  return std::string(CUTF8DeclaracaoXML) + std::string(Documento());
}

}  // namespace quil
