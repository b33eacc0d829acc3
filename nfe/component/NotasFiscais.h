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
// kind beside NF-e (a text of such documents alone adds nothing). A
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
  // Every item into the name's folder, stopping at the first failure.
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

// The text of a document file or stream as loading reads it, in UTF-8:
// decoded by what the text says of itself, a byte-order mark (UTF-8 or
// UTF-16) or the encoding its declaration names (UTF-8, US-ASCII,
// ISO-8859-1, Windows-1252, UTF-16), the declaration then left out. Bytes
// that are not UTF-8 in a text that names UTF-8, or nothing, are read as
// Windows-1252, as files of older programs hold them. EQuilNFeException for
// an encoding it does not know and for UTF-16 that is not whole.
std::string DecodificarXMLCarregado(std::string ATexto);
// The same behind the UTF-8 declaration: the text of one document as an
// item holds it.
std::string DecodificarXML(std::string_view AXML);

// The documents of a text, found in turn by parsing it (decoded as
// DecodificarXMLCarregado decodes it).
class TSeparadorDeDocumentos {
public:
  explicit TSeparadorDeDocumentos(std::string ATexto);
  // Moves to the next document; false when only blanks are left.
  bool Proximo();
  // The document as it stands in the text, without the declaration in
  // front of it; for one that is not well-formed, the rest of the text.
  std::string_view Documento() const;
  // A document of NF-e (NFe, nfeProc, procNFe), or one that is not
  // well-formed, whose reading will tell what is wrong with it.
  bool EhNFe() const;
  // The local name of its root element.
  const std::string& Raiz() const { return FRaiz; }
  // Its tree as the NF-e reader reads it (named by the layout's namespace);
  // null when its reading needs the reader's other road.
  const TXmlReadTree* Arvore() const { return FArvore.get(); }
  // The document behind the UTF-8 declaration, as its item holds it: the
  // only document of a text is handed over in the text's own memory, after
  // which the text is spent.
  std::string TextoDoDocumento();

private:
  std::string FTexto;
  int FCodificacao = 0;
  size_t FInicio = 0;
  size_t FFim = 0;
  bool FInteiro = false;
  std::string FRaiz;
  std::unique_ptr<TXmlReadTree> FArvore;
};

// The documents of a text, in order, as loading finds them.
std::vector<std::string> SepararDocumentosNFe(std::string_view ATexto);

}  // namespace quil
