#include "server/sefaz/SefazServer.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>

#include "foundation/codecs/Codecs.h"
#include "foundation/codecs/QuilCompress.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilXml.h"
#include "server/sefaz/SefazServicosIni.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

namespace {

// CaminhoVerificar starts with this same text, which does no harm because Atender compares the
// whole path and not a prefix.
constexpr std::string_view CaminhoControle = "/controle";
constexpr std::string_view CaminhoEco = "/eco";
constexpr std::string_view CaminhoVerificar = "/controle/verificar";
constexpr std::string_view TextoPlano = "text/plain; charset=utf-8";

// An answer in ISO-8859-1 (its characters all in it): with its XML
// declaration naming it (one put in front when it has none), or without any
// declaration.
std::string EmLatin1(std::string_view Resposta, bool Declarada) {
  // Windows-1252 and ISO-8859-1 differ only in the bytes 0x80 to 0x9F, so the conversion serves
  // while no character falls there. The old declaration is removed first, so that the new one does
  // not end up as a second.
  std::string corpo = Utf8ToCp1252(RemoverDeclaracaoXML(Resposta));
  return Declarada ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + corpo : corpo;
}

// Two uppercase digits per byte: 0xAF gives "AF". FConhecidos keeps fingerprints in this form, so
// whatever is looked up there has to pass through here too.
std::string Hexa(std::string_view Bytes) {
  static constexpr char digitos[] = "0123456789ABCDEF";
  std::string saida;
  // The unsigned type matters: as a negative char, a byte above 0x7F would index before the table.
  for (const unsigned char c : Bytes) {
    saida += digitos[c >> 4];
    saida += digitos[c & 15];
  }
  return saida;
}

// The number must fill the whole text: "12x" and an empty text are refused. Valor may already have
// been written on refusal ("12x" leaves 12), so callers must drop it then.
bool LerInteiro(std::string_view Texto, int& Valor) {
  const auto [fim, erro] = std::from_chars(Texto.data(), Texto.data() + Texto.size(), Valor);
  return erro == std::errc() && fim == Texto.data() + Texto.size();
}

// "1"/"sim" and "0"/"nao"; false for anything else.
bool LerSimNao(std::string_view Texto, bool& Valor) {
  if (Texto == "1" || Texto == "sim") {
    Valor = true;
    return true;
  }
  if (Texto == "0" || Texto == "nao") {
    Valor = false;
    return true;
  }
  // Valor keeps what it had. The comparison is exact, so "Sim" ends here too.
  return false;
}

// The action= parameter of a Content-Type, without its quotes.
std::string AcaoDoContentType(std::string_view ContentType) {
  // Starting at the first ';' keeps the media type itself from being read as a parameter.
  size_t ponto = ContentType.find(';');
  while (ponto != std::string_view::npos) {
    const size_t proximo = ContentType.find(';', ponto + 1);
    // After the last ';' proximo is npos, and the count is still larger than what remains, so
    // substr runs to the end of the text.
    const std::string parametro = Trim(ContentType.substr(ponto + 1, proximo - ponto - 1));
    const size_t igual = parametro.find('=');
    if (igual != std::string::npos && SameText(Trim(parametro.substr(0, igual)), "action")) {
      std::string valor = Trim(parametro.substr(igual + 1));
      // The size test keeps a lone quote from counting as both the opening and the closing one.
      if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"') valor = valor.substr(1, valor.size() - 2);
      return valor;
    }
    ponto = proximo;
  }
  return {};
}

// The message of a request as text: what the body element holds, unpacked
// when it came zipped (its XML declaration, which the packer puts first,
// dropped with it).
std::string Dados(const TMensagemSoap& Mensagem) {
  // The distribution, and Mato Grosso's register query, wrap the message
  // once more.
  if (std::string interno;
      (Mensagem.ElementoCorpo == "nfeDistDFeInteresse" || Mensagem.ElementoCorpo == "consultaCadastro") &&
      ConteudoBruto(Mensagem.DadosBrutos, "nfeDadosMsg", interno))
    return Trim(interno);
  if (Mensagem.ElementoCorpo != "nfeDadosMsgZip") return Mensagem.DadosBrutos;
  try {
    return Trim(RemoverDeclaracaoXML(DeCompress(DecodeBase64(Trim(Mensagem.DadosBrutos)))));
  } catch (const std::exception&) {
    // Text that cannot be decoded or unpacked becomes an empty message, so the checks or the
    // handler give the verdict instead of the exception leaving Servir.
    return {};
  }
}

// The cStat is 0 because a fault carries none, and the log line then leaves it out. "soap:Sender"
// puts the cause in the request, "soap:Receiver" in the server.
TSefazResposta Fault(std::string_view Codigo, std::string_view Motivo) {
  return {500, 0, EnvelopeFault(Codigo, Motivo)};
}

// The body goes back exactly as it came, without escaping, since it is already XML.
std::string Eco(std::string_view CorpoBruto) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" + std::string(Soap12Namespace) +
         "\"><soap:Body>" + std::string(CorpoBruto) + "</soap:Body></soap:Envelope>";
}

