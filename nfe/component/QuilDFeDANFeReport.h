#pragma once
// The base of DANFE reports, the printed form of NF-e and NFC-e documents,
// of their events and of number voidings. It links itself to an NF-e
// component (both sides keep the link), declares the print operations, which
// raise here until a concrete layout implements them, and offers the texts a
// layout builds its item and additional-information columns from.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/EnumSet.h"
#include "nfe/component/NFeInterfaces.h"
#include "nfe/component/QuilDFeReport.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/model/ConversaoImpostos.h"
#include "nfe/model/NFe.h"

namespace quil {

// Where the approximate taxes are printed.
enum class TqmtTributos : std::uint8_t { trbNenhum, trbNormal, trbSeparadamente };

// Where an item's additional information is printed.
enum class TinfAdcProd : std::uint8_t { infNenhum, infDescricao, infSeparadamente };

// What the net value of an item takes into account besides the product value.
enum TValorLiquido : std::uint8_t { TVLFrete, TVLDesconto, TVLOutros, TVLSeguros };

using TValorLiquidoFlag = TEnumSet<TValorLiquido>;

class TQuilDFeDANFeReport : public TQuilDFeReport, public IDANFeReport {
public:
  explicit TQuilDFeDANFeReport(TComponent* AOwner = nullptr);
  // Leaves the linked component without a report.
  ~TQuilDFeDANFeReport() override;

  // --- The link to the NF-e component -----------------------------------------------

  TQuilNFe* QuilNFe() const override { return FQuilNFe; }
  // Any component may be given; one that is no NF-e component raises
  // EQuilNFeException. The component given takes this report as its DANFE,
  // the one left behind loses it.
  void SetQuilNFe(TComponent* Value) override;

  // --- Settings ----------------------------------------------------------------------

  bool ImprimeTotalLiquido() const { return FImprimeTotalLiquido; }
  void SetImprimeTotalLiquido(bool AValue) { FImprimeTotalLiquido = AValue; }
  const std::string& Protocolo() const { return FProtocolo; }
  void SetProtocolo(std::string_view AValue) { FProtocolo = AValue; }
  // On while the cancelled form prints.
  bool Cancelada() const { return FCancelada; }
  void SetCancelada(bool AValue) { FCancelada = AValue; }
  bool ImprimeCodigoEan() const { return FImprimeCodigoEan; }
  void SetImprimeCodigoEan(bool AValue) { FImprimeCodigoEan = AValue; }
  bool ImprimeInfContr() const { return FImprimeInfContr; }
  void SetImprimeInfContr(bool AValue) { FImprimeInfContr = AValue; }
  bool ExibeICMSDesoneradoComoDesconto() const { return FExibeICMSDesoneradoComoDesconto; }
  void SetExibeICMSDesoneradoComoDesconto(bool AValue) { FExibeICMSDesoneradoComoDesconto = AValue; }
  // The approximate taxes, with their source and key.
  Currency vTribFed() const { return FvTribFed; }
  void SetvTribFed(Currency AValue) { FvTribFed = AValue; }
  Currency vTribEst() const { return FvTribEst; }
  void SetvTribEst(Currency AValue) { FvTribEst = AValue; }
  Currency vTribMun() const { return FvTribMun; }
  void SetvTribMun(Currency AValue) { FvTribMun = AValue; }
  const std::string& FonteTributos() const { return FFonteTributos; }
  void SetFonteTributos(std::string_view AValue) { FFonteTributos = AValue; }
  const std::string& ChaveTributos() const { return FChaveTributos; }
  void SetChaveTributos(std::string_view AValue) { FChaveTributos = AValue; }
  TqmtTributos ImprimeTributos() const { return FImprimeTributos; }
  void SetImprimeTributos(TqmtTributos AValue) { FImprimeTributos = AValue; }
  bool QuebraLinhaEmDetalhamentos() const { return FQuebraLinhaEmDetalhamentos; }
  void SetQuebraLinhaEmDetalhamentos(bool AValue) { FQuebraLinhaEmDetalhamentos = AValue; }
  bool ExibeTotalTributosItem() const { return FExibeTotalTributosItem; }
  void SetExibeTotalTributosItem(bool AValue) { FExibeTotalTributosItem = AValue; }
  TinfAdcProd ExibeInforAdicProduto() const { return FExibeInforAdicProduto; }
  void SetExibeInforAdicProduto(TinfAdcProd AValue) { FExibeInforAdicProduto = AValue; }
  bool ImprimeNomeFantasia() const { return FImprimeNomeFantasia; }
  void SetImprimeNomeFantasia(bool AValue) { FImprimeNomeFantasia = AValue; }
  TqmtTipoImpressao TipoDANFE() const override { return FTipoDANFE; }
  virtual void SetTipoDANFE(TqmtTipoImpressao AValue);
  bool ImprimeXPedNItemPed() const { return FImprimeXPedNItemPed; }
  void SetImprimeXPedNItemPed(bool AValue) { FImprimeXPedNItemPed = AValue; }

  std::string ArquivoPDF() const override { return TQuilDFeReport::ArquivoPDF(); }

  // --- Printing (a null ANFe means every document of the linked component) ----------

