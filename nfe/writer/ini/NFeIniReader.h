#pragma once
// The INI importer of one document: fills a TNFe from the INI text of an
// NF-e or NFC-e, or from the INI file it names. One section per group of
// the layout, one key per field, with the older key and section names the
// format has accepted over time; repeated groups are series of numbered
// sections read until their probe key says the series ends.
//
// Reading adds to the model: it does not reset it, so reading twice appends
// the repeated groups twice. A failure (a text that is no INI text and names
// no file, a date or strict integer that does not convert, a code of the tax
// reform that is none) raises and ends the reading; what was read before it
// stays in the model.
//
// Not thread-safe: a reader and its model belong to one thread.
#include <string_view>

#include "nfe/component/NFeInterfaces.h"
#include "nfe/model/ConversaoNFe.h"
#include "nfe/model/NFe.h"

namespace quil {

namespace ini {
class TIniLeitura;
}

class TNFeIniReader : public INFeIniReader {
public:
  // AOwner is the model to fill; the reader does not own it.
  explicit TNFeIniReader(TNFe& AOwner) : FNFe(AOwner) {}

  TNFe& NFe() const { return FNFe; }

  // The layout version whose text is the default of [infNFe] versao.
  TqmtVersaoDF VersaoDF() const { return FVersaoDF; }
  void SetVersaoDF(TqmtVersaoDF AValue) override { FVersaoDF = AValue; }
  // The environment and emission-type codes whose decimal texts are the
  // defaults of tpAmb and tpEmis.
  int Ambiente() const { return FAmbiente; }
  void SetAmbiente(int AValue) override { FAmbiente = AValue; }
  int tpEmis() const { return FtpEmis; }
  void SettpEmis(int AValue) override { FtpEmis = AValue; }

  // INI text (holding '[', ']' and '=') or the name of an INI file. True
  // whenever it returns.
  bool LerIni(std::string_view AIniString) override;

protected:
  using TIni = ini::TIniLeitura;

  // The document.
  void Ler_Identificacao(const TIni& AINIRec, TIde& Ide);
  void Ler_NFReferencia(const TIni& AINIRec, TNFrefCollection& NFref);
  void Ler_Emitente(const TIni& AINIRec, TEmit& Emit, TIde& Ide);
  void Ler_Avulsa(const TIni& AINIRec, TAvulsa& Avulsa);
  void Ler_Destinatario(const TIni& AINIRec, TDest& Dest);
  void Ler_Retirada(const TIni& AINIRec, TRetirada& Retirada);
  void Ler_Entrega(const TIni& AINIRec, TEntrega& Entrega);
  void Ler_AutorizadosXML(const TIni& AINIRec, TautXMLCollection& autXML);

  // The items: Idx is the item's number as read, from 1.
  void Ler_Produto(const TIni& AINIRec, TDetCollection& Det);
  void Ler_ProdutogCred(const TIni& AINIRec, TCredPresumidoCollection& CredPresumido, int Idx);
  void Ler_ProdutoNVE(const TIni& AINIRec, TNVECollection& NVE, int Idx);
  void Ler_ProdutoRastro(const TIni& AINIRec, TRastroCollection& Rastro, int Idx);
  void Ler_ProdutoDI(const TIni& AINIRec, TDICollection& DI, int Idx);
  void Ler_ProdutoADI(const TIni& AINIRec, TAdiCollection& adi, int Idx, int IdxDI);
  void Ler_ProdutoDetExport(const TIni& AINIRec, TdetExportCollection& detExport, int Idx);
  void Ler_ProdutoVeiculo(const TIni& AINIRec, TveicProd& veicProd, int Idx);
  void Ler_ProdutoMedicamento(const TIni& AINIRec, TMedCollection& med, int Idx);
  void Ler_ProdutoArma(const TIni& AINIRec, TArmaCollection& arma, int Idx);
  // The fuel's own groups only when its section is read.
  void Ler_ProdutoCombustivel(const TIni& AINIRec, TComb& comb, int Idx);
  void Ler_ProdutoCombustivelOrigemComb(const TIni& AINIRec, TorigCombCollection& origComb, int Idx);
  void Ler_ProdutoCombustivelCIDE(const TIni& AINIRec, TCIDE& CIDE, int Idx);
  void Ler_ProdutoCombustivelEncerrante(const TIni& AINIRec, Tencerrante& encerrante, int Idx);
  void Ler_ProdutoCombustivelICMSComb(const TIni& AINIRec, TICMSComb& ICMS, int Idx);
  void Ler_ProdutoCombustivelICMSInter(const TIni& AINIRec, TICMSInter& ICMSInter, int Idx);
  void Ler_ProdutoCombustivelICMSCons(const TIni& AINIRec, TICMSCons& ICMSCons, int Idx);
  void Ler_ProdutoImposto(const TIni& AINIRec, TImposto& Imposto, int Idx);
  void Ler_ImpostoICMS(const TIni& AINIRec, TICMS& ICMS, int Idx);
  void Ler_ImpostoICMSUFDest(const TIni& AINIRec, TICMSUFDest& ICMSUFDest, int Idx);
  void Ler_ImpostoIPI(const TIni& AINIRec, TIPI& IPI, int Idx);
  void Ler_ImpostoII(const TIni& AINIRec, TII& II, int Idx);
  void Ler_ImpostoPIS(const TIni& AINIRec, TPIS& PIS, int Idx);
  void Ler_ImpostoPISST(const TIni& AINIRec, TPISST& PISST, int Idx);
  void Ler_ImpostoCOFINS(const TIni& AINIRec, TCOFINS& COFINS, int Idx);
  void Ler_ImpostoCOFINSST(const TIni& AINIRec, TCOFINSST& COFINSST, int Idx);
  void Ler_ImpostoISSQN(const TIni& AINIRec, TISSQN& ISSQN, int Idx);
  void Ler_ProdutoObsContItem(const TIni& AINIRec, TobsItem& obsCont, int Idx);
  void Ler_ProdutoObsFiscoItem(const TIni& AINIRec, TobsItem& obsFisco, int Idx);

