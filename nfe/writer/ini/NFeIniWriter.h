#pragma once
// The INI exporter of one document: renders a TNFe as the INI text that
// TNFeIniReader reads, one section per group and one key per field, with
// CR LF after every line and no blank line. Numbers and dates follow the
// process-wide format settings.
//
// A line break inside a value is written as QuebraLinha, so that no value
// runs into the next line. Numbered series are numbered without gaps, and
// entries the reader could not find again (an empty probe key) are left out
// rather than ending the series for the entries after them.
//
// Not thread-safe: a writer and its model belong to one thread.
#include <string>
#include <string_view>

#include "nfe/component/NFeInterfaces.h"
#include "nfe/model/NFe.h"

namespace quil {

namespace ini {
class TIniGravacao;
}

class TNFeIniWriter : public INFeIniWriter {
public:
  // AOwner is the model to render; the writer does not own it.
  explicit TNFeIniWriter(TNFe& AOwner) : FNFe(AOwner) {}

  TNFe& NFe() const { return FNFe; }

  // What stands for a line break inside a value ("|" unless set); one that
  // holds a line break itself gives way to "|".
  const std::string& QuebraLinha() const { return FQuebraLinha; }
  void SetQuebraLinha(std::string_view AValue) { FQuebraLinha = AValue; }

  // The INI text of the document. Raises EQuilNFeException "NFe
  // Inconsistente para gerar INI. Chave Inválida." before writing anything
  // when infNFe.ID is no valid access key (it is set by generating the XML).
  std::string GravarIni() override;

protected:
  using TIni = ini::TIniGravacao;

  // The document.
  void Gerar_Identificacao(TIni& AINIRec, const TIde& Ide);
  void Gerar_NFReferenciada(TIni& AINIRec, const TNFrefCollection& NFref);
  void Gerar_Emitente(TIni& AINIRec, const TEmit& Emit);
  void Gerar_Avulsa(TIni& AINIRec, const TAvulsa& Avulsa);
  void Gerar_Destinatario(TIni& AINIRec, const TDest& Dest);
  void Gerar_Retirada(TIni& AINIRec, const TRetirada& Retirada);
  void Gerar_Entrega(TIni& AINIRec, const TEntrega& Entrega);
  void Gerar_AutorizadosXml(TIni& AINIRec, const TautXMLCollection& autXML);

  // The items: Idx is the item's index in the collection, from 0.
  void Gerar_Detalhamento(TIni& AINIRec, const TDetCollection& Det);
  void Gerar_Produto(TIni& AINIRec, const TDetCollectionItem& Det, int Idx);
  void Gerar_NVE(TIni& AINIRec, const TNVECollection& NVE, int Idx);
  void Gerar_Rastro(TIni& AINIRec, const TRastroCollection& Rastro, int Idx);
  void Gerar_DI(TIni& AINIRec, const TDICollection& DI, int Idx);
  void Gerar_DetExportacao(TIni& AINIRec, const TdetExportCollection& detExport, int Idx);
  void Gerar_Veiculo(TIni& AINIRec, const TveicProd& veicProd, int Idx);
  void Gerar_Medicamento(TIni& AINIRec, const TMedCollection& med, int Idx);
  void Gerar_Arma(TIni& AINIRec, const TArmaCollection& arma, int Idx);
  void Gerar_Combustivel(TIni& AINIRec, const TComb& comb, int Idx);
  void Gerar_OrigemCombustivel(TIni& AINIRec, const TorigCombCollection& origComb, int Idx);
  void Gerar_CIDE(TIni& AINIRec, const TCIDE& CIDE, int Idx);
  void Gerar_Encerrante(TIni& AINIRec, const Tencerrante& encerrante, int Idx);
  void Gerar_ICMSCombustivel(TIni& AINIRec, const TICMSComb& ICMS, int Idx);
  void Gerar_ICMSInterCombustivel(TIni& AINIRec, const TICMSInter& ICMSInter, int Idx);
  void Gerar_ICMSConsCombustivel(TIni& AINIRec, const TICMSCons& ICMSCons, int Idx);
  void Gerar_CreditoPresumido(TIni& AINIRec, const TCredPresumidoCollection& CredPresumido, int Idx);
  void Gerar_Imposto(TIni& AINIRec, const TImposto& Imposto, int Idx);
  void Gerar_ImpostoICMS(TIni& AINIRec, const TICMS& ICMS, int Idx);
  void Gerar_ImpostoICMSUFDest(TIni& AINIRec, const TICMSUFDest& ICMSUFDest, int Idx);
  void Gerar_ImpostoIPI(TIni& AINIRec, const TIPI& IPI, int Idx);
  void Gerar_ImpostoII(TIni& AINIRec, const TII& II, int Idx);
  void Gerar_ImpostoPIS(TIni& AINIRec, const TPIS& PIS, int Idx);
  void Gerar_ImpostoPISST(TIni& AINIRec, const TPISST& PISST, int Idx);
  void Gerar_ImpostoCOFINS(TIni& AINIRec, const TCOFINS& COFINS, int Idx);
  void Gerar_ImpostoCOFINSST(TIni& AINIRec, const TCOFINSST& COFINSST, int Idx);
  void Gerar_ImpostoISSQN(TIni& AINIRec, const TISSQN& ISSQN, int Idx);
  void Gerar_ObsContribuinte(TIni& AINIRec, const TobsItem& obsCont, int Idx);
  void Gerar_ObsFisco(TIni& AINIRec, const TobsItem& obsFisco, int Idx);