// A version as the messages write it ("4.00"); anything else reads as
// Padrao.
std::string Versao(std::string_view Texto, std::string_view Padrao) {
  const std::string v = Trim(Texto);
  // Only digits and points pass, five characters at most, so "4.00" stays and "v4.00" gives
  // Padrao. Callers can therefore write the result into an attribute without escaping it.
  const bool valida = !v.empty() && v.size() <= 5 && v.find_first_not_of("0123456789.") == std::string::npos;
  return valida ? v : std::string(Padrao);
}

// --- The service status -------------------------------------------------------------------

TSefazResposta RespostaStatus(const TSefazPedido& Pedido, int CStat, std::string_view XMotivo) {
  // Serves both the normal answer and refusals. The query can be absent, so each value below has a
  // fallback.
  const TQuilXmlNode* consulta = Pedido.Mensagem.Mensagem;
  std::string versao;
  if (consulta)
    if (const TQuilXmlAttribute* atributo = consulta->Attributes().Items("versao")) versao = atributo->Content();
  // The query's own attribute comes first, then the SOAP header, then a default that depends on
  // whether the operation uses a header. An attribute that is present but unreadable goes straight
  // to the default.
  versao = Versao(versao.empty() ? Pedido.Mensagem.CabecalhoVersaoDados : versao,
                  Pedido.Operacao.Cabecalho ? "3.10" : "4.00");
  // First the state named in the query, then the one in the SOAP header, and last the one taken
  // from the address.
  std::string cUF = Trim(TextoDoFilho(consulta, "cUF"));
  if (cUF.empty()) cUF = Pedido.Mensagem.CabecalhoCUF;
  if (cUF.empty()) cUF = Pedido.CUF;
  // Here the address wins over the query, which is read only when the section's name gave no
  // environment.
  std::string tpAmb = Pedido.TpAmb;
  if (tpAmb.empty()) tpAmb = Trim(TextoDoFilho(consulta, "tpAmb"));
  std::string retorno = "<retConsStatServ versao=\"" + versao + "\" xmlns=\"" + std::string(NFeNamespace) +
                        "\"><tpAmb>" + ParseText(tpAmb, false) + "</tpAmb><verAplic>" + std::string(SefazVerAplic) +
                        "</verAplic><cStat>" + std::to_string(CStat) + "</cStat><xMotivo>" + ParseText(XMotivo, false) +
                        "</xMotivo><cUF>" + ParseText(cUF, false) + "</cUF><dhRecbto>" + SefazAgora() + "</dhRecbto>";
  // The mean time goes only with "in operation"; a refusal leaves the element out.
  if (CStat == 107) retorno += "<tMed>1</tMed>";
  retorno += "</retConsStatServ>";
  return {200, CStat, EnvelopeResposta(Pedido.Operacao, cUF, versao, retorno, Pedido.Envelope)};
}

// The first function answers, the second rejects. Both use the same builder, so a refusal has the
// same root element as a normal answer.
TSefazTratamento TratamentoStatus() {
  return {[](const TSefazPedido& Pedido) { return RespostaStatus(Pedido, 107, SefazMotivo(107)); }, RespostaStatus};
}

}  // namespace

// A code without an entry gives an empty text. Servir relies on that to put "Código 999" in place
// of a missing reason when the control forces such a code.
std::string SefazMotivo(int CStat) {
  switch (CStat) {
    case 100:
      return "Autorizado o uso da NF-e";
    case 103:
      return "Lote recebido com sucesso";
    case 104:
      return "Lote processado";
    case 105:
      return "Lote em processamento";
    case 106:
      return "Lote não localizado";
    case 107:
      return "Serviço em Operação";
    case 204:
      return "Rejeição: Duplicidade de NF-e";
    case 213:
      return "Rejeição: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital";
    case 225:
      return "Rejeição: Falha no Schema XML do lote de NFe";
    case 226:
      return "Rejeição: Código da UF do Emitente diverge da UF autorizadora";
    case 252:
      return "Rejeição: Ambiente informado diverge do Ambiente de recebimento";
    case 302:
      return "Uso Denegado: Irregularidade fiscal do destinatário";
    case 452:
      return "Rejeição: Solicitada resposta síncrona para Lote com mais de uma NF-e (indSinc=1)";
    case 502:
      return "Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes";
    case 108:
      return "Serviço Paralisado Momentaneamente (curto prazo)";
    case 109:
      return "Serviço Paralisado sem Previsão";
    case 280:
      return "Rejeição: Certificado Transmissor inválido";
    case 281:
      return "Rejeição: Certificado Transmissor Data Validade";
    case 215:
      return "Rejeição: Falha no schema XML";
    case 290:
      return "Rejeição: Certificado Assinatura inválido";
    case 291:
      return "Rejeição: Certificado Assinatura Data Validade";
    case 297:
      return "Rejeição: Assinatura difere do calculado";
    case 402:
      return "Rejeição: XML da área de dados com codificação diferente de UTF-8";
    case 404:
      return "Rejeição: Uso de prefixo de namespace não permitido";
    case 588:
      return "Rejeição: Não é permitida a presença de caracteres de edição no início/fim da mensagem ou entre as tags "
             "da mensagem";
    default:
      return {};
  }
}

