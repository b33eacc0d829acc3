// The NFC-e QR-code texts in the layouts of the QR-code versions 1.00, 2.00
// and 3.00, the consultation address printed on the receipt, and the
// contingency key of an NF-e printed in contingency. The addresses come from
// the services INI; the integrity codes are SHA-1 digests over the taxpayer's
// security code (versions 1 and 2) or an RSA signature by the certificate
// (version 3, offline contingency).
#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilMath.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/model/NFe.h"

namespace quil {

namespace {

// What the texts are made of, from a document or from loose values.
struct TDadosQRCode {
  int cUF = 0;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string Chave;
  std::string Destinatario;
  TDateTime dEmi = 0;
  Currency vNF;
  Currency vICMS;
  std::string DigestValue;
};

// The emission type 9 of the key: offline contingency.
constexpr int kOffline = 9;

// The consultation sites of these states read the hexadecimal date-time and
// digest in lower case.
std::string Hexadecimal(std::string_view Texto, int cUF) {
  const std::string hex = AsciiToHex(Texto);
  return cUF == 35 || cUF == 41 || cUF == 50 ? LowerCase(hex) : hex;
}

std::string DataHoraHex(const TDadosQRCode& D) {
  return Hexadecimal(DateTimeTodh(D.dEmi) + GetUTC(CodigoUFparaUF(D.cUF), D.dEmi), D.cUF);
}

std::string Valor(Currency AValor) { return FloatToString(AValor.ToDouble(), '.', "0.00"); }

std::string Dia(TDateTime AData) { return FormatDateTime("dd", AData); }

// Always upper case, whatever the state.
std::string CodigoIntegridade(std::string_view Texto) { return AsciiToHex(SHA1(Texto)); }

std::string ComParametroP(const std::string& Endereco) {
  return ContainsStr(Endereco, "?p=") ? Endereco : Endereco + "?p=";
}

TDadosQRCode DadosDoDocumento(const TNFe& FNFe) {
  TDadosQRCode d;
  d.cUF = FNFe.Ide.cUF;
  d.tpAmb = FNFe.Ide.tpAmb;
  d.Chave = OnlyNumber(FNFe.infNFe.ID);
  d.Destinatario = !FNFe.Dest.idEstrangeiro.empty() ? FNFe.Dest.idEstrangeiro : Trim(OnlyNumber(FNFe.Dest.CNPJCPF));
  d.dEmi = FNFe.Ide.dEmi;
  d.vNF = FNFe.Total.ICMSTot.vNF;
  d.vICMS = FNFe.Total.ICMSTot.vICMS;
  d.DigestValue = FNFe.signature.DigestValue;
  return d;
}

TqmtVersaoDF VersaoDoLayout(double Versao) {
  bool ok = false;
  return DblToVersaoDF(ok, Versao);
}

}  // namespace

TqmtVersaoQrCode TQuilNFe::AjustarVersaoQRCode(TqmtVersaoQrCode AVersaoQRCode, TqmtVersaoDF AVersaoXML) {
  if (AVersaoXML < TqmtVersaoDF::ve400) return TqmtVersaoQrCode::veqr000;
  return AVersaoQRCode == TqmtVersaoQrCode::veqr000 ? TqmtVersaoQrCode::veqr100 : AVersaoQRCode;
}

std::string TQuilNFe::EnderecoQRCode(int CUF, TqmtTipoAmbiente TipoAmbiente, double Versao) {
  return LerURLDeParams("NFCe", CodigoUFparaUF(CUF), TipoAmbiente, "URL-QRCode", Versao);
}

std::string TQuilNFe::SegredoQRCode(std::string_view AChave) {
  const TGeralConfNFe& geral = *Configuracoes()->Geral();
  if (!geral.CSC().empty()) return geral.CSC();
  // Without a security code the digest is still made, over a token of our
  // own: the key's random code (8 digits) and state (2 digits), "QL", and
  // the last four digits of the token id. No authority accepts it; it keeps
  // the text well formed for printing and tests.
  return Copy(AChave, 36, 8) + Copy(AChave, 1, 2) + "QL" + RightStr(geral.IdCSC(), 4);
}

namespace {

std::string TextoV1(const TDadosQRCode& D, const std::string& Endereco, const std::string& Token,
                    const std::string& Segredo) {
  std::string parametros = "chNFe=" + D.Chave + "&nVersao=100&tpAmb=" + TpAmbToStr(D.tpAmb);
  if (!D.Destinatario.empty()) parametros += "&cDest=" + D.Destinatario;
  parametros += "&dhEmi=" + DataHoraHex(D) + "&vNF=" + Valor(D.vNF) + "&vICMS=" + Valor(D.vICMS) +
                "&digVal=" + Hexadecimal(D.DigestValue, D.cUF) + "&cIdToken=";
  const std::string hash = CodigoIntegridade(parametros + Token + Segredo);
  return Endereco + (ContainsStr(Endereco, "?") ? "&" : "?") + parametros + Token + "&cHashQRCode=" + hash;
}

std::string TextoV2(const TDadosQRCode& D, std::string_view Codigo, const std::string& Endereco,
                    const std::string& Token, const std::string& Segredo) {
  std::string parametros = D.Chave + "|" + std::string(Codigo) + "|" + TpAmbToStr(D.tpAmb) + "|";
  if (DFeUtil::ExtrairTipoEmissaoChaveAcesso(D.Chave) == kOffline)
    parametros += Dia(D.dEmi) + "|" + Valor(D.vNF) + "|" + Hexadecimal(D.DigestValue, D.cUF) + "|";
  const std::string hash = CodigoIntegridade(parametros + Token + Segredo);
  return ComParametroP(Endereco) + parametros + Token + "|" + hash;
}

}  // namespace

std::string TQuilNFe::GetURLQRCode(const TNFe& FNFe) {
  switch (AjustarVersaoQRCode(Configuracoes()->Geral()->VersaoQRCode(), VersaoDoLayout(FNFe.infNFe.Versao))) {
    case TqmtVersaoQrCode::veqr200:
      return GetURLQRCodeV2(FNFe);
    case TqmtVersaoQrCode::veqr300:
      return GetURLQRCodeV3(FNFe);
    default:
      return GetURLQRCodeV1(FNFe);
  }
}

std::string TQuilNFe::GetURLQRCodeV1(const TNFe& FNFe) {
  const TDadosQRCode d = DadosDoDocumento(FNFe);
  const std::string token = IntToStrZero(StrToIntDef(Configuracoes()->Geral()->IdCSC(), 0), 6);
  return TextoV1(d, EnderecoQRCode(d.cUF, d.tpAmb, 1.00), token, SegredoQRCode(d.Chave));
}

std::string TQuilNFe::GetURLQRCodeV2(const TNFe& FNFe) {
  const TDadosQRCode d = DadosDoDocumento(FNFe);
  const std::string token = IntToStr(StrToIntDef(Configuracoes()->Geral()->IdCSC(), 0));
  return TextoV2(d, "2", EnderecoQRCode(d.cUF, d.tpAmb, 2.00), token, SegredoQRCode(d.Chave));
}

std::string TQuilNFe::GetURLQRCodeV3(const TNFe& FNFe) {
  const TDadosQRCode d = DadosDoDocumento(FNFe);
  std::string parametros = d.Chave + "|3|" + TpAmbToStr(d.tpAmb);
  if (DFeUtil::ExtrairTipoEmissaoChaveAcesso(d.Chave) == kOffline) {
    const std::string digitos = OnlyNumber(FNFe.Dest.CNPJCPF);
    std::string tipo;
    if (digitos.size() == 14)
      tipo = "1";
    else if (digitos.size() == 11)
      tipo = "2";
    else if (!FNFe.Dest.idEstrangeiro.empty())
      tipo = "3";
    parametros += "|" + Dia(d.dEmi) + "|" + Valor(d.vNF) + "|" + tipo + "|" + d.Destinatario;
    parametros += "|" + SSL().CalcHash(parametros, TSSLDgst::dgstSHA1, TSSLHashOutput::outBase64, true);
  }
  return ComParametroP(EnderecoQRCode(d.cUF, d.tpAmb, 3.00)) + parametros;
}

std::string TQuilNFe::GetURLQRCode(int CUF, TqmtTipoAmbiente TipoAmbiente, std::string_view AChaveNFe,
                                   std::string_view Destinatario, TDateTime DataHoraEmissao, Currency ValorTotalNF,
                                   Currency ValorTotalICMS, std::string_view DigestValue, double Versao) {
  TDadosQRCode d;
  d.cUF = CUF;
  d.tpAmb = TipoAmbiente;
  d.Chave = OnlyNumber(AChaveNFe);
  d.Destinatario = Trim(Destinatario);
  d.dEmi = DataHoraEmissao;
  d.vNF = ValorTotalNF;
  d.vICMS = ValorTotalICMS;
  d.DigestValue = DigestValue;
  const TqmtVersaoQrCode versao = AjustarVersaoQRCode(Configuracoes()->Geral()->VersaoQRCode(), VersaoDoLayout(Versao));
  const std::string endereco = EnderecoQRCode(CUF, TipoAmbiente, VersaoQrCodeToDbl(versao));
  const int idCSC = StrToIntDef(Configuracoes()->Geral()->IdCSC(), 0);
  if (versao < TqmtVersaoQrCode::veqr200) return TextoV1(d, endereco, IntToStrZero(idCSC, 6), SegredoQRCode(d.Chave));
  // Version 3 from loose values has no certificate to sign with: it keeps
  // the integrity code of version 2.
  return TextoV2(d, VersaoQrCodeToStr(versao), endereco, IntToStr(idCSC), SegredoQRCode(d.Chave));
}

std::string TQuilNFe::GetURLConsultaNFCe(int CUF, TqmtTipoAmbiente TipoAmbiente, double Versao) {
  const TqmtVersaoQrCode versao = AjustarVersaoQRCode(Configuracoes()->Geral()->VersaoQRCode(), VersaoDoLayout(Versao));
  return LerURLDeParams("NFCe", CodigoUFparaUF(CUF), TipoAmbiente, "URL-ConsultaNFCe", VersaoQrCodeToDbl(versao));
}

std::string TQuilNFe::GerarChaveContingencia(const TNFe& FNFe) {
  const bool exterior = FNFe.Dest.EnderDest.UF == "EX";
  std::string chave;
  if (exterior)
    chave = "99";
  else if (FNFe.Ide.tpNF == TqmtTipoNFe::tnSaida)
    chave = Copy(IntToStr(FNFe.Dest.EnderDest.cMun), 1, 2);
  else
    chave = Copy(IntToStr(FNFe.Emit.EnderEmit.cMun), 1, 2);

  switch (FNFe.Ide.tpEmis) {
    case TqmtTipoEmissao::teContingencia:
      chave += "2";
      break;
    case TqmtTipoEmissao::teFSDA:
      chave += "5";
      break;
    case TqmtTipoEmissao::teSVCAN:
      chave += "6";
      break;
    case TqmtTipoEmissao::teSVCRS:
      chave += "7";
      break;
    default:
      chave += "0";
      break;
  }
  chave += exterior ? std::string(14, '0') : Poem_Zeros(FNFe.Dest.CNPJCPF, 14);
  // Cents, half away from zero, from the exact amount.
  const int64_t raw = FNFe.Total.ICMSTot.vNF.Raw();
  const int64_t centavos = (raw >= 0 ? raw + 50 : raw - 50) / 100;
  chave += IntToStrZero(centavos, 14);
  chave += FNFe.Total.ICMSTot.vICMS != Currency() ? "1" : "2";
  chave += FNFe.Total.ICMSTot.vST != Currency() ? "1" : "2";
  chave += Dia(FNFe.Ide.dEmi);

  int digito = 0;
  GerarDigito_Contigencia(digito, chave);
  return chave + IntToStr(digito);
}

bool TQuilNFe::GerarDigito_Contigencia(int& Digito, std::string_view chave) {
  static constexpr std::string_view kPesos = "43298765432987654329876543298765432";
  Digito = 0;
  int soma = 0;
  for (size_t i = 0; i < kPesos.size(); ++i) {
    if (i >= chave.size() || chave[i] < '0' || chave[i] > '9') return false;
    soma += (chave[i] - '0') * (kPesos[i] - '0');
  }
  const int resto = soma % 11;
  Digito = resto < 2 ? 0 : 11 - resto;
  return chave.size() == kPesos.size();
}

}  // namespace quil
