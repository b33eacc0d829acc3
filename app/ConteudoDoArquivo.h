#pragma once
// What a downloaded document holds, told by its root element. The month
// hands each row to the reader of the row's kind (a coupon row to the coupon
// summary, an invoice row to the invoice reader); a reader that finds no
// document of its kind names what the file holds instead, so that the
// month's warning says it, and nothing of it is counted by the other.
#include <string>
#include <string_view>

namespace quil {

class TQuilXmlDocument;

namespace app {

enum class TConteudo { CFe, CancelamentoCFe, NFe, EventoNFe, Outro };

TConteudo ConteudoDe(const TQuilXmlDocument& Doc);

// Why a reader of Esperado refuses Doc: Falta ("o arquivo não contém
// nenhum CF-e") and, when Doc holds another kind, what it holds ("..., e
// sim uma NF-e"; an unknown root by its name, made visible and cut short).
std::string MotivoOutroConteudo(std::string_view Falta, TConteudo Esperado, const TQuilXmlDocument& Doc);

}  // namespace app
}  // namespace quil