// Dates count in days, so 3.0 / 24.0 is three hours: 15:00 UTC is written as 12:00 with "-03:00".
// The subtraction and the offset text have to change together.
std::string SefazAgora() { return DateTimeTodhUTC(NowUTC() - 3.0 / 24.0, "-03:00"); }

// Listens on the loopback address only. The functions given here hold this, so the object must
// outlive the requests. The signing ones read the key at each call, so SetChaveAssinatura may come
// after construction.
TSefazServer::TSefazServer(std::string Port)
    : FHttp(
          "127.0.0.1", std::move(Port), [this](THttpExchange& Exchange) { Atender(Exchange); },
          [](int, std::string_view Motivo) {
            return std::pair<std::string, std::string>(std::string(TextoPlano), std::string(Motivo));
          }),
      FEventos(FLotes, [this](std::string_view Retorno) { return AssinarRetorno(Retorno, "infEvento"); }),
      FInutilizacao([this](std::string_view Retorno) { return AssinarRetorno(Retorno, "infInut"); }) {
  FHttp.SetWorkers(64);
  FHttp.SetLimits(8 << 10, 64 << 10, 8 << 20);
  // OnLog is looked at for each line, so it can be set after construction; while it is unset,
  // lines are discarded.
  FHttp.OnLog = [this](const std::string& Linha) {
    if (OnLog) OnLog(Linha);
  };
  // These names must equal the Nome of the operation that Servir finds, or the request gets a
  // "soap:Receiver" fault. The older names share the handler, which reads the differences from
  // Pedido.Operacao.
  for (const std::string_view operacao : {"NFeStatusServico4", "NfeStatusServico2", "NfeStatusServico"})
    Registrar(operacao, TratamentoStatus());
  // Lots and receipts must come from the same FLotes, since the receipt query looks up what the
  // lot operation stored there.
  for (const std::string_view operacao : {"NFeAutorizacao4", "NfeAutorizacao", "NfeRecepcao2"})
    Registrar(operacao, FLotes.Autorizacao());
  for (const std::string_view operacao : {"NFeRetAutorizacao4", "NfeRetAutorizacao", "NfeRetRecepcao2"})
    Registrar(operacao, FLotes.RetAutorizacao());
  for (const std::string_view operacao : {"NFeRecepcaoEvento4", "NFeRecepcaoEvento", "RecepcaoEvento"})
    Registrar(operacao, FEventos.Recepcao());
  Registrar("NFeDistribuicaoDFe", FEventos.Distribuicao());
  Registrar("CscNFCe", FCsc.Tratamento());
  for (const std::string_view operacao : {"CadConsultaCadastro4", "CadConsultaCadastro2"})
    Registrar(operacao, FCadastro.Tratamento());
  for (const std::string_view operacao : {"NFeConsultaProtocolo4", "NfeConsulta2", "NfeConsulta"})
    Registrar(operacao, FEventos.ConsultaProtocolo());
  for (const std::string_view operacao : {"NFeInutilizacao4", "NfeInutilizacao2", "NfeInutilizacao"})
    Registrar(operacao, FInutilizacao.Tratamento());
}

// Stops the HTTP server before any member is destroyed, because its handler works on them through
// this.
TSefazServer::~TSefazServer() { Stop(); }

void TSefazServer::AplicarTls(bool SomenteTls12) {
  // Starts from the options in force, because SetTls takes a whole set: a fresh one would lose the
  // server certificate and key.
  THttpTlsOptions tls = FHttp.Tls();
  tls.Enabled = true;
  // The certificate is asked for here and judged later: Atender drops a client without one and
  // ChecarCertificado gives 280 or 281. With verificacoes=nao neither happens.
  tls.AskClientCertificate = true;
  // The old test certificate's 1024-bit key and SHA-1 signature pass only
  // at the lowest security level.
  tls.Ciphers = "DEFAULT@SECLEVEL=0";
  tls.SSLType = SomenteTls12 ? LT_TLSv1_2 : LT_all;
  FHttp.SetTls(std::move(tls));
}

// Changes only the certificate and key in the current options, so it and AplicarTls can be called
// in either order.
void TSefazServer::SetCertificadoServidor(std::string_view CertificadoDer, std::string_view ChaveDer) {
  THttpTlsOptions tls = FHttp.Tls();
  tls.Certificate = CertificadoDer;
  tls.PrivateKey = ChaveDer;
  FHttp.SetTls(std::move(tls));
}

// The TLS options are applied here because SetControles applies them only when SomenteTls12
// changes; with the initial controls that would not happen.
void TSefazServer::Start() {
  AplicarTls(Controles().SomenteTls12);
  FHttp.Start();
}

void TSefazServer::Stop() { FHttp.Stop(); }

