/*
 * Replaces the collaborators of an NF-e component with small classes that keep what they receive
 * in public fields and logs, so a test can set answers beforehand and read calls afterwards.
 * Converters are made by factories and work directly on the model they are given, while the web
 * services share one log that preserves the order of calls across them. The report keeps a two-way
 * link with its component and must undo it from either end. Signing is the exception to the
 * faking: it runs real command-line tools on files in a temporary directory.
 */
#pragma once
// Recording stand-ins for the neighbours the NF-e component works through:
// an XML writer that writes a small NF-e of the model's main fields, INI
// converters, the web-service set with its services, the event request and
// the DANFE report. Each writes what it is asked into a log the tests read.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilBase.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/NFeInterfaces.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/model/NFe.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/component/RecordingNeighbours.h"

namespace quil::test {

// Writes the identification, the issuer's number and street number, the
// supplementary group when it has a QR code, and the signature block (an
// empty template until the model holds signature values). Like the real
// writer, it computes the access key into the model when it has none.
class FakeNFeWriter : public INFeXmlWriter {
public:
  // Keeps a reference, so the model must outlive the writer, and changes made to it between runs
  // show in the next XML.
  explicit FakeNFeWriter(TNFe& ANFe) : NFe(ANFe) {}

  TNFe& NFe;
  TNFeXmlWriterOpcoes Opcoes;
  int IdCSRT = -1;
  std::string CSRT;
  int Runs = 0;
  TStringList Alertas;