  void ImprimirDANFE(TNFe* ANFe = nullptr) override;
  // ImprimirDANFE with Cancelada on, which is off again afterwards whatever happens.
  void ImprimirDANFECancelado(TNFe* ANFe = nullptr) override;
  void ImprimirDANFEResumido(TNFe* ANFe = nullptr) override;
  void ImprimirDANFEPDF(TNFe* ANFe = nullptr) override;
  void ImprimirDANFEPDF(TStream& AStream, TNFe* ANFe = nullptr) override;
  void ImprimirDANFEResumidoPDF(TNFe* ANFe = nullptr) override;
  void ImprimirDANFEResumidoPDF(TStream& AStream, TNFe* ANFe = nullptr) override;
  void ImprimirEVENTO(TNFe* ANFe = nullptr) override;
  void ImprimirEVENTOPDF(TNFe* ANFe = nullptr) override;
  void ImprimirEVENTOPDF(TStream& AStream, TNFe* ANFe = nullptr) override;
  void ImprimirINUTILIZACAO(TNFe* ANFe = nullptr) override;
  void ImprimirINUTILIZACAOPDF(TNFe* ANFe = nullptr) override;
  void ImprimirINUTILIZACAOPDF(TStream& AStream, TNFe* ANFe = nullptr) override;

  // --- Folders ------------------------------------------------------------------------

  // The document folder of the linked component's file settings under
  // aInitialPath, for the document at IndexImpressaoIndividual; the path
  // itself without a component or without documents.
  std::string GetSeparadorPathPDF(std::string_view aInitialPath) override;

  // --- Texts --------------------------------------------------------------------------

  // The linked component's stand-in for a line break inside values; "|"
  // without one.
  std::string CaractereQuebraDeLinha() const;
  // CR LF when QuebraLinhaEmDetalhamentos, else " - ".
  virtual std::string SeparadorDetalhamentos() const;
  virtual std::string ManterCodigo(std::string_view scEAN, std::string_view scProd) const;
  virtual std::string ManterNomeImpresso(std::string_view sXNome, std::string_view sXFant) const;
  virtual std::string ManterUnidades(std::string_view sUCom, std::string_view sUTrib) const;
  virtual std::string ManterQuantidades(double dQCom, double dQTrib) const;
  virtual std::string ManterValoresUnitarios(double dVCom, double dVTrib) const;
  virtual std::string ManterInfAdFisco(const TNFe& ANFe) const;
  // " CNPJ: " or " CPF: " and the formatted number; '' for no number.
  virtual std::string TrataDocumento(std::string_view sCNPJCPF) const;
  virtual std::string ManterinfAdProd(const TNFe& aNFE, int inItem) const;
  virtual std::string ManterXPedNItemPed(const TNFe& aNFE, int inItem) const;
  virtual std::string ManterInfCompl(const TNFe& ANFe) const;
  virtual std::string ManterInfContr(const TNFe& ANFe) const;
  virtual std::string ManterObsFisco(const TNFe& ANFe) const;
  virtual std::string ManterProcreferenciado(const TNFe& ANFe) const;
  virtual std::string ManterVprod(Currency dVProd, Currency dvDesc) const;
  virtual std::string ManterCst(TqmtCRT dCRT, TqmtCSOSNIcms dCSOSN, TqmtCSTIcms dCST) const;
  virtual std::string ManterdvTotTrib(Currency dvTotTrib) const;
  // The product's description with its additional information and order.
  std::string ManterXProd(const TNFe& aNFE, int inItem) const;

  // --- Values (an item out of range gives 0) -----------------------------------------

  Currency CalcularValorLiquidoItem(const TNFe& ANFE, int ANItem, TValorLiquidoFlag ATipoCalculo) const;
  Currency CalcularValorLiquidoItem(const TNFe& ANFE, int ANItem) const;
  Currency CalcularValorDescontoItem(const TNFe& ANFE, int ANItem) const;
  Currency CalcularValorDescontoTotal(const TNFe& ANFE) const;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Whether IndexImpressaoIndividual counts documents from 1 instead of 0;
  // layouts that count from 1 say so.
  virtual bool IndiceImpressaoIndividualDeUm() const { return false; }
  // Raises EQuilNFeException: the operation is not implemented by this class.
  [[noreturn]] void ErroAbstract(std::string_view NomeProcedure) const;

private:
  static const bool FPublicado;

  // The item, or null when ANItem is out of range.
  static const TDetCollectionItem* Item(const TNFe& ANFE, int ANItem);

  TQuilNFe* FQuilNFe = nullptr;
  bool FImprimeTotalLiquido = false;
  std::string FProtocolo;
  bool FCancelada = false;
  bool FImprimeCodigoEan = false;
  bool FImprimeInfContr = true;
  bool FExibeICMSDesoneradoComoDesconto = false;
  Currency FvTribFed;
  Currency FvTribEst;
  Currency FvTribMun;
  std::string FFonteTributos;
  std::string FChaveTributos;
  TqmtTributos FImprimeTributos = TqmtTributos::trbNormal;
  bool FQuebraLinhaEmDetalhamentos = true;
  bool FExibeTotalTributosItem = false;
  TinfAdcProd FExibeInforAdicProduto = TinfAdcProd::infDescricao;
  bool FImprimeNomeFantasia = false;
  TqmtTipoImpressao FTipoDANFE = TqmtTipoImpressao::tiRetrato;
  bool FImprimeXPedNItemPed = false;
};

}  // namespace quil
