#pragma once
// One NF-e or NFC-e held by the document collection of an NF-e component:
// its model, the converters bound to it (XML reader, XML writer, INI reader
// and writer), its XML texts, file name and the texts of its last
// validation, and the operations on one document: read, generate, sign,
// validate, check the signature, print, save and mail.
//
// XMLOriginal is the document's XML as read or as last generated, in UTF-8
// behind the UTF-8 declaration (decoded by what the text says of itself);
// XMLAssinado holds the same text when it carries a signature. Every
// failure of the reader, writer, security facade or file writer passes
// through unchanged and leaves the texts set before the failing step.
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "nfe/component/NFeInterfaces.h"
#include "nfe/component/NFeXmlReader.h"
#include "nfe/model/NFe.h"

namespace quil {

class TNotasFiscais;
class TQuilNFe;
class TConfiguracoesNFe;

class NotaFiscal {
public:
  // A new item holds a model with the defaults of a document of the
  // component's configuration; both outlive the item (its collection's).
  NotaFiscal(TQuilNFe& AComponente, TConfiguracoesNFe& AConfiguracoes);
  ~NotaFiscal();
  NotaFiscal(const NotaFiscal&) = delete;
  NotaFiscal& operator=(const NotaFiscal&) = delete;

  // The model, the texts and the file name of Source.
  void Assign(const NotaFiscal& Source);

  // Handing the model out for change means a later reading starts afresh.
  TNFe& NFe() {
    FModeloIntacto = false;
    return *FNFe;
  }
  const TNFe& NFe() const { return *FNFe; }
  const std::string& NomeArq() const { return FNomeArq; }
  void SetNomeArq(std::string_view AValue) { FNomeArq = AValue; }
  const std::string& XML() const { return *FXMLOriginal; }
  void SetXML(std::string_view AValue) { LerXML(AValue); }
  const std::string& XMLOriginal() const { return *FXMLOriginal; }
  void SetXMLOriginal(std::string_view AValue);
  // Signs first when empty.
  const std::string& XMLAssinado();
  // The status of the note's own protocol (NFe().procNFe): reading leaves
  // out a protocol that names another note (another key, or a digVal not
  // the digest of this note's signature), and the note is then neither
  // confirmed, processed nor cancelled, though its text keeps that protocol
  // (ErroValidacao and the component's log say why).
  bool Confirmada() const;
  bool Processada() const;
  bool Cancelada() const;
  int cStat() const;
  std::string Msg() const;
  // The digits of the access key.
  std::string NumID() const;
  // The note holds the authority's final answer on it: its protocol
  // (procNFe) is an authorization's or a denial's, or the cancellation's
  // that follows an authorization, as ProtocoloFinal judges it (a
  // rejection is none, whatever number it carries). Such a note is the one
  // the authority registered: no path signs it again, sends it again, nor
  // puts a lesser answer (a rejection, a duplicity) over its protocol or its
  // file. A note whose protocol the user removed (procNFe emptied) holds
  // none, and is free again: its record (Registro) no longer binds it.
  bool TemProtocolo() const;
  // The note's record: the signed nfeProc text of the authority's final
  // answer on it, as read (a record loaded) or as taken from the answer
  // (GuardarRegistro); empty when it has none, or holds its protocol no
  // more (TemProtocolo). Generating the note again gives it back byte for
  // byte while the note is unchanged, and while only its protocol changed
  // (the cancellation a query takes: the record is the authority's answer,
  // and the cancellation's is its event); a note changed since is written
  // without the protocol and without the signature, neither of which names
  // it any more, and no save puts it over its record.
  const std::string& Registro() const;
  // The services keep the authority's final answer as the note's record:
  // ANFeProc, an nfeProc of this note's NFe (its key) and a protocol that
  // names it (ProtocoloDeOutraNFeNoTexto), becomes XMLOriginal; and, when
  // its NFe is signed, the record, once the signature check of the facade
  // (VerificarAssinatura) computed the digest of the NFe it holds and
  // found it the one signed and the one the protocol names. Any other
  // text, or a note whose protocol (procNFe) is not final, raises
  // EQuilNFeException and changes nothing.
  void GuardarRegistro(std::string_view ANFeProc);
  // Why the note may not be signed or sent again: "NF-e <key> já tem o
  // protocolo <nProt> da autoridade: " and AConsequencia, what doing it
  // would do. Empty when it holds no protocol.
  std::string ProtocoloQueImpede(std::string_view AConsequencia) const;
  const std::string& Alertas() const { return FAlertas; }
  const std::string& ErroValidacao() const { return FErroValidacao; }
  const std::string& ErroValidacaoCompleto() const { return FErroValidacaoCompleto; }
  const std::string& ErroRegrasdeNegocios() const { return FErroRegrasdeNegocios; }
  void SetErroRegrasdeNegocios(std::string_view AValue) { FErroRegrasdeNegocios = AValue; }