  void SetOpcoes(const TNFeXmlWriterOpcoes& AOpcoes) override { Opcoes = AOpcoes; }
  void SetIdCSRT(int AValue) override { IdCSRT = AValue; }
  void SetCSRT(std::string_view AValue) override { CSRT = AValue; }
  bool GerarXml() override {
    ++Runs;
    // The key has to be in the model before any text is built, because both the infNFe Id and the
    // signature element use it. An ID already present is kept, so changing the number after a
    // first run does not produce a new key.
    if (NFe.infNFe.ID.empty())
      NFe.infNFe.ID =
          "NFe" + DFeUtil::GerarChaveAcesso(NFe.Ide.cUF, NFe.Ide.dEmi, NFe.Emit.CNPJCPF, NFe.Ide.serie, NFe.Ide.nNF,
                                            StrToIntDef(TpEmisToStr(NFe.Ide.tpEmis), 1), NFe.Ide.cNF, NFe.Ide.modelo);
    // The fixed point and two decimals keep the version independent of locale: 4 is written as
    // 4.00.
    std::string x = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"" + NFe.infNFe.ID + "\" versao=\"" +
                    FloatToString(NFe.infNFe.Versao, '.', "0.00") + "\"><ide>";
    x += "<cUF>" + IntToStr(NFe.Ide.cUF) + "</cUF><mod>" + IntToStr(NFe.Ide.modelo) + "</mod><nNF>" +
         IntToStr(NFe.Ide.nNF) + "</nNF></ide><emit><CNPJ>" + NFe.Emit.CNPJCPF + "</CNPJ><enderEmit><nro>" +
         NFe.Emit.EnderEmit.nro + "</nro><xPais>" + NFe.Emit.EnderEmit.xPais + "</xPais></enderEmit></emit></infNFe>";
    // The QR code passes through ParseText before it enters the XML, while urlChave is inserted as
    // it stands. With an empty QR code the whole group is left out, even if urlChave has a value.
    if (!NFe.infNFeSupl.qrCode.empty())
      x += "<infNFeSupl><qrCode>" + ParseText(NFe.infNFeSupl.qrCode, false) + "</qrCode><urlChave>" +
           NFe.infNFeSupl.urlChave + "</urlChave></infNFeSupl>";
    std::string assinatura = DFeUtil::SignatureElement(NFe.infNFe.ID, true);
    // DigestValue alone decides whether the signature is filled in, and then all three values are
    // copied, empty or not. Each replacement looks for the exact empty element pair, so a template
    // that spells the pair differently would pass through unchanged.
    if (!NFe.signature.DigestValue.empty()) {
      assinatura = StringReplace(assinatura, "<DigestValue></DigestValue>",
                                 "<DigestValue>" + NFe.signature.DigestValue + "</DigestValue>", {});
      assinatura = StringReplace(assinatura, "<SignatureValue></SignatureValue>",
                                 "<SignatureValue>" + NFe.signature.SignatureValue + "</SignatureValue>", {});
      assinatura = StringReplace(assinatura, "<X509Certificate></X509Certificate>",
                                 "<X509Certificate>" + NFe.signature.X509Certificate + "</X509Certificate>", {});
    }
    x += assinatura + "</NFe>";
    FXml = x;
    // Alerts describe the latest run only. A missing issuer number adds an alert but does not make
    // the run fail, so callers must read the list to notice it.
    Alertas.Clear();
    if (NFe.Emit.CNPJCPF.empty()) Alertas.Add("Emitente sem CNPJ");
    return true;
  }
  // Returns the text stored by the last GerarXml, and is empty before the first run.
  std::string Xml() const override { return FXml; }
  const TStrings& ListaDeAlertas() const override { return Alertas; }

private:
  std::string FXml;
};

// The INI "form" of these tests: one line "nNF=<number>".
class FakeNFeIniReader : public INFeIniReader {
public:
  explicit FakeNFeIniReader(TNFe& ANFe) : NFe(ANFe) {}
  TNFe& NFe;
  // Belongs to this one reader, unlike the web services' shared log, and shows whether the
  // settings arrived before or after LerIni.
  std::vector<std::string> Log;
  void SetVersaoDF(TqmtVersaoDF AValue) override { Log.push_back("VersaoDF=" + VersaoDFToStr(AValue)); }
  void SetAmbiente(int AValue) override { Log.push_back("Ambiente=" + IntToStr(AValue)); }
  void SettpEmis(int AValue) override { Log.push_back("tpEmis=" + IntToStr(AValue)); }
  bool LerIni(std::string_view AIniString) override {
    Log.push_back("LerIni");
    // Removes the key and reads what remains as a number: "nNF=42" gives 42, and text that is not
    // a number gives 0. Other model fields stay untouched.
    NFe.Ide.nNF = StrToIntDef(Trim(StringReplace(AIniString, "nNF=", "", {})), 0);
    return true;
  }
};

class FakeNFeIniWriter : public INFeIniWriter {
public:
  explicit FakeNFeIniWriter(TNFe& ANFe) : NFe(ANFe) {}
  TNFe& NFe;
  // Writes the same one-line form that FakeNFeIniReader reads, so a number survives a round trip.
  std::string GravarIni() override { return "nNF=" + IntToStr(NFe.Ide.nNF); }
};

// Plugs the fake converters into a component.
inline void PlugFakeConverters(TQuilNFe& ANFe) {
  // Each factory call builds a new converter bound to the model passed in. The lambdas capture
  // nothing, so they stay valid after this function returns.
  ANFe.SetFabricaNFeXmlWriter([](TNFe& n) { return std::make_unique<FakeNFeWriter>(n); });
  ANFe.SetFabricaNFeIniReader([](TNFe& n) { return std::make_unique<FakeNFeIniReader>(n); });
  ANFe.SetFabricaNFeIniWriter([](TNFe& n) { return std::make_unique<FakeNFeIniWriter>(n); });
}

// --- Events --------------------------------------------------------------------------

class FakeDetEvento : public IDetEvento {
public:
  std::string FnProt, FxJust, FdescEvento, FxCondUso, FxCorrecao, Fversao;
  std::string nProt() const override { return FnProt; }
  void SetnProt(std::string_view v) override { FnProt = v; }
  std::string xJust() const override { return FxJust; }
  void SetxJust(std::string_view v) override { FxJust = v; }
  std::string versao() const override { return Fversao; }
  void Setversao(std::string_view v) override { Fversao = v; }
  std::string descEvento() const override { return FdescEvento; }
  void SetdescEvento(std::string_view v) override { FdescEvento = v; }
  std::string xCondUso() const override { return FxCondUso; }
  // An empty text is replaced by a default, so a test can tell a setter called with nothing from
  // one never called: the first leaves "condições padrão", the second leaves the field empty.
  void SetxCondUso(std::string_view v) override { FxCondUso = v.empty() ? std::string("condições padrão") : v; }
  std::string xCorrecao() const override { return FxCorrecao; }
  void SetxCorrecao(std::string_view v) override { FxCorrecao = v; }
};

// Plays both the collection item and the event inside it, so InfEvento returns the object itself
// and there is one set of fields to inspect.
class FakeInfEvento : public IInfEvento, public IInfEventoCollectionItem {
public:
  std::string FId, FCNPJ, FchNFe;
  TqmtTipoAmbiente FtpAmbiente = TqmtTipoAmbiente::taProducao;
  int FcOrgao = 0, FnSeqEvento = 0;
  TDateTime FdhEvento = 0;
  TqmtTpEvento FtpEvento = TqmtTpEvento::teCCe;
  std::string FversaoEvento;
  FakeDetEvento Det;

