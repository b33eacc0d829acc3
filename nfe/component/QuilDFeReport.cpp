#include "nfe/component/QuilDFeReport.h"

#include <algorithm>
#include <cmath>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilFiles.h"

namespace quil {

namespace {

// The folder part of a file name, with its final delimiter; '' for none.
std::string PastaDe(std::string_view Arquivo) {
  const size_t barra = Arquivo.rfind(PathDelim);
  return barra == std::string_view::npos ? std::string() : std::string(Arquivo.substr(0, barra + 1));
}

std::string NomeDe(std::string_view Arquivo) {
  const size_t barra = Arquivo.rfind(PathDelim);
  return std::string(barra == std::string_view::npos ? Arquivo : Arquivo.substr(barra + 1));
}

// From the last dot of the file name on; '' when the name has none.
std::string ExtensaoDe(std::string_view Arquivo) {
  const std::string nome = NomeDe(Arquivo);
  const size_t ponto = nome.rfind('.');
  return ponto == std::string::npos ? std::string() : nome.substr(ponto);
}

}  // namespace

void TCasasDecimais::SetqCom(int AValue) { FqCom = std::clamp(AValue, 0, MaxqCom); }

void TCasasDecimais::SetvUnCom(int AValue) { FvUnCom = std::clamp(AValue, 0, MaxvUnCom); }

void TCasasDecimais::SetAliquota(int AValue) { FAliquota = std::clamp(AValue, 0, MaxAliquota); }

TQuilDFeReport::TQuilDFeReport(TComponent* AOwner)
    : TQuilComponent(AOwner),
      FCasasDecimais(new TCasasDecimais(this)),
      FExpandeLogoMarcaConfig(new TExpandeLogoMarcaConfig(this)) {
  // Owned through the component tree, which frees them with the report.
  FCasasDecimais->SetName("CasasDecimais");
  FExpandeLogoMarcaConfig->SetName("ExpandeLogoMarcaConfig");
}

void TQuilDFeReport::SetNumCopias(int AValue) {
  if (AValue >= 0) FNumCopias = AValue;
}

std::string TQuilDFeReport::PathPDF() {
  std::string caminho = Trim(FPathPDF);
  if (caminho.empty()) caminho = ApplicationPath() + "pdf" + PathDelim;
  if (FUsaSeparadorPathPDF) caminho = PathWithDelim(GetSeparadorPathPDF(caminho));
  return caminho;
}

void TQuilDFeReport::SetPathPDF(std::string_view Value) {
  if (Value == FPathPDF) return;
  std::string pasta = Trim(Value);
  std::string arquivo;
  if (!ExtensaoDe(pasta).empty()) {
    arquivo = NomeDe(pasta);
    pasta = PastaDe(pasta);
  }
  if (!pasta.empty()) FPathPDF = PathWithDelim(pasta);
  if (!arquivo.empty()) SetNomeDocumento(arquivo);
}

void TQuilDFeReport::SetNomeDocumento(std::string_view Value) {
  if (Value == FNomeDocumento) return;
  std::string nome(Value);
  const std::string pasta = PastaDe(nome);
  if (!pasta.empty()) {
    SetPathPDF(pasta);
    nome = NomeDe(nome);
  }
  // No name at all stays empty: ".pdf" alone names no document.
  if (!nome.empty() && ExtensaoDe(nome).empty()) nome += ".pdf";
  FNomeDocumento = nome;
}

std::string TQuilDFeReport::GetSeparadorPathPDF(std::string_view aInitialPath) { return std::string(aInitialPath); }

std::string TQuilDFeReport::FormatarComCasas(double dValor, int Casas, const std::string& Mascara) const {
  const bool porMascara = FCasasDecimais->Formato() == TDetFormato::tdetMascara;
  return FormatFloatBr(dValor, porMascara ? Mascara : FloatMask(Casas, true));
}

std::string TQuilDFeReport::FormatarQuantidade(double dValor, bool dForcarDecimais) const {
  const bool temFracao = dValor - std::trunc(dValor) > 0;
  if (!temFracao && !dForcarDecimais) return FloatToStr(dValor);
  return FormatarComCasas(dValor, FCasasDecimais->qCom(), FCasasDecimais->MaskqCom());
}

std::string TQuilDFeReport::FormatarValorUnitario(double dValor) const {
  return FormatarComCasas(dValor, FCasasDecimais->vUnCom(), FCasasDecimais->MaskvUnCom());
}

std::string TQuilDFeReport::FormatarAliquota(double dValor) const {
  return FormatarComCasas(dValor, FCasasDecimais->Aliquota(), FCasasDecimais->MaskAliquota());
}

}  // namespace quil
