#pragma once
// Free functions the document writer, the business rules, the signing layer
// and the document components share: the 44-digit access key with its random
// code and check digit; Boolean checks of the fields the layout constrains;
// the empty signature template and the Id of the signed element; a document
// group cut out of an XML text; the technical responsible's hash; the
// municipality lookups; and "now" in the configured time zone.
//
// The checks share names with the validators of the foundation (which return
// messages) and with the older text framework: they live in their own
// namespace and answer true or false.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/Types.h"
#include "nfe/component/DFeIBGE.h"
#include "nfe/component/DFeSSL.h"
#include "xml/DocumentoLido.h"

namespace quil {

class TQuilDFe;
class TQuilXmlNode;

namespace DFeUtil {

// The length of a municipality code.
inline constexpr int TAMANHO = 7;
// The 27 states and "EX" for abroad.
inline constexpr std::string_view UFS =
    ".AC.AL.AP.AM.BA.CE.DF.ES.GO.MA.MT.MS.MG.PA.PB.PR.PE.PI.RJ.RN.RS.RO.RR.SC.SP.SE.TO.EX.";

// Codes a random code must not take: 0, the codes of one repeated digit and
// the ten ascending runs (wrapping from 9 to 0), for 7 and for 8 digits.
extern const std::array<std::array<int, 20>, 2> CCodigosDFeInvalidos;

// --- Access key ---------------------------------------------------------------

// The 44 digits: state, YYMM, issuer, model, series, number, emission type,
// code (or a site digit and a 7-digit code) and check digit. A code of 0 or
// -1 is drawn at random; below -1 it is 0. ASiteAutorizador -1: no site digit.
std::string GerarChaveAcesso(int AUF, TDateTime ADataEmissao, std::string_view ACNPJ, int ASerie, int ANumero,
                             int AtpEmi, int ACodigo, int AModelo = 55, int ASiteAutorizador = -1);
// A random code of up to ADigitos digits (1 to 9) that ValidarCodigoDFe accepts.
int GerarCodigoDFe(int AnDF, int ADigitos = 8);
// Neither the document number nor a forbidden code of that length.
bool ValidarCodigoDFe(int AcDF, int AnDF, int ADigitos = 8);
// The check digit of the 43 digits of chave; false (and 0) when chave does
// not hold exactly 43 digits.
bool GerarDigito(int& Digito, std::string_view chave);
bool ValidarChave(std::string_view chave);

std::string ExtrairModeloChaveAcesso(std::string_view AChave);
int ExtrairUFChaveAcesso(std::string_view AChave);
int ExtrairSerieChaveAcesso(std::string_view AChave);
// Raises EConvertError when the model characters are no number.
int ExtrairCodigoChaveAcesso(std::string_view AChave);
int ExtrairTipoEmissaoChaveAcesso(std::string_view AChave);
int ExtrairDigitoChaveAcesso(std::string_view AChave);
// The issuer's CPF (11 digits) or CNPJ (14), by model, series and type.
std::string ExtrairCNPJCPFChaveAcesso(std::string_view AChave);

// --- Field checks ---------------------------------------------------------------

bool ValidarAAMM(std::string_view AAMM);
bool ValidarCodigoUF(int Codigo);
// Letter case matters.
bool ValidarUF(std::string_view UF);
bool ValidarMunicipio(int Municipio);
// 1 for a known country, 0 for an unknown code whose last digit fits the
// rule, -1 otherwise.
int ValidarCodigoPais(int iPais);
bool ValidarCListServ(int cListServ);
// Below layout 4 only model 1; from 4 on, model 1 or 2.
bool ValidarMod(int modelo, double versao);
bool ValidarNumeros(std::string_view s);
// The SUFRAMA registration.
bool ValidarISUF(std::string_view ISUF);
bool ValidarCNPJ(std::string_view numero);
bool ValidarCPF(std::string_view numero);
bool ValidarCNPJouCPF(std::string_view numero);
bool ValidarIE(std::string_view IE, std::string_view UF);
bool ValidarGTIN(std::string_view numero);
bool ValidarPrefixoGTIN(std::string_view numero);
// Import and export document numbers; the year checks read the clock and
// count across the turn of a century.
bool ValidaDIDSI(std::string_view AValue);
bool ValidaDIRE(std::string_view AValue);
bool ValidaRE(std::string_view AValue);
bool ValidaDrawback(std::string_view AValue);
bool ValidaRECOPI(std::string_view AValue);
bool ValidaNVE(std::string_view AValue);

// --- XML ------------------------------------------------------------------------

// The parsed text holds an XML-DSig Signature element, whatever its prefix
// (XmlTemAssinatura): one in a comment or a CDATA section is none.
bool XmlEstaAssinado(std::string_view AXML);
// The empty XML-DSig block for the element whose Id is URI. IdSignature and
// IdSignatureValue are inserted as given (with their leading blank).
std::string SignatureElement(std::string_view URI, bool AddX509Data, std::string_view IdSignature = "",
                             TSSLDgst Digest = TSSLDgst::dgstSHA1, std::string_view IdSignatureValue = "");
// The value of the Id attribute of the element to sign (the first IdAttr
// after docElement, or in the whole text).
std::string EncontrarURI(std::string_view AXML, std::string_view docElement = "", std::string_view IdAttr = "");
// The element Grupo that a reader of the parsed text reads, as a complete
// XML text in UTF-8, behind the UTF-8 declaration when the text opens with
// one (the text decoded as every reader of documents decodes it,
// DecodificarXml): the root, or the one child of
// that name of the root (of a root named Envelope, when one is given:
// nfeProc holds the NFe its readers read). Names are read as the NF-e
// reader reads them: local names of elements in NameSpace or in none,
// whatever prefix the text gives them. Empty when there is none, or two
// of that local name, or the text is not well formed. The element stands
// as it stood in place: with the namespace declarations and xml:*
// attributes it had in scope, and in the namespace it had (one of none is
// not moved into NameSpace: a check must see the element the document has).
std::string ObterDFeXML(std::string_view AXML, std::string_view Grupo, std::string_view NameSpace,
                        std::string_view Envelope = "");
// An element of a parsed document as ObterDFeXML gives one it found: a
// complete XML text that stands as the element stood in place (the
// namespace declarations in scope there and the xml:* attributes it
// inherited put on it), without a declaration. Empty for no element.
std::string TextoDoElemento(const TQuilXmlNode* AElemento);

// What a check finds of a document's element in a text: the element
// Grupo that ObterDFeXML takes there, with a child Filho named as
// ObterDFeXML names them (Lido: the NFe and the infNFe its reader reads),
// not there, two of them, or a text that declares a document type.
using TSituacaoDFe = TSituacaoElementoLido;
TSituacaoDFe SituacaoDFe(std::string_view AXML, std::string_view Grupo, std::string_view Filho,
                         std::string_view NameSpace, std::string_view Envelope = "");

// --- Other -------------------------------------------------------------------------

// Base64 of the SHA-1 of the CSRT followed by the access key.
std::string CalcularHashCSRT(std::string_view ACSRT, std::string_view AChave);
// The number trimmed; with Corrigir, one or two digits get zeros up to three.
std::string ExecutarAjusteTagNro(bool Corrigir, std::string_view Nro);
// Now, in the component's configured time zone when it is not the system's.
TDateTime DataHoraTimeZoneModoDeteccao(TQuilDFe* AComponente);

// The process-wide municipality lookup, its cache file moved to APathArqMun
// (the application folder when empty).
TDFeIBGE& GetQuilIBGE(std::string_view APathArqMun = "");
// The name (and the state in AxUF) of a municipality; empty when unknown.
// Lookup failures are raised only with AGerarException.
std::string ObterNomeMunicipio(int AcMun, std::string& AxUF, std::string_view APathArqMun = "",
                               bool AGerarException = false);
// The code of the first municipality whose name starts with AxMun in AxUF; 0
// for none.
int ObterCodigoMunicipio(std::string_view AxMun, std::string_view AxUF, std::string_view APathArqMun = "");

}  // namespace DFeUtil
}  // namespace quil