  // --- Reading and generating ----------------------------------------------------

  // Reads the XML into a fresh model holding the new-item defaults, so that
  // a second reading replaces the first. True when it returns.
  bool LerXML(std::string_view AXML);
  // Reads an INI file or text, then generates the XML.
  bool LerArqIni(std::string_view AIniString);
  std::string GerarNFeIni();
  // The model written as XML; XMLOriginal becomes it, and a file name
  // follows a changed access key. A note that keeps its record
  // (Registro) is written as that record, byte for byte, while what the
  // writer writes of it is what it writes of the record, or differs in the
  // protocol alone; when the note itself changed, without the protocol and
  // without the signature, which no longer name it, and with an alert
  // saying so. The writer the note hands out (NFeW) writes the same.
  std::string GerarXML();
  // Always empty.
  std::string GerarTXT() { return {}; }

  // --- Signing and checking ------------------------------------------------------

  // Signs the generated XML. A note that holds the authority's protocol
  // (TemProtocolo) is not signed again: EQuilNFeException says so
  // (ProtocoloQueImpede), and the note, its texts and its files stay as
  // they were.
  void Assinar();
  // Against the schema of the document's layout; raises EQuilNFeException
  // when invalid.
  void Validar();
  // The signature of the NFe the reader reads (of the nfeProc's NFe) checks
  // out, and the nfeProc's protocol names this note, judged on the whole
  // text as the facade judges it; false with ErroValidacao saying why not,
  // never an exception, whatever is raised below it.
  bool VerificarAssinatura();
  // The access key's digits agree with the identification and issuer.
  bool ValidarConcatChave();
  // The business rules installed in the component; ErroRegrasdeNegocios
  // holds their rejections afterwards, empty when true. Without rules
  // installed, EQuilNFeException.
  bool ValidarRegrasdeNegocios();

  // --- Printing -------------------------------------------------------------------

  void Imprimir();
  void ImprimirPDF();
  // The stream holds the PDF alone afterwards.
  bool ImprimirPDF(TStream& AStream);

  // --- Saving -----------------------------------------------------------------------

  // The access key's digits and "-nfe.xml".
  std::string CalcularNomeArquivo();
  // The configured NF-e folder for this document, with a final delimiter.
  std::string CalcularPathArquivo();
  // A name with its own folder is kept as it is.
  std::string CalcularNomeArquivoCompleto(std::string_view NomeArquivo = "", std::string_view PathArquivo = "");
  // Writes TextoParaGravar.
  bool GravarXML(std::string_view NomeArquivo = "", std::string_view PathArquivo = "");
  bool GravarTXT(std::string_view NomeArquivo = "", std::string_view PathArquivo = "");
  // The stream holds TextoParaGravar's bytes alone afterwards.
  bool GravarStream(TStream& AStream);
  // What every save of the note writes (GravarXML, GravarStream, the
  // services that keep the authority's answer): XMLOriginal, generated
  // first when empty. A note that keeps its record is saved as that record
  // alone: any other text (the note changed since, a text set by hand)
  // raises EQuilNFeException (ProtocoloQueImpede) and nothing is written.
  const std::string& TextoParaGravar();

  // --- Mail ---------------------------------------------------------------------------

  void EnviarEmail(std::string_view sPara, std::string_view sAssunto, const TStrings* sMensagem = nullptr,
                   bool EnviaPDF = true, const TStrings* sCC = nullptr, const TStrings* Anexos = nullptr,
                   const TStrings* sReplyTo = nullptr);

