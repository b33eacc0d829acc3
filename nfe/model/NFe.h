#pragma once
// One NF-e or NFC-e document (models 55 and 65) in memory, with every group of
// the national layout. Each field carries the layout tag of the same name, so
// readers and writers need no mapping table. The model is plain data: nothing
// is checked or normalised when a value is set, and a group absent from a
// document is one whose fields hold their defaults.
#include <string>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/Types.h"
#include "nfe/model/ConversaoImpostos.h"
#include "nfe/model/ConversaoNFe.h"
#include "nfe/model/ConversaoReforma.h"
#include "nfe/model/ModelBase.h"
#include "nfe/model/NFeGroups.h"
#include "nfe/model/NFeItems.h"
#include "nfe/model/ProcNFe.h"
#include "xml/Signature.h"

namespace quil {

// The attributes of the infNFe element.
class TinfNFe : public TModelAssign<TinfNFe> {
public:
  // "NFe" followed by the 44-digit access key.
  std::string ID;
  // The layout version, 4.00 for the current layout.
  double Versao = 0;
};

// A referenced paper invoice of model 1 or 1A.
class TRefNF : public TModelAssign<TRefNF> {
public:
  int cUF = 0;
  std::string AAMM;
  std::string CNPJ;
  int modelo = 0;
  int serie = 0;
  int nNF = 0;
};

// A referenced rural producer's invoice.
class TRefNFP : public TModelAssign<TRefNFP> {
public:
  int cUF = 0;
  std::string AAMM;
  std::string CNPJCPF;
  std::string IE;
  std::string modelo;
  int serie = 0;
  int nNF = 0;
};

// A referenced fiscal-printer coupon.
class TRefECF : public TModelAssign<TRefECF> {
public:
  TqmtECFModRef modelo = TqmtECFModRef::ECFModRefVazio;
  std::string nECF;
  std::string nCOO;
};

// One referenced document: one of the kinds below, the others left at their defaults.
class TNFrefCollectionItem : public TModelAssign<TNFrefCollectionItem> {
public:
  std::string refNFe;
  std::string refNFeSig;
  std::string refCTe;
  TRefNF RefNF;
  TRefECF RefECF;
  TRefNFP RefNFP;
};
class TNFrefCollection : public TModelCollection<TNFrefCollectionItem> {};

// Government purchase.
class TgCompraGov : public TModelAssign<TgCompraGov> {
public:
  TtpEnteGov tpEnteGov = TtpEnteGov::tcgUniao;
  double pRedutor = 0;
};

// Identification (ide).
class TIde : public TModelAssign<TIde> {
public:
  int cUF = 0;
  int cNF = 0;
  std::string natOp;
  TqmtIndicadorPagamento indPag = TqmtIndicadorPagamento::ipVista;
  int modelo = 0;
  int serie = 0;
  int nNF = 0;
  TDateTime dEmi = 0;
  TDateTime dSaiEnt = 0;
  TDateTime hSaiEnt = 0;
  TqmtTipoNFe tpNF = TqmtTipoNFe::tnEntrada;
  TqmtDestinoOperacao idDest = TqmtDestinoOperacao::doInterna;
  int cMunFG = 0;
  TNFrefCollection NFref;
  TqmtTipoImpressao tpImp = TqmtTipoImpressao::tiSemGeracao;
  TqmtTipoEmissao tpEmis = TqmtTipoEmissao::teNormal;
  int cDV = 0;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  TqmtFinalidadeNFe finNFe = TqmtFinalidadeNFe::fnNormal;
  TqmtConsumidorFinal indFinal = TqmtConsumidorFinal::cfNao;
  TqmtPresencaComprador indPres = TqmtPresencaComprador::pcNao;
  TindIntermed indIntermed = TindIntermed::iiSemOperacao;
  TqmtProcessoEmissao procEmi = TqmtProcessoEmissao::peAplicativoContribuinte;
  std::string verProc;
  // Entry into contingency and its reason.
  TDateTime dhCont = 0;
  std::string xJust;
  int cMunFGIBS = 0;
  TtpNFDebito tpNFDebito = TtpNFDebito::tdNenhum;
  TtpNFCredito tpNFCredito = TtpNFCredito::tcNenhum;
  TgCompraGov gCompraGov;
};

// An address of the issuer or of the recipient.
class TEndereco {
public:
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais;
  std::string fone;
};

// The issuer's address.
class TenderEmit : public TEndereco, public TModelAssign<TenderEmit> {};

// The issuer.
class TEmit : public TModelAssign<TEmit> {
public:
  // CNPJ or CPF, digits only.
  std::string CNPJCPF;
  std::string xNome;
  std::string xFant;
  TenderEmit EnderEmit;
  std::string IE;
  std::string IEST;
  std::string IM;
  std::string CNAE;
  TqmtCRT CRT = TqmtCRT::crtRegimeNormal;
};

// The tax office that issues a document on a taxpayer's behalf.
class TAvulsa : public TModelAssign<TAvulsa> {
public:
  std::string CNPJ;
  std::string xOrgao;
  std::string matr;
  std::string xAgente;
  std::string fone;
  std::string UF;
  std::string nDAR;
  TDateTime dEmi = 0;
  Currency vDAR;
  std::string repEmi;
  TDateTime dPag = 0;
};

// The recipient's address.
class TEnderDest : public TEndereco, public TModelAssign<TEnderDest> {};

// The recipient.
class TDest : public TModelAssign<TDest> {
public:
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string xNome;
  TEnderDest EnderDest;
  TqmtindIEDest indIEDest = TqmtindIEDest::inContribuinte;
  std::string IE;
  std::string ISUF;
  std::string IM;
  std::string Email;
};

// A place of pick-up or delivery.
class TLocal {
public:
  std::string CNPJCPF;
  std::string xNome;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais;
  std::string fone;
  std::string Email;
  std::string IE;
};

class TRetirada : public TLocal, public TModelAssign<TRetirada> {};
class TEntrega : public TLocal, public TModelAssign<TEntrega> {};

// A party authorised to fetch the document's XML.
class TautXMLCollectionItem : public TModelAssign<TautXMLCollectionItem> {
public:
  std::string CNPJCPF;
};
class TautXMLCollection : public TModelCollection<TautXMLCollectionItem> {};

class TNFe : public TModelAssign<TNFe> {
public:
  TNFe();

  TinfNFe infNFe;
  TIde Ide;
  TEmit Emit;
  TAvulsa Avulsa;
  TDest Dest;
  TRetirada Retirada;
  TEntrega Entrega;
  TAdoptedList<TautXMLCollection> autXML;
  TDetCollection Det;
  TTotal Total;
  TTransp Transp;
  TCobr Cobr;
  TpagCollection pag;
  TinfIntermed infIntermed;
  TInfAdic InfAdic;
  TExporta exporta;
  TCompra compra;
  Tcana cana;
  TinfNFeSupl infNFeSupl;
  TSignature signature;
  TProcNFe procNFe;
  TinfRespTec infRespTec;
  Tagropecuario agropecuario;
};

}  // namespace quil
