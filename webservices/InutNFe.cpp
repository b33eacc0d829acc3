/*
 * Writes the request that voids a range of invoice numbers and reads it back, alone or with its
 * answer. GerarXML builds the Id from the fields and adds the signature, if one is held, after the
 * group it covers. LerXML loads a file and passes its text to LerXMLFromString, which fills the
 * request's fields and then parses the same text again as an answer. The file name is made from
 * the Id, so a writing or a reading must come first.
 */
#include "webservices/InutNFe.h"

#include "foundation/runtime/NumberText.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "webservices/detail/LeituraXml.h"
#include "webservices/detail/TextosServico.h"
#include "xml/CodificacaoXml.h"
#include "xml/Leitor.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

namespace {

// Mato Grosso voids by CPF too; its Id pads the CPF to a CNPJ's width.
constexpr int kUFMatoGrosso = 51;

using detail::Elemento;
using detail::Zeros;

}  // namespace

std::string TinutNFe::GerarXML() {
  const std::string documento = OnlyNumber(CNPJ);
  // Both conditions count: 11 digits under another cUF are still written as a CNPJ, unpadded. A
  // CPF gains "000" in the Id (3 + 11 = 14), while its own element keeps the 11 digits.
  const bool porCPF = cUF == kUFMatoGrosso && documento.size() == 11;
  // Padding to four first makes both spellings agree: 2024 gives "2024" and 24 gives "0024", and
  // substr(2) leaves "24" of either.
  const std::string anoId = Zeros(ano, 4).substr(2);
  IDInutilizacao = "ID" + Zeros(cUF, 2) + anoId + (porCPF ? "000" : "") + documento + Zeros(Modelo, 2) +
                   Zeros(Serie, 3) + Zeros(nNFIni, 9) + Zeros(nNFFin, 9);
  if (ano > 2000) ano -= 2000;

  std::string xml = "<inutNFe " + std::string(NAME_SPACE_NFE_ATRIBUTO) + " versao=\"" + EscaparValorXml(Versao, true) +
                    "\"><infInut Id=\"" + EscaparValorXml(IDInutilizacao, true) + "\">" +
                    Elemento("tpAmb", TpAmbToStr(tpAmb)) + "<xServ>INUTILIZAR</xServ>" +
                    Elemento("cUF", IntToStr(cUF)) + Elemento("ano", Zeros(ano, 2)) +
                    Elemento(porCPF ? "CPF" : "CNPJ", documento) + Elemento("mod", IntToStr(Modelo)) +
                    Elemento("serie", IntToStr(Serie)) + Elemento("nNFIni", IntToStr(nNFIni)) +
                    Elemento("nNFFin", IntToStr(nNFFin)) + Elemento("xJust", EscaparValorXml(xJust)) + "</infInut>";
  if (!signature.URI.empty() || !signature.DigestValue.empty() || !signature.SignatureValue.empty()) {
    signature.GerarXML();
    xml += signature.Gerador().ArquivoFormatoXML();
  }
  return xml + "</inutNFe>";
}

bool TinutNFe::LerXML(const std::string& CaminhoArquivo) {
  std::string texto;
  try {
    texto = LerArquivoXml(CaminhoArquivo);
  } catch (...) {
    // Nothing has been assigned yet, so the fields and XML keep their earlier values.
    return false;
  }
  return LerXMLFromString(texto);
}

bool TinutNFe::LerXMLFromString(std::string_view AXML) {
  using detail::Filho;
  using detail::Inteiro;
  using detail::Texto;
  XML = AXML;
  try {
    TQuilXmlDocument documento;
    documento.LoadFromXml(XML);
    TQuilXmlNode* raiz = documento.Root();
    TQuilXmlNode* pedido = raiz;
    if (pedido == nullptr) return false;
    const bool registro = LowerCase(pedido->LocalName()) == "procinutnfe";
    if (registro) {
      Versao = detail::Versao(pedido);
      pedido = Filho(pedido, "inutNFe");
    }
    // A bare answer holds an infInut under its root too, so it fills the request's fields as well.
    TQuilXmlNode* infPedido = Filho(pedido, "infInut");
    if (TQuilXmlNode* inf = infPedido) {
      IDInutilizacao = ObterConteudoTag(inf->Attributes()["Id"]);
      tpAmb = detail::Codigo(inf, "tpAmb", StrToTpAmb);
      cUF = Inteiro(inf, "cUF");
      ano = Inteiro(inf, "ano");
      CNPJ = ObterConteudoTagCNPJCPF(inf);
      Modelo = Inteiro(inf, "mod");
      Serie = Inteiro(inf, "serie");
      nNFIni = Inteiro(inf, "nNFIni");
      nNFFin = Inteiro(inf, "nNFFin");
      xJust = Texto(inf, "xJust");
    }
    if (pedido != nullptr)
      if (TQuilXmlNode* assinatura = pedido->Childrens().Find("Signature")) LerSignature(assinatura, signature);

    // A stored voiding's answer is its own only when it names its range.
    const auto campos = [](TQuilXmlNode* AGrupo) -> TCampoDoGrupo {
      return [AGrupo](std::string_view ANome) { return Texto(AGrupo, ANome); };
    };
    if (registro &&
        !RetornoDeOutraInutilizacao(campos(infPedido), campos(Filho(Filho(raiz, "retInutNFe"), "infInut"))).empty())
      return true;
    // Read into a local first, so that RetInutNFe changes only after LerXml succeeds. LerXml finds
    // the answer inside a procInutNFe by itself, which is why the whole text is passed.
    TRetInutNFe resposta;
    resposta.XmlRetorno = XML;
    if (resposta.LerXml()) {
      if (IDInutilizacao.empty()) {
        IDInutilizacao = resposta.Id;
        tpAmb = resposta.tpAmb;
      }
      RetInutNFe = resposta;
      if (RetInutNFe.xJust.empty()) RetInutNFe.xJust = xJust;
    }
    return true;
  } catch (...) {
    return false;
  }
}

std::string TinutNFe::ObterNomeArquivo() const { return OnlyNumber(IDInutilizacao) + "-ped-inu.xml"; }

}  // namespace quil
