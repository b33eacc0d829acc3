/*
 * Answers requests to void a range of invoice numbers and remembers the ranges it has granted.
 * Tratamento returns two functions: one handles a request, the other words a refusal, and the
 * first also calls the second when the message does not read. A request is parsed, its range is
 * turned into one text and looked up in FFaixas, and the answer is then built, signed if granted,
 * and wrapped in the envelope. FFaixas and FSequencia live as long as the object and are touched
 * under FLock; the returned handler keeps a pointer to the object, which must therefore outlive
 * it.
 */
#include "server/sefaz/SefazInutilizacao.h"

#include <memory>

#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilXml.h"
#include "server/sefaz/SefazServer.h"
#include "server/sefaz/SefazSoap.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

namespace {

constexpr int kHomologado = 102;
constexpr int kDuplicidade = 563;

// The two codes that this service decides itself have their wording here; other codes, such as
// 215, fall through to the shared table behind SefazMotivo.
std::string MotivoInutilizacao(int CStat) {
  switch (CStat) {
    case kHomologado:
      return "Inutilização de número homologado";
    case kDuplicidade:
      return "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização";
    default:
      return SefazMotivo(CStat);
  }
}

// Campos is inserted as it stands, so it must already be XML. An empty Id leaves the attribute out
// altogether, as refusals and duplicates need.
std::string RetInutNFe(std::string_view Versao, std::string_view Id, std::string_view Campos) {
  return "<retInutNFe versao=\"" + std::string(Versao) + "\" xmlns=\"" + std::string(NFeNamespace) + "\"><infInut" +
         (Id.empty() ? std::string() : " Id=\"" + std::string(Id) + "\"") + ">" + std::string(Campos) +
         "</infInut></retInutNFe>";
}

}  // namespace

TSefazInutilizacao::TSefazInutilizacao(std::function<std::string(std::string_view)> Assinar)
    : FAssinar(std::move(Assinar)) {}

TSefazTratamento TSefazInutilizacao::Tratamento() {
  const auto rejeitar = [](const TSefazPedido& Pedido, int CStat, std::string_view XMotivo) {
    // A refusal may come before the message could be read, so state and environment are taken from
    // the address alone, with fixed values where it gives none.
    const std::string cUF = Pedido.CUF.empty() ? "91" : Pedido.CUF;
    const std::string campos =
        ElementoXml("tpAmb", Pedido.TpAmb.empty() ? "2" : Pedido.TpAmb) + ElementoXml("verAplic", SefazVerAplic) +
        ElementoXml("cStat", std::to_string(CStat)) +
        ElementoXml("xMotivo", XMotivo.empty() ? MotivoInutilizacao(CStat) : std::string(XMotivo)) +
        ElementoXml("cUF", cUF) + ElementoXml("dhRecbto", SefazAgora());
    return TSefazResposta{
        200, CStat, EnvelopeResposta(Pedido.Operacao, cUF, "4.00", RetInutNFe("4.00", "", campos), Pedido.Envelope)};
  };
  return {[this, rejeitar](const TSefazPedido& Pedido) {
            TQuilXmlDocument documento;
            try {
              documento.LoadFromXml(Pedido.Dados);
            } catch (const std::exception&) {
              return rejeitar(Pedido, 215, "");
            }
            const TQuilXmlNode* pedido = documento.Root();
            const TQuilXmlNode* inf = FilhoDoNo(pedido, "infInut");
            // The order matters: pedido is dereferenced only after an infInut was found under it.
            if (!inf || pedido->LocalName() != "inutNFe") return rejeitar(Pedido, 215, "");
            std::string versao = "4.00";
            if (const TQuilXmlAttribute* atributo = pedido->Attributes().Items("versao")) versao = atributo->Content();
            const std::string cnpj = CampoDoNo(inf, "CNPJ");
            const std::string emitente = cnpj.empty() ? CampoDoNo(inf, "CPF") : cnpj;
            // The whole text is the identity of a range. Numbers 10 to 20 of model 55, series 1,
            // year 25 give the issuer followed by /55/1/25/10-20. The comparison is textual, so
            // 10-15 counts as another range.
            const std::string faixa = emitente + "/" + CampoDoNo(inf, "mod") + "/" + CampoDoNo(inf, "serie") + "/" +
                                      CampoDoNo(inf, "ano") + "/" + CampoDoNo(inf, "nNFIni") + "-" +
                                      CampoDoNo(inf, "nNFFin");
            const std::string cUF = CampoDoNo(inf, "cUF");
            const std::string tpAmb = Pedido.TpAmb.empty() ? CampoDoNo(inf, "tpAmb") : Pedido.TpAmb;
            int cStat = kHomologado;
            std::string nProt;
            {
              std::lock_guard lock(FLock);
              // The insert tests and records in one step under the lock, so of two equal requests
              // at the same moment just one gets 102. A duplicate does not advance FSequencia.
              if (!FFaixas.insert(faixa).second)
                cStat = kDuplicidade;
              else
                nProt = "1" + cUF.substr(0, 2) + IntToStrZero(++FSequencia, 12);
            }
            std::string campos =
                ElementoXml("tpAmb", tpAmb) + ElementoXml("verAplic", SefazVerAplic) +
                ElementoXml("cStat", std::to_string(cStat)) + ElementoXml("xMotivo", MotivoInutilizacao(cStat)) +
                ElementoXml("cUF", cUF) + ElementoXml("ano", CampoDoNo(inf, "ano")) +
                (cnpj.empty() ? std::string() : ElementoXml("CNPJ", cnpj)) + ElementoXml("mod", CampoDoNo(inf, "mod")) +
                ElementoXml("serie", CampoDoNo(inf, "serie")) + ElementoXml("nNFIni", CampoDoNo(inf, "nNFIni")) +
                ElementoXml("nNFFin", CampoDoNo(inf, "nNFFin")) + ElementoXml("dhRecbto", SefazAgora());
            std::string retorno;
            if (cStat == kHomologado) {
              // The protocol must be in the fields before signing, since the signature covers the
              // finished infInut. The Id built from it is what the signature can refer to.
              campos += ElementoXml("nProt", nProt);
              retorno = FAssinar(RetInutNFe(versao, "ID" + nProt, campos));
            } else {
              retorno = RetInutNFe(versao, "", campos);
            }
            return TSefazResposta{200, cStat, EnvelopeResposta(Pedido.Operacao, cUF, versao, retorno, Pedido.Envelope)};
          },
          rejeitar};
}

}  // namespace quil
