#pragma once
// The small messages of the NF-e services: the request writers (service
// status, receipt query, protocol query, register query, NFC-e security
// code) and the readers of their answers and of the lot's answer, with the
// generic authorization record of a document (TProcDFe).
//
// Writers build their text by concatenation, in the layout's element order,
// without declaration or indentation; values are escaped (& < >, and the
// double quote inside attributes), so that no value breaks the text. The
// receipt query goes through the older text generator instead.
//
// Readers take the answer in XmlRetorno (the receipt's reader in its
// TLeitor's Arquivo), read each field by local name in any namespace and
// never raise: false for an empty or broken text, with the fields read
// before the failure kept.
#include <string>
#include <string_view>

#include "foundation/runtime/Types.h"
#include "nfe/model/ConversaoDFe.h"
#include "nfe/model/ConversaoNFe.h"
#include "nfe/model/ModelBase.h"
#include "webservices/RetEventoNFe.h"
#include "xml/Gerador.h"
#include "xml/Leitor.h"

namespace quil {

// The namespace of the national NF-e layout, and its declaration as the
// writers put it into a root's start tag.
inline constexpr std::string_view NAME_SPACE_NFE_ATRIBUTO = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";

// --- Requests --------------------------------------------------------------------------

class TConsStatServ {
public:
  // ANameSpace is the declaration written into the root's start tag;
  // AtagGrupoMsg the suffix of the root's name.
  TConsStatServ(std::string_view AVersao, std::string_view ANameSpace, std::string_view AtagGrupoMsg, bool AGerarcUF);

  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  int cUF = 0;
  std::string Versao;
  std::string NameSpace;
  std::string tagGrupoMsg;
  bool GerarcUF = true;

  std::string GerarXML() const;
  // The local time as "yyyymmddhhnnss" and "-ped-sta.xml".
  std::string ObterNomeArquivo() const;
};

class TConsReciDFe {
public:
  TConsReciDFe(std::string_view AVersao, std::string_view ANameSpace, std::string_view AtagGrupoMsg);

  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string nRec;
  std::string Versao;
  std::string NameSpace;
  std::string tagGrupoMsg;

  TGerador& Gerador() const { return *FGerador; }
  // The text into Gerador().ArquivoFormatoXML; false when the generator
  // raised an alert (a receipt not of 15 characters), the text made anyway.
  bool GerarXML();
  // The receipt's digits and "-ped-rec.xml".
  std::string ObterNomeArquivo() const;

private:
  TGeradorProprio FGerador;
};

class TConsSitNFe {
public:
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string chNFe;
  std::string Versao;

  std::string GerarXML() const;
  // The key's digits and "-ped-sit.xml".
  std::string ObterNomeArquivo() const;
};

class TConsCad {
public:
  std::string UF;
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  std::string Versao;

  // Identified by the IE when there is one, else the CNPJ, else the CPF.
  std::string GerarXML() const;
};

class TAdmCSCNFCe {
public:
  std::string Versao;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  TqmtIndOperacao indOP = TqmtIndOperacao::ioConsultaCSC;
  std::string raizCNPJ;
  int idCsc = 0;
  std::string codigoCsc;

  // The code to revoke goes only with the revoking operation.
  std::string GerarXML() const;
  std::string ObterNomeArquivo() const;
};

// --- The authorization record of a document ---------------------------------------------

// A document and its protocol as one distribution text ("nfeProc" around
// "NFe" and "protNFe"), from the two texts, or from the files and fields.
class TProcDFe {
public:
  TProcDFe() = default;
  // ANameSpace is the declaration written into the group's start tag.
  TProcDFe(std::string_view AVersao, std::string_view ANameSpace, std::string_view AtagGrupo, std::string_view AtagDFe);

  std::string pVersao;
  std::string pNameSpace;
  std::string ptagGrupo;
  std::string ptagDFe;
  std::string PathDFe;
  std::string PathRetConsReciDFe;
  std::string PathRetConsSitDFe;
  std::string Id;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string verAplic;
  std::string chDFe;
  TDateTime dhRecbto = 0;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  int cMsg = 0;
  std::string xMsg;
  std::string XML_DFe;
  std::string XML_prot;

  // With both texts empty they are made first: the document from PathDFe,
  // the protocol from the receipt's answer, the protocol query's answer or
  // the fields. Empty when either text stays empty. A missing file raises
  // EQuilException "Arquivo não encontrado"; a missing key or protocol
  // number "Nenhum valor informado". An NF-e's record joins its own
  // protocol only: one that names another note (ProtocoloDeOutraNFe)
  // raises EQuilException with why.
  std::string GerarXML();
  // The paths and the protocol's values and texts; not the version,
  // namespace or tags.
  void Assign(const TProcDFe& Source);

private:
  std::string ProtocoloDoRecibo(std::string_view Resposta);
  std::string ProtocoloDaSituacao(std::string_view Resposta) const;
  std::string ProtocoloDosCampos() const;
};

// --- Answers ------------------------------------------------------------------------------

class TRetConsStatServ {
public:
  explicit TRetConsStatServ(std::string_view AtagGrupoMsg = "") : tagGrupoMsg(AtagGrupoMsg) {}

