#pragma once
// The settings every document report shares: printer, copies, preview, the
// folder and name of the PDF it writes, logo, margins and the decimal places
// of quantities, unit values and rates, with the formatting that uses them.
// Concrete reports descend from it; it prints nothing itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/util/QuilBase.h"

namespace quil {

// How item numbers are shaped: by a number of decimals or by an explicit mask.
enum class TDetFormato : std::uint8_t { tdetInteger, tdetMascara };

// The decimal places of the item columns. A number outside its range stores
// the nearest bound.
class TCasasDecimais : public TComponent {
public:
  using TComponent::TComponent;

  static constexpr int MaxqCom = 4;
  static constexpr int MaxvUnCom = 10;
  static constexpr int MaxAliquota = 4;

  TDetFormato Formato() const { return FFormato; }
  void SetFormato(TDetFormato AValue) { FFormato = AValue; }
  int qCom() const { return FqCom; }
  void SetqCom(int AValue);
  int vUnCom() const { return FvUnCom; }
  void SetvUnCom(int AValue);
  int Aliquota() const { return FAliquota; }
  void SetAliquota(int AValue);
  const std::string& MaskqCom() const { return FMaskqCom; }
  void SetMaskqCom(std::string_view AValue) { FMaskqCom = AValue; }
  const std::string& MaskvUnCom() const { return FMaskvUnCom; }
  void SetMaskvUnCom(std::string_view AValue) { FMaskvUnCom = AValue; }
  const std::string& MaskAliquota() const { return FMaskAliquota; }
  void SetMaskAliquota(std::string_view AValue) { FMaskAliquota = AValue; }

private:
  TDetFormato FFormato = TDetFormato::tdetInteger;
  int FqCom = 2;
  int FvUnCom = 2;
  int FAliquota = 2;
  std::string FMaskqCom{",0.00"};
  std::string FMaskvUnCom{",0.00"};
  std::string FMaskAliquota{",0.00"};
};

// Where and how an expanded logo is drawn.
class TExpandeLogoMarcaConfig : public TComponent {
public:
  using TComponent::TComponent;

  int Altura() const { return FAltura; }
  void SetAltura(int AValue) { FAltura = AValue; }
  int Esquerda() const { return FEsquerda; }
  void SetEsquerda(int AValue) { FEsquerda = AValue; }
  int Topo() const { return FTopo; }
  void SetTopo(int AValue) { FTopo = AValue; }
  int Largura() const { return FLargura; }
  void SetLargura(int AValue) { FLargura = AValue; }
  bool Dimensionar() const { return FDimensionar; }
  void SetDimensionar(bool AValue) { FDimensionar = AValue; }
  bool Esticar() const { return FEsticar; }
  void SetEsticar(bool AValue) { FEsticar = AValue; }

private:
  int FAltura = 0;
  int FEsquerda = 0;
  int FTopo = 0;
  int FLargura = 0;
  bool FDimensionar = false;
  bool FEsticar = true;
};

class TQuilDFeReport : public TQuilComponent {
public:
  // The footer a report prints unless told otherwise.
  static constexpr std::string_view SistemaPadrao = "Projeto Quil";

  // Owns the sub-components "CasasDecimais" and "ExpandeLogoMarcaConfig".
  explicit TQuilDFeReport(TComponent* AOwner = nullptr);

  bool FormularioContinuo() const { return FFormularioContinuo; }
  void SetFormularioContinuo(bool AValue) { FFormularioContinuo = AValue; }

  // The trimmed folder (the application's "pdf" folder when none is set);
  // with UsaSeparadorPathPDF, the sub-folder GetSeparadorPathPDF makes of it.
  std::string PathPDF();
  // A value with an extension is a folder and a file name: the folder is
  // stored, the name becomes NomeDocumento. A value without a folder keeps
  // the stored one.
  void SetPathPDF(std::string_view Value);
  bool UsaSeparadorPathPDF() const { return FUsaSeparadorPathPDF; }
  void SetUsaSeparadorPathPDF(bool AValue) { FUsaSeparadorPathPDF = AValue; }

  const std::string& Impressora() const { return FImpressora; }
  void SetImpressora(std::string_view AValue) { FImpressora = AValue; }
  int NumCopias() const { return FNumCopias; }
  // A negative number keeps the one held.
  void SetNumCopias(int AValue);
  bool MostraSetup() const { return FMostraSetup; }
  void SetMostraSetup(bool AValue) { FMostraSetup = AValue; }
  bool MostraPreview() const { return FMostraPreview; }
  void SetMostraPreview(bool AValue) { FMostraPreview = AValue; }
  bool MostraStatus() const { return FMostraStatus; }
  void SetMostraStatus(bool AValue) { FMostraStatus = AValue; }