  // The groups of the tax reform.
  void Gerar_ISel(TIni& AINIRec, const TgIS& ISel, int Idx);
  void Gerar_IBSCBS(TIni& AINIRec, const TIBSCBS& IBSCBS, int Idx);
  void Gerar_IBSCBS_gIBSCBS(TIni& AINIRec, const TgIBSCBS& gIBSCBS, int Idx);
  void Gerar_IBSCBS_gIBSCBS_gIBSUF(TIni& AINIRec, const TgIBSUF& gIBSUF, int Idx);
  void Gerar_IBSCBS_gIBSCBS_gIBSMun(TIni& AINIRec, const TgIBSMun& gIBSMun, int Idx);
  void Gerar_IBSCBS_gIBSCBS_gCBS(TIni& AINIRec, const TgCBS& gCBS, int Idx);
  void Gerar_IBSCBS_gIBSCBS_gTribRegular(TIni& AINIRec, const TgTribRegular& gTribRegular, int Idx);
  // Prefixo names the section: gIBSCredPres or gCBSCredPres.
  void Gerar_IBSCBSSel_gIBSCBS_gIBSCBSCredPres(TIni& AINIRec, const TgIBSCBSCredPres& CredPres, int Idx,
                                               std::string_view Prefixo);
  void Gerar_IBSCBS_gIBSCBSMono(TIni& AINIRec, const TgIBSCBSMono& gIBSCBSMono, int Idx);
  void Gerar_IBSCBS_gTransfCred(TIni& AINIRec, const TgTransfCred& gTransfCred, int Idx);
  void Gerar_Det_DFeReferenciado(TIni& AINIRec, const TDFeReferenciado& DFeReferenciado, int Idx);
  void Gerar_ISTot(TIni& AINIRec, const TISTot& ISTot);
  void Gerar_IBSCBSTot(TIni& AINIRec, const TIBSCBSTot& IBSCBSTot);
  void Gerar_IBSCBSTot_gIBS(TIni& AINIRec, const TgIBSTot& gIBS);
  void Gerar_IBSCBSTot_gIBS_gIBSUFTot(TIni& AINIRec, const TgIBSUFTot& gIBSUFTot);
  void Gerar_IBSCBSTot_gIBS_gIBSMunTot(TIni& AINIRec, const TgIBSMunTot& gIBSMunTot);
  void Gerar_IBSCBSTot_gCBS(TIni& AINIRec, const TgCBSTot& gCBS);
  void Gerar_IBSCBSTot_gMono(TIni& AINIRec, const TgMono& gMono);

  // Totals, transport, billing, payment and information.
  void Gerar_Total(TIni& AINIRec, const TTotal& Total);
  void Gerar_ISSQNtot(TIni& AINIRec, const TISSQNtot& ISSQNtot);
  void Gerar_RetTributo(TIni& AINIRec, const TretTrib& retTrib);
  void Gerar_Transportador(TIni& AINIRec, const TTransp& Transp);
  void Gerar_Reboque(TIni& AINIRec, const TReboqueCollection& Reboque);
  void Gerar_Volume(TIni& AINIRec, const TVolCollection& Vol);
  void Gerar_Fatura(TIni& AINIRec, const TFat& Fat);
  void Gerar_Duplicata(TIni& AINIRec, const TDupCollection& Dup);
  void Gerar_Pagamento(TIni& AINIRec, const TpagCollection& pag);
  void Gerar_InfIntermediario(TIni& AINIRec, const TinfIntermed& infIntermed);
  void Gerar_DadosAdicionais(TIni& AINIRec, const TInfAdic& InfAdic);
  void Gerar_InfAdicionaisContribuinte(TIni& AINIRec, const TobsContCollection& obsCont);
  void Gerar_InfAdicionaisFisco(TIni& AINIRec, const TobsFiscoCollection& obsFisco);
  void Gerar_ProcRef(TIni& AINIRec, const TprocRefCollection& procRef);
  void Gerar_Exporta(TIni& AINIRec, const TExporta& exporta);
  void Gerar_Compra(TIni& AINIRec, const TCompra& compra);
  void Gerar_Cana(TIni& AINIRec, const Tcana& cana);
  void Gerar_ForDia(TIni& AINIRec, const TForDiaCollection& fordia);
  void Gerar_Deducao(TIni& AINIRec, const TDeducCollection& deduc);
  void Gerar_infNFeSupl(TIni& AINIRec, const TinfNFeSupl& infNFeSupl);
  void Gerar_infRespTec(TIni& AINIRec, const TinfRespTec& infRespTec);
  void Gerar_Defensivo(TIni& AINIRec, const TdefensivoCollection& defensivo);
  void Gerar_GuiaTransito(TIni& AINIRec, const TguiaTransito& guiaTransito);
  void Gerar_ProcNFe(TIni& AINIRec, const TProcNFe& procNFe);

private:
  TNFe& FNFe;
  std::string FQuebraLinha = "|";
};

}  // namespace quil
