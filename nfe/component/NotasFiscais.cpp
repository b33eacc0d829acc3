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

// The first Pattern in S, through the C library's substring search: over a
// document the '<' that every tag starts with is everywhere, and a search
// that stops at each one is several times slower.
size_t Procurar(std::string_view S, std::string_view Pattern) {
  const void* achado = ::memmem(S.data(), S.size(), Pattern.data(), Pattern.size());
  return achado ? static_cast<size_t>(static_cast<const char*>(achado) - S.data()) : std::string_view::npos;
}

}  // namespace

std::string DecodificarXMLCarregado(std::string ATexto) {
  if (XmlEhUTF8BOM(ATexto)) {
    // The mark as bytes, or as the three characters those bytes read as in
    // the ANSI code page.
    if (ATexto.starts_with(kBOM))
      ATexto.erase(0, kBOM.size());
    else
      Delete(ATexto, 1, 3);
  }
  // A text declaring UTF-8 loses its declaration; whatever it declares, it
  // becomes UTF-8, bytes that are not UTF-8 read as Windows-1252, so no
  // character is lost. One pass over the text, and in place when it is
  // UTF-8 already: files of a month go through here one after another.
  const bool declaraUTF8 = XmlEhUTF8(ATexto);
  if (!IsValidUtf8(ATexto)) ATexto = Cp1252ToUtf8(ATexto);
  if (declaraUTF8) {
    const std::string declaracao = ObtemDeclaracaoXML(ATexto);
    if (!declaracao.empty()) ATexto.erase(ATexto.find(declaracao), declaracao.size());
  }
  return ATexto;
}

std::vector<std::string_view> SepararDocumentosNFe(std::string_view ATexto) {
  static constexpr std::string_view kFimNFe = "</NFe>";
  static constexpr std::string_view kFimNFeProc = "</nfeProc>";
  static constexpr std::string_view kFimProcNFe = "</procNFe>";
  constexpr size_t npos = std::string_view::npos;
  std::vector<std::string_view> pecas;
  std::string_view resto = ATexto;
  for (size_t fimNFe = Procurar(resto, kFimNFe); fimNFe != npos; fimNFe = Procurar(resto, kFimNFe)) {
    // A bare document in front of a processed one ends at its own closing
    // tag; cut at the processed one's end it would carry both. So the
    // processed one's end counts only when one opens before that tag.
    const std::string_view antes = resto.substr(0, fimNFe);
    size_t fimProc = npos;
    if (Procurar(antes, "<nfeProc") != npos || Procurar(antes, "<procNFe") != npos) {
      fimProc = Procurar(resto, kFimNFeProc);
      if (fimProc == npos) fimProc = Procurar(resto, kFimProcNFe);
    }
    const size_t fim = fimProc != npos ? fimProc + kFimNFeProc.size() : fimNFe + kFimNFe.size();
    pecas.push_back(resto.substr(0, fim));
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
  std::string texto = ReadFileBytes(CaminhoArquivo);
  const int antes = Count();
  // A mark left in front of an inserted declaration would stay in the text
  // and spoil it: it goes first.
  if (texto.starts_with(kBOM)) texto.erase(0, kBOM.size());
  if (ObtemDeclaracaoXML(texto).empty()) texto.insert(0, CUTF8DeclaracaoXML);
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
  std::string texto = DecodificarXMLCarregado(std::move(ATexto));
  const std::vector<std::string_view> pecas = SepararDocumentosNFe(texto);
  // A file of one document, as most are: its text, cut where the document
  // ends, becomes the item's own.
  const bool umDocumento = pecas.size() == 1 && pecas.front().data() == texto.data();
  for (const std::string_view peca : pecas) {
    NotaFiscal& nota = Add();
    if (umDocumento) {
      texto.resize(peca.size());
      nota.LerXMLCarregado(std::move(texto));
    } else {
      nota.LerXML(peca);
    }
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
