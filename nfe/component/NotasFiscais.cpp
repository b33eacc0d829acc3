/*
 * Keeps the NF-e items of one component and passes each bulk operation on to them in order. The
 * three text loaders meet in CarregarTexto, where TDocumentosXml cuts the text, TipoDe sorts each
 * document, and an accepted one becomes a new item that reads itself. Checks and XML saving gather
 * failures across the items, while generating, signing and validating stop at the first exception.
 * Printing goes through the report attached to the component. The items belong to the collection;
 * the component and its settings are only pointed to and must outlive it.
 */
#include "nfe/component/NotasFiscais.h"

#include <cstring>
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
#include "xml/CodificacaoXml.h"

namespace quil {

namespace {

namespace fs = std::filesystem;

// Cuts by bytes, then drops trailing bytes until the rest is valid UTF-8, so a character split by
// the cut does not reach an error message. With a two-byte character at bytes 60 and 61, 59 bytes
// and "..." remain.
std::string Trecho(std::string_view ATexto) {
  constexpr size_t Tamanho = 60;
  std::string trecho(ATexto.substr(0, Tamanho));
  while (!trecho.empty() && !IsValidUtf8(trecho)) trecho.pop_back();
  return ATexto.size() > Tamanho ? trecho + "..." : trecho;
}

// What a document of a loaded text is to the collection.
enum class TTipoDeDocumento {
  // NFe, nfeProc or the older procNFe, in the layout's namespace or in
  // none; or one that is not well-formed, whose reading will tell what is
  // wrong with it.
  NFe,
  // A root of that name in another namespace: the checks find no NF-e in
  // it, and the collection takes none.
  NFeDeOutroNamespace,
  // A document of another kind.
  Outro,
};

TTipoDeDocumento TipoDe(const TDocumentosXml& ADocumento) {
  // Tested before the root's name, so a broken document counts as NF-e whatever its root; after a
  // document of another kind it raises the mixed-text error instead of being read.
  if (!ADocumento.Inteiro()) return TTipoDeDocumento::NFe;
  const std::string& raiz = ADocumento.RaizLocal();
  if (raiz != "NFe" && raiz != "nfeProc" && raiz != "procNFe") return TTipoDeDocumento::Outro;
  const std::string& espaco = ADocumento.RaizNamespace();
  return espaco.empty() || espaco == NAME_SPACE_NFE ? TTipoDeDocumento::NFe : TTipoDeDocumento::NFeDeOutroNamespace;
}

}  // namespace

std::string DecodificarXMLCarregado(std::string ATexto) {
  TDocumentosXml documentos(std::move(ATexto));
  std::string texto;
  while (documentos.Proximo()) texto += documentos.Documento();
  return texto;
}

// Does not consult TipoDe: documents of other kinds are returned too, where CarregarTexto would
// skip or refuse them.
std::vector<std::string> SepararDocumentosNFe(std::string_view ATexto) {
  std::vector<std::string> documentos;
  TDocumentosXml separador(std::string(ATexto), NAME_SPACE_NFE);
  while (separador.Proximo()) documentos.emplace_back(separador.Documento());
  return documentos;
}

TNotasFiscais::TNotasFiscais(TComponent* AOwner) {
  // The cast also gives null for a null AOwner, so that case raises the same exception.
  FQuilNFe = dynamic_cast<TQuilNFe*>(AOwner);
  if (!FQuilNFe) throw EQuilNFeException("AOwner deve ser do tipo TQuilNFe");
  FConfiguracoes = FQuilNFe->Configuracoes();
}

TNotasFiscais::~TNotasFiscais() = default;

// --- The items -----------------------------------------------------------------------------

NotaFiscal& TNotasFiscais::Add() {
  // Items live behind unique_ptr, so the returned reference survives later growth of the vector;
  // it ends with Delete or Clear.
  return *FItens.emplace_back(std::make_unique<NotaFiscal>(*FQuilNFe, *FConfiguracoes));
}

NotaFiscal& TNotasFiscais::Insert(int Index) {
  // Index may equal Count(), which appends: with 3 items, 0 to 3 are accepted here but only 0 to 2
  // in Items.
  if (Index < 0 || Index > Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return **FItens.insert(FItens.begin() + Index, std::make_unique<NotaFiscal>(*FQuilNFe, *FConfiguracoes));
}

NotaFiscal& TNotasFiscais::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return *FItens[static_cast<size_t>(Index)];
}

void TNotasFiscais::Delete(int Index) {
  // Called only for its range check, which raises before erase could get an invalid iterator.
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
  // An empty collection fails here, whereas ValidarRegrasdeNegocios returns true for one.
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
  // Asked of the component at each call, so a report attached or replaced after construction is
  // the one used.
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
  // Marks where the new items begin, so those already held keep their file names: with 2 held and
  // 3 loaded, indexes 2 to 4 are named.
  const int antes = Count();
  const bool resultado = CarregarTexto(std::move(texto), AGerarNFe);
  if (resultado)
    for (int i = antes; i < Count(); ++i) Items(i).SetNomeArq(CaminhoArquivo);
  return resultado;
}

bool TNotasFiscais::LoadFromStream(TStream& AStream, bool AGerarNFe) {
  // Rewinds first, so the whole stream is read wherever the caller left it.
  AStream.SetPosition(0);
  return CarregarTexto(AStream.ReadToEnd(), AGerarNFe);
}

bool TNotasFiscais::LoadFromString(std::string_view AXMLString, bool AGerarNFe) {
  return CarregarTexto(std::string(AXMLString), AGerarNFe);
}

bool TNotasFiscais::CarregarTexto(std::string ATexto, bool AGerarNFe) {
  TDocumentosXml separador(std::move(ATexto), NAME_SPACE_NFE);
  std::string outro;
  bool algumaNFe = false;
  // Captures by reference because the name is only known once the loop has met such a document.
  const auto misturado = [&outro] {
    return EQuilNFeException("Documento que não é NF-e (\"" + outro + "\") no texto das NF-e");
  };
  while (separador.Proximo()) {
    const TTipoDeDocumento tipo = TipoDe(separador);
    if (tipo == TTipoDeDocumento::NFeDeOutroNamespace)
      throw EQuilNFeException("Documento \"" + separador.RaizLocal() + "\" de outro namespace (\"" +
                              Trecho(separador.RaizNamespace()) + "\") no texto das NF-e");
    // Another kind is only remembered until an NF-e appears beside it, in either order. Other then
    // NF-e raises before Add; NF-e then other raises here, with the first item already loaded.
    if (tipo == TTipoDeDocumento::Outro) {
      if (outro.empty()) outro = Trecho(separador.RaizLocal());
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
  // The item is added before it is read, so the result is true whenever the call returns, and an
  // exception from LerArqIni leaves the new item in place.
  Add().LerArqIni(AIniString);
  return Count() > 0;
}

std::string TNotasFiscais::GerarIni() { return FItens.empty() ? std::string() : FItens.front()->GerarNFeIni(); }

bool TNotasFiscais::GravarXML(std::string_view APathNomeArquivo) {
  // "saida/nota.xml" gives the name "nota.xml" and the folder "saida"; an empty argument leaves
  // both empty.
  const fs::path caminho{std::string(APathNomeArquivo)};
  const std::string nome = caminho.filename().string();
  const std::string pasta = caminho.parent_path().string();
  // A note that may not be saved (one changed over its record) keeps none
  // of the others from their files; the refusals are raised once all are
  // saved.
  std::string recusadas;
  bool gravadas = true;
  for (const auto& item : FItens) {
    try {
      // The call stands left of && so that an earlier false does not short-circuit the saving of
      // later items.
      gravadas = item->GravarXML(nome, pasta) && gravadas;
    } catch (const EQuilNFeException& E) {
      // Only EQuilNFeException is held back; another type of exception leaves the loop at once.
      recusadas += (recusadas.empty() ? "" : "\r\n") + std::string(E.what());
    }
  }
  if (!recusadas.empty()) throw EQuilNFeException(recusadas);
  return gravadas;
}

bool TNotasFiscais::GravarTXT(std::string_view APathNomeArquivo) {
  if (FItens.empty()) return false;
  TStringList linhas;
  for (const auto& item : FItens) linhas.Add(item->GerarTXT());
  // Counts items, not lines: 3 items give "NOTA FISCAL|3" even if one of them produced an empty
  // text, removed below.
  linhas.Insert(0, "NOTA FISCAL|" + IntToStr(Count()));
  // Runs backwards because Delete shifts the entries after the removed one.
  for (int i = linhas.Count() - 1; i >= 0; --i)
    if (linhas[i].empty()) linhas.Delete(i);
  const std::string arquivo = APathNomeArquivo.empty()
                                  ? PathWithDelim(FConfiguracoes->Arquivos()->GetPathSalvar()) + "NFe.TXT"
                                  : std::string(APathNomeArquivo);
  TWriteOptions opcoes;
  // Taken from the final path, so the default folder and a given one go through the same query.
  opcoes.Chosen = FConfiguracoes->Arquivos()->PastaEscolhida(fs::path(arquivo).parent_path().string());
  WriteToFile(arquivo, linhas.Text(), true, opcoes);
  return true;
}

}  // namespace quil
