/*
 * Converts the tax-reform codes between enum values and layout texts. Each function is one call
 * that hands a table from the header to a shared template: EnumeradoToStr2 for value to text,
 * StrToEnumeradoExato for text to value. No state is kept here, so a new code is added in the
 * header's enum and table, not in these functions.
 */
#include "nfe/model/ConversaoReforma.h"

#include "nfe/model/Conversao.h"

namespace quil {

std::string TtpGuiaToStr(TtpGuia valor) { return EnumeradoToStr2(valor, TtpGuiaArrayStrings); }
TtpGuia StrToTtpGuia(std::string_view texto) {
  // The enum type has to be spelled out: the table holds only texts, so the compiler cannot deduce
  // the type from it, nor notice a table that belongs to another enum.
  return StrToEnumeradoExato<TtpGuia>(texto, TtpGuiaArrayStrings, "TtpGuia");
}

std::string tpNFDebitoToStr(TtpNFDebito valor) { return EnumeradoToStr2(valor, TtpNFDebitoArrayStrings); }
TtpNFDebito StrTotpNFDebito(std::string_view texto) {
  return StrToEnumeradoExato<TtpNFDebito>(texto, TtpNFDebitoArrayStrings, "TtpNFDebito");
}

std::string tpNFCreditoToStr(TtpNFCredito valor) { return EnumeradoToStr2(valor, TtpNFCreditoArrayStrings); }
TtpNFCredito StrTotpNFCredito(std::string_view texto) {
  return StrToEnumeradoExato<TtpNFCredito>(texto, TtpNFCreditoArrayStrings, "TtpNFCredito");
}

std::string CSTISToStr(TCSTIS valor) { return EnumeradoToStr2(valor, TCSTISArrayStrings); }
TCSTIS StrToCSTIS(std::string_view texto) { return StrToEnumeradoExato<TCSTIS>(texto, TCSTISArrayStrings, "TCSTIS"); }

std::string cClassTribISToStr(TcClassTribIS valor) { return EnumeradoToStr2(valor, TcClassTribISArrayStrings); }
TcClassTribIS StrTocClassTribIS(std::string_view texto) {
  return StrToEnumeradoExato<TcClassTribIS>(texto, TcClassTribISArrayStrings, "TcClassTribIS");
}

std::string tpEnteGovToStr(TtpEnteGov valor) { return EnumeradoToStr2(valor, TtpEnteGovArrayStrings); }
// This table has no empty text, so a caller must deal with an absent element before calling; the
// other readers here turn "" into their none value.
TtpEnteGov StrTotpEnteGov(std::string_view texto) {
  return StrToEnumeradoExato<TtpEnteGov>(texto, TtpEnteGovArrayStrings, "TtpEnteGov");
}

std::string CSTIBSCBSToStr(TCSTIBSCBS valor) { return EnumeradoToStr2(valor, TCSTIBSCBSArrayStrings); }
TCSTIBSCBS StrToCSTIBSCBS(std::string_view texto) {
  return StrToEnumeradoExato<TCSTIBSCBS>(texto, TCSTIBSCBSArrayStrings, "TCSTIBSCBS");
}

std::string cClassTribToStr(TcClassTrib valor) { return EnumeradoToStr2(valor, TcClassTribArrayStrings); }
// Leading zeros are part of the code: "000001" gives ct000001, while "1" matches no entry.
TcClassTrib StrTocClassTrib(std::string_view texto) {
  return StrToEnumeradoExato<TcClassTrib>(texto, TcClassTribArrayStrings, "TcClassTrib");
}

std::string cCredPresToStr(TcCredPres valor) { return EnumeradoToStr2(valor, TcCredPresArrayStrings); }
TcCredPres StrTocCredPres(std::string_view texto) {
  return StrToEnumeradoExato<TcCredPres>(texto, TcCredPresArrayStrings, "TcCredPres");
}

}  // namespace quil
