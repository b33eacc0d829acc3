#pragma once
// The two messages of the national distribution of documents of interest:
// the request distDFeInt (by the last NSU received, by one NSU or by access
// key), written with the older text generator, and the reader of its answer
// retDistDFeInt, which unpacks every docZip (Base64 of gzip-compressed XML)
// and reads the summary of a document or of an event, a whole authorised
// document or a whole processed event out of it.
//
// Distributed documents come from other parties: the reader takes any text.
// Each docZip is read on its own: one that is no Base64, does not
// decompress, unpacks past its bound or past what the answer's documents
// may unpack to together, or holds a document that cannot be read (an
// event's sequence that is no number of 0 to 99, say), keeps why in its
// Erro, and the others are read all the same; past
// kMaximoDocZip documents an answer's further ones are only counted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/Types.h"
#include "nfe/model/ConversaoDFe.h"
#include "xml/Gerador.h"
#include "xml/Leitor.h"

namespace quil {

// The most one docZip may unpack to (a document whose lot was 500 KB
// compressed is a few megabytes), and all the docZip of one answer
// together.
inline constexpr size_t kTamanhoMaximoDocZip = size_t{16} * 1024 * 1024;
inline constexpr size_t kTamanhoMaximoDistribuicao = size_t{128} * 1024 * 1024;
// The most bytes of a free text (a name, a reason, a correction) read.
inline constexpr size_t kTamanhoMaximoTextoLivre = 8192;
// The most documents of one answer read (the service sends 50 at most).
inline constexpr size_t kMaximoDocZip = 1000;

// --- The request ----------------------------------------------------------------------------

class TDistDFeInt {
public:
  // ANameSpace is the declaration written into the root's start tag;
  // AtagGrupoMsg an element around the request (none when empty).
  TDistDFeInt(std::string_view AVersao, std::string_view ANameSpace, std::string_view AtagGrupoMsg,
              std::string_view AtagconsChDFe, std::string_view AtagchDFe, bool AGerarcUFAutor);

  TGerador& Gerador() const { return *FGerador; }

  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  int cUFAutor = 0;
  std::string CNPJCPF;
  std::string ultNSU;
  std::string NSU;
  std::string Chave;

