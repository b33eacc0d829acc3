#include "nfe/component/NotaFiscal.h"

#include <filesystem>
#include <utility>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/NFeMensagens.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/model/ProcNFe.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "xml/CodificacaoXml.h"
#include "xml/DocumentoLido.h"
#include "xml/QuilXmlBase.h"
#include "xml/XmlConsts.h"
#include "xml/XmlReadTree.h"

namespace quil {

namespace {

namespace fs = std::filesystem;

std::string PastaDe(std::string_view Arquivo) { return fs::path(std::string(Arquivo)).parent_path().string(); }

}  // namespace

NotaFiscal::NotaFiscal(TQuilNFe& AComponente, TConfiguracoesNFe& AConfiguracoes)
    : FComponente(&AComponente),
      FConfiguracoes(&AConfiguracoes),
      FNFe(std::make_unique<TNFe>()),
      FNFeR(std::make_unique<TNFeXmlReader>(FNFe.get())) {
  const TQuilNFe& componente = Componente();
  if (componente.FabricaNFeXmlWriter()) FNFeW = componente.FabricaNFeXmlWriter()(*FNFe);
  if (componente.FabricaNFeIniReader()) FNFeIniR = componente.FabricaNFeIniReader()(*FNFe);
  if (componente.FabricaNFeIniWriter()) FNFeIniW = componente.FabricaNFeIniWriter()(*FNFe);
  AplicarPadroes();
}

// The converters before the model they are bound to.
NotaFiscal::~NotaFiscal() {
  FEscritorDaNota.reset();
  FNFeW.reset();
  FNFeR.reset();
  FNFeIniR.reset();
  FNFeIniW.reset();
  FNFe.reset();
}

TQuilNFe& NotaFiscal::Componente() const { return *FComponente; }

TConfiguracoesNFe& NotaFiscal::Configuracoes() const { return *FConfiguracoes; }

void NotaFiscal::AplicarPadroes() { AplicarPadroes(*FNFe); }

void NotaFiscal::AplicarPadroes(TNFe& nfe) const {
  const TConfiguracoesNFe& conf = Configuracoes();
  nfe.Ide.tpNF = TqmtTipoNFe::tnSaida;
  nfe.Ide.indPag = TqmtIndicadorPagamento::ipVista;
  nfe.Ide.verProc = "QuilNFe";
  nfe.Emit.EnderEmit.xPais = "BRASIL";
  nfe.Emit.EnderEmit.cPais = 1058;
  nfe.Emit.EnderEmit.nro = "SEM NUMERO";
  nfe.Dest.EnderDest.xPais = "BRASIL";
  nfe.Dest.EnderDest.cPais = 1058;
  nfe.Ide.modelo = conf.Geral()->ModeloDFCodigo();
  nfe.infNFe.Versao = VersaoDFToDbl(conf.Geral()->VersaoDF());
  nfe.Ide.tpAmb = conf.WebServices()->Ambiente();
  nfe.Ide.tpEmis = conf.Geral()->FormaEmissao();
  if (const IDANFeReport* danfe = Componente().DANFE()) nfe.Ide.tpImp = danfe->TipoDANFE();
}

void NotaFiscal::Assign(const NotaFiscal& Source) {
  if (&Source == this) return;
  FNFe->Assign(*Source.FNFe);
  FModeloIntacto = false;
  FXMLOriginal = Source.FXMLOriginal;
  FOriginalAssinado = Source.FOriginalAssinado;
  FRegistro = Source.FRegistro;
  FAlertas = Source.FAlertas;
  FErroValidacao = Source.FErroValidacao;
  FErroValidacaoCompleto = Source.FErroValidacaoCompleto;
  FErroRegrasdeNegocios = Source.FErroRegrasdeNegocios;
  FNomeArq = Source.FNomeArq;
}

// The writer handed out writes what GerarXML writes: a note that keeps its
// record is never handed out as a text with a protocol or a signature that
// no longer names it.
class NotaFiscal::TEscritorDaNota : public INFeXmlWriter {
public:
  explicit TEscritorDaNota(NotaFiscal& ANota) : FNota(ANota) {}
  void SetOpcoes(const TNFeXmlWriterOpcoes& Opcoes) override { FNota.Escritor().SetOpcoes(Opcoes); }
  void SetIdCSRT(int AValue) override { FNota.Escritor().SetIdCSRT(AValue); }
  void SetCSRT(std::string_view AValue) override { FNota.Escritor().SetCSRT(AValue); }
  bool GerarXml() override {
    FTexto.reset();
    if (!FNota.RegistroVigente()) return FNota.Escritor().GerarXml();
    TEscritaSobreRegistro escrita = FNota.EscreverSobreRegistro();
    FTexto = std::move(escrita.Texto);
    FAlertas.SetText(escrita.Alertas);
    return true;
  }
  std::string Xml() const override { return FTexto ? *FTexto : FNota.Escritor().Xml(); }
  const TStrings& ListaDeAlertas() const override {
    return FTexto ? static_cast<const TStrings&>(FAlertas) : FNota.Escritor().ListaDeAlertas();
  }

private:
  NotaFiscal& FNota;
  std::shared_ptr<const std::string> FTexto;
  TStringList FAlertas;
};

INFeXmlWriter& NotaFiscal::Escritor() {
  if (!FNFeW && Componente().FabricaNFeXmlWriter()) FNFeW = Componente().FabricaNFeXmlWriter()(*FNFe);
  if (!FNFeW) throw EQuilNFeException(ComponenteNaoAssociado("TNFeXmlWriter"));
  return *FNFeW;
}

INFeXmlWriter& NotaFiscal::NFeW() {
  FModeloIntacto = false;
  Escritor();
  if (!FEscritorDaNota) FEscritorDaNota = std::make_unique<TEscritorDaNota>(*this);
  return *FEscritorDaNota;
}

INFeIniReader& NotaFiscal::NFeIniR() {
  FModeloIntacto = false;
  if (!FNFeIniR && Componente().FabricaNFeIniReader()) FNFeIniR = Componente().FabricaNFeIniReader()(*FNFe);
  if (!FNFeIniR) throw EQuilNFeException(ComponenteNaoAssociado("TNFeIniReader"));
  return *FNFeIniR;
}

INFeIniWriter& NotaFiscal::NFeIniW() {
  FModeloIntacto = false;
  if (!FNFeIniW && Componente().FabricaNFeIniWriter()) FNFeIniW = Componente().FabricaNFeIniWriter()(*FNFe);
  if (!FNFeIniW) throw EQuilNFeException(ComponenteNaoAssociado("TNFeIniWriter"));
  return *FNFeIniW;
}

// --- Texts and status ------------------------------------------------------------------

void NotaFiscal::SetXMLOriginal(std::string_view AValue) { GuardarOriginal(DecodificarXML(AValue)); }

void NotaFiscal::GuardarOriginal(std::string AXMLUTF8, bool AJulgarAssinatura) {
  FXMLOriginal = std::make_shared<const std::string>(std::move(AXMLUTF8));
  FOriginalAssinado = AJulgarAssinatura && DFeUtil::XmlEstaAssinado(*FXMLOriginal);
}

const std::string& NotaFiscal::TextoAssinado() const {
  static const std::string nenhum;
  return FOriginalAssinado ? *FXMLOriginal : nenhum;
}

const std::string& NotaFiscal::XMLAssinado() {
  if (TextoAssinado().empty()) Assinar();
  return TextoAssinado();
}

int NotaFiscal::cStat() const { return FNFe->procNFe.cStat; }

std::string NotaFiscal::Msg() const { return FNFe->procNFe.xMotivo; }

bool NotaFiscal::Confirmada() const { return TQuilNFe::CstatConfirmada(cStat()); }

bool NotaFiscal::Processada() const { return TQuilNFe::CstatProcessado(cStat()); }

bool NotaFiscal::Cancelada() const { return TQuilNFe::CstatCancelada(cStat()); }

std::string NotaFiscal::NumID() const { return OnlyNumber(FNFe->infNFe.ID); }

bool NotaFiscal::TemProtocolo() const { return ProtocoloFinal(FNFe->procNFe.nProt, FNFe->procNFe.cStat); }

std::shared_ptr<const std::string> NotaFiscal::RegistroVigente() const { return TemProtocolo() ? FRegistro : nullptr; }

const std::string& NotaFiscal::Registro() const {
  static const std::string nenhum;
  return RegistroVigente() ? *FRegistro : nenhum;
}

void NotaFiscal::GuardarRegistro(std::string_view ANFeProc) {
  std::string texto = DecodificarXML(ANFeProc);
  // An nfeProc of this note's NFe whose one protocol names it, as every
  // reader and check of the record judges it; and the note holds that
  // answer as final.
  std::string erro = ProtocoloDeOutraNFeNoTexto(texto);
  if (erro.empty() &&
      DFeUtil::SituacaoDFe(texto, "protNFe", "infProt", NAME_SPACE_NFE, "nfeProc") != DFeUtil::TSituacaoDFe::Lido)
    erro = "nfeProc sem o protocolo (protNFe) da autoridade";
  if (const std::string id = AtributoDoElementoLido(texto, "NFe", "infNFe", "Id", NAME_SPACE_NFE, "nfeProc");
      erro.empty() && id != FNFe->infNFe.ID)
    erro = "a NFe do nfeProc é a de Id \"" + TextExcerpt(id, 60) + "\", não a desta nota";
  if (erro.empty() && !ProtocoloFinal(FNFe->procNFe.nProt, FNFe->procNFe.cStat))
    erro = "a nota não tem a resposta final da autoridade";
  // A signed NFe is kept as the record only once the digest of what the
  // record holds was computed and found the one signed, which its protocol
  // names: a DigestValue is never taken for the digest of what it stands
  // beside.
  const bool assinada = erro.empty() && DFeUtil::XmlEstaAssinado(ElementoLido(texto, "NFe", NAME_SPACE_NFE, "nfeProc"));
  if (assinada) {
    std::string motivo;
    bool valida = false;
    try {
      valida = Componente().SSL().VerificarAssinatura(texto, motivo, "infNFe");
    } catch (const std::exception& E) {
      motivo = E.what();
    }
    if (!valida) erro = "assinatura da NFe no nfeProc não confere: " + motivo;
  }
  if (!erro.empty()) throw EQuilNFeException("Registro da NF-e " + NumID() + " não guardado: " + erro);
  GuardarOriginal(std::move(texto), false);
  FOriginalAssinado = assinada;
  // A note never signed has no signed text to keep: its text is only that.
  FRegistro = assinada ? FXMLOriginal : nullptr;
}

std::string NotaFiscal::ProtocoloQueImpede(std::string_view AConsequencia) const {
  if (!TemProtocolo()) return {};
  return "NF-e " + NumID() + " já tem o protocolo " + TextExcerpt(FNFe->procNFe.nProt, 20) +
         " da autoridade: " + std::string(AConsequencia);
}

// --- Reading and generating ------------------------------------------------------------------

bool NotaFiscal::LerXML(std::string_view AXML) {
  // Whether the text is signed is what its reading finds.
  GuardarOriginal(DecodificarXML(AXML), false);
  return LerOriginal();
}

bool NotaFiscal::LerXMLCarregado(std::string AXML, const TXmlReadTree* AArvore) {
  GuardarOriginal(std::move(AXML), false);
  return LerOriginal(AArvore);
}

bool NotaFiscal::LerOriginal(const TXmlReadTree* AArvore) {
  // The reader adds to the lists of the model it fills: a document read
  // again must not keep the items of the one read before.
  if (!FModeloIntacto) {
    *FNFe = TNFe();
    AplicarPadroes();
  }
  FModeloIntacto = false;
  // The reader shares the text, a month of items need not keep it twice.
  FNFeR->SetArquivoCompartilhado(FXMLOriginal);
  FRegistro.reset();
  try {
    AArvore != nullptr ? FNFeR->LerXml(*AArvore) : FNFeR->LerXml();
  } catch (...) {
    FOriginalAssinado = DFeUtil::XmlEstaAssinado(*FXMLOriginal);
    AvisarProtocoloRecusado();
    throw;
  }
  // The text is signed when the NFe its reader read carries its signature:
  // a Signature in a comment, or beside the note, is none of the note's.
  FOriginalAssinado = FNFeR->NFeAssinada();
  AvisarProtocoloRecusado();
  // A signed note that came with the authority's final answer on it: the
  // text read is its record.
  if (FOriginalAssinado && ProtocoloFinal(FNFe->procNFe.nProt, FNFe->procNFe.cStat)) FRegistro = FXMLOriginal;
  // The model holds what the tree had; a month of items need not keep a
  // tree each.
  FNFeR->Document().Clear();
  return true;
}

void NotaFiscal::AvisarProtocoloRecusado() {
  // A record that came with a protocol the note does not have: the user
  // learns why the note reads as not authorized.
  const std::string& motivo = FNFeR->ProtocoloRecusado();
  if (motivo.empty()) return;
  FErroValidacao = "Falha na validação do protocolo da nota: " + IntToStr(FNFe->Ide.nNF) + "\r\n" + motivo;
  FErroValidacaoCompleto = FErroValidacao;
  bool tratado = false;
  Componente().FazerLog(FErroValidacao, tratado);
}

bool NotaFiscal::LerArqIni(std::string_view AIniString) {
  INFeIniReader& leitor = NFeIniR();
  const TConfiguracoesNFe& conf = Configuracoes();
  leitor.SetVersaoDF(conf.Geral()->VersaoDF());
  leitor.SetAmbiente(conf.WebServices()->AmbienteCodigo());
  leitor.SettpEmis(conf.Geral()->FormaEmissaoCodigo());
  leitor.LerIni(AIniString);
  GerarXML();
  return true;
}

std::string NotaFiscal::GerarNFeIni() { return NFeIniW().GravarIni(); }

void NotaFiscal::ConfigurarEscritor(INFeXmlWriter& escritor) const {
  const TConfiguracoesNFe& conf = Configuracoes();
  TNFeXmlWriterOpcoes opcoes;
  opcoes.FormatoAlerta = conf.Geral()->FormatoAlerta();
  opcoes.RetirarAcentos = conf.Geral()->RetirarAcentos();
  opcoes.RetirarEspacos = conf.Geral()->RetirarEspacos();
  opcoes.IdentarXML = conf.Geral()->IdentarXML();
  opcoes.NormatizarMunicipios = conf.Arquivos()->NormatizarMunicipios();
  opcoes.PathArquivoMunicipios = conf.Arquivos()->PathArquivoMunicipios();
  opcoes.CamposFatObrigatorios = conf.Geral()->CamposFatObrigatorios();
  opcoes.ForcarGerarTagRejeicao938 = conf.Geral()->ForcarGerarTagRejeicao938();
  opcoes.ForcarGerarTagRejeicao906 = conf.Geral()->ForcarGerarTagRejeicao906();
  opcoes.QuebraLinha = conf.WebServices()->QuebradeLinha();
  escritor.SetOpcoes(opcoes);
  TimeZoneConf().Assign(&conf.WebServices()->TimeZoneConf());
  escritor.SetIdCSRT(conf.RespTec()->IdCSRT());
  escritor.SetCSRT(conf.RespTec()->CSRT());
}

std::string NotaFiscal::GerarXML() {
  const std::string idAnterior = FNFe->infNFe.ID;
  if (RegistroVigente()) {
    TEscritaSobreRegistro escrita = EscreverSobreRegistro();
    FXMLOriginal = std::move(escrita.Texto);
    FOriginalAssinado = escrita.Registro;
    FAlertas = std::move(escrita.Alertas);
  } else {
    INFeXmlWriter& escritor = Escritor();
    ConfigurarEscritor(escritor);
    escritor.GerarXml();
    SetXMLOriginal(escritor.Xml());
    FAlertas = escritor.ListaDeAlertas().Text();
  }
  if (!FNomeArq.empty() && FNFe->infNFe.ID != idAnterior) FNomeArq = CalcularNomeArquivoCompleto("", PastaDe(FNomeArq));
  return *FXMLOriginal;
}

namespace {

// The model ANFe as AEscritor writes it, with its protocol or without it,
// and with its signature or without it (the model's own left as they were).
std::string EscritaDoModelo(INFeXmlWriter& AEscritor, TNFe& ANFe, bool AComProtocolo, bool AComAssinatura = true) {
  // The writer leaves out a protocol without its number, and a signature
  // without its values.
  struct TDevolver {
    TNFe& NFe;
    bool ComProtocolo;
    bool ComAssinatura;
    std::string nProt;
    TSignature Assinatura;
    TDevolver(TNFe& ANFe, bool AComProtocolo, bool AComAssinatura)
        : NFe(ANFe), ComProtocolo(AComProtocolo), ComAssinatura(AComAssinatura) {
      if (!ComProtocolo) nProt = std::exchange(NFe.procNFe.nProt, {});
      if (ComAssinatura) return;
      Assinatura.Assign(NFe.signature);
      NFe.signature.Clear();
    }
    TDevolver(const TDevolver&) = delete;
    TDevolver& operator=(const TDevolver&) = delete;
    ~TDevolver() {
      if (!ComProtocolo) NFe.procNFe.nProt = std::move(nProt);
      if (!ComAssinatura) NFe.signature.Assign(Assinatura);
    }
  } devolver(ANFe, AComProtocolo, AComAssinatura);
  AEscritor.GerarXml();
  return AEscritor.Xml();
}

}  // namespace

NotaFiscal::TEscritaSobreRegistro NotaFiscal::EscreverSobreRegistro() {
  // What the writer writes of the record's note, read afresh from the
  // record as this note was, is what it writes of this note while this
  // note is unchanged: the note, and then its protocol, are compared as
  // the writer writes them, whatever form the record's own text has.
  const std::shared_ptr<const std::string> registro = RegistroVigente();
  TNFe registrada;
  AplicarPadroes(registrada);
  {
    TNFeXmlReader leitor(&registrada);
    leitor.SetArquivoCompartilhado(registro);
    leitor.LerXml();
  }
  const TFabricaNFeXmlWriter& fabrica = Componente().FabricaNFeXmlWriter();
  if (!fabrica) throw EQuilNFeException(ComponenteNaoAssociado("TNFeXmlWriter"));
  const std::unique_ptr<INFeXmlWriter> doRegistro = fabrica(registrada);
  INFeXmlWriter& escritor = Escritor();
  ConfigurarEscritor(escritor);
  ConfigurarEscritor(*doRegistro);

  TEscritaSobreRegistro escrita;
  // Unchanged, or changed in its protocol alone (the cancellation a query
  // takes): the record is the note's text, as it was signed and answered.
  // The library writes no protocol of the authority's: the record keeps
  // the one the authority wrote, and a cancellation it keeps is the
  // authority's own retEvento beside it.
  const std::string semProtocolo = EscritaDoModelo(escritor, *FNFe, false);
  escrita.Alertas = escritor.ListaDeAlertas().Text();
  if (semProtocolo == EscritaDoModelo(*doRegistro, registrada, false)) {
    escrita.Texto = registro;
    escrita.Registro = true;
    return escrita;
  }
  // The note changed since the answer: neither the protocol nor the
  // signature names it any more.
  escrita.Texto = std::make_shared<const std::string>(DecodificarXML(EscritaDoModelo(escritor, *FNFe, false, false)));
  escrita.Alertas = escritor.ListaDeAlertas().Text() +
                    ProtocoloQueImpede(
                        "alterada depois dele, é escrita sem ele e sem a assinatura, que não a nomeiam mais; o seu "
                        "registro fica como está") +
                    "\r\n";
  return escrita;
}

// --- Signing and checking --------------------------------------------------------------------

void NotaFiscal::Assinar() {
  // The authority's protocol names the note by the digest of the signature
  // it received: signed anew, the note is no longer the one it registered,
  // and its record, written or saved over the one that holds the protocol,
  // would be refused by every check.
  if (const std::string impede = ProtocoloQueImpede("assinada de novo, deixaria de ser a nota que ele registra");
      !impede.empty())
    throw EQuilNFeException(impede);
  TQuilNFe& componente = Componente();
  TDFeSSL& ssl = componente.SSL();
  if (!ssl.AntesDeAssinar()) ssl.ValidarCNPJCertificado(FNFe->Emit.CNPJCPF);

  // The text as generated: UTF-8 behind the UTF-8 declaration already.
  const std::string xml = GerarXML();
  FXMLOriginal = std::make_shared<const std::string>(ssl.Assinar(xml, "NFe", "infNFe"));
  FOriginalAssinado = true;

  // The block the signer wrote, read from the parsed text as the reader
  // reads it. The NFC-e is written again below: its block must name what
  // it was signed with.
  {
    TXmlReadTree arvore;
    TQuilXmlDocument documento;
    if (!arvore.Parse(*FXMLOriginal, NAME_SPACE_NFE)) {
      documento.LoadFromXmlDeferred(*FXMLOriginal);
      arvore.Build(documento, NAME_SPACE_NFE);
    }
    const TXmlReadNode* raiz = arvore.Root();
    const TXmlReadNode* nfe = raiz != nullptr && raiz->Name == "nfeProc" ? TXmlReadTree::Child(raiz, "NFe") : raiz;
    FNFe->signature.Clear();
    LerSignature(arvore, TXmlReadTree::Child(nfe, "{" + std::string(XmlDSigNs) + "}Signature"), FNFe->signature);
  }

  if (FNFe->Ide.modelo == 65) {
    FNFe->infNFeSupl.qrCode = componente.GetURLQRCode(*FNFe);
    if (FNFe->infNFe.Versao >= 4)
      FNFe->infNFeSupl.urlChave = componente.GetURLConsultaNFCe(FNFe->Ide.cUF, FNFe->Ide.tpAmb, FNFe->infNFe.Versao);
    GerarXML();
  }

  const TArquivosConfNFe& arquivos = *Configuracoes().Arquivos();
  if (arquivos.Salvar() && !arquivos.SalvarApenasNFeProcessadas())
    componente.Gravar(FNomeArq.empty() ? CalcularNomeArquivoCompleto("", "") : FNomeArq, TextoAssinado());
}

std::string NotaFiscal::ErroDoTexto() const {
  // The NFe the reader reads: the root, or the NFe of an nfeProc, with its
  // infNFe, as the reader names them; a signed text is the original one.
  switch (DFeUtil::SituacaoDFe(*FXMLOriginal, "NFe", "infNFe", NAME_SPACE_NFE, "nfeProc")) {
    case DFeUtil::TSituacaoDFe::Lido:
      return {};
    case DFeUtil::TSituacaoDFe::ComDOCTYPE:
      return std::string(SDOCTYPENaoAceito);
    case DFeUtil::TSituacaoDFe::Repetido:
      return std::string(SMaisDeUmaNFe);
    case DFeUtil::TSituacaoDFe::Ausente:
      break;
  }
  return std::string(SNFeNaoEncontrada);
}

void NotaFiscal::Validar() {
  std::string nfe, erro = ErroDoTexto();
  bool valido = false;
  if (erro.empty()) nfe = DFeUtil::ObterDFeXML(*FXMLOriginal, "NFe", NAME_SPACE_NFE, "nfeProc");
  if (erro.empty()) {
    TQuilNFe& componente = Componente();
    bool ok = false;
    const TqmtVersaoDF versao = DblToVersaoDF(ok, FNFe->infNFe.Versao);
    const TqmtModeloDF modelo = StrToModeloDF(ok, IntToStr(FNFe->Ide.modelo));
    const TLayOut layout =
        TQuilNFe::EhAutorizacao(versao, modelo, FNFe->Ide.cUF) ? TLayOut::LayNfeAutorizacao : TLayOut::LayNfeRecepcao;
    const std::string schema = componente.GerarNomeArqSchema(layout, FNFe->infNFe.Versao);
    valido = componente.SSL().Validar(nfe, schema, erro);
  }
  if (valido) return;
  FErroValidacao = "Falha na validação dos dados da nota: " + IntToStr(FNFe->Ide.nNF) + "\r\n" + FAlertas;
  FErroValidacaoCompleto = FErroValidacao + "\r\n" + erro;
  throw EQuilNFeException(Configuracoes().Geral()->ExibirErroSchema() ? FErroValidacaoCompleto : FErroValidacao);
}

bool NotaFiscal::VerificarAssinatura() {
  std::string erro;
  bool valida = false;
  try {
    // The whole text, as it was given: what the facade and any other
    // verifier judge of it is what is judged here.
    erro = ErroDoTexto();
    if (erro.empty()) valida = Componente().SSL().VerificarAssinatura(*FXMLOriginal, erro, "infNFe");
  } catch (const std::exception& E) {
    // Whatever is raised below (a facade without providers, memory that
    // runs out) is an answer here too: this check never raises.
    valida = false;
    erro = E.what();
  } catch (...) {
    valida = false;
    erro = "Erro desconhecido ao verificar a assinatura";
  }
  if (!valida) FErroValidacao = "Falha na validação da assinatura da nota: " + IntToStr(FNFe->Ide.nNF) + "\r\n" + erro;
  return valida;
}

bool NotaFiscal::ValidarConcatChave() {
  const TNFe& nfe = *FNFe;
  const std::string esperado = IntToStrZero(nfe.Ide.cUF, 2) + FormatDateTime("yymm", nfe.Ide.dEmi) +
                               PadLeft(OnlyNumber(nfe.Emit.CNPJCPF), 14, U'0') + IntToStrZero(nfe.Ide.modelo, 2) +
                               IntToStrZero(nfe.Ide.serie, 3) + IntToStrZero(nfe.Ide.nNF, 9) +
                               TpEmisToStr(nfe.Ide.tpEmis) + IntToStrZero(nfe.Ide.cNF, 8);
  return Copy(NumID(), 1, 43) == esperado;
}

bool NotaFiscal::ValidarRegrasdeNegocios() {
  const TRegrasdeNegocios regras = Componente().RegrasdeNegocios();
  if (!regras) throw EQuilNFeException(ComponenteNaoAssociado("TRegrasdeNegocios"));
  return regras(*this, Componente());
}

// --- Printing ------------------------------------------------------------------------------

IDANFeReport& NotaFiscal::DANFE() const {
  IDANFeReport* danfe = Componente().DANFE();
  if (!danfe) throw EQuilNFeException("Componente DA" + Componente().GetNomeModeloDFe() + " não associado.");
  return *danfe;
}

void NotaFiscal::Imprimir() { DANFE().ImprimirDANFE(FNFe.get()); }

void NotaFiscal::ImprimirPDF() { DANFE().ImprimirDANFEPDF(FNFe.get()); }

bool NotaFiscal::ImprimirPDF(TStream& AStream) {
  IDANFeReport& danfe = DANFE();
  AStream.SetSize(0);
  danfe.ImprimirDANFEPDF(AStream, FNFe.get());
  return true;
}

// --- Saving ----------------------------------------------------------------------------------

std::string NotaFiscal::CalcularNomeArquivo() {
  const std::string id = NumID();
  if (id.empty()) throw EQuilNFeException("ID Inválido. Impossível Salvar XML");
  return id + "-nfe.xml";
}

std::string NotaFiscal::CalcularPathArquivo() {
  TArquivosConfNFe& arquivos = *Configuracoes().Arquivos();
  const TDateTime data = arquivos.EmissaoPathNFe() ? FNFe->Ide.dEmi : Now();
  return PathWithDelim(arquivos.GetPathNFe(data, FNFe->Emit.CNPJCPF, FNFe->Emit.IE, FNFe->Ide.modelo));
}

std::string NotaFiscal::CalcularNomeArquivoCompleto(std::string_view NomeArquivo, std::string_view PathArquivo) {
  const std::string nome = NomeArquivo.empty() ? CalcularNomeArquivo() : std::string(NomeArquivo);
  if (!PastaDe(nome).empty()) return nome;
  const std::string pasta = PathArquivo.empty() ? CalcularPathArquivo() : PathWithDelim(PathArquivo);
  return pasta + nome;
}

const std::string& NotaFiscal::TextoParaGravar() {
  if (FXMLOriginal->empty()) GerarXML();
  if (const auto registro = RegistroVigente(); registro && FXMLOriginal != registro && *FXMLOriginal != *registro)
    throw EQuilNFeException(ProtocoloQueImpede("alterada depois dele, não é gravada; o seu registro fica como está"));
  return *FXMLOriginal;
}

bool NotaFiscal::GravarXML(std::string_view NomeArquivo, std::string_view PathArquivo) {
  const std::string& texto = TextoParaGravar();
  FNomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
  return Componente().Gravar(FNomeArq, texto);
}

bool NotaFiscal::GravarTXT(std::string_view NomeArquivo, std::string_view PathArquivo) {
  FNomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
  const std::string arquivo = fs::path(FNomeArq).replace_extension(".txt").string();
  // The levels below the folder the user chose are walked as GravarXML
  // walks them.
  TWriteOptions opcoes;
  opcoes.Chosen = Configuracoes().Arquivos()->PastaEscolhida(PastaDe(arquivo));
  WriteToFile(arquivo, GerarTXT(), true, opcoes);
  return true;
}

bool NotaFiscal::GravarStream(TStream& AStream) {
  const std::string& texto = TextoParaGravar();
  AStream.SetSize(0);
  AStream.SetPosition(0);
  AStream.WriteBytes(texto);
  return true;
}

// --- Mail --------------------------------------------------------------------------------------

void NotaFiscal::EnviarEmail(std::string_view sPara, std::string_view sAssunto, const TStrings* sMensagem,
                             bool EnviaPDF, const TStrings* sCC, const TStrings* Anexos, const TStrings* sReplyTo) {
  TQuilNFe& componente = Componente();
  if (!componente.MAIL()) throw EQuilNFeException(SMailNaoAssociado);
  TStringList anexos;
  if (Anexos) anexos.Assign(*Anexos);
  TMemoryStream xml;
  GravarStream(xml);
  if (EnviaPDF && componente.DANFE()) {
    componente.DANFE()->ImprimirDANFEPDF(FNFe.get());
    anexos.Add(componente.DANFE()->ArquivoPDF());
  }
  componente.EnviarEmail(sPara, sAssunto, sMensagem, sCC, &anexos, &xml, NumID() + "-nfe.xml", sReplyTo, nullptr);
}

std::string DecodificarXML(std::string_view AXML) { return AtrasDaDeclaracaoUTF8(DecodificarXml(AXML)); }

}  // namespace quil
