/*
 * Answers register queries from a list of infCad texts held in memory. Adicionar fills the list;
 * Tratamento returns two functions, one that parses a query and collects the matching entries, and
 * one that words an answer for a status handed to it. Both build their XML through a copy of the
 * same responder. The first reaches the list through this, so the register must outlive what
 * Tratamento returns, and FLock guards the list between the two sides.
 */
#include "server/sefaz/SefazCadastro.h"

#include "foundation/util/QuilUtilBase.h"
#include "server/sefaz/SefazServer.h"
#include "server/sefaz/SefazSoap.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

namespace {

std::string MotivoCadastro(int CStat) {
  switch (CStat) {
    case 111:
      return "Consulta cadastro com uma ocorrência";
    case 259:
      return "Rejeição: CNPJ da consulta não cadastrado como contribuinte na UF";
    default:
      return SefazMotivo(CStat);
  }
}

}  // namespace

// The text is kept as given and parsed anew at each query; matches are answered in the order they
// were added, duplicates included.
void TSefazCadastro::Adicionar(std::string_view InfCad) {
  std::lock_guard lock(FLock);
  FCadastros.emplace_back(InfCad);
}

TSefazTratamento TSefazCadastro::Tratamento() {
  const auto responder = [](const TSefazPedido& Pedido, int CStat, std::string_view XMotivo, std::string_view UF,
                            std::string_view Identificacao, std::string_view Entradas) {
    const std::string cUF = Pedido.CUF.empty() ? std::to_string(UFparaCodigoUF(UF)) : Pedido.CUF;
    // Identificacao and Entradas arrive as finished XML and go in as they are. An empty XMotivo
    // asks for the wording of CStat from MotivoCadastro.
    const std::string retorno = "<retConsCad versao=\"2.00\" xmlns=\"" + std::string(NFeNamespace) + "\"><infCons>" +
                                ElementoXml("verAplic", SefazVerAplic) + ElementoXml("cStat", std::to_string(CStat)) +
                                ElementoXml("xMotivo", XMotivo.empty() ? MotivoCadastro(CStat) : std::string(XMotivo)) +
                                ElementoXml("UF", UF) + std::string(Identificacao) +
                                ElementoXml("dhCons", SefazAgora()) + ElementoXml("cUF", cUF) + std::string(Entradas) +
                                "</infCons></retConsCad>";
    return TSefazResposta{200, CStat, EnvelopeResposta(Pedido.Operacao, cUF, "2.00", retorno, Pedido.Envelope)};
  };
  return {[this, responder](const TSefazPedido& Pedido) {
            const bool mt = Pedido.Autorizador.find("_MT_") != std::string::npos;
            const bool formaMT = Pedido.Mensagem.ElementoCorpo == "consultaCadastro";
            TQuilXmlDocument documento;
            try {
              documento.LoadFromXml(Pedido.Dados);
            } catch (const std::exception&) {
              return responder(Pedido, 215, "", "", "", "");
            }
            const TQuilXmlNode* consulta = FilhoDoNo(documento.Root(), "infCons");
            // A found infCons implies a root, so the name test may dereference it. The last test
            // passes when both flags agree, true or false.
            if (!consulta || documento.Root()->LocalName() != "ConsCad" || mt != formaMT)
              return responder(Pedido, 215, "", "", "", "");
            const std::string uf = CampoDoNo(consulta, "UF");
            std::string campo = "IE";
            std::string valor = CampoDoNo(consulta, "IE");
            // The first of IE, CNPJ and CPF with a value is searched by: with IE empty and a CNPJ
            // given, campo becomes CNPJ and the CPF turn changes nothing.
            for (const char* outro : {"CNPJ", "CPF"})
              if (valor.empty()) {
                campo = outro;
                valor = CampoDoNo(consulta, outro);
              }
            std::string entradas;
            {
              std::lock_guard lock(FLock);
              for (const std::string& cadastro : FCadastros) {
                TQuilXmlDocument entrada;
                entrada.LoadFromXml(cadastro);
                // Both comparisons are of exact text, so a number written with punctuation does
                // not match one without.
                if (CampoDoNo(entrada.Root(), "UF") == uf && CampoDoNo(entrada.Root(), campo) == valor)
                  entradas += cadastro;
              }
            }
            const std::string identificacao = ElementoXml(campo, valor);
            return responder(Pedido, entradas.empty() ? 259 : 111, "", uf, identificacao, entradas);
          },
          [responder](const TSefazPedido& Pedido, int CStat, std::string_view XMotivo) {
            return responder(Pedido, CStat, XMotivo, "", "", "");
          }};
}

}  // namespace quil