// Tries PEM first and then DER, and throws when neither reads. Only the SHA-1 fingerprint is kept,
// not the certificate.
void TSefazServer::AdicionarCertificado(std::string_view Certificado) {
  BIO* bio = BIO_new_mem_buf(Certificado.data(), static_cast<int>(Certificado.size()));
  X509* x509 = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  // The parsed certificate does not depend on the buffer, so this can go at once. BIO_free accepts
  // null.
  BIO_free(bio);
  if (!x509) {
    const auto* der = reinterpret_cast<const unsigned char*>(Certificado.data());
    // d2i_X509 moves the pointer it is given, hence the local der.
    x509 = d2i_X509(nullptr, &der, static_cast<long>(Certificado.size()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  // The digest is taken over the DER encoding, so the same certificate given as PEM or as DER
  // yields the same fingerprint.
  const bool lido = x509 && X509_digest(x509, EVP_sha1(), digest, &tamanho) == 1;
  // Freed before the throw, so a refusal leaves nothing allocated; null is accepted.
  X509_free(x509);
  if (!lido) throw EHttpServerError("Not a certificate (PEM or DER)");
  std::lock_guard lock(FLock);
  FConhecidos.insert(Hexa(std::string_view(reinterpret_cast<const char*>(digest), tamanho)));
}

std::string TSefazServer::ServicosIni(bool ComVersoesAnteriores) const {
  return ServicosIniDoSefaz(ServicosIniEmbarcado(), Port(), ComVersoesAnteriores);
}

// Returns a copy, so a request keeps the same controls from start to end even when they change
// meanwhile.
TSefazControles TSefazServer::Controles() const {
  std::lock_guard lock(FLock);
  return FControles;
}

void TSefazServer::SetControles(const TSefazControles& Controles) {
  bool tlsMudou;
  {
    std::lock_guard lock(FLock);
    // Compared before the assignment below, which overwrites the old value.
    tlsMudou = FControles.SomenteTls12 != Controles.SomenteTls12;
    FControles = Controles;
  }
  // Runs after the lock is released, so FHttp is not called with FLock held.
  if (tlsMudou) AplicarTls(Controles.SomenteTls12);
}

// A copy, so the caller's list stays whole while newer requests push old ones out of the record.
std::vector<TSefazRequisicao> TSefazServer::Requisicoes() const {
  std::lock_guard lock(FLock);
  return {FRequisicoes.begin(), FRequisicoes.end()};
}

void TSefazServer::LimparRequisicoes() {
  std::lock_guard lock(FLock);
  FRequisicoes.clear();
  // The total must follow the list: left as it was, it would make the next request push out
  // entries for space that is already free.
  FTamanhoRegistro = 0;
}

namespace {

// What a request takes in the record.
int64_t TamanhoNoRegistro(const TSefazRequisicao& R) {
  // Uses sizes and not capacities, because a copy may have another capacity. The value added on
  // entry is computed again on removal, so both must agree and a stored request must not change.
  int64_t tamanho =
      static_cast<int64_t>(sizeof R + R.Metodo.size() + R.Alvo.size() + R.Versao.size() + R.Corpo.size() +
                           R.Resposta.size() + R.Verificacao.size() + R.SoapAction.size() + R.AcaoContentType.size());
  for (const auto& [nome, valor] : R.Cabecalhos) tamanho += static_cast<int64_t>(nome.size() + valor.size());
  return tamanho;
}

}  // namespace

void TSefazServer::SetLimiteRegistro(int64_t Bytes) {
  std::lock_guard lock(FLock);
  // A negative limit counts as 0, which keeps nothing, as even an empty request takes sizeof R.
  // The call below then trims what is already stored.
  FLimiteRegistro = std::max<int64_t>(Bytes, 0);
  GuardarNoRegistro(nullptr);
}

// The caller must hold FLock; it is not taken here. With null nothing is added and the record is
// only trimmed to the limit.
void TSefazServer::GuardarNoRegistro(const TSefazRequisicao* R) {
  if (R) {
    const int64_t tamanho = TamanhoNoRegistro(*R);
    // A request larger than the whole limit is left out at once; adding it would push out all the
    // others and then itself.
    if (tamanho > FLimiteRegistro) return;
    FRequisicoes.push_back(*R);
    FTamanhoRegistro += tamanho;
  }
  // The oldest go first. With a limit of 100 and entries of 40 and 50, a new one of 30 makes 120,
  // so the 40 goes and 80 remain.
  while (FTamanhoRegistro > FLimiteRegistro && !FRequisicoes.empty()) {
    FTamanhoRegistro -= TamanhoNoRegistro(FRequisicoes.front());
    FRequisicoes.pop_front();
  }
}

// A name already present has its handler replaced, so there is one per name. Requests already
// running keep the copy Servir took.
void TSefazServer::Registrar(std::string_view Operacao, TSefazTratamento Tratamento) {
  std::lock_guard lock(FLock);
  for (auto& [nome, tratamento] : FTratamentos)
    if (nome == Operacao) {
      tratamento = std::move(Tratamento);
      return;
    }
  FTratamentos.emplace_back(std::string(Operacao), std::move(Tratamento));
}

std::string TSefazServer::Controlar(std::string_view Consulta, int& Status) {
  // All changes go to this copy, and the server gets it only after every pair was accepted. A
  // refusal midway therefore leaves the controls as they were.
  TSefazControles c = Controles();
  const auto recusa = [&](std::string Motivo) {
    Status = 400;
    return Motivo + "\n";
  };
  std::vector<std::pair<std::string, std::string>> pares;
  // Splits before decoding, so a "%26" inside a value does not end it. "a=1&&b" gives a with "1"
  // and b with an empty value; empty pieces are skipped.
  for (size_t inicio = 0; inicio < Consulta.size();) {
    size_t fim = Consulta.find('&', inicio);
    if (fim == std::string_view::npos) fim = Consulta.size();
    const std::string_view par = Consulta.substr(inicio, fim - inicio);
    const size_t igual = par.find('=');
    if (!par.empty())
      pares.emplace_back(DecodeURL(par.substr(0, igual)),
                         igual == std::string_view::npos ? std::string() : DecodeURL(par.substr(igual + 1)));
    inicio = fim + 1;
  }
  // A pass of its own, so the reset comes before the other pairs wherever it stands:
  // "cstat=108&limpar" still ends with 108. Its value is not read.
  for (const auto& [nome, valor] : pares)
    if (nome == "limpar") c = TSefazControles();
  for (const auto& [nome, valor] : pares) {
    bool valido = true;
    // Already done above, but the name has to be recognised here or it would be refused as
    // unknown.
    if (nome == "limpar") {
    } else if (nome == "atraso") {
      valido = LerInteiro(valor, c.Atraso) && c.Atraso >= 0;
    } else if (nome == "travar") {
      valido = LerSimNao(valor, c.Travar);
    } else if (nome == "http") {
      // 0 leaves the status of the answer as it is; anything else must lie between 200 and 599.
      valido = LerInteiro(valor, c.StatusHttp) && (c.StatusHttp == 0 || (c.StatusHttp >= 200 && c.StatusHttp <= 599));
    } else if (nome == "resposta") {
      valido = valor == "normal" || valor == "vazia" || valor == "malformada";
      c.Resposta = valor == "vazia"        ? TSefazFormaResposta::Vazia
                   : valor == "malformada" ? TSefazFormaResposta::Malformada
                                           : TSefazFormaResposta::Normal;
    } else if (nome == "cstat") {
      // 0 turns the forced code off, and the handlers answer by themselves again.
      valido = LerInteiro(valor, c.CStat) && c.CStat >= 0 && c.CStat <= 999;
    } else if (nome == "xmotivo") {
      c.XMotivo = valor;
    } else if (nome == "envio") {
      valido = valor == "tamanho" || valor == "partes";
      c.EmPartes = valor == "partes";
    } else if (nome == "conexao") {
      valido = valor == "manter" || valor == "fechar";
      c.Fechar = valor == "fechar";
    } else if (nome == "tls") {
      valido = valor == "1.2" || valor == "todas";
      c.SomenteTls12 = valor == "1.2";
    } else if (nome == "verificacoes") {
      valido = LerSimNao(valor, c.Verificacoes);
    } else if (nome == "sincrono") {
      valido = LerSimNao(valor, c.Sincrono);
    } else if (nome == "processando") {
      valido = LerInteiro(valor, c.Processando) && c.Processando >= 0;
    } else if (nome == "denegar") {
      valido = LerInteiro(valor, c.Denegar) && c.Denegar >= 0;
    } else if (nome == "nsu") {
      // Text that is not a number becomes -1, which the range test then refuses like any negative
      // value. The last value accepted is 999999998999999.
      c.BaseNSU = StrToInt64Def(valor, -1);
      valido = c.BaseNSU >= 0 && c.BaseNSU < 999999999000000;
    } else if (nome == "codificacao") {
      valido = valor == "utf-8" || valor == "iso-8859-1" || valor == "iso-8859-1-http";
      c.Codificacao = valor == "iso-8859-1"        ? TSefazCodificacao::Latin1
                      : valor == "iso-8859-1-http" ? TSefazCodificacao::Latin1SoNoCabecalho
                                                   : TSefazCodificacao::Utf8;
    } else if (nome == "envelope") {
      const TSefazFormaEnvelope* forma = SefazFormaEnvelope(std::string_view(valor));
      valido = forma != nullptr;
      if (forma) c.Envelope = forma->Envelope;
    } else {
      // One unknown name refuses the whole query, including the valid pairs before it.
      return recusa("Controle desconhecido: " + nome);
    }
    if (!valido) return recusa("Valor inválido para " + nome + ": " + valor);
  }
  SetControles(c);
  Status = 200;
  // Both lists are indexed by the number of the enum value, so their order must follow the enums'
  // declarations.
  const char* formas[] = {"normal", "vazia", "malformada"};
  const char* codificacoes[] = {"utf-8", "iso-8859-1", "iso-8859-1-http"};
  // Returns the complete state, one name=value per line, whatever the query changed; an empty
  // query just reads it. A new control needs a branch above and a line here.
  return "atraso=" + std::to_string(c.Atraso) + "\ntravar=" + (c.Travar ? "1" : "0") +
         "\nhttp=" + std::to_string(c.StatusHttp) + "\nresposta=" + formas[static_cast<int>(c.Resposta)] +
         "\ncstat=" + std::to_string(c.CStat) + "\nxmotivo=" + c.XMotivo +
         "\nenvio=" + (c.EmPartes ? "partes" : "tamanho") + "\nconexao=" + (c.Fechar ? "fechar" : "manter") +
         "\ntls=" + (c.SomenteTls12 ? "1.2" : "todas") + "\nverificacoes=" + (c.Verificacoes ? "sim" : "nao") +
         "\nenvelope=" + std::string(SefazFormaEnvelope(c.Envelope).Nome) +
         "\nsincrono=" + (c.Sincrono ? "sim" : "nao") + "\nprocessando=" + std::to_string(c.Processando) +
         "\ndenegar=" + std::to_string(c.Denegar) + "\nnsu=" + std::to_string(c.BaseNSU) +
         "\ncodificacao=" + codificacoes[static_cast<int>(c.Codificacao)] + "\n";
}

TSefazVerificacao TSefazServer::Verificar(std::string_view Mensagem) const {
  TSefazOpcoesVerificacao opcoes;
  {
    std::lock_guard lock(FLock);
    opcoes.PastaSchemas = FPastaSchemas;
  }
  // This function takes FLock itself, so the block above must end before VerificarMensagem runs;
  // holding the lock across it would lock twice.
  opcoes.CertificadoConhecido = [this](std::string_view Der) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    // SHA-1 over the DER bytes, the same digest AdicionarCertificado stores, so the two can be
    // compared.
    if (EVP_Digest(Der.data(), Der.size(), digest, &tamanho, EVP_sha1(), nullptr) != 1) return false;
    std::lock_guard lock(FLock);
    return FConhecidos.contains(Hexa(std::string_view(reinterpret_cast<const char*>(digest), tamanho)));
  };
  return VerificarMensagem(Mensagem, opcoes);
}

// Both change under one lock, so a signature in progress does not pair a new key with the old
// certificate.
void TSefazServer::SetChaveAssinatura(std::string_view ChavePem, std::string_view CertificadoPem) {
  std::lock_guard lock(FLock);
  FChavePem = ChavePem;
  FCertificadoPem = CertificadoPem;
}

std::string TSefazServer::AssinarRetorno(std::string_view Retorno, std::string_view Elemento) const {
  std::string chave, certificado;
  {
    std::lock_guard lock(FLock);
    chave = FChavePem;
    certificado = FCertificadoPem;
  }
  // Without a key the answer goes out unsigned instead of failing.
  if (chave.empty()) return std::string(Retorno);
  std::string erro;
  // The member function hides the free one of the same name, so the full qualification is needed;
  // without it the call would not find the five-argument function. An empty result means failure,
  // with the reason in erro.
  std::string assinado = ::quil::AssinarRetorno(Retorno, Elemento, chave, certificado, erro);
  if (assinado.empty()) throw EHttpServerError("cannot sign the answer: " + erro);
  return assinado;
}

void TSefazServer::SetPastaSchemas(std::string_view Pasta) {
  {
    std::lock_guard lock(FLock);
    FPastaSchemas = Pasta;
  }
  // Verificar reads FPastaSchemas while FEventos is handed the folder separately, so a change has
  // to reach both.
  FEventos.SetPastaSchemas(Pasta);
}

int TSefazServer::ChecarCertificado(const THttpTls& Tls) const {
  {
    std::lock_guard lock(FLock);
    // Being known comes before the dates: an expired certificate that was never added gives 280,
    // not 281. Both limits of the validity count as valid, and 0 means accepted.
    if (!FConhecidos.contains(Hexa(Tls.PeerFingerprint))) return 280;
  }
  const TDateTime agora = NowUTC();
  return agora < Tls.PeerNotBefore || agora > Tls.PeerNotAfter ? 281 : 0;
}

TSefazResposta TSefazServer::Servir(TSefazRequisicao& Requisicao, const TSefazControles& Controles,
                                    std::string_view Caminho, const THttpTls& Tls) {
  // Requisicao is filled in step by step, so the record shows how far a request got even when it
  // ends in a fault.
  const TMensagemSoap mensagem = LerMensagemSoap(Requisicao.Corpo);
  // Worked out here but used later: once the operation is known, the refusal can go out in that
  // operation's own format. The echo has no handler and uses a fault instead.
  const int recusa = Controles.Verificacoes ? ChecarCertificado(Tls) : 0;
  // The added "/" lets paths below the echo through but not a name that merely begins with it,
  // such as "/ecoar".
  if (Caminho == CaminhoEco || Caminho.starts_with(std::string(CaminhoEco) + "/")) {
    if (!mensagem.Valida) return Fault("soap:Sender", mensagem.Erro);
    if (recusa != 0) return Fault("soap:Sender", std::to_string(recusa) + " - " + SefazMotivo(recusa));
    return {200, 0, Eco(mensagem.CorpoBruto)};
  }

  // "/<section>/<service>"
  const size_t barra = Caminho.find('/', 1);
  // Exactly two parts are accepted; otherwise Autorizador stays empty and the request is refused
  // below. Splitting before decoding keeps an encoded slash inside its part.
  if (barra != std::string_view::npos && Caminho.find('/', barra + 1) == std::string_view::npos) {
    Requisicao.Autorizador = DecodeURL(Caminho.substr(1, barra - 1));
    Requisicao.Servico = DecodeURL(Caminho.substr(barra + 1));
  }
  if (!mensagem.Valida) return Fault("soap:Sender", mensagem.Erro);
  const std::string& ns = mensagem.NamespaceCorpo;
  // The operation is what follows the common prefix in the namespace of the body's element, not
  // the SOAPAction or the address.
  if (ns.starts_with(NFeWsdlNamespace)) Requisicao.Operacao = ns.substr(NFeWsdlNamespace.size());
  const TSefazOperacao* operacao = SefazOperacao(Requisicao.Operacao);
  if (!operacao) return Fault("soap:Sender", "Operação desconhecida: " + ns);
  // Drops the last "_" and what follows: "NfeAutorizacao_4.00" becomes "NfeAutorizacao". A name
  // without "_" stays whole.
  const std::string servico = Requisicao.Servico.substr(0, Requisicao.Servico.rfind('_'));
  if (Requisicao.Autorizador.empty() || !operacao->AtendidaPor(servico))
    return Fault("soap:Sender", "A operação " + Requisicao.Operacao + " não é atendida em " + std::string(Caminho));
  TSefazTratamento tratamento;
  {
    std::lock_guard lock(FLock);
    // The handler is copied so that it runs without the lock; one that signs its answer takes
    // FLock again in AssinarRetorno.
    for (const auto& [nome, t] : FTratamentos)
      if (nome == operacao->Nome) tratamento = t;
  }
  if (!tratamento.Responder)
    return Fault("soap:Receiver", "A operação " + Requisicao.Operacao + " não é atendida por este servidor");

  TSefazPedido pedido{Requisicao, mensagem,           *operacao, Requisicao.Autorizador, {},
                      {},         Controles.Envelope, Controles, Dados(mensagem)};
  const std::string& secao = Requisicao.Autorizador;
  // With any other ending TpAmb stays empty, and the status answer then takes it from the query.
  if (secao.ends_with("_H")) pedido.TpAmb = "2";
  if (secao.ends_with("_P")) pedido.TpAmb = "1";
  const size_t primeiro = secao.find('_');
  const size_t ultimo = secao.rfind('_');
  // The state stands between the first and the last "_": in "NFe_SP_H" these are at 3 and 6, which
  // gives "SP" and 35. With a single "_", or a state without a code, CUF stays empty.
  if (primeiro != std::string::npos && ultimo > primeiro) {
    const int codigo = UFparaCodigoUF(secao.substr(primeiro + 1, ultimo - primeiro - 1));
    if (codigo != 0) pedido.CUF = std::to_string(codigo);
  }
  // The order decides which refusal a client sees: certificate first, then message checks, then
  // the forced code, and only then the handler.
  if (recusa != 0) return tratamento.Rejeitar(pedido, recusa, SefazMotivo(recusa));
  if (Controles.Verificacoes) {
    const TSefazVerificacao verificacao = Verificar(pedido.Dados);
    if (verificacao.CStat != 0) {
      // The detail goes only to the record; the client gets the cStat and its reason.
      Requisicao.Verificacao = verificacao.Detalhe;
      return tratamento.Rejeitar(pedido, verificacao.CStat, verificacao.Motivo);
    }
  }
  // A forced code goes through Rejeitar whatever its number, so Responder does not run and
  // authorizes or stores nothing.
  if (Controles.CStat != 0) {
    const std::string motivo = Controles.XMotivo.empty() ? SefazMotivo(Controles.CStat) : Controles.XMotivo;
    return tratamento.Rejeitar(pedido, Controles.CStat,
                               motivo.empty() ? "Código " + std::to_string(Controles.CStat) : motivo);
  }
  return tratamento.Responder(pedido);
}

void TSefazServer::Atender(THttpExchange& Exchange) {
  const THttpRequest& http = Exchange.Request();
  const THttpTls& tls = Exchange.Tls();
  TSefazRequisicao r;
  r.Numero = ++FNumero;
  r.NumeroNaConexao = Exchange.RequestNumber();
  r.Metodo = http.Method;
  r.Alvo = http.Target;
  r.Versao = http.Version;
  r.Cabecalhos = http.Headers;
  r.Corpo = http.Body;
  r.Tls = tls.Version;
  r.Certificado = {Hexa(tls.PeerFingerprint), tls.PeerSubject, tls.PeerNotBefore, tls.PeerNotAfter};
  // Kept apart from the value, since a header that is present but empty differs from a missing
  // one: the log shows "SOAPAction=" for the first and "SOAPAction-" for the second.
  r.TemSoapAction = http.HasHeader("SOAPAction");
  r.SoapAction = http.Header("SOAPAction");
  r.AcaoContentType = AcaoDoContentType(http.Header("Content-Type"));
  const std::string_view alvo = http.Target;
  // Without a "?" find gives npos and the whole target is the path.
  const std::string_view caminho = alvo.substr(0, alvo.find('?'));
  const TSefazControles controles = Controles();

  // Kept before the answer leaves: a client that has its answer finds the
  // request in the log.
  const auto guardar = [&] {
    std::lock_guard lock(FLock);
    // Stores r as it stands at the call, so the status and body have to be set before it.
    GuardarNoRegistro(&r);
  };
  // Reads r when called, so the operation and cStat appear only if Servir has run and r.CStat is
  // set.
  const auto detalhes = [&] {
    std::string texto = std::string(alvo);
    if (!r.Operacao.empty()) texto += " " + r.Operacao;
    texto += r.TemSoapAction ? " SOAPAction=" + r.SoapAction : std::string(" SOAPAction-");
    if (!r.AcaoContentType.empty()) texto += " action=\"" + r.AcaoContentType + "\"";
    if (r.CStat != 0) texto += " cStat=" + std::to_string(r.CStat);
    return texto;
  };

  // The message checks alone, on a posted message: its cStat and reason.
  if (caminho == CaminhoVerificar) {
    try {
      const TSefazVerificacao v = Verificar(http.Body);
      r.CStat = v.CStat;
      r.Verificacao = v.Detalhe;
      r.Resposta = "cStat=" + std::to_string(v.CStat) + "\nxMotivo=" + v.Motivo + "\n";
      r.StatusHttp = 200;
    } catch (const ESefazPrograma& e) {
      // No verdict came.
      r.Verificacao = e.what();
      r.Resposta = std::string(e.what()) + "\n";
      r.StatusHttp = 500;
    }
    Exchange.SetKeepAlive(true);
    Exchange.SetLogTarget(detalhes());
    guardar();
    Exchange.Answer(r.StatusHttp, TextoPlano, r.Resposta);
    return;
  }
  // Handled before the certificate test and the distortions below, so travar or a forced status
  // can still be switched off through this address.
  if (caminho == CaminhoControle) {
    // Skips the "?" itself; without a query the text is empty and the call only reads the
    // controls.
    const std::string consulta = alvo.size() > caminho.size() ? std::string(alvo.substr(caminho.size() + 1)) : "";
    int status = 200;
    r.Resposta = Controlar(consulta, status);
    r.StatusHttp = status;
    Exchange.SetKeepAlive(true);
    guardar();
    Exchange.Answer(status, TextoPlano, r.Resposta);
    return;
  }
  // A client without a certificate hears nothing.
  if (controles.Verificacoes && tls.PeerFingerprint.empty()) {
    Exchange.SetLogTarget(detalhes() + " (no client certificate)");
    guardar();
    Exchange.Drop();
    return;
  }

  TSefazResposta resposta;
  try {
    resposta = Servir(r, controles, caminho, tls);
  } catch (const ESefazPrograma& e) {
    // A check's program gave no verdict: the fault is the server's.
    r.Verificacao = e.what();
    // The fault has cStat 0 and still passes through the controls below like any other answer.
    resposta = Fault("soap:Receiver", e.what());
  }
  r.CStat = resposta.CStat;
  Exchange.SetLogTarget(detalhes());
  if (controles.Travar) {
    // The request enters the record only after this wait returns, with its cStat but without a
    // body, as no answer is sent.
    Exchange.Pause(-1);
    guardar();
    Exchange.Drop();
    return;
  }
  // A pause that returns false ends the request without an answer, and it is recorded first.
  if (controles.Atraso > 0 && !Exchange.Pause(controles.Atraso)) {
    guardar();
    Exchange.Drop();
    return;
  }
  // Replaces only the HTTP status; the body stays as the handler built it.
  if (controles.StatusHttp != 0) resposta.StatusHttp = controles.StatusHttp;
  if (controles.Resposta == TSefazFormaResposta::Vazia) resposta.Corpo.clear();
  // Cut in the middle of the text: no parser reads it whole.
  if (controles.Resposta == TSefazFormaResposta::Malformada) resposta.Corpo.resize(resposta.Corpo.size() / 2);
  std::string tipo(SoapContentType);
  if (controles.Codificacao != TSefazCodificacao::Utf8) {
    resposta.Corpo = EmLatin1(resposta.Corpo, controles.Codificacao == TSefazCodificacao::Latin1);
    // The header names the encoding in both ISO-8859-1 modes; they differ only in whether the XML
    // declaration names it too.
    tipo = "application/soap+xml; charset=ISO-8859-1";
  }
  Exchange.SetChunked(controles.EmPartes);
  Exchange.SetKeepAlive(!controles.Fechar);
  r.StatusHttp = resposta.StatusHttp;
  // The body moves into the record entry and is sent from there, so the record holds the text as
  // sent, after all the changes above.
  r.Resposta = std::move(resposta.Corpo);
  guardar();
  Exchange.Answer(r.StatusHttp, tipo, r.Resposta);
}

}  // namespace quil
