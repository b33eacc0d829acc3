/*
 * Holds these groups as plain values that callers fill and read. Single sub-groups are members and
 * repeated ones are owning lists, so assigning an outer group such as TTotal or TTransp copies
 * everything beneath it. Nothing here calculates: a total does not follow the items, instalments
 * or deductions it sums up, and has to be stored by the caller. Most older groups keep amounts in
 * Currency, while the IBS, CBS and selective-tax totals use double, so moving a value between them
 * involves a conversion.
 */
#pragma once
// The groups of a document that follow its items: totals, transport, billing,
// payments, the intermediary, additional information, export, purchase,
// sugar-cane supply, the NFC-e supplementary group, the technical contact and
// the agricultural group.
#include <string>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/Types.h"
#include "nfe/model/Conversao.h"
#include "nfe/model/ConversaoImpostos.h"
#include "nfe/model/ConversaoNFe.h"
#include "nfe/model/ConversaoReforma.h"
#include "nfe/model/ModelBase.h"

namespace quil {

// ICMS totals.
class TICMSTot : public TModelAssign<TICMSTot> {
public:
  Currency vBC;
  Currency vICMS;
  Currency vICMSDeson;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
  Currency vFCP;
  Currency vBCST;
  Currency vST;
  Currency vFCPST;
  Currency vFCPSTRet;
  Currency vProd;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vII;
  Currency vIPI;
  Currency vIPIDevol;
  Currency vPIS;
  Currency vCOFINS;
  Currency vOutro;
  Currency vNF;
  Currency vTotTrib;
  Currency vICMSMono;
  Currency vICMSMonoReten;
  Currency vICMSMonoRet;
  // The three qBCMono fields are taxed quantities, not money, though they share the Currency type
  // with the amounts above; adding them to those amounts would mix units.
  Currency qBCMono;
  Currency qBCMonoReten;
  Currency qBCMonoRet;
};

// Service-tax totals.
class TISSQNtot : public TModelAssign<TISSQNtot> {
public:
  Currency vServ;
  Currency vBC;
  Currency vISS;
  // PIS and COFINS on services, kept apart from the fields of the same names in TICMSTot.
  Currency vPIS;
  Currency vCOFINS;
  TDateTime dCompet = 0;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  Currency vISSRet;
  // A new group already holds this regime, so the field alone cannot show whether a caller chose
  // it.
  TqmtRegTribISSQN cRegTrib = TqmtRegTribISSQN::RTISSMicroempresaMunicipal;
};

// Retained taxes.
class TretTrib : public TModelAssign<TretTrib> {
public:
  Currency vRetPIS;
  Currency vRetCOFINS;
  Currency vRetCSLL;
  // Base and tax come in pairs here: vBCIRRF is the base of vIRRF, and vBCRetPrev that of
  // vRetPrev.
  Currency vBCIRRF;
  Currency vIRRF;
  Currency vBCRetPrev;
  Currency vRetPrev;
};

// Selective-tax total.
class TISTot : public TModelAssign<TISTot> {
public:
  double vIS = 0;
};

// State IBS totals.
class TgIBSUFTot : public TModelAssign<TgIBSUFTot> {
public:
  // vDif and vDevTrib recur in the municipal and CBS totals; only the enclosing group tells them
  // apart, as in gIBSUFTot.vDif and gIBSMunTot.vDif.
  double vDif = 0;
  double vDevTrib = 0;
  double vIBSUF = 0;
};

// Municipal IBS totals.
class TgIBSMunTot : public TModelAssign<TgIBSMunTot> {
public:
  double vDif = 0;
  double vDevTrib = 0;
  double vIBSMun = 0;
};

// The whole IBS beside its state and municipal parts. With vIBSUF 60 and vIBSMun 40, vIBS still
// reads 0 until a caller stores 100.
class TgIBSTot : public TModelAssign<TgIBSTot> {
public:
  TgIBSUFTot gIBSUFTot;
  TgIBSMunTot gIBSMunTot;
  double vIBS = 0;
  double vCredPres = 0;
};

// CBS is a federal contribution, so its figures sit on one level, without the state and municipal
// split of TgIBSTot.
class TgCBSTot : public TModelAssign<TgCBSTot> {
public:
  double vDif = 0;
  double vDevTrib = 0;
  double vCBS = 0;
  double vCredPres = 0;
};

// Single-phase totals.
class TgMono : public TModelAssign<TgMono> {
public:
  double vIBSMono = 0;
  double vCBSMono = 0;
  double vIBSMonoReten = 0;
  double vCBSMonoReten = 0;
  double vIBSMonoRet = 0;
  double vCBSMonoRet = 0;
};

class TIBSCBSTot : public TModelAssign<TIBSCBSTot> {
public:
  // One base serves both taxes, which is why it stands here and not inside gIBS or gCBS.
  double vBCIBSCBS = 0;
  TgIBSTot gIBS;
  TgCBSTot gCBS;
  TgMono gMono;
};

// The totals of the document (total).
class TTotal : public TModelAssign<TTotal> {
public:
  TICMSTot ICMSTot;
  TISSQNtot ISSQNtot;
  TretTrib retTrib;
  TISTot ISTot;
  TIBSCBSTot IBSCBSTot;
  // Independent of ICMSTot.vNF: setting either leaves the other as it was.
  double vNFTot = 0;
};

// Carrier.
class TTransporta : public TModelAssign<TTransporta> {
public:
  // One field for both kinds of number: a CPF has 11 digits and a CNPJ 14. Text also keeps the
  // leading zeros that an integer would lose.
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  std::string xEnder;
  std::string xMun;
  std::string UF;
};

// ICMS retained on transport.
class TretTransp : public TModelAssign<TretTransp> {
public:
  Currency vServ;
  Currency vBCRet;
  // A rate standing among amounts of the same type, so the compiler will not notice if it is
  // swapped with one of them.
  Currency pICMSRet;
  Currency vICMSRet;
  std::string CFOP;
  int cMunFG = 0;
};

// Vehicle.
class TveicTransp : public TModelAssign<TveicTransp> {
public:
  std::string placa;
  std::string UF;
  std::string RNTC;
};

// One seal of a volume.
class TLacresCollectionItem : public TModelAssign<TLacresCollectionItem> {
public:
  std::string nLacre;
};
// The empty body is enough: the implicit copy operations call those of TModelCollection, which
// copy the items. The same holds for the other empty list classes below.
class TLacresCollection : public TModelCollection<TLacresCollectionItem> {};

// One volume.
class TVolCollectionItem : public TModelAssign<TVolCollectionItem> {
public:
  int qVol = 0;
  std::string esp;
  std::string marca;
  std::string nVol;
  Currency pesoL;
  Currency pesoB;
  TLacresCollection Lacres;
};
// Copies go two levels down, as each volume owns its seals: copying a list of 2 volumes with 3
// seals each creates 2 volumes and 6 seals.
class TVolCollection : public TModelCollection<TVolCollectionItem> {};

// One trailer.
class TReboqueCollectionItem : public TModelAssign<TReboqueCollectionItem> {
public:
  std::string placa;
  std::string UF;
  std::string RNTC;
};
class TReboqueCollection : public TModelCollection<TReboqueCollectionItem> {};

// Transport (transp).
class TTransp : public TModelAssign<TTransp> {
public:
  // Starts at a real mode of freight, so a transport group nobody filled reads the same as one set
  // to mfContaEmitente.
  TqmtModalidadeFrete modFrete = TqmtModalidadeFrete::mfContaEmitente;
  TTransporta Transporta;
  TretTransp retTransp;
  TveicTransp veicTransp;
  TVolCollection Vol;
  TReboqueCollection Reboque;
  std::string vagao;
  std::string balsa;
};

// Invoice.
class TFat : public TModelAssign<TFat> {
public:
  std::string nFat;
  Currency vOrig;
  Currency vDesc;
  Currency vLiq;
};

// One instalment.
class TDupCollectionItem : public TModelAssign<TDupCollectionItem> {
public:
  std::string nDup;
  // Stays 0 until a due date is set, so 0 has to be read as no date.
  TDateTime dVenc = 0;
  Currency vDup;
};
class TDupCollection : public TModelCollection<TDupCollectionItem> {};

// Billing (cobr).
class TCobr : public TModelAssign<TCobr> {
public:
  TFat Fat;
  // Not tied to Fat: the instalments may add up to something other than vLiq without any error
  // here.
  TDupCollection Dup;
};

// One payment (detPag).
class TpagCollectionItem : public TModelAssign<TpagCollectionItem> {
public:
  // Starts at ipNenhum, unlike the field of the same name in TIde, which starts at ipVista.
  TqmtIndicadorPagamento indPag = TqmtIndicadorPagamento::ipNenhum;
  TqmtFormaPagamento tPag = TqmtFormaPagamento::fpDinheiro;
  std::string xPag;
  Currency vPag;
  TtpIntegra tpIntegra = TtpIntegra::tiNaoInformado;
  std::string CNPJ;
  // No card brand given.
  TqmtBandeiraCartao tBand = NaoInformado<TqmtBandeiraCartao>;
  std::string cAut;
  TDateTime dPag = 0;
  std::string CNPJPag;
  std::string UFPag;
  std::string CNPJReceb;
  std::string idTermPag;
};

// The payments of the document (pag) and the change given.
class TpagCollection : public TModelCollection<TpagCollectionItem> {
public:
  // Belongs to the payments as a whole, so it sits on the list and not on an item.
  Currency vTroco;

