#include "xml/QuilXmlWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/validators/QuilValidador.h"
#include "xml/XmlConsts.h"

namespace quil {

namespace {

constexpr std::string_view XmlDSigNs = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view AlgC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr std::string_view AlgRsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
constexpr std::string_view AlgEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
constexpr std::string_view AlgSha1 = "http://www.w3.org/2000/09/xmldsig#sha1";

// Pads only: a longer text stays whole (PadLeft would cut it).
std::string ZerosAEsquerda(std::string_view texto, int tamanho) {
  return Length(texto) < tamanho ? PadLeft(texto, tamanho, U'0') : std::string(texto);
}

// The exact digits of a whole double, without exponent, as the float mask
// writes the smaller ones.
std::string DigitosInteiros(double numero) {
  char texto[400];
  const auto fim = std::to_chars(texto, texto + sizeof texto, numero, std::chars_format::fixed).ptr;
  return std::string(texto, fim);
}

bool DiaZero(TDateTime valor) { return DateOf(valor) == 0; }

// Money rounds from its exact digits, halves away from zero: through the
// nearest double, 1.005 would lose its half cent. What rounds to zero has
// no sign.
std::string MoedaComCasas(Currency valor, char separador, int casas) {
  constexpr int casasGuardadas = 4;
  const bool negativo = valor.Raw() < 0;
  uint64_t magnitude = negativo ? 0 - static_cast<uint64_t>(valor.Raw()) : static_cast<uint64_t>(valor.Raw());
  const int mantidas = std::min(casas, casasGuardadas);
  uint64_t escala = 1;
  for (int i = mantidas; i < casasGuardadas; ++i) escala *= 10;
  if (escala > 1) magnitude = (magnitude + escala / 2) / escala;
  std::string digitos = std::to_string(magnitude);
  if (static_cast<int>(digitos.size()) <= mantidas)
    digitos.insert(0, static_cast<size_t>(mantidas + 1) - digitos.size(), '0');
  const size_t inteiros = digitos.size() - static_cast<size_t>(mantidas);
  std::string texto = negativo && magnitude != 0 ? "-" : "";
  texto.append(digitos, 0, inteiros);
  if (casas > 0) {
    texto += separador;
    texto.append(digitos, inteiros, std::string::npos);
    texto.append(static_cast<size_t>(casas - mantidas), '0');
  }
  return texto;
}

// Trim as a view: the same blanks and control characters, no copy.
std::string_view Aparado(std::string_view texto) {
  size_t inicio = 0, fim = texto.size();
  while (inicio < fim && static_cast<unsigned char>(texto[inicio]) <= 32) ++inicio;
  while (fim > inicio && static_cast<unsigned char>(texto[fim - 1]) <= 32) --fim;
  return texto.substr(inicio, fim - inicio);
}

// The value's text, trimmed; a text value is read in place.
std::string TextoAparado(const Variant& valor) {
  if (VarIsStr(valor)) return std::string(Aparado(valor.RawText()));
  return Trim(VarToStr(valor));
}

// A number's text (ASCII) padded in place to its minimum size, the sign
// first, then the zeros.
void PorZeros(std::string& numero, int tamanho) {
  const size_t inicio = numero.starts_with('-') ? 1 : 0;
  if (static_cast<int>(numero.size()) < tamanho)
    numero.insert(inicio, static_cast<size_t>(tamanho) - numero.size(), '0');
}

// Printable ASCII without blanks at its ends, nor in runs when runs are
// collapsed, comes out of FiltrarTextoXML as it went in. Most fields are such
// text (codes, numbers, plain names) and skip the filter's copies.
bool PassaPeloFiltro(std::string_view texto, bool RetirarEspacos) {
  if (texto.empty()) return true;
  if (texto.front() == ' ' || texto.back() == ' ') return false;
  char anterior = 0;
  for (const char c : texto) {
    const auto b = static_cast<unsigned char>(c);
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
  if (FOpcoes == nullptr) FOpcoes = CreateOptions();
  return *FOpcoes;
}

std::unique_ptr<TQuilXmlNode> TQuilXmlWriter::CreateElement(std::string_view AName, std::string_view ANamespace,
                                                            std::string_view APrefixNamespace) {
  if (FPrefixoPadrao.empty()) return FDocument->CreateElement(AName, ANamespace, APrefixNamespace);
  return FDocument->CreateElement(FPrefixoPadrao + ":" + std::string(AName), ANamespace, APrefixNamespace);
}

std::unique_ptr<TQuilXmlNode> TQuilXmlWriter::AddNode(TQuilTipoCampo Tipo, std::string_view ID, std::string_view TAG,
                                                      int16_t min, int16_t max, int16_t ocorrencias,
                                                      const Variant& valor, std::string_view Descricao,
                                                      bool ParseTextoXML, std::string_view Atributo) {
  if (ocorrencias < 0) return nullptr;
  TQuilXmlWriterOptions& opcoes = Opcoes();
  const std::string_view id = Aparado(ID);
  const std::string_view tag = Aparado(TAG);
  const std::string_view atributo = Aparado(Atributo);
  int tamMin = min;
  int tamMax = max;
  std::string conteudo;
  bool estaVazio = false;

  const auto data = [&](std::string_view formato, bool vazioQuando) {
    conteudo = FormatDateTime(formato, valor.AsDateTime());
    estaVazio = vazioQuando;
  };
  switch (Tipo) {
    case tcStr:
      conteudo = TextoAparado(valor);
      estaVazio = conteudo.empty();
      break;
    case tcStrOrig:
      conteudo = VarToStr(valor);
      estaVazio = conteudo.empty();
      break;
    case tcNumStr:
      conteudo = TextoAparado(valor);
      estaVazio = conteudo.empty();
      conteudo = ZerosAEsquerda(conteudo, tamMin);
      break;
    case tcEsp:
      conteudo = TextoAparado(valor);
      if (!StrIsNumber(conteudo)) wAlerta(id, tag, Descricao, ERR_MSG_INVALIDO);
      estaVazio = conteudo.empty();
      break;
    case tcInt:
    case tcInt64: {
      int64_t numero = 0;
      bool lido;
      if (valor.Type() == varInteger) {
        // Its decimal text would read back as itself.
        numero = valor.RawInt();
        lido = true;
      } else if (Tipo == tcInt) {
        int n32 = 0;
        lido = TryStrToInt(VarToStr(valor), n32);
        numero = n32;
      } else {
        lido = TryStrToInt64(VarToStr(valor), numero);
      }
      conteudo = lido ? IntToStr(numero) : "0";
      estaVazio = conteudo == "0" && ocorrencias == 0;
      PorZeros(conteudo, tamMin);
      break;
    }
    case tcDat:
      data("yyyy-mm-dd", DiaZero(valor.AsDateTime()));
      break;
    case tcDatCFe:
      data("yyyymmdd", DiaZero(valor.AsDateTime()));
      break;
    case tcDatHor:
      data("yyyy-mm-dd\"T\"hh:nn:ss", DiaZero(valor.AsDateTime()));
      break;
    case tcDatHorCFe:
      data("yyyymmddhhnnss", DiaZero(valor.AsDateTime()));
      break;
    case tcDatVcto:
      data("dd/mm/yyyy", DiaZero(valor.AsDateTime()));
      break;
    case tcHor:
    case tcHorCFe: {
      uint16_t h, n, s, ms;
      DecodeTime(valor.AsDateTime(), h, n, s, ms);
      data(Tipo == tcHor ? "hh:nn:ss" : "hhnnss", h == 0 && n == 0 && s == 0);
      break;
    }
    case tcBool:
      conteudo = valor.AsBoolean() ? "true" : "false";
      break;
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe5:
    case tcDe6:
    case tcDe7:
    case tcDe8:
    case tcDe10: {
      const int casas = CasasDecimais(Tipo);
      if (!opcoes.SuprimirDecimais) {
        ++tamMin;
        ++tamMax;
      }
      double numero = 0;
      try {
        numero = valor.AsDouble();
        conteudo = valor.Type() == varCurrency ? MoedaComCasas(valor.AsCurrency(), opcoes.DecimalChar, casas)
                                               : FloatToString(numero, opcoes.DecimalChar, FloatMask(casas, false));
      } catch (const Exception&) {
        numero = 0;
        conteudo = "0.00";
      }
      // The mask writes magnitudes from 1e18 on with an exponent; a document
      // wants the digits (doubles that large are whole numbers).
      const bool inteiro = std::isfinite(numero) && numero == std::trunc(numero);
      if (inteiro && conteudo.find_first_of("Ee") != std::string::npos)
        conteudo = DigitosInteiros(numero) + opcoes.DecimalChar + std::string(static_cast<size_t>(casas), '0');
      // Digits past the decimals of the type (from the separator, or from
      // the start without one), ten at most.
      const size_t separador = conteudo.find(opcoes.DecimalChar);
      const size_t excesso = (separador == std::string::npos ? 0 : separador + 1) + static_cast<size_t>(casas);
      int excedente = 0;
      if (excesso < conteudo.size() && TryStrToInt(std::string_view(conteudo).substr(excesso, 10), excedente) &&
          excedente > 0)
        wAlerta(id, tag, Descricao, std::string(ERR_MSG_MAXIMO_DECIMAIS) + " " + IntToStr(casas));
      if (opcoes.SuprimirDecimais && inteiro)
        conteudo = std::fabs(numero) < 0x1p63 ? IntToStr(static_cast<int64_t>(numero)) : DigitosInteiros(numero);
      PorZeros(conteudo, tamMin);
      estaVazio = numero == 0 && ocorrencias == 0;
      break;
    }
    case tcDatUSA:
      break;
  }

  std::string alerta;
  const int tamanho = Length(conteudo);
  if (ocorrencias == 1 && estaVazio && tamMin > 0) alerta = ERR_MSG_VAZIO;
  if (tamanho < tamMin && alerta.empty() && tamanho > 1) alerta = ERR_MSG_MENOR;
  if (tamanho > tamMax) alerta = ERR_MSG_MAIOR;
  if (!alerta.empty() && alerta.find(ERR_MSG_VAZIO) == std::string::npos && !estaVazio)
    alerta += " [" + VarToStr(valor) + "]";
  if (!alerta.empty()) wAlerta(id, tag, Descricao, alerta);

  if (opcoes.SomenteValidar) return nullptr;
  if (ocorrencias == 1 && estaVazio) return CreateElement(tag);
  if (estaVazio) return nullptr;
  auto node = CreateElement(tag);
  node->SetContent(
      ParseTextoXML && !PassaPeloFiltro(conteudo, opcoes.RetirarEspacos)
          ? FiltrarTextoXML(opcoes.RetirarEspacos, conteudo, opcoes.RetirarAcentos, true, opcoes.QuebraLinha)
          : conteudo);
  if (!atributo.empty()) {
    const TSplitResult partes = Split(U'=', std::string(atributo));
    node->SetAttribute(Trim(partes[0]), partes.size() > 1 ? Trim(partes[1]) : std::string());
  }
  return node;
}

std::unique_ptr<TQuilXmlNode> TQuilXmlWriter::AddNodeCNPJCPF(std::string_view ID1, std::string_view ID2,
                                                             std::string_view CNPJCPF, bool obrigatorio,
                                                             bool PreencheZeros) {
  std::string numero = OnlyNumber(Trim(CNPJCPF));
  int tamanho = Length(numero);
  const int16_t ocorrencia = obrigatorio ? 1 : 0;
  std::unique_ptr<TQuilXmlNode> node;
  if (tamanho > 0 && tamanho <= 11) {
    if (PreencheZeros && tamanho != 11) {
      numero = ZerosAEsquerda(numero, 11);
      tamanho = 11;
    }
    node = AddNode(tcStr, ID2, "CPF", 0, 11, ocorrencia, Variant(numero), "", true, "");
    if (!ValidarCPF(numero).empty()) wAlerta(ID2, "CPF", "CPF", ERR_MSG_INVALIDO);
  } else {
    if (PreencheZeros && (obrigatorio || tamanho > 0) && tamanho < 14) {
      // Padded to fourteen digits. A longer number keeps every digit, to be
      // reported: cut, it would read as some other, plausible CNPJ.
      numero = ZerosAEsquerda(numero, 14);
      tamanho = 14;
    }
    node = AddNode(tcStr, ID1, "CNPJ", 0, 14, ocorrencia, Variant(numero), "", true, "");
    if (tamanho > 0 && !ValidarCNPJ(numero).empty()) wAlerta(ID1, "CNPJ", "CNPJ", ERR_MSG_INVALIDO);
  }
  if (tamanho != 0 && tamanho != 11 && tamanho != 14)
    wAlerta(std::string(ID1) + "-" + std::string(ID2), "CNPJ-CPF", "CNPJ/CPF", ERR_MSG_INVALIDO);
  return node;
}

std::unique_ptr<TQuilXmlNode> TQuilXmlWriter::AddNodeCNPJ(std::string_view ID, std::string_view CNPJ, int cPais,
                                                          bool obrigatorio) {
  if (cPais != 1058) return AddNode(tcStr, ID, "CNPJ", 0, 0, 1, Variant(std::string()), "", true, "");
  const std::string numero = OnlyNumber(Trim(CNPJ));
  auto node = AddNode(tcEsp, ID, "CNPJ", 14, 14, obrigatorio ? 1 : 0, Variant(numero), DSC_CNPJ, true, "");
  if (!ValidarCNPJ(numero).empty()) wAlerta(ID, "CNPJ", DSC_CNPJ, ERR_MSG_INVALIDO);
  return node;
}

void TQuilXmlWriter::wAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao,
                             std::string_view Alerta) {
  // Every field passes here, most without a message: the line is built only
  // for those that have one.
  if (Trim(Alerta).empty()) return;
  std::string linha = Opcoes().FormatoAlerta;
  linha = FastStringReplace(linha, "%TAG%", TAG, {rfReplaceAll});
  linha = FastStringReplace(linha, "%ID%", ID, {rfReplaceAll});
  linha = FastStringReplace(linha, "%MSG%", Alerta, {rfReplaceAll});
  linha = FastStringReplace(linha, "%DESCRICAO%", Trim(Descricao), {rfReplaceAll});
  FListaDeAlertas->Add(linha);
}

std::unique_ptr<TQuilXmlNode> TQuilXmlWriter::GerarSignature(const TSignature& Signature) {
  auto signature = FDocument->CreateElement("Signature", XmlDSigNs, "");
  TQuilXmlNode* signedInfo = signature->AddChild("SignedInfo");
  signedInfo->AddChild("CanonicalizationMethod")->SetAttribute("Algorithm", AlgC14N);
  signedInfo->AddChild("SignatureMethod")->SetAttribute("Algorithm", AlgRsaSha1);
  TQuilXmlNode* reference = signedInfo->AddChild("Reference");
  reference->SetAttribute("URI", Signature.URI);
  TQuilXmlNode* transforms = reference->AddChild("Transforms");
  transforms->AddChild("Transform")->SetAttribute("Algorithm", AlgEnveloped);
  transforms->AddChild("Transform")->SetAttribute("Algorithm", AlgC14N);
  reference->AddChild("DigestMethod")->SetAttribute("Algorithm", AlgSha1);
  reference->AddChild("DigestValue")->SetContent(Signature.DigestValue);
  signature->AddChild("SignatureValue")->SetContent(Signature.SignatureValue);
  signature->AddChild("KeyInfo")
      ->AddChild("X509Data")
      ->AddChild("X509Certificate")
      ->SetContent(Signature.X509Certificate);
  return signature;
}

}  // namespace quil
