/*
 * Keeps one security code in memory and answers requests to query, replace or revoke it.
 * Tratamento returns two functions over a shared responder: one parses the request and acts on its
 * indOp, the other words an answer for a status given to it. The state is the pair FIdCsc and
 * FCodigo, where an empty FCodigo means that none is in force. The first function works on that
 * pair through this, so the object must outlive what Tratamento returns.
 */
#include "server/sefaz/SefazCsc.h"

#include <memory>

#include "foundation/util/QuilUtilBase.h"
#include "server/sefaz/SefazServer.h"
#include "server/sefaz/SefazSoap.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

namespace {

std::string MotivoCsc(int CStat) {
  switch (CStat) {
    case 150:
      return "Consulta CSC realizada com sucesso";
    case 151:
      return "Novo CSC gerado com sucesso";
    case 152:
      return "CSC revogado com sucesso";
    case 153:
      return "Rejeição: Não existe CSC ativo com o identificador informado";
    default:
      return SefazMotivo(CStat);
  }
}

}  // namespace

TSefazTratamento TSefazCsc::Tratamento() {
  const auto responder = [](const TSefazPedido& Pedido, int CStat, std::string_view XMotivo, std::string_view IndOp,
                            std::string_view Dados) {
    const std::string retorno = "<retAdmCscNFCe versao=\"1.00\" xmlns=\"" + std::string(NFeNamespace) + "\">" +
                                ElementoXml("tpAmb", Pedido.TpAmb.empty() ? "2" : Pedido.TpAmb) +
                                ElementoXml("indOp", IndOp) + ElementoXml("cStat", std::to_string(CStat)) +
                                ElementoXml("xMotivo", XMotivo.empty() ? MotivoCsc(CStat) : std::string(XMotivo)) +
                                std::string(Dados) + "</retAdmCscNFCe>";
    return TSefazResposta{200, CStat, EnvelopeResposta(Pedido.Operacao, Pedido.CUF, "1.00", retorno, Pedido.Envelope)};
  };
  return {[this, responder](const TSefazPedido& Pedido) {
            TQuilXmlDocument documento;
            try {
              documento.LoadFromXml(Pedido.Dados);
            } catch (const std::exception&) {
              return responder(Pedido, 215, "", "1", "");
            }
            const TQuilXmlNode* pedido = documento.Root();
            if (!pedido || pedido->LocalName() != "admCscNFCe") return responder(Pedido, 215, "", "1", "");
            const std::string indOp = CampoDoNo(pedido, "indOp");
            const TQuilXmlNode* dados = FilhoDoNo(pedido, "dadosCsc");
            // Held until the return, so that a change and the answer telling of it are one step
            // for requests on other threads.
            std::lock_guard lock(FLock);
            // Reads the members when called, not here: after novo it gives the new pair, and
            // before a revocation clears the code it gives the old one.
            const auto emVigor = [&] {
              return "<dadosCsc>" + ElementoXml("idCsc", IntToStrZero(FIdCsc, 6)) + ElementoXml("codigoCsc", FCodigo) +
                     "</dadosCsc>";
            };
            // The number goes up and a revocation does not reset it, so an identifier is not given
            // twice: the first code is 000001, and one made after its revocation is 000002.
            const auto novo = [&] {
              ++FIdCsc;
              FCodigo = "QUIL" + IntToStrZero(FIdCsc, 6) + "CSCDAHOMOLOGACAO0000000000";
            };
            if (indOp == "1") {
              if (FCodigo.empty()) return responder(Pedido, 153, "", indOp, "");
              return responder(Pedido, 150, "", indOp, emVigor());
            }
            if (indOp == "2") {
              novo();
              return responder(Pedido, 151, "", indOp, emVigor());
            }
            if (indOp == "3") {
              const std::string id = CampoDoNo(dados, "idCsc");
              // Both the number and the code must be those in force. The number is compared as an
              // integer, so "1" and "000001" are the same identifier.
              if (FCodigo.empty() || id.empty() || std::stoi("0" + id) != FIdCsc ||
                  CampoDoNo(dados, "codigoCsc") != FCodigo)
                return responder(Pedido, 153, "", indOp, "");
              // Taken before the code is cleared, as the answer carries the pair that was revoked.
              const std::string revogado = emVigor();
              FCodigo.clear();
              return responder(Pedido, 152, "", indOp, revogado);
            }
            return responder(Pedido, 215, "", "1", "");
          },
          [responder](const TSefazPedido& Pedido, int CStat, std::string_view XMotivo) {
            return responder(Pedido, CStat, XMotivo, "1", "");
          }};
}

}  // namespace quil
