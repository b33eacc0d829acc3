#include "xml/QuilXmlBase.h"

#include <array>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilStrings.h"

namespace quil {

TObterConteudoTagProc OnObterConteudoTag = nullptr;

int CasasDecimais(TQuilTipoCampo Tipo) {
  switch (Tipo) {
    case tcDe2:
      return 2;
    case tcDe3:
      return 3;
    case tcDe4:
      return 4;
    case tcDe5:
      return 5;
    case tcDe6:
      return 6;
    case tcDe7:
      return 7;
    case tcDe8:
      return 8;
    case tcDe10:
      return 10;
    default:
      return 0;
  }
}

namespace {

// Hours and minutes must be numbers; seconds that are not count as 0.
TDateTime HoraDosCaracteres(std::string_view Texto, int PosHora, int PosMinuto, int PosSegundo) {
  return EncodeTime(StrToInt(Copy(Texto, PosHora, 2)), StrToInt(Copy(Texto, PosMinuto, 2)),
                    StrToIntDef(Copy(Texto, PosSegundo, 2), 0), 0);
}

}  // namespace

Variant ObterConteudoTag(TQuilXmlNode* ANode, TQuilTipoCampo Tipo) {
  const std::string texto = ANode != nullptr ? Trim(ANode->Content()) : std::string();
  const bool floatIsIntString = ANode != nullptr && ANode->FloatIsIntString();
  if (OnObterConteudoTag != nullptr) {
    Variant result;
    bool tratado = false;
    OnObterConteudoTag(ANode, Tipo, texto, result, tratado);
    if (tratado) return result;
  }
  const auto data = [&](std::string_view formato) {
    return Variant::FromDate(texto.empty() ? 0 : EncodeDataHora(texto, formato));
  };
  switch (Tipo) {
    case tcStr:
    case tcEsp:
    case tcStrOrig:
    case tcNumStr:
      return Variant(texto);
    case tcInt:
      return Variant(texto.empty() ? 0 : StrToIntDef(OnlyNumber(texto), 0));
    case tcInt64:
      return Variant(texto.empty() ? int64_t{0} : StrToInt64Def(OnlyNumber(texto), 0));
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe5:
    case tcDe6:
    case tcDe7:
    case tcDe8:
    case tcDe10:
      return Variant(floatIsIntString ? StringDecimalToFloat(texto, CasasDecimais(Tipo)) : StringToFloatDef(texto, 0));
    case tcHor:
      return Variant::FromDate(texto.empty() ? 0 : HoraDosCaracteres(texto, 1, 4, 7));
    case tcHorCFe:
      return Variant::FromDate(texto.empty() ? 0 : HoraDosCaracteres(texto, 1, 3, 5));
    case tcDatVcto:
      return data("DD/MM/YYYY");
    case tcDatUSA:
      return data("MM/DD/YYYY");
    case tcDat:
    case tcDatHor:
    case tcDatCFe:
    case tcDatHorCFe:
      return data("YYYY/MM/DD");
    case tcBool:
      return Variant(!texto.empty() && NormatizarBoolean(texto) == "True");
  }
  throw Exception("Node <" + (ANode != nullptr ? ANode->Name() : std::string()) + "> com conteúdo inválido. " + texto);
}

std::string ObterConteudoTag(const TQuilXmlAttribute* AAtt) {
  return AAtt != nullptr ? Trim(AAtt->Content()) : std::string();
}

std::string ObterConteudoTagCNPJCPF(TQuilXmlNode* ANode) {
  std::string result = VarToStr(ObterConteudoTag(ANode->Childrens().Find("CNPJ"), tcStr));
  if (Trim(result).empty()) result = VarToStr(ObterConteudoTag(ANode->Childrens().Find("CPF"), tcStr));
  return result;
}

void LerSignature(TQuilXmlNode* ASignatureNode, TSignature& Signature) {
  if (ASignatureNode == nullptr) return;
  const auto filho = [](TQuilXmlNode* node, std::string_view nome) -> TQuilXmlNode* {
    return node != nullptr ? node->Childrens().FindAnyNs(nome) : nullptr;
  };
  const auto texto = [](TQuilXmlNode* node) { return VarToStr(ObterConteudoTag(node, tcStr)); };
  TQuilXmlNode* reference = filho(filho(ASignatureNode, "SignedInfo"), "Reference");
  TQuilXmlNode* x509Data = filho(filho(ASignatureNode, "KeyInfo"), "X509Data");
  Signature.URI = reference != nullptr ? ObterConteudoTag(reference->Attributes()["URI"]) : std::string();
  Signature.DigestValue = texto(filho(reference, "DigestValue"));
  Signature.SignatureValue = texto(filho(ASignatureNode, "SignatureValue"));
  Signature.X509Certificate = texto(filho(x509Data, "X509Certificate"));
}

std::string FiltrarTextoXML(bool RetirarEspacos, std::string_view aTexto, bool RetirarAcentos,
                            bool SubstituirQuebrasLinha, std::string_view QuebraLinha) {
  std::string texto(aTexto);
  if (RetirarAcentos) texto = TiraAcentos(texto);
  if (RetirarEspacos)
    while (texto.find("  ") != std::string::npos) texto = FastStringReplace(texto, "  ", " ", {rfReplaceAll});
  if (SubstituirQuebrasLinha) texto = ChangeLineBreak(texto, QuebraLinha);
  return Trim(texto);
}

std::string NormatizarBoolean(std::string_view aBool) { return AnsiSameText(aBool, "true") ? "True" : "False"; }

namespace {
constexpr std::array<std::string_view, 2> CodigosAmbiente{"1", "2"};
constexpr std::array<TQuilTipoAmbiente, 2> ValoresAmbiente{taProducao, taHomologacao};
}  // namespace

std::string TipoAmbienteToStr(TQuilTipoAmbiente t) {
  return EnumeradoToStr<TQuilTipoAmbiente>(t, CodigosAmbiente, ValoresAmbiente);
}

TQuilTipoAmbiente StrToTipoAmbiente(bool& ok, std::string_view s) {
  return StrToEnumerado<TQuilTipoAmbiente>(ok, s, CodigosAmbiente, ValoresAmbiente);
}

}  // namespace quil