  std::string Id() const override { return FId; }
  void SetId(std::string_view v) override { FId = v; }
  TqmtTipoAmbiente tpAmbiente() const override { return FtpAmbiente; }
  void SettpAmbiente(TqmtTipoAmbiente v) override { FtpAmbiente = v; }
  std::string CNPJ() const override { return FCNPJ; }
  void SetCNPJ(std::string_view v) override { FCNPJ = v; }
  // An explicit code wins; otherwise the first two digits of the key are used. With FcOrgao 0 and
  // a key starting NFe3524, OnlyNumber drops the letters and the result is 35. Without digits in
  // the key it is 0.
  int cOrgao() const override { return FcOrgao != 0 ? FcOrgao : StrToIntDef(Copy(OnlyNumber(FchNFe), 1, 2), 0); }
  void SetcOrgao(int v) override { FcOrgao = v; }
  std::string chNFe() const override { return FchNFe; }
  void SetchNFe(std::string_view v) override { FchNFe = v; }
  TDateTime dhEvento() const override { return FdhEvento; }
  void SetdhEvento(TDateTime v) override { FdhEvento = v; }
  TqmtTpEvento tpEvento() const override { return FtpEvento; }
  void SettpEvento(TqmtTpEvento v) override { FtpEvento = v; }
  int nSeqEvento() const override { return FnSeqEvento; }
  void SetnSeqEvento(int v) override { FnSeqEvento = v; }
  std::string versaoEvento() const override { return FversaoEvento; }
  void SetversaoEvento(std::string_view v) override { FversaoEvento = v; }
  IDetEvento& detEvento() override { return Det; }
  IInfEvento& InfEvento() override { return *this; }
};

class FakeEventos : public IInfEventoCollection {
public:
  // Held by pointer so that references handed out by New stay valid when the vector grows. Clear
  // destroys the events and ends those references.
  std::vector<std::unique_ptr<FakeInfEvento>> Itens;
  IInfEventoCollectionItem& New() override { return *Itens.emplace_back(std::make_unique<FakeInfEvento>()); }
  // The checked access throws for an index out of range, including a negative one, which becomes a
  // very large value in the cast.
  IInfEventoCollectionItem& Items(int Index) override { return *Itens.at(static_cast<size_t>(Index)); }
  int Count() const override { return static_cast<int>(Itens.size()); }
  void Clear() override { Itens.clear(); }
  // Gives tests the concrete type, and with it the fields that the interface hides.
  FakeInfEvento& At(int Index) { return *Itens.at(static_cast<size_t>(Index)); }
};

class FakeEventoNFe : public IEventoNFe {
public:
  FakeEventos Eventos;
  int Geracoes = 0;
  std::string Envio;
  IInfEventoCollection& Evento() override { return Eventos; }
  bool GerarXml() override {
    // Rebuilds the text from the events present now and counts the run. Two events with Ids A and
    // B give envEvento holding two evento elements in that order; no events give an empty
    // envEvento. XmlEnvio keeps returning this text until the next run, even if the events change
    // meanwhile.
    ++Geracoes;
    Envio = "<envEvento>";
    for (const auto& e : Eventos.Itens) Envio += "<evento Id=\"" + e->FId + "\"/>";
    Envio += "</envEvento>";
    return true;
  }
  std::string XmlEnvio() const override { return Envio; }
};

class FakeInutNFe : public IinutNFe {};

// --- Web services -----------------------------------------------------------------------

// Every service writes its runs into the set's shared log.
template <class Interface>
class FakeServico : public Interface {
public:
  // The log is held by reference and must outlive the service.
  FakeServico(std::vector<std::string>& ALog, std::string ANome) : Log(ALog), Nome(std::move(ANome)) {}
  std::vector<std::string>& Log;
  std::string Nome;
  // The answers of the next runs, in order; true when none is left.
  std::vector<bool> Respostas;
  // Msg returns this text whatever the last run answered, so a test changes it only when it needs
  // a particular message.
  std::string Mensagem = "falhou";