  // Exactly one query: by NSU, else by key, else by the last NSU. True
  // when the generator raised no alert (an invalid key raises one).
  bool GerarXML();
  // The local time as "yyyymmddhhnnss" and "-con-dist-dfe.xml".
  std::string ObterNomeArquivo() const;

private:
  std::unique_ptr<TGerador> FGerador;
  std::string Versao;
  std::string NameSpace;
  std::string tagGrupoMsg;
  std::string tagconsChDFe;
  std::string tagchDFe;
  bool GerarcUFAutor;
};

// --- The answer -----------------------------------------------------------------------------

// The summary of a document.
struct TresDFe {
  std::string chDFe;
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  TDateTime dhEmi = 0;
  TqmtTipoNFe tpNF = TqmtTipoNFe::tnEntrada;
  Currency vNF;
  std::string digVal;
  TDateTime dhRecbto = 0;
  std::string nProt;
  // Not read until the document's situation is: a document that could not
  // be read (its item's Erro) never reads as authorized.
  TSituacaoDFe cSitDFe = TSituacaoDFe::snNaoLido;
};

// The summary of an event.
struct TresEvento {
  int cOrgao = 0;
  std::string CNPJCPF;
  std::string chDFe;
  TDateTime dhEvento = 0;
  TqmtTpEvento tpEvento = TqmtTpEvento::teNaoMapeado;
  int nSeqEvento = 0;
  std::string xEvento;
  TDateTime dhRecbto = 0;
  std::string nProt;
};

struct TDetEventoCTe {
  std::string chCTe;
  TqmteModal modal = TqmteModal::mdRodoviario;
  TDateTime dhEmi = 0;
  std::string nProt;
  TDateTime dhRecbto = 0;
};

struct TDetEventoEmit {
  std::string CNPJ;
  std::string IE;
  std::string xNome;
};

struct TitensAverbadosCollectionItem {
  TDateTime dhEmbarque = 0;
  TDateTime dhAverbacao = 0;
  std::string nDue;
  int nItem = 0;
  int nItemDue = 0;
  int qItem = 0;
  int motAlteracao = 0;
};

struct TprocEvento_DetEvento {
  std::string versao;
  std::string descEvento;
  std::string nProt;
  std::string xJust;
  std::string xCorrecao;
  int tpAutor = 0;
  std::string verAplic;
  TDetEventoCTe CTe;
  TDetEventoEmit emit;
  std::vector<TitensAverbadosCollectionItem> itensAverbados;
};

struct TprocEvento_RetInfEvento {
  std::string Id;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  std::string chDFe;
  TqmtTpEvento tpEvento = TqmtTpEvento::teNaoMapeado;
  std::string xEvento;
  int nSeqEvento = 0;
  std::string CNPJDest;
  std::string emailDest;
  int cOrgaoAutor = 0;
  TDateTime dhRegEvento = 0;
  std::string nProt;
};

// A whole processed event.
struct TprocEvento {
  std::string Id;
  int cOrgao = 0;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string CNPJ;
  std::string chDFe;
  TDateTime dhEvento = 0;
  TqmtTpEvento tpEvento = TqmtTpEvento::teNaoMapeado;
  int nSeqEvento = 0;
  std::string verEvento;
  TprocEvento_DetEvento detEvento;
  TprocEvento_RetInfEvento RetinfEvento;
};

struct TdocZipCollectionItem {
  std::string NSU;
  TSchemaDFe schema = TSchemaDFe::schresNFe;
  // The Base64 text as received.
  std::string InfZip;
  TresDFe resDFe;
  TresEvento resEvento;
  TprocEvento procEvento;
  // The unpacked document with an XML declaration.
  std::string XML;
  // Where the distribution service saved it; empty when it did not.
  std::string NomeArq;
  // Why the document could not be read (not Base64, not gzip, past a
  // bound, a document that does not read); empty when it was.
  std::string Erro;
};

class TdocZipCollection {
public:
  TdocZipCollectionItem& New();
  TdocZipCollectionItem& Items(int Index) const;
  int Count() const { return static_cast<int>(FItens.size()); }

private:
  std::vector<std::unique_ptr<TdocZipCollectionItem>> FItens;
};

class TRetDistDFeInt {
public:
  // AtpDFe names the document kind inside tag names ("NFe").
  explicit TRetDistDFeInt(std::string_view AtpDFe);
  TRetDistDFeInt(const TRetDistDFeInt&) = delete;
  TRetDistDFeInt& operator=(const TRetDistDFeInt&) = delete;

  TLeitor& Leitor() { return FLeitor; }

  std::string versao;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  TDateTime dhResp = 0;
  std::string ultNSU;
  std::string maxNSU;
  // The answer as read.
  std::string XML;
  TdocZipCollection& docZip() { return *FdocZip; }
  const TdocZipCollection& docZip() const { return *FdocZip; }

  // Reads Leitor().Arquivo(): false without retDistDFeInt. Every docZip
  // becomes an item, up to kMaximoDocZip; one that cannot be unpacked or
  // read keeps why in its Erro. Only a failure of the answer's own fields
  // raises Exception with the reason.
  bool LerXml();
  // The docZip past kMaximoDocZip: how many, and the NSU of the first and
  // the last of them (the first 20 characters).
  int NaoLidos = 0;
  std::string PrimeiroNSUNaoLido;
  std::string UltimoNSUNaoLido;
  // The file's lines joined with line breaks, then LerXml.
  bool LerXMLFromFile(const std::string& CaminhoArquivo);

private:
  // The item's InfZip unpacked (within ARestante bytes, which it takes
  // from) and read, or its Erro set.
  void LerDocZip(TdocZipCollectionItem& AItem, size_t& ARestante);
  // The document's text (decoded), parsed, read into the item by its
  // root; the text kept as the item's XML. Exception with the reason for a
  // document that does not read.
  void LerDocumento(TdocZipCollectionItem& AItem, const std::string& ATexto);

  TLeitor FLeitor;
  std::unique_ptr<TdocZipCollection> FdocZip;
  std::string tpDFe;
};

}  // namespace quil
