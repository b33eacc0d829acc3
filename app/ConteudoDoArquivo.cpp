/*
 * Tells a document's kind from its root element's name alone, and words the refusal a reader gives
 * when it finds nothing of its own kind. The refusal asks ConteudoDe first and adds what the file
 * holds only when that differs from the kind expected.
 */
#include "app/ConteudoDoArquivo.h"

#include "foundation/runtime/Utf8.h"
#include "xml/QuilXmlDocument.h"

namespace quil::app {

namespace {

// How long an unknown root's name may be in the warning.
constexpr int kTamanhoDaRaiz = 40;

}  // namespace

TConteudo ConteudoDe(const TQuilXmlDocument& Doc) {
  const TQuilXmlNode* raiz = Doc.Root();
  // A document without a root gives an empty name, which matches no kind below and ends as Outro.
  const std::string nome = raiz ? raiz->LocalName() : std::string();
  if (nome == "CFe") return TConteudo::CFe;
  if (nome == "CFeCanc") return TConteudo::CancelamentoCFe;
  if (nome == "NFe" || nome == "nfeProc") return TConteudo::NFe;
  if (nome == "procEventoNFe" || nome == "evento" || nome == "envEvento" || nome == "retEnvEvento" ||
      nome == "retEvento")
    return TConteudo::EventoNFe;
  return TConteudo::Outro;
}

std::string MotivoOutroConteudo(std::string_view Falta, TConteudo Esperado, const TQuilXmlDocument& Doc) {
  const TConteudo conteudo = ConteudoDe(Doc);
  // The root is of the expected kind, so naming it would contradict Falta.
  if (conteudo == Esperado) return std::string(Falta);
  std::string oQue;
  switch (conteudo) {
    case TConteudo::CFe:
      oQue = "um CF-e";
      break;
    case TConteudo::CancelamentoCFe:
      oQue = "um cancelamento de CF-e";
      break;
    case TConteudo::NFe:
      oQue = "uma NF-e";
      break;
    case TConteudo::EventoNFe:
      oQue = "um evento de NF-e";
      break;
    case TConteudo::Outro: {
      // A name is a name of XML: nothing in it to hide, only its length.
      const TQuilXmlNode* raiz = Doc.Root();
      std::string nome = raiz ? raiz->LocalName() : std::string();
      // A name of length 50 becomes its first 40 and the dots.
      if (Length(nome) > kTamanhoDaRaiz) nome = LeftStr(nome, kTamanhoDaRaiz) + "...";
      oQue = "um documento <" + nome + ">";
      break;
    }
  }
  return std::string(Falta) + ", e sim " + oQue;
}

}  // namespace quil::app