  // The groups of the tax reform.
  void Ler_ISel(const TIni& AINIRec, TgIS& ISel, int Idx);
  void Ler_IBSCBS(const TIni& AINIRec, TIBSCBS& IBSCBS, int Idx);
  void Ler_IBSCBS_gIBSCBS(const TIni& AINIRec, TgIBSCBS& gIBSCBS, int Idx);
  void Ler_IBSCBS_gIBSCBS_gIBSUF(const TIni& AINIRec, TgIBSUF& gIBSUF, int Idx);
  void Ler_IBSCBS_gIBSCBS_gIBSMun(const TIni& AINIRec, TgIBSMun& gIBSMun, int Idx);
  void Ler_IBSCBS_gIBSCBS_gCBS(const TIni& AINIRec, TgCBS& gCBS, int Idx);
  void Ler_IBSCBS_gIBSCBS_gTribRegular(const TIni& AINIRec, TgTribRegular& gTribRegular, int Idx);
  // Prefixo names the section: gIBSCredPres or gCBSCredPres.
  void Ler_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(const TIni& AINIRec, TgIBSCBSCredPres& CredPres, int Idx,
                                             std::string_view Prefixo);
  void Ler_IBSCBS_gIBSCBSMono(const TIni& AINIRec, TgIBSCBSMono& gIBSCBSMono, int Idx);
  void Ler_IBSCBS_gTransfCred(const TIni& AINIRec, TgTransfCred& gTransfCred, int Idx);
  void Ler_Det_DFeReferenciado(const TIni& AINIRec, TDFeReferenciado& DFeReferenciado, int Idx);
  void Ler_ISTot(const TIni& AINIRec, TISTot& ISTot);
  void Ler_IBSCBSTot(const TIni& AINIRec, TIBSCBSTot& IBSCBSTot);
  void Ler_IBSCBSTot_gIBS(const TIni& AINIRec, TgIBSTot& gIBS);
  void Ler_IBSCBSTot_gIBS_gIBSUFTot(const TIni& AINIRec, TgIBSUFTot& gIBSUFTot);
  void Ler_IBSCBSTot_gIBS_gIBSMunTot(const TIni& AINIRec, TgIBSMunTot& gIBSMunTot);
  void Ler_IBSCBSTot_gCBS(const TIni& AINIRec, TgCBSTot& gCBS);
  void Ler_IBSCBSTot_gMono(const TIni& AINIRec, TgMono& gMono);

  // Totals, transport, billing, payment and information.
  void Ler_Total(const TIni& AINIRec, TTotal& Total);
  void Ler_TotalISSQNTot(const TIni& AINIRec, TISSQNtot& ISSQNtot);
  void Ler_TotalRetTributavel(const TIni& AINIRec, TretTrib& retTrib);
  void Ler_Transportador(const TIni& AINIRec, TTransp& Transp);
  void Ler_Fatura(const TIni& AINIRec, TFat& Fat);
  void Ler_Duplicata(const TIni& AINIRec, TDupCollection& Dup);
  void Ler_Pagamento(const TIni& AINIRec, TpagCollection& pag);
  void Ler_InfIntermed(const TIni& AINIRec, TinfIntermed& infIntermed);
  void Ler_DadosAdicionais(const TIni& AINIRec, TInfAdic& InfAdic);
  void Ler_ObsContribuinte(const TIni& AINIRec, TobsContCollection& obsCont);
  void Ler_ObsFisco(const TIni& AINIRec, TobsFiscoCollection& obsFisco);
  void Ler_ProcessoReferenciado(const TIni& AINIRec, TprocRefCollection& procRef);
  void Ler_Exportacao(const TIni& AINIRec, TExporta& exporta);
  void Ler_Compra(const TIni& AINIRec, TCompra& compra);
  void Ler_Cana(const TIni& AINIRec, Tcana& cana);
  void Ler_CanaForDia(const TIni& AINIRec, TForDiaCollection& fordia);
  void Ler_CanaDeducao(const TIni& AINIRec, TDeducCollection& deduc);
  void Ler_InfNFeSupl(const TIni& AINIRec, TinfNFeSupl& infNFeSupl);
  void Ler_InfRespTec(const TIni& AINIRec, TinfRespTec& infRespTec);
  void Ler_Defensivo(const TIni& AINIRec, TdefensivoCollection& defensivo);
  void Ler_GuiaTransito(const TIni& AINIRec, TguiaTransito& guiaTransito);

private:
  TNFe& FNFe;
  // Unset, as a new reader has them: the caller sets all three.
  TqmtVersaoDF FVersaoDF = TqmtVersaoDF::ve200;
  int FAmbiente = 0;
  int FtpEmis = 0;
};

}  // namespace quil