  // Hides the inherited Assign, which knows only the items and would leave the target's vTroco at
  // its old value. The implicit copy assignment used here copies the items through the base class
  // and then vTroco, and would take in any field added later.
  void Assign(const TpagCollection& Source) { *this = Source; }
};

// The intermediary of the sale.
class TinfIntermed : public TModelAssign<TinfIntermed> {
public:
  std::string CNPJ;
  std::string idCadIntTran;
};

// One observation for the taxpayer.
class TobsContCollectionItem : public TModelAssign<TobsContCollectionItem> {
public:
  std::string xCampo;
  std::string xTexto;
};
class TobsContCollection : public TModelCollection<TobsContCollectionItem> {};

// One observation for the tax authority.
class TobsFiscoCollectionItem : public TModelAssign<TobsFiscoCollectionItem> {
public:
  std::string xCampo;
  std::string xTexto;
};
// Same shape as TobsContCollection but a separate type, so an item meant for one list cannot be
// added to the other by mistake.
class TobsFiscoCollection : public TModelCollection<TobsFiscoCollectionItem> {};

// One referenced legal process.
class TprocRefCollectionItem : public TModelAssign<TprocRefCollectionItem> {
public:
  std::string nProc;
  TqmtIndicadorProcesso indProc = TqmtIndicadorProcesso::ipSEFAZ;
  TtpAto tpAto = TtpAto::taNenhum;
};
class TprocRefCollection : public TModelCollection<TprocRefCollectionItem> {};

// Additional information (infAdic).
class TInfAdic : public TModelAssign<TInfAdic> {
public:
  std::string infAdFisco;
  std::string infCpl;
  TobsContCollection obsCont;
  TobsFiscoCollection obsFisco;
  TprocRefCollection procRef;
};

// Export.
class TExporta : public TModelAssign<TExporta> {
public:
  std::string UFembarq;
  std::string xLocEmbarq;
  std::string UFSaidaPais;
  std::string xLocExporta;
  std::string xLocDespacho;
};

// Purchase.
class TCompra : public TModelAssign<TCompra> {
public:
  std::string xNEmp;
  std::string xPed;
  std::string xCont;
};

// One daily sugar-cane supply.
class TForDiaCollectionItem : public TModelAssign<TForDiaCollectionItem> {
public:
  int dia = 0;
  Currency qtde;
};
class TForDiaCollection : public TModelCollection<TForDiaCollectionItem> {};

// One deduction from the sugar-cane supply.
class TDeducCollectionItem : public TModelAssign<TDeducCollectionItem> {
public:
  std::string xDed;
  Currency vDed;
};
class TDeducCollection : public TModelCollection<TDeducCollectionItem> {};

// Sugar-cane supply.
class Tcana : public TModelAssign<Tcana> {
public:
  std::string safra;
  std::string ref;
  TForDiaCollection fordia;
  // Entered by the caller, not summed from fordia: three days of 10 leave qTotMes at 0 until 30 is
  // stored.
  double qTotMes = 0;
  double qTotAnt = 0;
  double qTotGer = 0;
  TDeducCollection deduc;
  Currency vFor;
  // Likewise separate from deduc; adding a deduction changes neither vTotDed nor vLiqFor.
  Currency vTotDed;
  Currency vLiqFor;
};

// The NFC-e supplementary group.
class TinfNFeSupl : public TModelAssign<TinfNFeSupl> {
public:
  std::string qrCode;
  std::string urlChave;
};

// The technical contact.
class TinfRespTec : public TModelAssign<TinfRespTec> {
public:
  std::string CNPJ;
  std::string xContato;
  std::string email;
  std::string fone;
  // Identifies the token behind hashCSRT, so the two must change together. As an integer it drops
  // leading zeros: 01 is held as 1.
  int idCSRT = 0;
  std::string hashCSRT;
};

// One pesticide prescription.
class TdefensivoCollectionItem : public TModelAssign<TdefensivoCollectionItem> {
public:
  std::string nReceituario;
  std::string CPFRespTec;
};
class TdefensivoCollection : public TModelCollection<TdefensivoCollectionItem> {};

// The transit permit.
class TguiaTransito : public TModelAssign<TguiaTransito> {
public:
  std::string UFGuia;
  // tpgNenhum converts to the empty text; a permit that is filled in needs one of the values with
  // texts "1" to "7".
  TtpGuia tpGuia = TtpGuia::tpgNenhum;
  std::string serieGuia;
  std::string nGuia;
};

// The agricultural group.
class Tagropecuario : public TModelAssign<Tagropecuario> {
public:
  // A pointer taken from this list goes stale once Adopt replaces it with another, but survives an
  // assignment of the group, which copies items into the list already held.
  TAdoptedList<TdefensivoCollection> defensivo;
  TguiaTransito guiaTransito;
};

}  // namespace quil
