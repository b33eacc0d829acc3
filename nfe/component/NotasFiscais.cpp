#include "nfe/component/NotasFiscais.h"

#include <cstring>
#include <filesystem>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/NFeMensagens.h"
#include "nfe/component/QuilNFe.h"

namespace quil {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBOM = "\xEF\xBB\xBF";

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t PularBrancos(std::string_view ATexto, size_t APosicao) {
  while (APosicao < ATexto.size() && Branco(ATexto[APosicao])) ++APosicao;
  return APosicao;
}

// The XML declaration that opens the text: its length, 0 without one.
size_t TamanhoDaDeclaracao(std::string_view ATexto) {
  if (!ATexto.starts_with("<?xml") || ATexto.size() < 6 || !Branco(ATexto[5])) return 0;
  const size_t fim = ATexto.find("?>");
  return fim == std::string_view::npos ? 0 : fim + 2;
}

// The value of the declaration's encoding; empty when it names none.
std::string_view CodificacaoDeclarada(std::string_view ADeclaracao) {
  size_t i = ADeclaracao.find("encoding");
  if (i == std::string_view::npos) return {};
  i = PularBrancos(ADeclaracao, i + 8);
  if (i >= ADeclaracao.size() || ADeclaracao[i] != '=') return {};
  i = PularBrancos(ADeclaracao, i + 1);
  if (i >= ADeclaracao.size() || (ADeclaracao[i] != '"' && ADeclaracao[i] != '\'')) return {};
  const size_t fecha = ADeclaracao.find(ADeclaracao[i], i + 1);
  return fecha == std::string_view::npos ? std::string_view() : ADeclaracao.substr(i + 1, fecha - i - 1);
}

enum class TCodificacao { UTF8, Latin1, Windows1252, UTF16LE, UTF16BE };

// The encoding a declaration names; EQuilNFeException for one not known.
TCodificacao CodificacaoDe(std::string_view ANome, TCodificacao APadrao) {
  const std::string nome = UpperCase(ANome);
  if (nome.empty()) return APadrao;
  if (nome == "UTF-8" || nome == "UTF8" || nome == "US-ASCII" || nome == "ASCII") return TCodificacao::UTF8;
  if (nome == "ISO-8859-1" || nome == "ISO_8859-1" || nome == "LATIN1" || nome == "ISO-LATIN-1")
    return TCodificacao::Latin1;
  if (nome == "WINDOWS-1252" || nome == "CP1252") return TCodificacao::Windows1252;
  if (nome == "UTF-16" || nome == "UTF-16LE" || nome == "UTF-16BE") {
    if (APadrao == TCodificacao::UTF16LE || APadrao == TCodificacao::UTF16BE) return APadrao;
    // As a parser finds it: its first bytes said otherwise.
    throw EQuilNFeException("XML declarado em UTF-16 sem estar em UTF-16");
  }
  throw EQuilNFeException("Codificação \"" + std::string(ANome.substr(0, 40)) + "\" não suportada no XML");
}

// UTF-16 text, as its byte order says, in UTF-8.
std::string DeUTF16(std::string_view ABytes, bool ALittleEndian) {
  const auto unidade = [&](size_t i) {
    const auto a = static_cast<unsigned char>(ABytes[i]), b = static_cast<unsigned char>(ABytes[i + 1]);
    return static_cast<char32_t>(ALittleEndian ? a | (b << 8) : (a << 8) | b);
  };
  const auto invalido = [] { return EQuilNFeException("Texto UTF-16 inválido no XML"); };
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

std::string DeLatin1(std::string_view ABytes) {
  std::string texto;
  texto.reserve(ABytes.size() * 2);
  for (const char c : ABytes) AppendUtf8(texto, static_cast<unsigned char>(c));
  return texto;
}

// The encoding a later document of the text declares must be the text's.
void ConferirCodificacao(std::string_view ADeclaracao, TCodificacao ATexto) {
  if (CodificacaoDe(CodificacaoDeclarada(ADeclaracao), ATexto) != ATexto)
    throw EQuilNFeException("Documento declarado em \"" + std::string(CodificacaoDeclarada(ADeclaracao).substr(0, 40)) +
                            "\" num texto de outra codificação");
}

std::string Trecho(std::string_view ATexto) {
  constexpr size_t Tamanho = 60;
  std::string trecho(ATexto.substr(0, Tamanho));
  while (!trecho.empty() && !IsValidUtf8(trecho)) trecho.pop_back();
  return ATexto.size() > Tamanho ? trecho + "..." : trecho;
}

// The text decoded, and its encoding.
std::string Decodificar(std::string ATexto, TCodificacao& ACodificacao) {
  // A byte-order mark, or the first characters of a declaration, tell
  // UTF-16 apart; the mark as the three characters its bytes read as in
  // the ANSI code page is a mark too.
  ACodificacao = TCodificacao::UTF8;
  if (ATexto.starts_with("\xFF\xFE") || ATexto.starts_with(std::string_view("<\0?\0", 4))) {
    ACodificacao = TCodificacao::UTF16LE;
  } else if (ATexto.starts_with("\xFE\xFF") || ATexto.starts_with(std::string_view("\0<\0?", 4))) {
    ACodificacao = TCodificacao::UTF16BE;
  } else if (ATexto.starts_with(kBOM)) {
    ATexto.erase(0, kBOM.size());
  } else if (XmlEhUTF8BOM(ATexto)) {
    Delete(ATexto, 1, 3);
  }
  if (ACodificacao != TCodificacao::UTF8) {
    const bool marca = static_cast<unsigned char>(ATexto[0]) >= 0xFE;
    ATexto = DeUTF16(std::string_view(ATexto).substr(marca ? 2 : 0), ACodificacao == TCodificacao::UTF16LE);
  }
  const size_t inicio = PularBrancos(ATexto, 0);
  const size_t declaracao = TamanhoDaDeclaracao(std::string_view(ATexto).substr(inicio));
  if (ACodificacao == TCodificacao::UTF8 && declaracao > 0)
    ACodificacao =
        CodificacaoDe(CodificacaoDeclarada(std::string_view(ATexto).substr(inicio, declaracao)), TCodificacao::UTF8);
  else if (declaracao > 0)
    CodificacaoDe(CodificacaoDeclarada(std::string_view(ATexto).substr(inicio, declaracao)), ACodificacao);
  // The declaration named the encoding of the bytes, which are now UTF-8.
  if (declaracao > 0) ATexto.erase(0, inicio + declaracao);
  switch (ACodificacao) {
    case TCodificacao::Latin1:
      return DeLatin1(ATexto);
    case TCodificacao::Windows1252:
      return Cp1252ToUtf8(ATexto);
    case TCodificacao::UTF8:
      // Bytes that are not UTF-8 in a text that says UTF-8, or nothing,
      // are Windows-1252, as files of the older programs hold them. One
      // pass, in place, for the files of a month.
      if (!IsValidUtf8(ATexto)) return Cp1252ToUtf8(ATexto);
      return ATexto;
    default:
      return ATexto;
  }
}

}  // namespace

std::string DecodificarXMLCarregado(std::string ATexto) {
  TCodificacao codificacao;
  return Decodificar(std::move(ATexto), codificacao);
}

std::string DecodificarXML(std::string_view AXML) {
  TCodificacao codificacao;
  std::string texto = Decodificar(std::string(AXML), codificacao);
  texto.insert(0, CUTF8DeclaracaoXML);
  return texto;
}

TSeparadorDeDocumentos::TSeparadorDeDocumentos(std::string ATexto) {
  TCodificacao codificacao;
  FTexto = Decodificar(std::move(ATexto), codificacao);
  FCodificacao = static_cast<int>(codificacao);
  FInicio = PularBrancos(FTexto, 0);
}

bool TSeparadorDeDocumentos::Proximo() {
  FInicio = PularBrancos(FTexto, FFim);
  // A document of a text joined from files may carry their marks too.
  while (std::string_view(FTexto).substr(FInicio).starts_with(kBOM)) FInicio = PularBrancos(FTexto, FInicio + 3);
  if (FInicio >= FTexto.size()) return false;
  std::string_view resto = std::string_view(FTexto).substr(FInicio);
  if (const size_t declaracao = TamanhoDaDeclaracao(resto); declaracao > 0) {
    ConferirCodificacao(resto.substr(0, declaracao), static_cast<TCodificacao>(FCodificacao));
    FInicio += declaracao;
    resto.remove_prefix(declaracao);
  }
  TXmlReadTree::TFirstDocument primeiro;
  FArvore = std::make_unique<TXmlReadTree>();
  if (!FArvore->ParseFirst(resto, primeiro, NAME_SPACE_NFE)) FArvore.reset();
  FRaiz = std::move(primeiro.RootLocalName);
  FInteiro = primeiro.End > 0;
  FFim = FInicio + (FInteiro ? primeiro.End : resto.size());
  // The blanks before the next document are none of this one's.
  if (FFim < FTexto.size())
    while (FFim > FInicio && Branco(FTexto[FFim - 1])) --FFim;
  return true;
}

std::string_view TSeparadorDeDocumentos::Documento() const {
  return std::string_view(FTexto).substr(FInicio, FFim - FInicio);
}

bool TSeparadorDeDocumentos::EhNFe() const {
  return !FInteiro || FRaiz == "NFe" || FRaiz == "nfeProc" || FRaiz == "procNFe";
}

std::string TSeparadorDeDocumentos::TextoDoDocumento() {
  // The text of one document is the text itself, its declaration in front
  // in its own memory.
  if (FInicio == PularBrancos(FTexto, 0) && FFim == FTexto.size()) {
    FTexto.insert(0, CUTF8DeclaracaoXML);
    std::string texto = std::move(FTexto);
    FTexto.clear();
    FFim = FInicio = 0;
    return texto;
  }
  return std::string(CUTF8DeclaracaoXML) + std::string(Documento());
}

std::vector<std::string> SepararDocumentosNFe(std::string_view ATexto) {
  std::vector<std::string> documentos;
  TSeparadorDeDocumentos separador{std::string(ATexto)};
  while (separador.Proximo()) documentos.emplace_back(separador.Documento());
  return documentos;
}

TNotasFiscais::TNotasFiscais(TComponent* AOwner) {
  FQuilNFe = dynamic_cast<TQuilNFe*>(AOwner);
  if (!FQuilNFe) throw EQuilNFeException("AOwner deve ser do tipo TQuilNFe");
  FConfiguracoes = FQuilNFe->Configuracoes();
}

TNotasFiscais::~TNotasFiscais() = default;

// --- The items -----------------------------------------------------------------------------

NotaFiscal& TNotasFiscais::Add() { return *FItens.emplace_back(std::make_unique<NotaFiscal>(*this)); }

NotaFiscal& TNotasFiscais::Insert(int Index) {
  if (Index < 0 || Index > Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return **FItens.insert(FItens.begin() + Index, std::make_unique<NotaFiscal>(*this));
}

NotaFiscal& TNotasFiscais::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return *FItens[static_cast<size_t>(Index)];
}

void TNotasFiscais::Delete(int Index) {
  Items(Index);
  FItens.erase(FItens.begin() + Index);
}

void TNotasFiscais::Clear() { FItens.clear(); }

// --- Over every item -------------------------------------------------------------------------

void TNotasFiscais::GerarNFe() {
  for (const auto& item : FItens) item->GerarXML();
}

void TNotasFiscais::Assinar() {
  for (const auto& item : FItens) item->Assinar();
}

void TNotasFiscais::Validar() {
  for (const auto& item : FItens) item->Validar();
}

bool TNotasFiscais::VerificarAssinatura(std::string& Erros) {
  Erros.clear();
  if (FItens.empty()) {
    Erros = "Nenhuma " + FQuilNFe->GetNomeModeloDFe() + " carregada";
    return false;
  }
  bool validas = true;
  for (const auto& item : FItens) {
    if (item->VerificarAssinatura()) continue;
    validas = false;
    Erros += item->ErroValidacao() + "\r\n";
  }
  return validas;
}

bool TNotasFiscais::ValidarRegrasdeNegocios(std::string& Erros) {
  Erros.clear();
  bool validas = true;
  for (const auto& item : FItens) {
    if (item->ValidarRegrasdeNegocios()) continue;
    validas = false;
    // Documents that fail alike are told once.
    if (Erros.find(item->ErroRegrasdeNegocios()) == std::string::npos) Erros += item->ErroRegrasdeNegocios() + "\r\n";
  }
  return validas;
}

IDANFeReport& TNotasFiscais::DANFE() const {
  IDANFeReport* danfe = FQuilNFe->DANFE();
  if (!danfe) throw EQuilNFeException(SDANFENaoAssociado);
  return *danfe;
}

void TNotasFiscais::Imprimir() { DANFE().ImprimirDANFE(nullptr); }

void TNotasFiscais::ImprimirCancelado() { DANFE().ImprimirDANFECancelado(nullptr); }

void TNotasFiscais::ImprimirResumido() { DANFE().ImprimirDANFEResumido(nullptr); }

void TNotasFiscais::ImprimirPDF() { DANFE().ImprimirDANFEPDF(nullptr); }

void TNotasFiscais::ImprimirPDF(TStream& AStream) { DANFE().ImprimirDANFEPDF(AStream, nullptr); }

void TNotasFiscais::ImprimirResumidoPDF() { DANFE().ImprimirDANFEResumidoPDF(nullptr); }

void TNotasFiscais::ImprimirResumidoPDF(TStream& AStream) { DANFE().ImprimirDANFEResumidoPDF(AStream, nullptr); }

// --- Loading and saving --------------------------------------------------------------------------

bool TNotasFiscais::LoadFromFile(const std::string& CaminhoArquivo, bool AGerarNFe) {
  // A file without a declaration is UTF-8, as a text is.
  std::string texto = ReadFileBytes(CaminhoArquivo);
  const int antes = Count();
  const bool resultado = CarregarTexto(std::move(texto), AGerarNFe);
  if (resultado)
    for (int i = antes; i < Count(); ++i) Items(i).SetNomeArq(CaminhoArquivo);
  return resultado;
}

bool TNotasFiscais::LoadFromStream(TStream& AStream, bool AGerarNFe) {
  AStream.SetPosition(0);
  return CarregarTexto(AStream.ReadToEnd(), AGerarNFe);
}

bool TNotasFiscais::LoadFromString(std::string_view AXMLString, bool AGerarNFe) {
  return CarregarTexto(std::string(AXMLString), AGerarNFe);
}

bool TNotasFiscais::CarregarTexto(std::string ATexto, bool AGerarNFe) {
  TSeparadorDeDocumentos separador(std::move(ATexto));
  std::string outro;
  bool algumaNFe = false;
  const auto misturado = [&outro] {
    return EQuilNFeException("Documento que não é NF-e (\"" + outro + "\") no texto das NF-e");
  };
  while (separador.Proximo()) {
    if (!separador.EhNFe()) {
      if (outro.empty()) outro = Trecho(separador.Raiz());
      if (algumaNFe) throw misturado();
      continue;
    }
    if (!outro.empty()) throw misturado();
    algumaNFe = true;
    NotaFiscal& nota = Add();
    nota.LerXMLCarregado(separador.TextoDoDocumento(), separador.Arvore());
    if (AGerarNFe) nota.GerarXML();
  }
  return Count() > 0;
}

bool TNotasFiscais::LoadFromIni(std::string_view AIniString) {
  Add().LerArqIni(AIniString);
  return Count() > 0;
}

std::string TNotasFiscais::GerarIni() { return FItens.empty() ? std::string() : FItens.front()->GerarNFeIni(); }

bool TNotasFiscais::GravarXML(std::string_view APathNomeArquivo) {
  const fs::path caminho{std::string(APathNomeArquivo)};
  const std::string nome = caminho.filename().string();
  const std::string pasta = caminho.parent_path().string();
  for (const auto& item : FItens)
    if (!item->GravarXML(nome, pasta)) return false;
  return true;
}

bool TNotasFiscais::GravarTXT(std::string_view APathNomeArquivo) {
  if (FItens.empty()) return false;
  TStringList linhas;
  for (const auto& item : FItens) linhas.Add(item->GerarTXT());
  linhas.Insert(0, "NOTA FISCAL|" + IntToStr(Count()));
  for (int i = linhas.Count() - 1; i >= 0; --i)
    if (linhas[i].empty()) linhas.Delete(i);
  const std::string arquivo = APathNomeArquivo.empty()
                                  ? PathWithDelim(FConfiguracoes->Arquivos()->GetPathSalvar()) + "NFe.TXT"
                                  : std::string(APathNomeArquivo);
  WriteToFile(arquivo, linhas.Text(), true);
  return true;
}

}  // namespace quil
