#pragma once
// The writer that turns one TNFe into the XML of an NF-e (model 55) or NFC-e
// (model 65) of layout 2.00 to 4.00: the access key (written back into the
// model), the NFe root or the nfeProc wrapper with the protocol, the infNFe
// groups, the NFC-e supplement and the signature block.
//
// Layout violations never stop a run: every missing, short, long or invalid
// value is written as well as it can be and recorded as an alert line in
// ListaDeAlertas. Only the municipality lookup, the XML model and the
// serialisation may raise, and their errors reach the caller unchanged.
//
// Each group of the layout has its own writer, and each family of groups a
// file of its own: the frame, identification and parties, items, totals and
// payment, the closing groups, the item taxes, the specific products and
// the groups of the tax reform. A single group's writer gives its element, or
// null when the group is absent; a repeated group's writer gives one element
// per item of its collection, in order; each is called from the place its
// group takes in the document.
//
// Not thread-safe: a writer and its model belong to one thread.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/model/ConversaoDFe.h"
#include "nfe/model/ConversaoNFe.h"
#include "nfe/model/NFe.h"
#include "xml/QuilXmlWriter.h"

namespace quil {

class TNFeXmlWriterOptions : public TQuilXmlWriterOptions {
public:
  // Address numbers of one or two digits get zeros up to three.
  bool AjustarTagNro = true;
  bool GerarTagIPIparaNaoTributado = true;
  // Municipality code or name completed from the municipality lookup.
  bool NormatizarMunicipios = false;
  TqmtTagAssinatura GerarTagAssinatura = TqmtTagAssinatura::taSomenteSeAssinada;
  // Folder of the municipality lookup's cache file ('' is the program's).
  std::string PathArquivoMunicipios;
  // State and SUFRAMA registrations checked and alerted.
  bool ValidarInscricoes = false;
  bool ValidarListaServicos = false;
  // From layout 4.00 the invoice fields of fat are mandatory.
  bool CamposFatObrigatorios = true;
  TForcarGeracaoTag ForcarGerarTagRejeicao938 = TForcarGeracaoTag::fgtNunca;
  TForcarGeracaoTag ForcarGerarTagRejeicao906 = TForcarGeracaoTag::fgtNunca;
};

// The elements a repeated group's writer gives, in collection order.
using TNFeXmlNodes = std::vector<std::unique_ptr<TQuilXmlNode>>;

class TNFeXmlWriter : public TQuilXmlWriter {
public:
  // AOwner is the model to write; the writer does not own it. Without one,
  // GerarXml raises EQuilNFeException.
  explicit TNFeXmlWriter(TNFe* AOwner);
  ~TNFeXmlWriter() override;

  TNFe* NFe() const { return FNFe; }
  TNFeXmlWriterOptions& Opcoes() { return static_cast<TNFeXmlWriterOptions&>(TQuilXmlWriter::Opcoes()); }

  // The technical responsible's security code and its identifier.
  int IdCSRT() const { return FIdCSRT; }
  void SetIdCSRT(int AValue) { FIdCSRT = AValue; }
  const std::string& CSRT() const { return FCSRT; }
  void SetCSRT(std::string_view AValue) { FCSRT = AValue; }

  // Writes the whole document into Document and the alerts into
  // ListaDeAlertas, both started afresh. Writes infNFe.ID, ide.cNF, ide.cDV
  // and Signature.URI back into the model (and the few values the groups
  // normalise), so a second run gives the same access key. Always false:
  // the result is Document and ListaDeAlertas.
  bool GerarXml() override;
  // The digits of infNFe.ID followed by "-nfe.xml".
  std::string ObterNomeArquivo() override;
  // The state, name and code to write for an address in country cPais whose
  // stored values are vxUF, vxMun and vcMun: abroad, "EX", "EXTERIOR" and
  // 9999999; with NormatizarMunicipios, a missing code or name is looked up.
  void AjustarMunicipioUF(std::string& xUF, std::string& xMun, int& cMun, int cPais, std::string_view vxUF,
                          std::string_view vxMun, int vcMun);

protected:
  std::unique_ptr<TQuilXmlWriterOptions> CreateOptions() override;

  // The layout version in hundredths (200, 300, 310, 400), which every
  // version rule compares.
  int Versao() const { return FVersao; }
  bool EhNFCe() const { return FNFe->Ide.modelo == 65; }
  // The numeric code of the access key (its digits 36 to 43).
  int CodigoNumerico() const;

  // Appends the elements in order; null ones are skipped.
  static void Anexar(TQuilXmlNode& Pai, TNFeXmlNodes Filhos);

