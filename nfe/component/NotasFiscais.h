#pragma once
// The NF-e component's documents: it makes the items, loads one or many
// documents from a file, a stream, a text or an INI form, and runs the
// operations of one document over all of them.
//
// A text may hold several documents one after another, bare (NFe) or
// processed (nfeProc, or the older procNFe); loading finds them by parsing
// the text, never by looking for their end tags, and reads each into a new
// item. A document ends where its root element ends, with the comments and
// processing instructions that follow it; what follows it that is neither
// blanks nor another document is an error, as is a document of another
// kind beside NF-e (a text of such documents alone adds nothing), and an
// NF-e root of another namespace than the layout's (the checks find no
// NF-e in it). Each document is read by its own bytes and its own
// declaration (TDocumentosXml): one never changes how another reads. A
// reading failure leaves the new item, holding its document as
// XMLOriginal and a partly filled model, and raises; the items read before
// stay. One thread at a time.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/Streams.h"
#include "nfe/component/NotaFiscal.h"
#include "xml/XmlReadTree.h"

namespace quil {

class TQuilNFe;
class TConfiguracoesNFe;

class TNotasFiscais {
public:
  // AOwner must be an NF-e component: EQuilNFeException otherwise.
  explicit TNotasFiscais(TComponent* AOwner);
  ~TNotasFiscais();
  TNotasFiscais(const TNotasFiscais&) = delete;
  TNotasFiscais& operator=(const TNotasFiscais&) = delete;

  TQuilNFe& QuilNFe() const { return *FQuilNFe; }
  TConfiguracoesNFe& Configuracoes() const { return *FConfiguracoes; }
  // The name under which the items are streamed.
  static std::string GetNamePath() { return "NotaFiscal"; }

  // --- The items -------------------------------------------------------------------

  NotaFiscal& Add();
  NotaFiscal& Insert(int Index);
  NotaFiscal& Items(int Index) const;
  NotaFiscal& operator[](int Index) const { return Items(Index); }
  // Copies Value into the item at Index.
  void SetItem(int Index, const NotaFiscal& Value) { Items(Index).Assign(Value); }
  int Count() const { return static_cast<int>(FItens.size()); }
  void Delete(int Index);
  void Clear();

  // --- Over every item, in order ---------------------------------------------------

  void GerarNFe();
  void Assinar();
  // The first invalid item's exception ends the run.
  void Validar();
  // True when every signature holds; Erros collects the failures.
  bool VerificarAssinatura(std::string& Erros);
  // True when every document passes the business rules; Erros collects the
  // rejections of those that fail, each text once.
  bool ValidarRegrasdeNegocios(std::string& Erros);

  void Imprimir();
  void ImprimirCancelado();
  void ImprimirResumido();
  void ImprimirPDF();
  void ImprimirPDF(TStream& AStream);
  void ImprimirResumidoPDF();
  void ImprimirResumidoPDF(TStream& AStream);

  // --- Loading and saving -------------------------------------------------------------

  // Each returns whether the collection holds anything afterwards (items
  // loaded before count). With AGerarNFe each new item writes its XML again.
  bool LoadFromFile(const std::string& CaminhoArquivo, bool AGerarNFe = false);
  bool LoadFromStream(TStream& AStream, bool AGerarNFe = false);
  bool LoadFromString(std::string_view AXMLString, bool AGerarNFe = false);
  bool LoadFromIni(std::string_view AIniString);
  // The INI text of the first item; empty without one.
  std::string GerarIni();
  // Every item into the name's folder (NotaFiscal::GravarXML). An item
  // that may not be saved (one changed over its record) is named in the
  // EQuilNFeException raised once the others are saved; false when the log
  // handler took a failure to write.
  bool GravarXML(std::string_view APathNomeArquivo = "");
  bool GravarTXT(std::string_view APathNomeArquivo = "");

private:
  IDANFeReport& DANFE() const;
  // LoadFromString over a text of its own.
  bool CarregarTexto(std::string ATexto, bool AGerarNFe);

  TQuilNFe* FQuilNFe;
  TConfiguracoesNFe* FConfiguracoes;
  std::vector<std::unique_ptr<NotaFiscal>> FItens;
};

// The text of a document file or stream as loading reads it, in UTF-8,
// its declarations left out: each document of the text decoded by its own
// bytes and its own declaration (TDocumentosXml). EQuilXmlException for an
// encoding not read, for UTF-16 that is not whole and for a declaration
// that does not end.
std::string DecodificarXMLCarregado(std::string ATexto);

// The documents of a text, in order, as loading finds them.
std::vector<std::string> SepararDocumentosNFe(std::string_view ATexto);

}  // namespace quil