  std::string versao;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  TDateTime dhRecbto = 0;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  std::string verAplic;
  int TMed = 0;
  TDateTime dhRetorno = 0;
  std::string xObs;
  std::string tagGrupoMsg;
  std::string XmlRetorno;

  bool LerXml();
};

class TInfRec {
public:
  std::string nRec;
  TDateTime dhRecbto = 0;
  int tMed = 0;
};

// The answer to a lot (retEnviNFe). Its dhRecbto, which the layout puts
// at the root, is kept in infRec with the receipt.
class TretEnvDFe {
public:
  std::string versao;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  int cStat = 0;
  int cUF = 0;
  std::string verAplic;
  std::string xMotivo;
  TInfRec infRec;
  std::string XmlRetorno;

  bool LerXml();
};

class TProtDFeCollectionItem : public TModelAssign<TProtDFeCollectionItem> {
public:
  std::string Id;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string verAplic;
  std::string chDFe;
  TDateTime dhRecbto = 0;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  // The whole protocol element.
  std::string XMLprotDFe;
  int cMsg = 0;
  std::string xMsg;
};
class TProtDFeCollection : public TModelCollection<TProtDFeCollectionItem> {};

// The answer to a receipt query, read by the older text reader.
class TRetConsReciDFe {
public:
  explicit TRetConsReciDFe(std::string_view AtagGrupoMsg = "NFe") : tagGrupoMsg(AtagGrupoMsg) {}
  TRetConsReciDFe(const TRetConsReciDFe&) = delete;
  TRetConsReciDFe& operator=(const TRetConsReciDFe&) = delete;

  TLeitor& Leitor() { return FLeitor; }
  std::string versao;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string verAplic;
  std::string nRec;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  int cMsg = 0;
  std::string xMsg;
  // The protocols, read only from a processed lot (104).
  TProtDFeCollection ProtDFe;
  std::string tagGrupoMsg;

  bool LerXML();

private:
  TLeitor FLeitor;
};

// The cancellation part of a protocol query's answer.
class TRetCancNFe {
public:
  std::string versao;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  std::string chNFe;
  TDateTime dhRecbto = 0;
  std::string nProt;
};

class TRetEventoNFeCollectionItem {
public:
  TRetEventoNFe RetEventoNFe;
};
class TRetEventoNFeCollection : public TQuilObjectList<TRetEventoNFeCollectionItem> {
public:
  TRetEventoNFeCollection() : TQuilObjectList<TRetEventoNFeCollectionItem>(true) {}
  TRetEventoNFeCollectionItem* New();
};

// The answer to a protocol query; also the synchronous lot's answer, once
// its root is renamed.
class TRetConsSitNFe {
public:
  explicit TRetConsSitNFe(std::string_view AVersao = "4.00");
  TRetConsSitNFe(const TRetConsSitNFe&) = delete;
  TRetConsSitNFe& operator=(const TRetConsSitNFe&) = delete;

  std::string versao;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  TDateTime dhRecbto = 0;
  std::string chNFe;
  TProcDFe protNFe;
  TRetCancNFe retCancNFe;
  // Under the root, else in infRec (where a lot's answer keeps it).
  std::string nRec;
  std::string XMLprotNFe;
  TRetEventoNFeCollection procEventoNFe;
  std::string XmlRetorno;

  bool LerXml();
};

class TRetInutNFe {
public:
  std::string versao;
  std::string Id;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  std::string xJust;
  int cUF = 0;
  int ano = 0;
  std::string CNPJ;
  int Modelo = 0;
  int Serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  TDateTime dhRecbto = 0;
  std::string nProt;
  std::string XmlRetorno;

  bool LerXml();
};

class TInfCadCollectionItem : public TModelAssign<TInfCadCollectionItem> {
public:
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  std::string UF;
  int cSit = 0;
  int indCredNFe = 0;
  int indCredCTe = 0;
  std::string xNome;
  std::string xFant;
  std::string xRegApur;
  int CNAE = 0;
  TDateTime dIniAtiv = 0;
  TDateTime dUltSit = 0;
  TDateTime dBaixa = 0;
  std::string IEUnica;
  std::string IEAtual;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string CEP;
};
class TInfCadCollection : public TModelCollection<TInfCadCollectionItem> {};

class TRetConsCad {
public:
  std::string versao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  std::string UF;
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  TDateTime dhCons = 0;
  int cUF = 0;
  TInfCadCollection InfCad;
  std::string XmlRetorno;

  bool LerXml();
};

class TRetdadosCscCollectionItem : public TModelAssign<TRetdadosCscCollectionItem> {
public:
  int idCsc = 0;
  std::string codigoCsc;
};
class TRetdadosCscCollection : public TModelCollection<TRetdadosCscCollectionItem> {};

class TRetAdmCSCNFCe {
public:
  std::string versao;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  // A code outside the table reads as the query.
  TqmtIndOperacao indOP = TqmtIndOperacao::ioConsultaCSC;
  int cStat = 0;
  std::string xMotivo;
  TRetdadosCscCollection dadosCsc;
  std::string XmlRetorno;

  bool LerXml();
};

}  // namespace quil