  // Only records the call: queued answers and values set earlier remain for the next run.
  void Clear() override { Log.push_back(Nome + ".Clear"); }
  bool Executar() override {
    // Logged before the answer is chosen, so failed runs appear too, with the settings in force at
    // that moment. With Respostas holding false and true, three runs return false, true and true.
    Log.push_back(Nome + ".Executar" + Detalhe());
    if (Respostas.empty()) return true;
    const bool resposta = Respostas.front();
    Respostas.erase(Respostas.begin());
    return resposta;
  }
  std::string Msg() const override { return Mensagem; }

protected:
  // Derived services override this to add their settings to the log entry; the plain service adds
  // nothing.
  virtual std::string Detalhe() const { return {}; }
};

class FakeConsulta : public FakeServico<INFeConsulta> {
public:
  using FakeServico::FakeServico;
  // The trailing underscore keeps the field apart from the method Protocolo, since a class cannot
  // use one name for both.
  std::string Chave, Protocolo_ = "135000000000001";
  bool Extrair = false;
  // Reduced to digits on entry, so a key given with or without its NFe prefix produces the same
  // log entry.
  void SetNFeChave(std::string_view v) override { Chave = OnlyNumber(v); }
  void SetExtrairEventos(bool v) override { Extrair = v; }
  std::string Protocolo() const override { return Protocolo_; }

protected:
  std::string Detalhe() const override { return "(" + Chave + (Extrair ? ",eventos" : "") + ")"; }
};

class FakeRetEvento : public IRetEventoNFe {
public:
  std::string Motivo = "Rejeição: evento duplicado";
  std::string xMotivo() const override { return Motivo; }
};

class FakeEnvEvento : public FakeServico<INFeEnvEvento> {
public:
  using FakeServico::FakeServico;
  // Starts at -1 so that a run without SetidLote shows up in the log as "(lote -1)".
  int64_t Lote = -1;
  // Its reason text is independent of Respostas: a run that returns true still offers the
  // rejection text unless the test changes Motivo.
  FakeRetEvento Retorno;
  void SetidLote(int64_t v) override { Lote = v; }
  const IRetEventoNFe& EventoRetorno() const override { return Retorno; }

protected:
  std::string Detalhe() const override { return "(lote " + IntToStr(Lote) + ")"; }
};

class FakeCSC : public FakeServico<IAdministrarCSCNFCe> {
public:
  using FakeServico::FakeServico;
  std::string Raiz, Codigo;
  TqmtIndOperacao Op = TqmtIndOperacao::ioConsultaCSC;
  int Id = -1;
  void SetRaizCNPJ(std::string_view v) override { Raiz = v; }
  void SetindOp(TqmtIndOperacao v) override { Op = v; }
  void SetIdCSC(int v) override { Id = v; }
  void SetCodigoCSC(std::string_view v) override { Codigo = v; }

protected:
  std::string Detalhe() const override {
    // The operation is logged as the enum's numeric value, so reordering TqmtIndOperacao would
    // change the expected entries.
    return "(" + Raiz + "," + IntToStr(static_cast<int>(Op)) + "," + IntToStr(Id) + "," + Codigo + ")";
  }
};

class FakeDistribuicao : public FakeServico<IDistribuicaoDFe> {
public:
  using FakeServico::FakeServico;
  int UF = -1;
  std::string CNPJCPF, UltNSU, NSU, Chave;
  void SetcUFAutor(int v) override { UF = v; }
  void SetCNPJCPF(std::string_view v) override { CNPJCPF = v; }
  void SetultNSU(std::string_view v) override { UltNSU = v; }
  void SetNSU(std::string_view v) override { NSU = v; }
  void SetchNFe(std::string_view v) override { Chave = v; }

protected:
  std::string Detalhe() const override {
    // Unset texts leave their place empty, which keeps the positions fixed: state 35 with only
    // UltNSU set to 10 gives "(35,,10,,)". This shows which of the three search values the caller
    // supplied.
    return "(" + IntToStr(UF) + "," + CNPJCPF + "," + UltNSU + "," + NSU + "," + Chave + ")";
  }
};

class FakeWebServices : public IWebServices {
public:
  // Declared ahead of the services because they take a reference to it; members are destroyed in
  // reverse order, so it also outlasts them.
  std::vector<std::string> Log;
  FakeServico<IServicoNFe> EnviarS{Log, "Enviar"}, RetornoS{Log, "Retorno"};
  FakeConsulta ConsultaS{Log, "Consulta"};
  FakeEnvEvento EnvEventoS{Log, "EnvEvento"};
  FakeCSC CSCS{Log, "CSC"};
  FakeDistribuicao DistribuicaoS{Log, "Distribuicao"};

