/*
 * Turns typed field values into detached XML elements, collecting layout violations as alert lines
 * along the way. AddNode is the centre: it formats and checks the value, passes the messages to
 * wAlerta, and only then decides whether CreateElement is called. The CNPJ and CPF methods prepare
 * a number and hand it to AddNode, adding checks of their own. GerarSignature stands apart,
 * building its tree from values already computed. Options are shared by these steps and made on
 * first use.
 */
#include "xml/QuilXmlWriter.h"

#include "foundation/runtime/NumberText.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/validators/QuilValidador.h"
#include "xml/XmlConsts.h"
#include "xml/detail/FormatoCampo.h"

namespace quil {

namespace {

// Printable ASCII without blanks at its ends, nor in runs when runs are
// collapsed, comes out of FiltrarTextoXML as it went in. Most fields are such
// text (codes, numbers, plain names) and skip the filter's copies.
bool PassaPeloFiltro(std::string_view texto, bool RetirarEspacos) {
  // Comes first because front() and back() are undefined on an empty view.
  if (texto.empty()) return true;
  if (texto.front() == ' ' || texto.back() == ' ') return false;
  char anterior = 0;
  for (const char c : texto) {
    const auto b = static_cast<unsigned char>(c);
    // Tabs and line breaks fall below 0x20 and the bytes of an accented UTF-8 letter above 0x7E,
    // so both go to the filter. "A  B" fails at its second blank when RetirarEspacos is set and
    // passes otherwise.
    if (b < 0x20 || b > 0x7E || (RetirarEspacos && c == ' ' && anterior == ' ')) return false;
    anterior = c;
  }
  return true;
}

}  // namespace

TQuilXmlWriter::TQuilXmlWriter()
    : FListaDeAlertas(std::make_unique<TStringList>()), FDocument(std::make_unique<TQuilXmlDocument>()) {
  FDocument->SetSaveOptions({XML_SAVE_NO_DECL, XML_SAVE_NO_EMPTY});
}

TQuilXmlWriter::~TQuilXmlWriter() = default;

TQuilXmlWriterOptions& TQuilXmlWriter::Opcoes() {
  // Cannot move to the constructor: CreateOptions is pure virtual there, the subclass not being
  // built yet. It must return an object, as the result is dereferenced at once.
  if (FOpcoes == nullptr) FOpcoes = CreateOptions();
  return *FOpcoes;
}

std::unique_ptr<TQuilXmlNode> TQuilXmlWriter::CreateElement(std::string_view AName, std::string_view ANamespace,
                                                            std::string_view APrefixNamespace) {
  const auto criar =
      FElementosNoDocumento ? &TQuilXmlDocument::CreateElementInDocument : &TQuilXmlDocument::CreateElement;
  // With the prefix "nfe", the name "det" becomes "nfe:det"; the namespace arguments pass through
  // unchanged either way.
  if (FPrefixoPadrao.empty()) return (*FDocument.*criar)(AName, ANamespace, APrefixNamespace);
  return (*FDocument.*criar)(FPrefixoPadrao + ":" + std::string(AName), ANamespace, APrefixNamespace);
}

std::unique_ptr<TQuilXmlNode> TQuilXmlWriter::AddNode(TQuilTipoCampo Tipo, std::string_view ID, std::string_view TAG,
                                                      int16_t min, int16_t max, int16_t ocorrencias,
                                                      const Variant& valor, std::string_view Descricao,
                                                      bool ParseTextoXML, std::string_view Atributo) {
  // A negative ocorrencias skips the field altogether, before any check, so it leaves no alert.
  if (ocorrencias < 0) return nullptr;
  TQuilXmlWriterOptions& opcoes = Opcoes();
  const std::string_view id = detail::Aparado(ID);
  const std::string_view tag = detail::Aparado(TAG);
  const std::string_view atributo = detail::Aparado(Atributo);
  const detail::TCampoFormatado campo = detail::FormatarCampo(Tipo, CasasDecimais(Tipo), valor, min, max, ocorrencias,
                                                              {opcoes.DecimalChar, opcoes.SuprimirDecimais, 2});
  // Alerts are recorded before any return below, so a validating run and a field left out still
  // report them.
  for (const std::string& alerta : campo.Alertas) wAlerta(id, tag, Descricao, alerta);
  const std::string& conteudo = campo.Conteudo;
  const bool estaVazio = campo.EstaVazio;

  if (opcoes.SomenteValidar) return nullptr;
  // An empty value gives an element only when ocorrencias is exactly 1, and that element carries
  // no Atributo; with 0 or 2 the result is null.
  if (ocorrencias == 1 && estaVazio) return CreateElement(tag);
  if (estaVazio) return nullptr;
  auto node = CreateElement(tag);
  node->SetContent(
      ParseTextoXML && !PassaPeloFiltro(conteudo, opcoes.RetirarEspacos)
          ? FiltrarTextoXML(opcoes.RetirarEspacos, conteudo, opcoes.RetirarAcentos, true, opcoes.QuebraLinha)
          : conteudo);
  if (!atributo.empty()) {
    // "Id = 5" gives the name "Id" and the value "5"; "Id" alone gives an empty value.
    const TSplitResult partes = Split(U'=', std::string(atributo));
    node->SetAttribute(Trim(partes[0]), partes.size() > 1 ? Trim(partes[1]) : std::string());
  }
  return node;
}

std::unique_ptr<TQuilXmlNode> TQuilXmlWriter::AddNodeCNPJCPF(std::string_view ID1, std::string_view ID2,
                                                             std::string_view CNPJCPF, bool obrigatorio,
                                                             bool PreencheZeros) {
  // The helper gets AddNode and wAlerta as callbacks, so a subclass's override of AddNode applies
  // here too.
  return detail::CampoCNPJCPF(
      ID1, ID2, CNPJCPF, obrigatorio, PreencheZeros,
      [this](std::string_view ID, std::string_view TAG, int16_t max, int16_t ocorrencias, const std::string& numero) {
        return AddNode(tcStr, ID, TAG, 0, max, ocorrencias, Variant(numero), "", true, "");
      },
      [this](std::string_view ID, std::string_view TAG, std::string_view Descricao, std::string_view Alerta) {
        wAlerta(ID, TAG, Descricao, Alerta);
      });
}

std::unique_ptr<TQuilXmlNode> TQuilXmlWriter::AddNodeCNPJ(std::string_view ID, std::string_view CNPJ, int cPais,
                                                          bool obrigatorio) {
  // Any other cPais ignores both CNPJ and obrigatorio: the field is requested with an empty value
  // and one occurrence.
  if (cPais != 1058) return AddNode(tcStr, ID, "CNPJ", 0, 0, 1, Variant(std::string()), "", true, "");
  const std::string numero = OnlyNumber(Trim(CNPJ));
  auto node = AddNode(tcEsp, ID, "CNPJ", 14, 14, obrigatorio ? 1 : 0, Variant(numero), DSC_CNPJ, true, "");
  // A non-empty result means the number was rejected; its text is replaced by the general message.
  // The node is still returned.
  if (!ValidarCNPJ(numero).empty()) wAlerta(ID, "CNPJ", DSC_CNPJ, ERR_MSG_INVALIDO);
  return node;
}

void TQuilXmlWriter::wAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao,
                             std::string_view Alerta) {
  // Every field passes here, most without a message: the line is built only
  // for those that have one.
  if (Trim(Alerta).empty()) return;
  // The format is read at each call, so changing FormatoAlerta affects later lines only.
  FListaDeAlertas->Add(detail::MontarAlerta(Opcoes().FormatoAlerta, ID, TAG, Descricao, Alerta));
}

