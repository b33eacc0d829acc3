#pragma once
// Validation and display masks of Brazilian document numbers: one component
// that cleans a document text, runs the check of its kind and reports by a
// Boolean, a message, an event and optionally an exception; free functions
// for single calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/util/QuilBase.h"
#include "foundation/validators/QuilCalcDigito.h"

namespace quil {

enum class TQuilValTipoDocto : uint8_t {
  docCPF,
  docCNPJ,
  docUF,
  docInscEst,
  docNumCheque,
  docPIS,
  docCEP,
  docCartaoCredito,
  docSuframa,
  docGTIN,
  docRenavam,
  docEmail,
  docCNH,
  docPrefixoGTIN,
  docCAEPF,
  docPlacaMercosul,
  docCNS,
};

using TQuilValidadorMsg = std::function<void(const std::string& Mensagem)>;

class TQuilValidador : public TQuilComponent {
public:
  explicit TQuilValidador(TComponent* AOwner = nullptr);
  ~TQuilValidador() override;
  TQuilValidador(const TQuilValidador&) = delete;
  TQuilValidador& operator=(const TQuilValidador&) = delete;

  // Characters dropped from Documento when it is cleaned.
  const std::string& IgnorarChar() const { return FIgnorarChar; }
  void SetIgnorarChar(std::string_view v) { FIgnorarChar = v; }
  const std::string& Documento() const { return FDocumento; }
  void SetDocumento(std::string_view v);
  // The state of a registration or postal code.
  const std::string& Complemento() const { return FComplemento; }
  void SetComplemento(std::string_view v) { FComplemento = v; }
  const std::string& DoctoValidado() const { return FDoctoValidado; }
  std::string MsgErro() const;
  bool RaiseExcept() const { return FRaiseExcept; }
  void SetRaiseExcept(bool v) { FRaiseExcept = v; }
  const TQuilValidadorMsg& OnMsgErro() const { return FOnMsgErro; }
  void SetOnMsgErro(TQuilValidadorMsg v) { FOnMsgErro = std::move(v); }
  TQuilValTipoDocto TipoDocto() const { return FTipoDocto; }
  void SetTipoDocto(TQuilValTipoDocto v) { FTipoDocto = v; }
  bool PermiteVazio() const { return FPermiteVazio; }
  void SetPermiteVazio(bool v) { FPermiteVazio = v; }
  // The checks left-pad (or cut) the document to the length of its kind.
  bool AjustarTamanho() const { return FAjustarTamanho; }
  void SetAjustarTamanho(bool v) { FAjustarTamanho = v; }
  // The shared calculator; the component owns whatever it holds, and a null
  // calculator is replaced by a fresh one so the checks always have one.
  TQuilCalcDigito& Modulo() { return *FModulo; }
  void SetModulo(std::unique_ptr<TQuilCalcDigito> v);
  // Messages of a wrong check digit carry the computed digit.
  bool ExibeDigitoCorreto() const { return FExibeDigitoCorreto; }
  void SetExibeDigitoCorreto(bool v) { FExibeDigitoCorreto = v; }
  const std::string& DigitoCalculado() const { return FDigitoCalculado; }

  std::string LimpaDocto(std::string_view AString) const;
  bool Validar();
  std::string Formatar() const;

  // The checks of each kind. They start from a non-empty cleaned document,
  // report only through MsgErro (and DigitoCalculado) and never raise.
  void ValidarCPF();
  void ValidarCNPJ();
  void ValidarUF(std::string_view UF);
  void ValidarIE();
  void ValidarCheque();
  void ValidarPIS();
  void ValidarCEP();
  void ValidarCartaoCredito();
  void ValidarSuframa();
  void ValidarGTIN();
  void ValidarRenavam();
  void ValidarEmail();
  void ValidarCNH();
  void ValidarPrefixoGTIN();
  void ValidarCAEPF();
  void ValidarPlaca();
  void ValidarCNS();

private:
  // Pads (or cuts) DoctoValidado to the kind's length when AjustarTamanho is set.
  void AjustarDocto(int Tamanho);
  // A wrong check digit: the message, then with ExibeDigitoCorreto the suffix
  // and the computed digit.
  void SetErroDigito(std::string_view Mensagem, std::string_view Sufixo);
  // The standard modulus-11 digit of a text on the shared calculator.
  int32_t DigitoPadrao(std::string_view Texto);

  std::string FIgnorarChar = "./-";
  std::string FDocumento;
  std::string FComplemento;
  std::string FDoctoValidado;
  std::string FMsgErro;
  bool FRaiseExcept = false;
  TQuilValidadorMsg FOnMsgErro;
  TQuilValTipoDocto FTipoDocto = TQuilValTipoDocto::docCPF;
  bool FPermiteVazio = false;
  bool FAjustarTamanho = false;
  std::unique_ptr<TQuilCalcDigito> FModulo;
  bool FExibeDigitoCorreto = false;
  std::string FDigitoCalculado;
};

// Single calls: '' when the document is valid, else the message.
std::string ValidarDocumento(TQuilValTipoDocto TipoDocto, std::string_view Documento,
                             std::string_view Complemento = "");
std::string ValidarCPF(std::string_view Documento);
std::string ValidarCNPJ(std::string_view Documento);
std::string ValidarIE(std::string_view AIE, std::string_view AUF);
std::string ValidarGTIN(std::string_view Documento);
std::string ValidarPrefixoGTIN(std::string_view Documento);
std::string ValidarCNPJouCPF(std::string_view Documento);

// Display masks; none of them validates.
std::string FormatarCPF(std::string_view AValue);
std::string FormatarCNPJ(std::string_view AValue);
std::string FormatarCAEPF(std::string_view AValue);
std::string FormatarCNPJouCPF(std::string_view AValue);
std::string FormatarPlaca(std::string_view AValue);
std::string FormatarCheque(std::string_view AValue);
std::string FormatarPIS(std::string_view AValue);
std::string FormatarCEP(std::string_view AValue);
std::string FormatarSUFRAMA(std::string_view AValue);
std::string FormatarIE(std::string_view AValue, std::string_view UF);
std::string MascaraIE(std::string_view AValue, std::string_view UF);
// Fills the '*' places of the mask from the right with the characters of the
// trimmed value; places left over get '0', surplus characters drop at the left.
std::string FormatarMascaraNumerica(std::string_view ANumValue, std::string_view Mascara);

}  // namespace quil
