#pragma once
// The items of a document (det): the product with its repeated sub-groups and
// the item's taxes. Quantities and money are Currency; unit prices and the
// presumed-credit values are doubles.
#include <string>
#include <utility>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/LargeArray.h"
#include "foundation/runtime/Types.h"
#include "nfe/model/ConversaoImpostos.h"
#include "nfe/model/ConversaoNFe.h"
#include "nfe/model/ModelBase.h"
#include "nfe/model/NFeTaxes.h"

namespace quil {

// A free-text observation of the item.
class TobsItem : public TModelAssign<TobsItem> {
public:
  std::string xCampo;
  std::string xTexto;
};

// A document referenced by the item.
class TDFeReferenciado : public TModelAssign<TDFeReferenciado> {
public:
  std::string chaveAcesso;
  int nItem = 0;
};

class TNVECollectionItem : public TModelAssign<TNVECollectionItem> {
public:
  std::string NVE;
};
class TNVECollection : public TModelCollection<TNVECollectionItem> {};

// One addition of an import declaration.
class TAdiCollectionItem : public TModelAssign<TAdiCollectionItem> {
public:
  int nAdicao = 0;
  int nSeqAdi = 0;
  std::string cFabricante;
  Currency vDescDI;
  std::string nDraw;
};
class TAdiCollection : public TModelCollection<TAdiCollectionItem> {};

// One import declaration (DI).
class TDICollectionItem : public TModelAssign<TDICollectionItem> {
public:
  std::string nDi;
  TDateTime dDi = 0;
  std::string xLocDesemb;
  std::string UFDesemb;
  TDateTime dDesemb = 0;
  TqmtTipoViaTransp tpViaTransp = TqmtTipoViaTransp::tvMaritima;
  Currency vAFRMM;
  TqmtTipoIntermedio tpIntermedio = TqmtTipoIntermedio::tiContaPropria;
  std::string CNPJ;
  std::string UFTerceiro;
  std::string cExportador;
  TAdiCollection adi;
};
class TDICollection : public TModelCollection<TDICollectionItem> {};

// One export detail: drawback, export registration, exported document and quantity.
class TdetExportCollectionItem : public TModelAssign<TdetExportCollectionItem> {
public:
  std::string nDraw;
  std::string nRE;
  std::string chNFe;
  Currency qExport;
};
class TdetExportCollection : public TModelCollection<TdetExportCollectionItem> {};

// One traced batch.
class TRastroCollectionItem : public TModelAssign<TRastroCollectionItem> {
public:
  std::string nLote;
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  std::string cAgreg;
};
class TRastroCollection : public TModelCollection<TRastroCollectionItem> {};

// New-vehicle data.
class TveicProd : public TModelAssign<TveicProd> {
public:
  TqmtTipoOperacao tpOP = TqmtTipoOperacao::toVendaConcessionaria;
  std::string chassi;
  std::string cCor;
  std::string xCor;
  std::string pot;
  std::string Cilin;
  std::string pesoL;
  std::string pesoB;
  std::string nSerie;
  std::string tpComb;
  std::string nMotor;
  std::string CMT;
  std::string dist;
  int anoMod = 0;
  int anoFab = 0;
  std::string tpPint;
  int tpVeic = 0;
  int espVeic = 0;
  std::string VIN;
  TqmtCondicaoVeiculo condVeic = TqmtCondicaoVeiculo::cvAcabado;
  std::string cMod;
  std::string cCorDENATRAN;
  int lota = 0;
  int tpRest = 0;