  // The converters, made through the component's factories on first use.
  // They are bound to the model, so handing one out counts as handing out
  // the model.
  TNFeXmlReader& NFeR() {
    FModeloIntacto = false;
    return *FNFeR;
  }
  // The writer handed out writes what GerarXML writes: a note that keeps
  // its record is written as the record, or, changed since, without the
  // protocol and the signature that no longer name it.
  INFeXmlWriter& NFeW();
  // The writer the component's factory made for the model, which NFeW
  // wraps: it writes the model as it stands, whatever the note's record.
  INFeXmlWriter& EscritorDoModelo() {
    FModeloIntacto = false;
    return Escritor();
  }
  INFeIniReader& NFeIniR();
  INFeIniWriter& NFeIniW();

private:
  TQuilNFe& Componente() const;
  TConfiguracoesNFe& Configuracoes() const;
  // The new-item values of the model, or of ANFe.
  void AplicarPadroes();
  void AplicarPadroes(TNFe& ANFe) const;
  // AEscritor takes the configuration's writing options.
  void ConfigurarEscritor(INFeXmlWriter& AEscritor) const;
  // What GerarXML writes of a note that keeps its record: the text, whether
  // it is the record itself, and the writer's alerts.
  struct TEscritaSobreRegistro {
    std::shared_ptr<const std::string> Texto;
    bool Registro = false;
    std::string Alertas;
  };
  TEscritaSobreRegistro EscreverSobreRegistro();
  // The record, while the note holds its protocol; null otherwise.
  std::shared_ptr<const std::string> RegistroVigente() const;
  // The writer made through the component's factory, bound to the model.
  INFeXmlWriter& Escritor();
  class TEscritorDaNota;
  friend class TEscritorDaNota;
  // The report, or EQuilNFeException "Componente DA<model> não associado.".
  IDANFeReport& DANFE() const;
  // Why XMLOriginal cannot be checked: it lacks the NFe its reader reads,
  // or declares a document type; empty when it can.
  std::string ErroDoTexto() const;
  // XMLOriginal := AXMLUTF8, a text as DecodificarXML makes them; whether
  // it is signed is judged on the parsed text unless AJulgarAssinatura is
  // false (the reading that follows tells it).
  void GuardarOriginal(std::string AXMLUTF8, bool AJulgarAssinatura = true);
  // Reads XMLOriginal into a fresh model, from AArvore when the caller
  // parsed it already.
  bool LerOriginal(const TXmlReadTree* AArvore = nullptr);
  // The reader left the record's protocol out: ErroValidacao says why, and
  // so does the component's log.
  void AvisarProtocoloRecusado();
  // LerXML of a document of a loaded text, handed over as DecodificarXML
  // makes it, with its tree when loading parsed it.
  bool LerXMLCarregado(std::string AXML, const TXmlReadTree* AArvore);
  friend class TNotasFiscais;
  // The signed text, empty when there is none.
  const std::string& TextoAssinado() const;

  TQuilNFe* FComponente;
  TConfiguracoesNFe* FConfiguracoes;
  std::unique_ptr<TNFe> FNFe;
  std::unique_ptr<INFeXmlWriter> FNFeW;
  // What NFeW hands out: FNFeW, writing a note that keeps its record as
  // GerarXML does.
  std::unique_ptr<INFeXmlWriter> FEscritorDaNota;
  std::unique_ptr<TNFeXmlReader> FNFeR;
  std::unique_ptr<INFeIniReader> FNFeIniR;
  std::unique_ptr<INFeIniWriter> FNFeIniW;
  // Shared with the reader, never changed in place. The signed text, when
  // there is one, is this one: a month of loaded documents keeps one copy
  // of each.
  std::shared_ptr<const std::string> FXMLOriginal = std::make_shared<const std::string>();
  bool FOriginalAssinado = false;
  // The record of the authority's final answer (Registro); null without
  // one. Shared with XMLOriginal while the two are one text.
  std::shared_ptr<const std::string> FRegistro;
  std::string FAlertas;
  std::string FErroValidacao;
  std::string FErroValidacaoCompleto;
  std::string FErroRegrasdeNegocios;
  std::string FNomeArq;
  // The model still holds the new-item values alone: reading needs no
  // fresh one.
  bool FModeloIntacto = true;
};

// The text of one document as an item holds it: decoded (DecodificarXml)
// and behind the UTF-8 declaration in place of its own.
std::string DecodificarXML(std::string_view AXML);

}  // namespace quil
