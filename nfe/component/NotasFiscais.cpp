#include "nfe/component/NotasFiscais.h"

#include <filesystem>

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

// The whole file as bytes; the runtime's file errors when it cannot be read.
std::string LerArquivo(const std::string& CaminhoArquivo) {
  TMemoryStream arquivo;
  arquivo.LoadFromFile(CaminhoArquivo);
  return arquivo.Bytes();
}

}  // namespace

std::string DecodificarXMLCarregado(std::string_view ATexto) {
  std::string texto(ATexto);
  if (!Trim(texto).empty() && XmlEhUTF8BOM(texto)) {
    // The mark as bytes, or as the three characters those bytes read as in
    // the ANSI code page.
    if (texto.starts_with(kBOM))
      texto.erase(0, kBOM.size());
    else
      Delete(texto, 1, 3);
  }
  // Whatever the declaration says, the text becomes UTF-8: bytes that are not
  // UTF-8 are Windows-1252, so no character is lost.
  return UTF8ToNativeString(ConverteXMLtoNativeString(texto));
}

std::vector<std::string> SepararDocumentosNFe(std::string_view ATexto) {
  static constexpr std::string_view kFimNFe = "</NFe>";
  static constexpr std::string_view kFimNFeProc = "</nfeProc>";
  static constexpr std::string_view kFimProcNFe = "</procNFe>";
  std::vector<std::string> pecas;
  std::string_view resto = ATexto;
  for (size_t fimNFe = resto.find(kFimNFe); fimNFe != std::string_view::npos; fimNFe = resto.find(kFimNFe)) {
    size_t fimProc = resto.find(kFimNFeProc);
    if (fimProc == std::string_view::npos) fimProc = resto.find(kFimProcNFe);
    // A bare document in front of a processed one ends at its own closing
    // tag; cut at the processed one's end it would carry both.
    if (fimProc != std::string_view::npos && fimNFe < std::min(resto.find("<nfeProc"), resto.find("<procNFe")))
      fimProc = std::string_view::npos;
    const size_t fim = fimProc != std::string_view::npos ? fimProc + kFimNFeProc.size() : fimNFe + kFimNFe.size();
    pecas.emplace_back(resto.substr(0, fim));
    resto.remove_prefix(fim);
    // Blanks and line breaks between documents.
    while (!resto.empty() && static_cast<unsigned char>(resto.front()) <= ' ') resto.remove_prefix(1);
  }
  return pecas;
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
  std::string texto = LerArquivo(CaminhoArquivo);
  const int antes = Count();
  // A mark left in front of an inserted declaration would stay in the text
  // and spoil it: it goes first.
  if (texto.starts_with(kBOM)) texto.erase(0, kBOM.size());
  texto = InserirDeclaracaoXMLSeNecessario(texto);
  const bool resultado = LoadFromString(texto, AGerarNFe);
  if (resultado)
    for (int i = antes; i < Count(); ++i) Items(i).SetNomeArq(CaminhoArquivo);
  return resultado;
}

bool TNotasFiscais::LoadFromStream(TStream& AStream, bool AGerarNFe) {
  AStream.SetPosition(0);
  return LoadFromString(AStream.ReadToEnd(), AGerarNFe);
}

bool TNotasFiscais::LoadFromString(std::string_view AXMLString, bool AGerarNFe) {
  for (const std::string& peca : SepararDocumentosNFe(DecodificarXMLCarregado(AXMLString))) {
    NotaFiscal& nota = Add();
    nota.LerXML(peca);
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