void TQuilXmlWriter::AlertaOcorrencias(std::string_view ID, std::string_view TAG, std::string_view Descricao,
                                       int Quantidade, int Maximo) {
  // Reaching the maximum is allowed: with Maximo 990, 990 records nothing and 991 records a
  // message ending in "990".
  if (Quantidade > Maximo)
    wAlerta(ID, TAG, Descricao, std::string(ERR_MSG_MAIOR_MAXIMO_OCORRENCIAS) + IntToStr(Maximo));
}

std::unique_ptr<TQuilXmlNode> TQuilXmlWriter::GerarSignature(const TSignature& Signature) {
  // Calls the document directly, so neither PrefixoPadrao nor TElementosNoDocumento affects the
  // block. The raw pointers below belong to this tree.
  auto signature = FDocument->CreateElement("Signature", XmlDSigNs, "");
  TQuilXmlNode* signedInfo = signature->AddChild("SignedInfo");
  // The accessor, unlike the field, falls back to the default identifier when none was stored.
  signedInfo->AddChild("CanonicalizationMethod")->SetAttribute("Algorithm", Signature.Canonicalizacao());
  signedInfo->AddChild("SignatureMethod")->SetAttribute("Algorithm", Signature.MetodoAssinatura());
  TQuilXmlNode* reference = signedInfo->AddChild("Reference");
  reference->SetAttribute("URI", Signature.URI);
  TQuilXmlNode* transforms = reference->AddChild("Transforms");
  // Transforms apply in the order listed: the signature is removed before canonicalization, and
  // swapping them would change what a verifier digests.
  transforms->AddChild("Transform")->SetAttribute("Algorithm", AlgEnveloped);
  transforms->AddChild("Transform")->SetAttribute("Algorithm", AlgC14N);
  reference->AddChild("DigestMethod")->SetAttribute("Algorithm", Signature.MetodoDigest());
  reference->AddChild("DigestValue")->SetContent(Signature.DigestValue);
  signature->AddChild("SignatureValue")->SetContent(Signature.SignatureValue);
  signature->AddChild("KeyInfo")
      ->AddChild("X509Data")
      ->AddChild("X509Certificate")
      ->SetContent(Signature.X509Certificate);
  return signature;
}

}  // namespace quil