  IServicoNFe& Enviar() override { return EnviarS; }
  IServicoNFe& Retorno() override { return RetornoS; }
  INFeConsulta& Consulta() override { return ConsultaS; }
  INFeEnvEvento& EnvEvento() override { return EnvEventoS; }
  IAdministrarCSCNFCe& AdministrarCSCNFCe() override { return CSCS; }
  IDistribuicaoDFe& DistribuicaoDFe() override { return DistribuicaoS; }
  bool Envia(std::string_view ALote, bool ASincrono, bool AZipado) override {
    // Logged here without running EnviarS or RetornoS, so answers queued on those services do not
    // affect the result. A synchronous, unzipped lot 1 is recorded as "Envia(1,sinc,sem zip)".
    Log.push_back("Envia(" + std::string(ALote) + "," + (ASincrono ? "sinc" : "assinc") + "," +
                  (AZipado ? "zip" : "sem zip") + ")");
    return true;
  }
  bool Inutiliza(std::string_view ACNPJ, std::string_view AJustificativa, int Ano, int Modelo, int Serie,
                 int NumeroInicial, int NumeroFinal) override {
    // Arguments keep the order of the signature, with the first and last number at the end, so a
    // swapped range or series is visible in the entry.
    Log.push_back("Inutiliza(" + std::string(ACNPJ) + "," + std::string(AJustificativa) + "," + IntToStr(Ano) + "," +
                  IntToStr(Modelo) + "," + IntToStr(Serie) + "," + IntToStr(NumeroInicial) + "," +
                  IntToStr(NumeroFinal) + ")");
    return true;
  }
};

// --- The DANFE report ----------------------------------------------------------------------

// Records each print with the number of the document it was given ("todas"
// for none), and links back as a report does.
class RecordingDANFE : public TQuilComponent, public IDANFeReport {
public:
  using TQuilComponent::TQuilComponent;
  // Unlinks while this object is still whole, so the component is not left pointing at a destroyed
  // report. Without a link the call returns at once.
  ~RecordingDANFE() override { SetQuilNFe(nullptr); }

  std::vector<std::string> Log;
  TqmtTipoImpressao Tipo = TqmtTipoImpressao::tiPaisagem;
  std::string PDF = "/tmp/danfe.pdf";

  TqmtTipoImpressao TipoDANFE() const override { return Tipo; }
  std::string ArquivoPDF() const override { return PDF; }
  TComponent* QuilNFe() const override { return FQuilNFe; }
  void SetQuilNFe(TComponent* Value) override {
    // Also ends the exchange if SetDANFE calls back with the component that is already stored.
    if (Value == FQuilNFe) return;
    TQuilNFe* anterior = FQuilNFe;
    if (anterior) anterior->RemoveFreeNotification(this);
    // A component of another type becomes null here, so passing one merely unlinks. The field
    // changes before SetDANFE is called on either side, so a call back from there sees the new
    // state.
    FQuilNFe = dynamic_cast<TQuilNFe*>(Value);
    // The old component is cleared only if it still points at this report; a different report
    // plugged in meanwhile keeps its place.
    if (anterior && anterior->DANFE() == this) anterior->SetDANFE(nullptr);
    if (FQuilNFe) {
      // Asks to be told when the component is destroyed, which is what lets Notification drop the
      // raw pointer in time.
      FQuilNFe->FreeNotification(this);
      FQuilNFe->SetDANFE(this);
    }
  }