  const std::string& Logo() const { return FLogo; }
  void SetLogo(std::string_view AValue) { FLogo = AValue; }
  const std::string& Usuario() const { return FUsuario; }
  void SetUsuario(std::string_view AValue) { FUsuario = AValue; }
  const std::string& Site() const { return FSite; }
  void SetSite(std::string_view AValue) { FSite = AValue; }
  const std::string& Email() const { return FEmail; }
  void SetEmail(std::string_view AValue) { FEmail = AValue; }
  const std::string& Sistema() const { return FSistema; }
  void SetSistema(std::string_view AValue) { FSistema = AValue; }

  // Margins in millimetres.
  double MargemInferior() const { return FMargemInferior; }
  void SetMargemInferior(double AValue) { FMargemInferior = AValue; }
  double MargemSuperior() const { return FMargemSuperior; }
  void SetMargemSuperior(double AValue) { FMargemSuperior = AValue; }
  double MargemEsquerda() const { return FMargemEsquerda; }
  void SetMargemEsquerda(double AValue) { FMargemEsquerda = AValue; }
  double MargemDireita() const { return FMargemDireita; }
  void SetMargemDireita(double AValue) { FMargemDireita = AValue; }

  TCasasDecimais& CasasDecimais() const { return *FCasasDecimais; }
  bool ExpandeLogoMarca() const { return FExpandeLogoMarca; }
  void SetExpandeLogoMarca(bool AValue) { FExpandeLogoMarca = AValue; }
  TExpandeLogoMarcaConfig& ExpandeLogoMarcaConfig() const { return *FExpandeLogoMarcaConfig; }

  const std::string& NomeDocumento() const { return FNomeDocumento; }
  // A folder in the value goes to PathPDF; a name without extension gets
  // ".pdf".
  void SetNomeDocumento(std::string_view Value);

  bool AlterarEscalaPadrao() const { return FAlterarEscalaPadrao; }
  void SetAlterarEscalaPadrao(bool AValue) { FAlterarEscalaPadrao = AValue; }
  int NovaEscala() const { return FNovaEscala; }
  void SetNovaEscala(int AValue) { FNovaEscala = AValue; }

  // The file name of the last PDF written.
  const std::string& ArquivoPDF() const { return FArquivoPDF; }

  // The document, and the event, a report prints while it prints one at a time.
  int IndexImpressaoIndividual() const { return FIndexImpressaoIndividual; }
  void SetIndexImpressaoIndividual(int AValue) { FIndexImpressaoIndividual = AValue; }
  int IndexImpressaoEventosIndividual() const { return FIndexImpressaoEventosIndividual; }
  void SetIndexImpressaoEventosIndividual(int AValue) { FIndexImpressaoEventosIndividual = AValue; }

  // The folder PathPDF gives when UsaSeparadorPathPDF is on; here the
  // initial path itself.
  virtual std::string GetSeparadorPathPDF(std::string_view aInitialPath);
  // A whole value prints as the locale's plain number unless dForcarDecimais;
  // otherwise the value in Brazilian format with the quantity's decimals or mask.
  virtual std::string FormatarQuantidade(double dValor, bool dForcarDecimais) const;
  // Always in Brazilian format, with the unit value's or the rate's decimals or mask.
  virtual std::string FormatarValorUnitario(double dValor) const;
  virtual std::string FormatarAliquota(double dValor) const;

protected:
  void SetArquivoPDF(std::string_view AValue) { FArquivoPDF = AValue; }

private:
  // Registers the published properties of the report and its sub-components.
  static bool Publicar();
  static const bool FPublicado;

  // The Brazilian text of dValor with the mask Formato picks.
  std::string FormatarComCasas(double dValor, int Casas, const std::string& Mascara) const;

  bool FFormularioContinuo = false;
  std::string FPathPDF;
  bool FUsaSeparadorPathPDF = false;
  std::string FImpressora;
  int FNumCopias = 1;
  bool FMostraSetup = false;
  bool FMostraPreview = true;
  bool FMostraStatus = true;
  std::string FLogo;
  std::string FUsuario;
  std::string FSite;
  std::string FEmail;
  std::string FSistema{SistemaPadrao};
  double FMargemInferior = 8;
  double FMargemSuperior = 8;
  double FMargemEsquerda = 6;
  double FMargemDireita = 5.1;
  TCasasDecimais* FCasasDecimais;  // owned as a sub-component
  bool FExpandeLogoMarca = false;
  TExpandeLogoMarcaConfig* FExpandeLogoMarcaConfig;  // owned as a sub-component
  std::string FNomeDocumento;
  bool FAlterarEscalaPadrao = false;
  int FNovaEscala = 96;
  std::string FArquivoPDF;
  int FIndexImpressaoIndividual = 0;
  int FIndexImpressaoEventosIndividual = 0;
};

}  // namespace quil
