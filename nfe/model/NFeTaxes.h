#pragma once
// The taxes of one document item (imposto): ICMS, IPI, import tax, PIS and
// COFINS with their substitution groups, the municipal service tax, the ICMS
// share of the destination state, and the groups of the tax reform. Older
// groups keep money, quantities and rates as Currency; every amount of the
// tax-reform groups is a double.
#include <string>

#include "foundation/runtime/Currency.h"
#include "nfe/model/ConversaoDFe.h"
#include "nfe/model/ConversaoImpostos.h"
#include "nfe/model/ConversaoReforma.h"
#include "nfe/model/ModelBase.h"

namespace quil {

// ICMS of the item: one group for every tax situation; the situation code
// decides which fields mean something.
class TICMS : public TModelAssign<TICMS> {
public:
  TqmtOrigemMercadoria orig = TqmtOrigemMercadoria::oeNacional;
  TqmtCSTIcms CST = TqmtCSTIcms::cst00;
  TqmtCSOSNIcms CSOSN = TqmtCSOSNIcms::csosnVazio;
  TqmtDeterminacaoBaseIcms modBC = TqmtDeterminacaoBaseIcms::dbiMargemValorAgregado;
  Currency pRedBC;
  Currency vBC;
  Currency pICMS;
  Currency vICMS;
  TqmtDeterminacaoBaseIcmsST modBCST = TqmtDeterminacaoBaseIcmsST::dbisPrecoTabelado;
  Currency pMVAST;
  Currency pRedBCST;
  Currency vBCST;
  Currency pICMSST;
  Currency vICMSST;
  std::string UFST;
  Currency pBCOp;
  Currency vBCSTRet;
  Currency vICMSSTRet;
  TqmtMotivoDesoneracaoICMS motDesICMS = TqmtMotivoDesoneracaoICMS::mdiTaxi;
  Currency pCredSN;
  Currency vCredICMSSN;
  Currency vBCSTDest;
  Currency vICMSSTDest;
  Currency vICMSDeson;
  Currency vICMSOp;
  Currency pDif;
  Currency vICMSDif;
  Currency vBCFCP;
  Currency pFCP;
  Currency vFCP;
  Currency vBCFCPST;
  Currency pFCPST;
  Currency vFCPST;
  Currency vBCFCPSTRet;
  Currency pFCPSTRet;
  Currency vFCPSTRet;
  Currency pST;
  Currency pRedBCEfet;
  Currency vBCEfet;
  Currency pICMSEfet;
  Currency vICMSEfet;
  Currency vICMSSubstituto;
  Currency vICMSSTDeson;
  TqmtMotivoDesoneracaoICMS motDesICMSST = TqmtMotivoDesoneracaoICMS::mdiTaxi;
  Currency pFCPDif;
  Currency vFCPDif;
  Currency vFCPEfet;
  Currency adRemICMS;
  Currency vICMSMono;
  Currency qBCMono;
  Currency adRemICMSReten;
  Currency vICMSMonoReten;
  Currency qBCMonoReten;
  Currency pRedAdRem;
  TmotRedAdRem motRedAdRem = TmotRedAdRem::motTranspColetivo;
  Currency vICMSMonoOp;
  Currency vICMSMonoDif;
  Currency adRemICMSRet;
  Currency vICMSMonoRet;
  Currency qBCMonoRet;
  TIndicadorEx indDeduzDeson = TIndicadorEx::tieNenhum;
  std::string cBenefRBC;
};

class TIPI : public TModelAssign<TIPI> {
public:
  std::string clEnq;
  std::string CNPJProd;
  std::string cSelo;
  int qSelo = 0;
  std::string cEnq;
  TqmtCstIpi CST = TqmtCstIpi::ipi00;
  Currency vBC;
  Currency qUnid;
  Currency vUnid;
  Currency pIPI;
  Currency vIPI;
};

// Import tax.
class TII : public TModelAssign<TII> {
public:
  Currency vBc;
  Currency vDespAdu;
  Currency vII;
  Currency vIOF;
};

class TPIS : public TModelAssign<TPIS> {
public:
  TqmtCstPis CST = TqmtCstPis::pis01;
  Currency vBC;
  Currency pPIS;
  Currency vPIS;
  Currency qBCProd;
  Currency vAliqProd;
};

// PIS under tax substitution.
class TPISST : public TModelAssign<TPISST> {
public:
  Currency vBc;
  Currency pPis;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vPIS;
  TIndSomaPISST indSomaPISST = TIndSomaPISST::ispNenhum;
};

class TCOFINS : public TModelAssign<TCOFINS> {
public:
  TqmtCstCofins CST = TqmtCstCofins::cof01;
  Currency vBC;
  Currency pCOFINS;
  Currency vCOFINS;
  Currency vBCProd;
  Currency vAliqProd;
  Currency qBCProd;
};

// COFINS under tax substitution.
class TCOFINSST : public TModelAssign<TCOFINSST> {
public:
  Currency vBC;
  Currency pCOFINS;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCOFINS;
  TIndSomaCOFINSST indSomaCOFINSST = TIndSomaCOFINSST::iscNenhum;
};

// Municipal service tax.
class TISSQN : public TModelAssign<TISSQN> {
public:
  Currency vBC;
  Currency vAliq;
  Currency vISSQN;
  int cMunFG = 0;
  std::string cListServ;
  TqmtISSQNcSitTrib cSitTrib = TqmtISSQNcSitTrib::ISSQNcSitTribVazio;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  TqmtindISSRet indISSRet = TqmtindISSRet::iirSim;
  Currency vISSRet;
  TqmtindISS indISS = TqmtindISS::iiExigivel;
  std::string cServico;
  int cMun = 0;
  int cPais = 0;
  std::string nProcesso;
  TqmtindIncentivo indIncentivo = TqmtindIncentivo::iiSim;
};

// ICMS shared with the destination state.
class TICMSUFDest : public TModelAssign<TICMSUFDest> {
public:
  Currency vBCUFDest;
  Currency vBCFCPUFDest;
  Currency pFCPUFDest;
  Currency pICMSUFDest;
  Currency pICMSInter;
  Currency pICMSInterPart;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
};

// The selective tax of the tax reform (IS).
class TgIS : public TModelAssign<TgIS> {
public:
  TCSTIS CSTIS = TCSTIS::cstisNenhum;
  TcClassTribIS cClassTribIS = TcClassTribIS::ctisNenhum;
  double vBCIS = 0;
  double pIS = 0;
  double pISEspec = 0;
  std::string uTrib;
  double qTrib = 0;
  double vIS = 0;
};

// Deferral of the state IBS.
class TgDif : public TModelAssign<TgDif> {
public:
  double pDif = 0;
  double vDif = 0;
};

// Deferral of the municipal IBS and of CBS.
class TgDifCBS : public TModelAssign<TgDifCBS> {
public:
  double pDif = 0;
  double vDif = 0;
};

// Tax returned.
class TgDevTrib : public TModelAssign<TgDevTrib> {
public:
  double vDevTrib = 0;
};

// Rate reduction.
class TgRed : public TModelAssign<TgRed> {
public:
  double pRedAliq = 0;
  double pAliqEfet = 0;
};

// The state share of IBS.
class TgIBSUF : public TModelAssign<TgIBSUF> {
public:
  double pIBSUF = 0;
  TgDif gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  double vIBSUF = 0;
};

// The municipal share of IBS.
class TgIBSMun : public TModelAssign<TgIBSMun> {
public:
  double pIBSMun = 0;
  TgDifCBS gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  double vIBSMun = 0;
};

class TgCBS : public TModelAssign<TgCBS> {
public:
  double pCBS = 0;
  TgDifCBS gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  double vCBS = 0;
};

// The regular taxation beside a special one.
class TgTribRegular : public TModelAssign<TgTribRegular> {
public:
  TCSTIBSCBS CSTReg = TCSTIBSCBS::cstNenhum;
  TcClassTrib cClassTribReg = TcClassTrib::ctNenhum;
  double pAliqEfetRegIBSUF = 0;
  double vTribRegIBSUF = 0;
  double pAliqEfetRegIBSMun = 0;
  double vTribRegIBSMun = 0;
  double pAliqEfetRegCBS = 0;
  double vTribRegCBS = 0;
};

// Presumed credit, held once for IBS and once for CBS.
class TgIBSCBSCredPres : public TModelAssign<TgIBSCBSCredPres> {
public:
  TcCredPres cCredPres = TcCredPres::cpNenhum;
  double pCredPres = 0;
  double vCredPres = 0;
  double vCredPresCondSus = 0;
};

// The regular calculation of IBS and CBS.
class TgIBSCBS : public TModelAssign<TgIBSCBS> {
public:
  double vBC = 0;
  TgIBSUF gIBSUF;
  TgIBSMun gIBSMun;
  TgCBS gCBS;
  TgTribRegular gTribRegular;
  TgIBSCBSCredPres gIBSCredPres;
  TgIBSCBSCredPres gCBSCredPres;
};

// Single-phase taxation of fuels.
class TgIBSCBSMono : public TModelAssign<TgIBSCBSMono> {
public:
  double qBCMono = 0;
  double adRemIBS = 0;
  double adRemCBS = 0;
  double vIBSMono = 0;
  double vCBSMono = 0;
  double qBCMonoReten = 0;
  double adRemIBSReten = 0;
  double vIBSMonoReten = 0;
  double adRemCBSReten = 0;
  double vCBSMonoReten = 0;
  double qBCMonoRet = 0;
  double adRemIBSRet = 0;
  double vIBSMonoRet = 0;
  double adRemCBSRet = 0;
  double vCBSMonoRet = 0;
  double pDifIBS = 0;
  double vIBSMonoDif = 0;
  double pDifCBS = 0;
  double vCBSMonoDif = 0;
  double vTotIBSMonoItem = 0;
  double vTotCBSMonoItem = 0;
};

// Transfer of credit.
class TgTransfCred : public TModelAssign<TgTransfCred> {
public:
  double vIBS = 0;
  double vCBS = 0;
};

// The goods-and-services taxes of the tax reform (IBS and CBS).
class TIBSCBS : public TModelAssign<TIBSCBS> {
public:
  TCSTIBSCBS CST = TCSTIBSCBS::cstNenhum;
  TcClassTrib cClassTrib = TcClassTrib::ctNenhum;
  TgIBSCBS gIBSCBS;
  TgIBSCBSMono gIBSCBSMono;
  TgTransfCred gTransfCred;
};

class TImposto : public TModelAssign<TImposto> {
public:
  Currency vTotTrib;
  TICMS ICMS;
  TIPI IPI;
  TII II;
  TPIS PIS;
  TPISST PISST;
  TCOFINS COFINS;
  TCOFINSST COFINSST;
  TISSQN ISSQN;
  TICMSUFDest ICMSUFDest;
  TgIS ISel;
  TIBSCBS IBSCBS;
};

}  // namespace quil