  void ImprimirDANFE(TNFe* ANFe) override { Registrar("ImprimirDANFE", ANFe); }
  void ImprimirDANFECancelado(TNFe* ANFe) override { Registrar("ImprimirDANFECancelado", ANFe); }
  void ImprimirDANFEResumido(TNFe* ANFe) override { Registrar("ImprimirDANFEResumido", ANFe); }
  void ImprimirDANFEPDF(TNFe* ANFe) override { Registrar("ImprimirDANFEPDF", ANFe); }
  void ImprimirDANFEPDF(TStream& AStream, TNFe* ANFe) override {
    // Leaves a short marker so a test can see that the stream was passed through. The other stream
    // overloads record the call and write nothing.
    AStream.WriteBytes("%PDF");
    Registrar("ImprimirDANFEPDF(stream)", ANFe);
  }
  void ImprimirDANFEResumidoPDF(TNFe* ANFe) override { Registrar("ImprimirDANFEResumidoPDF", ANFe); }
  void ImprimirDANFEResumidoPDF(TStream&, TNFe* ANFe) override { Registrar("ImprimirDANFEResumidoPDF(stream)", ANFe); }
  void ImprimirEVENTO(TNFe* ANFe) override { Registrar("ImprimirEVENTO", ANFe); }
  void ImprimirEVENTOPDF(TNFe* ANFe) override { Registrar("ImprimirEVENTOPDF", ANFe); }
  void ImprimirEVENTOPDF(TStream&, TNFe* ANFe) override { Registrar("ImprimirEVENTOPDF(stream)", ANFe); }
  void ImprimirINUTILIZACAO(TNFe* ANFe) override { Registrar("ImprimirINUTILIZACAO", ANFe); }
  void ImprimirINUTILIZACAOPDF(TNFe* ANFe) override { Registrar("ImprimirINUTILIZACAOPDF", ANFe); }
  void ImprimirINUTILIZACAOPDF(TStream&, TNFe* ANFe) override { Registrar("ImprimirINUTILIZACAOPDF(stream)", ANFe); }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TQuilComponent::Notification(AComponent, Operation);
    // Reacts only to the removal of the linked component. The pointer is cleared directly, without
    // SetQuilNFe, so SetDANFE is not called on a component that is going away.
    if (Operation == opRemove && AComponent == FQuilNFe) {
      // The link goes with the pointer, as the program's report gives it back.
      RemoveFreeNotification(FQuilNFe);
      FQuilNFe = nullptr;
    }
  }

private:
  void Registrar(const std::string& Operacao, const TNFe* ANFe) {
    // A document numbered 12 gives "ImprimirDANFE(12)"; a null pointer gives
    // "ImprimirDANFE(todas)".
    Log.push_back(Operacao + "(" + (ANFe ? IntToStr(ANFe->Ide.nNF) : std::string("todas")) + ")");
  }
  // Not owned: the component's lifetime is followed through free notifications.
  TQuilNFe* FQuilNFe = nullptr;
};

// --- A facade that signs with the test certificate ----------------------------------------

// Signs documents with xmlsec1 and digests with openssl, both over the
// shared test certificate of CNPJ 06157250000116, as the recording providers
// of a component's facade.
class OpenSSLFacade {
public:
  static std::string Pfx() { return QUIL_TEST_DATA_DIR "/certs/cert_cnpj_06157250000116_senha_minhasenha.pfx"; }

  // Both providers capture this object, so the facade must stay alive and in place for as long as
  // the component signs through it.
  explicit OpenSSLFacade(TQuilDFe& AComponente) : Registro(UsarProvedoresDeTeste(AComponente)) {
    // Extracts the private key once, ahead of any signing. The -nodes option leaves it
    // unencrypted, so the later openssl calls need no password.
    Run({"openssl", "pkcs12", "-in", Pfx(), "-nocerts", "-nodes", "-passin", "pass:minhasenha", "-out", KeyPem()});
    Registro->Assinatura = [this](std::string_view ConteudoXML) {
      WriteFile(FDir.File("assinar.xml"), ConteudoXML);
      // xmlsec1 has no schema to tell it which attribute is an identifier, so --id-attr names the
      // Id of infNFe; without it the signature's reference to that element could not be resolved.
      // The signed document comes back on standard output.
      return Run({"xmlsec1", "--sign", "--pkcs12", Pfx(), "--pwd", "minhasenha", "--id-attr:Id", "infNFe",
                  FDir.File("assinar.xml")})
          .Output;
    };
    // Despite its name, this returns an RSA signature over the SHA-1 digest, as raw bytes, and
    // ignores the flag. Assinatura makes the same signature in Base64, which gives tests a value
    // to compare with.
    Registro->Hash = [this](std::string_view Dados, bool) {
      WriteFile(FDir.File("texto"), Dados);
      return Shell("openssl dgst -sha1 -sign " + KeyPem() + " " + FDir.File("texto"));
    };
  }
  std::string KeyPem() const { return FDir.File("key.pem"); }

  // RSA with SHA-1 by the certificate's key, in Base64 on one line.
  std::string Assinatura(std::string_view Texto) const {
    // Uses the same file name as the Hash provider; each call overwrites the text before signing,
    // so nothing carries over between calls made in turn.
    WriteFile(FDir.File("texto"), Texto);
    return Shell("openssl dgst -sha1 -sign " + KeyPem() + " " + FDir.File("texto") + " | base64 -w0");
  }

  // Shared with whoever else holds the record, and public so that tests can inspect it or replace
  // a provider.
  std::shared_ptr<RegistroSSL> Registro;

private:
  TempDir FDir;
};

}  // namespace quil::test
