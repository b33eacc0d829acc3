/*
 * Holds the logic behind the settings that document reports share: it registers their published
 * properties during static initialisation, keeps decimal places in range, splits PDF paths into
 * folder and name, and formats item numbers. SetPathPDF and SetNomeDocumento each hand the other
 * the part that is not theirs, already split, so the exchange ends after one step. PathPDF
 * resolves the stored folder again on each read, through a hook that descendants can override. The
 * three Formatar methods share one helper, which takes its mode from the owned TCasasDecimais.
 */
#include "nfe/component/QuilDFeReport.h"

#include <algorithm>
#include <cmath>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilFiles.h"

namespace quil {

namespace {

// The folder part of a file name, with its final delimiter; '' for none.
std::string PastaComDelimitador(std::string_view Arquivo) {
  // The delimiter stays in the result. That lets SetPathPDF recognise a folder: nothing follows
  // the delimiter, so no extension is found.
  const size_t barra = Arquivo.rfind(PathDelim);
  return barra == std::string_view::npos ? std::string() : std::string(Arquivo.substr(0, barra + 1));
}

// The part after the last delimiter, or the whole text when there is none; a value that ends in a
// delimiter gives ''.
std::string NomeDe(std::string_view Arquivo) {
  const size_t barra = Arquivo.rfind(PathDelim);
  return std::string(barra == std::string_view::npos ? Arquivo : Arquivo.substr(barra + 1));
}

// From the last dot of the file name on; '' when the name has none.
std::string ExtensaoDe(std::string_view Arquivo) {
  // Only the file name is searched, so a dot in a folder does not count: with / as delimiter,
  // /v1.2/nota gives '' and /v1.2/nota.pdf gives .pdf.
  const std::string nome = NomeDe(Arquivo);
  const size_t ponto = nome.rfind('.');
  return ponto == std::string::npos ? std::string() : nome.substr(ponto);
}

}  // namespace

// The names stand in the order of the enumerators and must follow any change there. The
// function-local static is built on the first call, so it is ready even when asked for during
// static initialisation.
PTypeInfo PublishedType(TDetFormato) {
  static const PTypeInfo type = EnumType("TDetFormato", {"tdetInteger", "tdetMascara"});
  return type;
}

// PathPDF is published as the value set, as a designer sees it: reading the
// folder in use may create sub-folders and depends on the machine.
bool TQuilDFeReport::Publicar() {
  using R = TQuilDFeReport;
  using C = TCasasDecimais;
  using L = TExpandeLogoMarcaConfig;
  // The && chain stops at the first registration that yields false; the report comes last, after
  // the two classes its sub-component properties refer to. The defaults repeat the member
  // initialisers in the header, such as 5.1 for the right margin and 96 for NovaEscala, so both
  // places have to change together. ArquivoPDF has no setter and is not stored, being a result and
  // not a setting.
  return PublishedClass<C>("TCasasDecimais", "TComponent")
             .Property("Formato", &C::Formato, &C::SetFormato)
             .Default(static_cast<int>(TDetFormato::tdetInteger))
             .Property("qCom", &C::qCom, &C::SetqCom)
             .Default(2)
             .Property("vUnCom", &C::vUnCom, &C::SetvUnCom)
             .Default(2)
             .Property("Aliquota", &C::Aliquota, &C::SetAliquota)
             .Default(2)
             .Property("MaskqCom", &C::MaskqCom, &C::SetMaskqCom)
             .Default(",0.00")
             .Property("MaskvUnCom", &C::MaskvUnCom, &C::SetMaskvUnCom)
             .Default(",0.00")
             .Property("MaskAliquota", &C::MaskAliquota, &C::SetMaskAliquota)
             .Default(",0.00") &&
         PublishedClass<L>("TExpandeLogoMarcaConfig", "TComponent")
             .Property("Altura", &L::Altura, &L::SetAltura)
             .Default(0)
             .Property("Esquerda", &L::Esquerda, &L::SetEsquerda)
             .Default(0)
             .Property("Topo", &L::Topo, &L::SetTopo)
             .Default(0)
             .Property("Largura", &L::Largura, &L::SetLargura)
             .Default(0)
             .Property("Dimensionar", &L::Dimensionar, &L::SetDimensionar)
             .Default(false)
             .Property("Esticar", &L::Esticar, &L::SetEsticar)
             .Default(true) &&
         PublishedClass<R>("TQuilDFeReport", "TQuilComponent")
             .Property("FormularioContinuo", &R::FormularioContinuo, &R::SetFormularioContinuo)
             .Default(false)
             .Property("PathPDF", &R::FPathPDF, &R::SetPathPDF)
             .Default("")
             .Property("UsaSeparadorPathPDF", &R::UsaSeparadorPathPDF, &R::SetUsaSeparadorPathPDF)
             .Default(false)
             .Property("Impressora", &R::Impressora, &R::SetImpressora)
             .Default("")
             .Property("NumCopias", &R::NumCopias, &R::SetNumCopias)
             .Default(1)
             .Property("MostraSetup", &R::MostraSetup, &R::SetMostraSetup)
             .Default(false)
             .Property("MostraPreview", &R::MostraPreview, &R::SetMostraPreview)
             .Default(true)
             .Property("MostraStatus", &R::MostraStatus, &R::SetMostraStatus)
             .Default(true)
             .Property("Logo", &R::Logo, &R::SetLogo)
             .Default("")
             .Property("Usuario", &R::Usuario, &R::SetUsuario)
             .Default("")
             .Property("Site", &R::Site, &R::SetSite)
             .Default("")
             .Property("Email", &R::Email, &R::SetEmail)
             .Default("")
             .Property("Sistema", &R::Sistema, &R::SetSistema)
             .Default(std::string(SistemaPadrao))
             .Property("MargemInferior", &R::MargemInferior, &R::SetMargemInferior)
             .Default(8.0)
             .Property("MargemSuperior", &R::MargemSuperior, &R::SetMargemSuperior)
             .Default(8.0)
             .Property("MargemEsquerda", &R::MargemEsquerda, &R::SetMargemEsquerda)
             .Default(6.0)
             .Property("MargemDireita", &R::MargemDireita, &R::SetMargemDireita)
             .Default(5.1)
             .Property("CasasDecimais", [](const R& r) { return &r.CasasDecimais(); })
             .Property("ExpandeLogoMarca", &R::ExpandeLogoMarca, &R::SetExpandeLogoMarca)
             .Default(false)
             .Property("ExpandeLogoMarcaConfig", [](const R& r) { return &r.ExpandeLogoMarcaConfig(); })
             .Property("NomeDocumento", &R::NomeDocumento, &R::SetNomeDocumento)
             .Default("")
             .Property("AlterarEscalaPadrao", &R::AlterarEscalaPadrao, &R::SetAlterarEscalaPadrao)
             .Default(false)
             .Property("NovaEscala", &R::NovaEscala, &R::SetNovaEscala)
             .Default(96)
             .Property("ArquivoPDF", &R::ArquivoPDF)
             .Stored(false)
             .Property("IndexImpressaoIndividual", &R::IndexImpressaoIndividual, &R::SetIndexImpressaoIndividual)
             .Default(0)
             .Property("IndexImpressaoEventosIndividual", &R::IndexImpressaoEventosIndividual,
                       &R::SetIndexImpressaoEventosIndividual)
             .Default(0);
}

// Initialising this member is what runs Publicar, once per program.
const bool TQuilDFeReport::FPublicado = TQuilDFeReport::Publicar();

// Clamped, not refused: 7 stores 4 and -1 stores 0.
void TCasasDecimais::SetqCom(int AValue) { FqCom = std::clamp(AValue, 0, MaxqCom); }

// Unit values may go to ten decimals, against four for quantities and rates: 12 stores 10.
void TCasasDecimais::SetvUnCom(int AValue) { FvUnCom = std::clamp(AValue, 0, MaxvUnCom); }

void TCasasDecimais::SetAliquota(int AValue) { FAliquota = std::clamp(AValue, 0, MaxAliquota); }

TQuilDFeReport::TQuilDFeReport(TComponent* AOwner)
    : TQuilComponent(AOwner),
      FCasasDecimais(new TCasasDecimais(this)),
      FExpandeLogoMarcaConfig(new TExpandeLogoMarcaConfig(this)) {
  (void)FPublicado;
  // Owned through the component tree, which frees them with the report.
  FCasasDecimais->SetName("CasasDecimais");
  // Both names equal the property names Publicar registers for the sub-components, so a rename
  // touches both places.
  FExpandeLogoMarcaConfig->SetName("ExpandeLogoMarcaConfig");
}

void TQuilDFeReport::SetNumCopias(int AValue) {
  // Zero is accepted: after 3, a 0 is stored but a -1 leaves 3.
  if (AValue >= 0) FNumCopias = AValue;
}

std::string TQuilDFeReport::PathPDF() {
  std::string caminho = Trim(FPathPDF);
  // The default is worked out on each read and never written back, so FPathPDF stays empty and
  // still publishes as unset.
  if (caminho.empty()) caminho = ApplicationPath() + "pdf" + PathDelim;
  // An override may return its folder with or without the final delimiter; the result ends in one
  // either way, ready for a file name.
  if (FUsaSeparadorPathPDF) caminho = PathWithDelim(GetSeparadorPathPDF(caminho));
  return caminho;
}

void TQuilDFeReport::SetPathPDF(std::string_view Value) {
  if (Value == FPathPDF) return;
  std::string pasta = Trim(Value);
  std::string arquivo;
  // With / as delimiter, /notas/a.pdf splits into /notas/ and a.pdf. A last folder with a dot in
  // it needs its final delimiter, because /notas/v1.2 is read as the file v1.2 in /notas/.
  if (!ExtensaoDe(pasta).empty()) {
    arquivo = NomeDe(pasta);
    pasta = PastaComDelimitador(pasta);
  }
  if (!pasta.empty()) FPathPDF = PathWithDelim(pasta);
  // The name passed on has no folder left in it, so SetNomeDocumento does not call back.
  if (!arquivo.empty()) SetNomeDocumento(arquivo);
}

void TQuilDFeReport::SetNomeDocumento(std::string_view Value) {
  if (Value == FNomeDocumento) return;
  std::string nome(Value);
  const std::string pasta = PastaComDelimitador(nome);
  if (!pasta.empty()) {
    // The folder ends in its delimiter and shows no extension, so SetPathPDF stores it without
    // touching the name. /notas/a ends as folder /notas/ and name a.pdf, while /notas/ alone
    // leaves the name empty.
    SetPathPDF(pasta);
    nome = NomeDe(nome);
  }
  // No name at all stays empty: ".pdf" alone names no document.
  if (!nome.empty() && ExtensaoDe(nome).empty()) nome += ".pdf";
  FNomeDocumento = nome;
}

// UsaSeparadorPathPDF therefore changes nothing until a descendant overrides this, as
// TQuilDFeDANFeReport does.
std::string TQuilDFeReport::GetSeparadorPathPDF(std::string_view aInitialPath) { return std::string(aInitialPath); }

std::string TQuilDFeReport::FormatarComCasas(double dValor, int Casas, const std::string& Mascara) const {
  // In mask mode Casas is ignored; in the other mode the mask is built from Casas and the stored
  // one is ignored.
  const bool porMascara = FCasasDecimais->Formato() == TDetFormato::tdetMascara;
  return FormatFloatBr(dValor, porMascara ? Mascara : FloatMask(Casas, true));
}

std::string TQuilDFeReport::FormatarQuantidade(double dValor, bool dForcarDecimais) const {
  const bool temFracao = dValor - std::trunc(dValor) > 0;
  // This way out skips decimals and mask alike: 12 prints as 12, while 12.5 with two decimals goes
  // on and gives 12,50, as does 12 with dForcarDecimais, giving 12,00.
  if (!temFracao && !dForcarDecimais) return FloatToStr(dValor);
  return FormatarComCasas(dValor, FCasasDecimais->qCom(), FCasasDecimais->MaskqCom());
}

std::string TQuilDFeReport::FormatarValorUnitario(double dValor) const {
  // Whole values get no short form here, unlike quantities: 12 with two decimals gives 12,00.
  return FormatarComCasas(dValor, FCasasDecimais->vUnCom(), FCasasDecimais->MaskvUnCom());
}

std::string TQuilDFeReport::FormatarAliquota(double dValor) const {
  return FormatarComCasas(dValor, FCasasDecimais->Aliquota(), FCasasDecimais->MaskAliquota());
}

}  // namespace quil