  // The printable description of the fuel code in tpComb; a code outside the
  // known ones is given back as it stands.
  std::string CombDescricao() const;
};

// One medicine entry.
class TMedCollectionItem : public TModelAssign<TMedCollectionItem> {
public:
  std::string cProdANVISA;
  std::string xMotivoIsencao;
  std::string nLote;
  Currency qLote;
  TDateTime dFab = 0;
  TDateTime dVal = 0;
  Currency vPMC;
};
class TMedCollection : public TModelCollection<TMedCollectionItem> {};

// One weapon.
class TArmaCollectionItem : public TModelAssign<TArmaCollectionItem> {
public:
  TqmtTipoArma tpArma = TqmtTipoArma::taUsoPermitido;
  std::string nSerie;
  std::string nCano;
  std::string descr;
};
class TArmaCollection : public TModelCollection<TArmaCollectionItem> {};

// The fuel contribution (CIDE) of the item.
class TCIDE : public TModelAssign<TCIDE> {
public:
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCIDE;
};

// ICMS on fuel.
class TICMSComb : public TModelAssign<TICMSComb> {
public:
  Currency vBCICMS;
  Currency vICMS;
  Currency vBCICMSST;
  Currency vICMSST;
};

// ICMS of interstate fuel operations.
class TICMSInter : public TModelAssign<TICMSInter> {
public:
  Currency vBCICMSSTDest;
  Currency vICMSSTDest;
};

// ICMS of fuel consumed in another state.
class TICMSCons : public TModelAssign<TICMSCons> {
public:
  Currency vBCICMSSTCons;
  Currency vICMSSTCons;
  std::string UFcons;
};

// Pump meter readings.
class Tencerrante : public TModelAssign<Tencerrante> {
public:
  int nBico = 0;
  int nBomba = 0;
  int nTanque = 0;
  Currency vEncIni;
  Currency vEncFin;
};

// One origin of the fuel.
class TorigCombCollectionItem : public TModelAssign<TorigCombCollectionItem> {
public:
  TindImport indImport = TindImport::iiNacional;
  int cUFOrig = 0;
  Currency pOrig;
};
class TorigCombCollection : public TModelCollection<TorigCombCollectionItem> {};

// Fuel data.
class TComb : public TModelAssign<TComb> {
public:
  int cProdANP = 0;
  Currency pMixGN;
  std::string descANP;
  Currency pGLP;
  Currency pGNn;
  Currency pGNi;
  Currency vPart;
  std::string CODIF;
  Currency qTemp;
  std::string UFcons;
  TCIDE CIDE;
  TICMSComb ICMS;
  TICMSInter ICMSInter;
  TICMSCons ICMSCons;
  Tencerrante encerrante;
  Currency pBio;
  TAdoptedList<TorigCombCollection> origComb;
};

// One presumed-credit entry of the item.
class TCredPresumidoCollectionItem : public TModelAssign<TCredPresumidoCollectionItem> {
public:
  std::string cCredPresumido;
  double pCredPresumido = 0;
  double vCredPresumido = 0;
};
class TCredPresumidoCollection : public TModelCollection<TCredPresumidoCollectionItem> {};

// The product of the item (prod).
class TProd : public TModelAssign<TProd> {
public:
  std::string cProd;
  int nItem = 0;
  std::string cEAN;
  std::string cBarra;
  std::string xProd;
  std::string NCM;
  TNVECollection NVE;
  std::string EXTIPI;
  // Kept exactly as given; whoever reads it trims it.
  std::string CFOP;
  std::string uCom;
  Currency qCom;
  double vUnCom = 0;
  Currency vProd;
  std::string cEANTrib;
  std::string cBarraTrib;
  std::string uTrib;
  Currency qTrib;
  double vUnTrib = 0;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vOutro;
  TqmtIndicadorTotal IndTot = TqmtIndicadorTotal::itSomaTotalNFe;
  TDICollection DI;
  std::string xPed;
  std::string nItemPed;
  TAdoptedList<TdetExportCollection> detExport;
  TRastroCollection rastro;
  TveicProd veicProd;
  TMedCollection med;
  TArmaCollection arma;
  TComb comb;
  std::string nRECOPI;
  std::string nFCI;
  std::string CEST;
  // Absent unless the document says otherwise.
  TqmtIndEscala indEscala = TqmtIndEscala::ieNenhum;
  std::string CNPJFab;
  std::string cBenef;
  TAdoptedList<TCredPresumidoCollection> CredPresumido;

  // The CFOP's setter: stores the text as given, untrimmed and unchecked.
  void setCFOP(std::string Value) { CFOP = std::move(Value); }
};

// One item of the document (det).
// An invoice may hold a thousand items of a few kilobytes each: they are
// carved from large pages, not faulted in page by page.
class TDetCollectionItem : public TModelAssign<TDetCollectionItem>, public TLargeBlockStorage<TDetCollectionItem> {
public:
  TProd Prod;
  TImposto Imposto;
  Currency pDevol;
  Currency vIPIDevol;
  std::string infAdProd;
  TobsItem obsCont;
  TobsItem obsFisco;
  Currency vItem;
  TDFeReferenciado DFeReferenciado;
};
class TDetCollection : public TModelCollection<TDetCollectionItem> {};

}  // namespace quil