  // Document frame.
  std::unique_ptr<TQuilXmlNode> GerarInfNFe();

  // Identification and parties.
  std::unique_ptr<TQuilXmlNode> GerarIde();
  TNFeXmlNodes GerarIdeNFref();
  std::unique_ptr<TQuilXmlNode> GerarIdeNFrerefNFe(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarIdeNFrefRefNF(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarRefNFP(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarIdeNFrerefCTe(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarRefECF(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarEmit();
  std::unique_ptr<TQuilXmlNode> GerarEmitEnderEmit();
  std::unique_ptr<TQuilXmlNode> GerarAvulsa();
  std::unique_ptr<TQuilXmlNode> GerarDest();
  // UF receives the state written.
  std::unique_ptr<TQuilXmlNode> GerarDestEnderDest(std::string& UF);
  std::unique_ptr<TQuilXmlNode> GerarRetirada();
  std::unique_ptr<TQuilXmlNode> GerarEntrega();
  TNFeXmlNodes GerarautXML();
  std::unique_ptr<TQuilXmlNode> GerarAgropecuario();
  TNFeXmlNodes Gerardefensivo();

  // Items and products.
  TNFeXmlNodes GerarDet();
  std::unique_ptr<TQuilXmlNode> GerarDetProd(int Indice);
  TNFeXmlNodes GerarDetProdNVE(int Indice);
  TNFeXmlNodes GerarDetProdDI(int Indice);
  TNFeXmlNodes GerarDetProdDIadi(int Indice, int IndiceDI);
  TNFeXmlNodes GerarDetProddetExport(int Indice);
  TNFeXmlNodes GerarDetProdRastro(int Indice);

  // The specific products: new vehicles, medicines, weapons and fuels.
  std::unique_ptr<TQuilXmlNode> GerarDetProdVeicProd(int Indice);
  TNFeXmlNodes GerarDetProdMed(int Indice);
  TNFeXmlNodes GerarDetProdArma(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetProdComb(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetProdCombCIDE(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetProdCombencerrante(int Indice);
  TNFeXmlNodes GerarDetProdCombencerranteOrigComb(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetProdCombICMS(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetProdCombICMSInter(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetProdCombICMSCons(int Indice);

  // The item's taxes and the item groups beside them.
  std::unique_ptr<TQuilXmlNode> GerarDetImposto(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetImpostoICMS(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetImpostoIPI(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetImpostoII(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetImpostoPIS(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetImpostoPISST(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetImpostoCOFINS(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetImpostoCOFINSST(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetImpostoISSQN(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetImpostoICMSUFDest(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetDevol(int Indice);
  std::unique_ptr<TQuilXmlNode> GerarDetObsItem(int Indice);
  TNFeXmlNodes GerarDetProdgCred(int Indice);

  // The groups of the tax reform.
  std::unique_ptr<TQuilXmlNode> Gerar_Ide_CompraGov();
  std::unique_ptr<TQuilXmlNode> Gerar_ISel(const TgIS& gIS);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBS(const TIBSCBS& IBSCBS);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBS_gIBSCBS(const TgIBSCBS& gIBSCBS);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBS_gIBSCBS_gIBSUF(const TgIBSUF& gIBSUF);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBS_gIBSCBS_gIBSMun(const TgIBSMun& gIBSMun);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBS_gIBSCBS_gCBS(const TgCBS& gCBS);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBS_gIBSCBS_gIBSUF_gDif(const TgDif& gDif);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBS_gIBSCBS_gIBSMun_gDif(const TgDifCBS& gDif);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBS_gIBSCBS_gIBSCBSUFMun_gDevTrib(const TgDevTrib& gDevTrib);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBS_gIBSCBS_gIBSCBSUFMun_gRed(const TgRed& gRed);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBS_gIBSCBS_gTribRegular(const TgTribRegular& gTribRegular);
  // gIBSCredPres or gCBSCredPres, as Nome says.
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBS_gIBSCBS_gIBSCBSCredPres(const TgIBSCBSCredPres& CredPres,
                                                                     std::string_view Nome);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBS_gIBSCBSMono(const TgIBSCBSMono& gIBSCBSMono);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBS_gTransfCred(const TgTransfCred& gTransfCred);
  std::unique_ptr<TQuilXmlNode> Gerar_Det_DFeReferenciado(const TDFeReferenciado& DFeReferenciado);
  std::unique_ptr<TQuilXmlNode> Gerar_ISTot(const TISTot& ISTot);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBSTot(const TIBSCBSTot& IBSCBSTot);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBSTot_gIBS(const TgIBSTot& gIBS);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBSTot_gIBS_gIBSUFTot(const TgIBSUFTot& gIBSUFTot);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBSTot_gIBS_gIBSMunTot(const TgIBSMunTot& gIBSMunTot);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBSTot_gCBS(const TgCBSTot& gCBS);
  std::unique_ptr<TQuilXmlNode> Gerar_IBSCBSTot_gMono(const TgMono& gMono);

  // Totals, transport, billing and payment.
  std::unique_ptr<TQuilXmlNode> GerarTotal();
  std::unique_ptr<TQuilXmlNode> GerarTotalICMSTotal();
  std::unique_ptr<TQuilXmlNode> GerarTotalISSQNtot();
  std::unique_ptr<TQuilXmlNode> GerarTotalretTrib();
  std::unique_ptr<TQuilXmlNode> GerarCobr();
  std::unique_ptr<TQuilXmlNode> GerarCobrFat();
  TNFeXmlNodes GerarCobrDup();
  TNFeXmlNodes Gerarpag();
  std::unique_ptr<TQuilXmlNode> GerarTransp();
  std::unique_ptr<TQuilXmlNode> GerarTranspTransporta();
  std::unique_ptr<TQuilXmlNode> GerarTranspRetTransp();
  std::unique_ptr<TQuilXmlNode> GerarTranspVeicTransp();
  TNFeXmlNodes GerarTranspReboque();
  TNFeXmlNodes GerarTranspVol();
  TNFeXmlNodes GerarTranspVolLacres(int IndiceVol);

  // Additional information and the closing groups.
  std::unique_ptr<TQuilXmlNode> GerarInfIntermed();
  std::unique_ptr<TQuilXmlNode> GerarInfAdic();
  TNFeXmlNodes GerarInfAdicObsCont();
  TNFeXmlNodes GerarInfAdicObsFisco();
  TNFeXmlNodes GerarInfAdicProcRef();
  std::unique_ptr<TQuilXmlNode> GerarExporta();
  std::unique_ptr<TQuilXmlNode> GerarCompra();
  std::unique_ptr<TQuilXmlNode> GerarCana();
  TNFeXmlNodes GerarforDia();
  TNFeXmlNodes GerarDeduc();
  std::unique_ptr<TQuilXmlNode> GerarinfRespTec();
  std::unique_ptr<TQuilXmlNode> GerarProtNFe();

  TNFe* FNFe;
  // infNFe.Versao >= 3.10.
  bool FpUsar_tcDe4 = false;
  // The percentages of the tax groups: tcDe4 from layout 3.10, else tcDe2.
  TQuilTipoCampo FormatoValor4ou2 = tcDe2;
  // The unit prices: tcDe10 from layout 2.00, else tcDe4.
  TQuilTipoCampo FormatoValor10ou4 = tcDe4;
  // The 44-digit access key of the last run.
  std::string FpChaveNFe;

private:
  // Raises EQuilNFeException when the writer has no model.
  void ExigirModelo() const;
  void GerarInfNFeSupl(TQuilXmlNode& ANFe);
  bool DeveGerarAssinatura() const;
  // retirada and entrega: Prefixo is the letter of their field IDs.
  std::unique_ptr<TQuilXmlNode> GerarLocal(const TLocal& Local, std::string_view Nome, char Prefixo);
  // An address's cPais: "Conteúdo inválido" for a code not in the list.
  void AlertaCodigoPais(std::string_view ID, int cPais);
  // An observation of the document or of an item: Nome with the field's
  // name in its attribute xCampo (checked here, no field row describes it)
  // and the text in xTexto.
  // gIBSUF, gIBSMun and gCBS: the rate; the deferral (built by the caller,
  // or null), the tax returned and the rate reduction, each when present;
  // the value. Campos: ID, tag and description of the rate, then of the
  // value.
  std::unique_ptr<TQuilXmlNode> GerarParcelaIBSCBS(std::string_view Nome, const std::array<std::string_view, 6>& Campos,
                                                   double Aliquota, std::unique_ptr<TQuilXmlNode> gDif,
                                                   const TgDevTrib& gDevTrib, const TgRed& gRed, double Valor);
  std::unique_ptr<TQuilXmlNode> GerarObservacao(std::string_view Nome, const std::string& xCampo,
                                                const std::string& xTexto, std::string_view IDCampo,
                                                std::string_view IDTexto);

  int FVersao = 0;
  int FIdCSRT = 0;
  std::string FCSRT;
};

}  // namespace quil
