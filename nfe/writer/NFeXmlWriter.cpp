// The frame of the writer: the run, the access key, the root elements, the
// order of the infNFe groups, the NFC-e supplement, the signature block and
// the municipality adjustment every address goes through.
#include "nfe/writer/NFeXmlWriter.h"

#include <cmath>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "nfe/writer/NFeXmlWriterConsts.h"
#include "xml/XmlArena.h"

namespace quil {

namespace {

// Versions are compared in hundredths so that 3.1 and 3.10 are one version
// and no binary fraction decides a threshold.
int CentesimosDaVersao(double Versao) {
  if (!std::isfinite(Versao) || std::fabs(Versao) > 1e6) return 0;
  return static_cast<int>(std::lround(Versao * 100));
}

}  // namespace

TNFeXmlWriter::TNFeXmlWriter(TNFe* AOwner) : FNFe(AOwner) { TQuilXmlWriter::Opcoes(); }

TNFeXmlWriter::~TNFeXmlWriter() = default;

std::unique_ptr<TQuilXmlWriterOptions> TNFeXmlWriter::CreateOptions() {
  return std::make_unique<TNFeXmlWriterOptions>();
}

void TNFeXmlWriter::Anexar(TQuilXmlNode& Pai, TNFeXmlNodes Filhos) {
  for (std::unique_ptr<TQuilXmlNode>& filho : Filhos) Pai.AppendChild(std::move(filho));
}

int TNFeXmlWriter::CodigoNumerico() const { return StrToIntDef(Copy(OnlyNumber(FpChaveNFe), 36, 8), 0); }

void TNFeXmlWriter::ExigirModelo() const {
  if (FNFe == nullptr) throw EQuilNFeException("Documento não informado, informe a classe [TNFe] de origem.");
}

std::string TNFeXmlWriter::ObterNomeArquivo() {
  ExigirModelo();
  return OnlyNumber(FNFe->infNFe.ID) + "-nfe.xml";
}

void TNFeXmlWriter::AjustarMunicipioUF(std::string& xUF, std::string& xMun, int& cMun, int cPais, std::string_view vxUF,
                                       std::string_view vxMun, int vcMun) {
  if (cPais == 1058) {
    xUF = vxUF;
    xMun = vxMun;
    cMun = vcMun;
  } else {
    xUF = "EX";
    xMun = "EXTERIOR";
    cMun = 9999999;
  }
  const TNFeXmlWriterOptions& opcoes = Opcoes();
  if (!opcoes.NormatizarMunicipios) return;
  if (cMun == 0 && xMun != "EXTERIOR") {
    cMun = DFeUtil::ObterCodigoMunicipio(xMun, xUF, opcoes.PathArquivoMunicipios);
  } else if (xMun.empty() && cMun != 9999999) {
    // The lookup empties the state it answers through when it finds
    // nothing; the stored state is kept then.
    std::string ufEncontrada;
    const std::string nome = DFeUtil::ObterNomeMunicipio(cMun, ufEncontrada, opcoes.PathArquivoMunicipios, true);
    if (!nome.empty()) {
      xMun = nome;
      xUF = ufEncontrada;
    }
  }
}

bool TNFeXmlWriter::GerarXml() {
  ExigirModelo();
  ListaDeAlertas().Clear();

  TNFe& nfe = *FNFe;
  FVersao = CentesimosDaVersao(nfe.infNFe.Versao);
  FpUsar_tcDe4 = FVersao >= 310;
  FormatoValor4ou2 = FpUsar_tcDe4 ? tcDe4 : tcDe2;
  FormatoValor10ou4 = FVersao >= 200 ? tcDe10 : tcDe4;

  const std::string& emitente = nfe.Avulsa.CNPJ.empty() ? nfe.Emit.CNPJCPF : nfe.Avulsa.CNPJ;
  FpChaveNFe = DFeUtil::GerarChaveAcesso(nfe.Ide.cUF, nfe.Ide.dEmi, emitente, nfe.Ide.serie, nfe.Ide.nNF,
                                         StrToIntDef(TpEmisToStr(nfe.Ide.tpEmis), 0), nfe.Ide.cNF, nfe.Ide.modelo);
  nfe.infNFe.ID = "NFe" + FpChaveNFe;
  nfe.Ide.cDV = DFeUtil::ExtrairDigitoChaveAcesso(FpChaveNFe);
  // A code of zeros is kept as -2, as the reader stores it: 0 would make the
  // next run draw a new code and change the key of an issued document.
  const int codigo = CodigoNumerico();
  nfe.Ide.cNF = codigo == 0 ? -2 : codigo;

  Document().Clear();
  // An invoice makes a hundred thousand nodes, freed together with the
  // document: their objects are carved in order from one arena.
  const TXmlArenaScope arena;
  // Every element of a run is linked into the tree, or freed, before it ends.
  const TElementosNoDocumento noDocumento(*this);
  // The stored protocol is written beside the note only when it is the
  // authority's final answer on it (a rejection's number is none) and
  // names the note as written: its key, and the digest of the signature
  // it carries (RespostaDaAutoridade.h), as the record's writers and every
  // reader and check judge it. Another's is left out, and an alert says
  // why.
  bool comProtocolo = ProtocoloFinal(nfe.procNFe.nProt, nfe.procNFe.cStat);
  if (comProtocolo)
    if (const std::string outra = RespostaDeOutroPedido(
            TPedidoDaAutoridade::NFe,
            [&](std::string_view ANome) {
              if (ANome == "Id") return nfe.infNFe.ID;
              return DeveGerarAssinatura() ? nfe.signature.DigestValue : std::string();
            },
            [&](std::string_view ANome) { return ANome == "chNFe" ? nfe.procNFe.chNFe : nfe.procNFe.digVal; });
        !outra.empty()) {
      comProtocolo = false;
      wAlerta("XR07", "PROTNFE", "Protocolo da NFe", outra);
    }
  TQuilXmlNode* raizNFe;
  if (comProtocolo) {
    auto nfeProc = CreateElement("nfeProc", NAME_SPACE_NFE);
    nfeProc->SetAttribute("versao", FloatToString(nfe.infNFe.Versao, '.', "#0.00"));
    raizNFe = nfeProc->AppendChild(CreateElement("NFe", NAME_SPACE_NFE));
    Document().SetRootElement(std::move(nfeProc));
  } else {
    Document().SetRootElement(CreateElement("NFe", NAME_SPACE_NFE));
    raizNFe = Document().Root();
  }

  raizNFe->AppendChild(GerarInfNFe());
  GerarInfNFeSupl(*raizNFe);
  if (DeveGerarAssinatura()) {
    nfe.signature.URI = "#NFe" + OnlyNumber(nfe.infNFe.ID);
    raizNFe->AppendChild(GerarSignature(nfe.signature));
  }
  if (comProtocolo) Document().Root()->AppendChild(GerarProtNFe());
  return false;
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarInfNFe() {
  const TNFe& nfe = *FNFe;
  auto infNFe = CreateElement("infNFe");
  infNFe->SetAttribute("Id", nfe.infNFe.ID);
  infNFe->SetAttribute("versao", FloatToString(nfe.infNFe.Versao, '.', "#0.00"));

  infNFe->AppendChild(GerarIde());
  infNFe->AppendChild(GerarEmit());
  infNFe->AppendChild(GerarAvulsa());
  // An NFC-e names its buyer only when it has one.
  if (!nfe.Dest.CNPJCPF.empty() || !nfe.Dest.idEstrangeiro.empty() || nfe.Dest.EnderDest.UF == "EX" ||
      nfe.Ide.modelo != 65)
    infNFe->AppendChild(GerarDest());
  infNFe->AppendChild(GerarRetirada());
  infNFe->AppendChild(GerarEntrega());
  Anexar(*infNFe, GerarautXML());
  Anexar(*infNFe, GerarDet());
  infNFe->AppendChild(GerarTotal());
  infNFe->AppendChild(GerarTransp());
  infNFe->AppendChild(GerarCobr());
  if ((FVersao >= 300 && nfe.Ide.modelo != 55) || FVersao >= 400) Anexar(*infNFe, Gerarpag());
  infNFe->AppendChild(GerarInfIntermed());
  infNFe->AppendChild(GerarInfAdic());
  infNFe->AppendChild(GerarExporta());
  infNFe->AppendChild(GerarCompra());
  infNFe->AppendChild(GerarCana());
  infNFe->AppendChild(GerarinfRespTec());
  infNFe->AppendChild(GerarAgropecuario());
  return infNFe;
}

void TNFeXmlWriter::GerarInfNFeSupl(TQuilXmlNode& ANFe) {
  const TinfNFeSupl& supl = FNFe->infNFeSupl;
  if (supl.qrCode.empty()) return;
  TQuilXmlNode* infNFeSupl = ANFe.AppendChild(CreateElement("infNFeSupl"));
  // The wrapper makes the node keep the text as a CDATA section; it counts
  // in the size limits.
  infNFeSupl->AppendChild(AddNode(tcStr, "ZX02", "qrCode", 100, 600, 1, "<![CDATA[" + supl.qrCode + "]]>",
                                  "Texto com o QR-Code impresso no DANFE NFC-e.", false));
  if (FVersao >= 400)
    infNFeSupl->AppendChild(AddNode(tcStr, "ZX03", "urlChave", 21, 85, 1, supl.urlChave,
                                    "URL de consulta por chave de acesso a ser impressa no DANFE NFC-e", false));
}

bool TNFeXmlWriter::DeveGerarAssinatura() const {
  const TSignature& assinatura = FNFe->signature;
  const bool algum =
      !assinatura.DigestValue.empty() || !assinatura.SignatureValue.empty() || !assinatura.X509Certificate.empty();
  const bool todos =
      !assinatura.DigestValue.empty() && !assinatura.SignatureValue.empty() && !assinatura.X509Certificate.empty();
  switch (static_cast<const TNFeXmlWriterOptions&>(*FOpcoes).GerarTagAssinatura) {
    case TqmtTagAssinatura::taSempre:
      return true;
    case TqmtTagAssinatura::taNunca:
      return false;
    case TqmtTagAssinatura::taSomenteSeAssinada:
      return todos;
    case TqmtTagAssinatura::taSomenteParaNaoAssinada:
      return !algum;
  }
  return false;
}

}  // namespace quil
