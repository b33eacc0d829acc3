// The groups that identify the document and its parties: ide with the
// referenced documents, the issuer, the tax office's issuance, the
// recipient, the pick-up and delivery places, the parties allowed to fetch
// the XML and the agricultural group.
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/writer/NFeXmlWriter.h"
#include "nfe/writer/NFeXmlWriterConsts.h"
#include "xml/XmlConsts.h"

namespace quil {

namespace {

// Takes the place of the recipient's name in the test environment. It has 58 characters and must
// stay within the 60 that xNome allows.
constexpr std::string_view HomologacaoDestinatario = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";

// A state registration as written: "ISENTO" as it stands, any other value
// reduced to its digits.
std::string TextoIE(std::string_view IE) { return IE == "ISENTO" ? std::string(IE) : OnlyNumber(IE); }

}  // namespace

// Writes the identification group, which is always present. The appends follow the element order
// of the layout, and that order is why the same version test appears several times instead of
// once: fields of one version are scattered among common ones. FVersao is the version times 100,
// so 310 means 3.10.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarIde() {
  TIde& ide = FNFe->Ide;
  auto no = CreateElement("ide");
  no->AppendChild(AddNode(tcInt, "B02", "cUF", 2, 2, 1, ide.cUF, DSC_CUF));
  // The pattern used throughout these groups: the element is appended first and its content judged
  // afterwards. An invalid code raises an alert but remains in the XML.
  if (!DFeUtil::ValidarCodigoUF(ide.cUF)) wAlerta("B02", "cUF", DSC_CUF, ERR_MSG_INVALIDO);
  // The code as the key holds it: a code of zeros is stored as -2.
  no->AppendChild(AddNode(tcInt, "B03", "cNF", 8, 8, 1, CodigoNumerico(), "Código do Documento Fiscal"));
  no->AppendChild(AddNode(tcStr, "B04", "natOp", 1, 60, 1, ide.natOp, "Descrição da Natureza da Operação"));
  // Layout 4.00 no longer has this field here, so it must not be written from that version on.
  if (FVersao < 400) no->AppendChild(AddNode(tcStr, "B05", "indPag", 1, 1, 1, IndpagToStr(ide.indPag), DSC_INDPAG));
  no->AppendChild(AddNode(tcInt, "B06", "mod", 2, 2, 1, ide.modelo, DSC_MOD));
  no->AppendChild(AddNode(tcInt, "B07", "serie", 1, 3, 1, ide.serie, DSC_SERIE));
  no->AppendChild(AddNode(tcInt, "B08", "nNF", 1, 9, 1, ide.nNF, DSC_NNF));
  // From 3.00 on, date and time share one element with an offset: 2024-05-10T14:30:00-03:00 has
  // the 25 characters asked for. Before that the date stands alone in 10 characters and the
  // departure time has its own element.
  if (FVersao >= 300) {
    no->AppendChild(AddNode(tcStr, "B09", "dhEmi", 25, 25, 1, DateTimeWithTimeZone(ide.dEmi, ide.cUF), DSC_DEMI));
    // A zero date means not informed. It is tested here because the value is turned into text
    // before AddNode sees it. Models other than 55 never write the departure.
    if (ide.modelo == 55 && ide.dSaiEnt != 0)
      no->AppendChild(
          AddNode(tcStr, "B10", "dhSaiEnt", 25, 25, 0, DateTimeWithTimeZone(ide.dSaiEnt, ide.cUF), DSC_DSAIENT));
  } else {
    no->AppendChild(AddNode(tcDat, "B09", "dEmi", 10, 10, 1, ide.dEmi, DSC_DEMI));
    no->AppendChild(AddNode(tcDat, "B10", "dSaiEnt", 10, 10, 0, ide.dSaiEnt, DSC_DSAIENT));
    // The time is written only beside a departure date; without the date it would refer to
    // nothing.
    if (ide.dSaiEnt > 0)
      no->AppendChild(
          AddNode(tcHor, "B10a", "hSaiEnt", 8, 8, 0, ide.hSaiEnt, "Hora de saída ou entrada da mercadoria/produto"));
  }
  no->AppendChild(AddNode(tcStr, "B11", "tpNF", 1, 1, 1, tpNFToStr(ide.tpNF), "Tipo do Documento Fiscal"));
  // The destination of the operation exists only from layout 3.00 on and has to sit directly after
  // tpNF.
  if (FVersao >= 300)
    no->AppendChild(AddNode(tcStr, "B11a", "idDest", 1, 1, 1, DestinoOperacaoToStr(ide.idDest), "Destino da Operação"));
  no->AppendChild(AddNode(tcInt, "B12", "cMunFG", 7, 7, 1, ide.cMunFG, DSC_CMUNFG));
  if (!DFeUtil::ValidarMunicipio(ide.cMunFG)) wAlerta("B12", "cMunFG", DSC_CMUNFG, ERR_MSG_INVALIDO);
  // Zero means no separate city of consumption. The field is skipped then, and so is the check,
  // which would otherwise judge a code nobody supplied.
  if (ide.cMunFGIBS > 0) {
    constexpr std::string_view descricao = "Código do Município de consumo, fato gerador do IBS / CBS";
    no->AppendChild(AddNode(tcInt, "B12a", "cMunFGIBS", 7, 7, 0, ide.cMunFGIBS, descricao));
    if (!DFeUtil::ValidarMunicipio(ide.cMunFGIBS)) wAlerta("B12a", "cMunFGIBS", descricao, ERR_MSG_INVALIDO);
  }
  // The references have two possible positions: here before layout 3.00, and near the end of the
  // group from 3.00 on. The two conditions are complementary, so the list is written exactly once;
  // a change to one must be mirrored in the other.
  if (FVersao < 300) Anexar(*no, GerarIdeNFref());
  no->AppendChild(
      AddNode(tcStr, "B21", "tpImp", 1, 1, 1, TpImpToStr(ide.tpImp), "Formato de Impressão do Documento Auxiliar"));
  no->AppendChild(AddNode(tcStr, "B22", "tpEmis", 1, 1, 1, TpEmisToStr(ide.tpEmis), "Tipo de Emissão"));
  no->AppendChild(AddNode(tcInt, "B23", "cDV", 1, 1, 1, ide.cDV, "Digito Verificador"));
  no->AppendChild(AddNode(tcStr, "B24", "tpAmb", 1, 1, 1, TpAmbToStr(ide.tpAmb), "Identificação do Ambiente"));
  no->AppendChild(AddNode(tcStr, "B25", "finNFe", 1, 1, 1, FinNFeToStr(ide.finNFe), "Finalidade de emissão da NFe"));
  // These two belong between finNFe and indFinal, so they cannot join the other fields of layout
  // 4.00 further down.
  if (FVersao >= 400) {
    no->AppendChild(
        AddNode(tcStr, "B25a", "tpNFDebito", 2, 2, 0, tpNFDebitoToStr(ide.tpNFDebito), "Tipo de Nota de Débito"));
    no->AppendChild(
        AddNode(tcStr, "B25b", "tpNFCredito", 2, 2, 0, tpNFCreditoToStr(ide.tpNFCredito), "Tipo de Nota de Crédito"));
  }
  if (FVersao >= 300) {
    no->AppendChild(AddNode(tcStr, "B25a", "indFinal", 1, 1, 1, ConsumidorFinalToStr(ide.indFinal),
                            "Indicador de Operação com Consumidor Final"));
    no->AppendChild(AddNode(tcStr, "B25b", "indPres", 1, 1, 1, PresencaCompradorToStr(ide.indPres),
                            "Indicador de Presença do Consumidor Final"));
  }
  // Must come after indPres, hence a second test for 4.00.
  if (FVersao >= 400)
    no->AppendChild(AddNode(tcStr, "B25b", "indIntermed", 1, 1, 0, IndIntermedToStr(ide.indIntermed),
                            "Indicador de Intermediador/marketplace"));
  no->AppendChild(AddNode(tcStr, "B26", "procEmi", 1, 1, 1, procEmiToStr(ide.procEmi), "Processo de emissão do DF-e"));
  no->AppendChild(AddNode(tcStr, "B27", "verProc", 1, 20, 1, ide.verProc, "Versão do processo de emissão"));
  // Either the date or the reason is enough to open the contingency data, and then both are
  // written as required. A reason without a date therefore still produces dhCont.
  if (ide.dhCont > 0 || !ide.xJust.empty()) {
    // Both branches use one tag with different widths: 2024-05-10T14:30:00 has 19 characters, and
    // the offset -03:00 adds the other 6.
    if (FVersao >= 300)
      no->AppendChild(
          AddNode(tcStr, "B28", "dhCont", 25, 25, 1, DateTimeWithTimeZone(ide.dhCont, ide.cUF), DSC_DHCONT));
    else
      no->AppendChild(AddNode(tcStr, "B28", "dhCont", 19, 19, 1, DateTimeTodh(ide.dhCont), DSC_DHCONT));
    no->AppendChild(AddNode(tcStr, "B29", "xJust", 1, 256, 1, ide.xJust, "Justificativa da entrada em contingência"));
  }
  if (FVersao >= 300) Anexar(*no, GerarIdeNFref());
  no->AppendChild(Gerar_Ide_CompraGov());
  return no;
}

// Wraps each referenced document in its own NFref. The five builders take the index, read the same
// item, and each returns null unless its own data is filled, so the kind of reference follows from
// the data and needs no separate type field.
TNFeXmlNodes TNFeXmlWriter::GerarIdeNFref() {
  const TNFrefCollection& referencias = FNFe->Ide.NFref;
  TNFeXmlNodes nos;
  for (int i = 0; i < referencias.Count(); ++i) {
    auto no = CreateElement("NFref");
    no->AppendChild(GerarIdeNFrerefNFe(i));
    no->AppendChild(GerarIdeNFrefRefNF(i));
    no->AppendChild(GerarRefNFP(i));
    no->AppendChild(GerarIdeNFrerefCTe(i));
    no->AppendChild(GerarRefECF(i));
    nos.push_back(std::move(no));
  }
  // Checked after the loop, so the alerts of single references come first. More than 999
  // references are still all written.
  AlertaOcorrencias("B12a", "NFref", DSC_QNF, referencias.Count(), 999);
  return nos;
}

// Writes the full key if there is one and looks at refNFeSig only when refNFe is empty, so one
// item never gives both. Null means the item refers to another kind of document.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarIdeNFrerefNFe(int Indice) {
  const TNFrefCollectionItem& ref = *FNFe->Ide.NFref.Items(Indice);
  if (!ref.refNFe.empty()) {
    // Only digits are written, so a key stored in groups separated by spaces still comes out as 44
    // digits. The check on the next line receives the key as stored.
    auto no = AddNode(tcEsp, "B13", "refNFe", 44, 44, 1, OnlyNumber(ref.refNFe), DSC_REFNFE);
    if (!DFeUtil::ValidarChave(ref.refNFe)) wAlerta("B13", "refNFe", DSC_REFNFE, ERR_MSG_INVALIDO);
    return no;
  }
  if (!ref.refNFeSig.empty())
    return AddNode(tcEsp, "B13", "refNFeSig", 44, 44, 1, OnlyNumber(ref.refNFeSig), DSC_REFNFE);
  return nullptr;
}

// The document number decides whether this kind of reference is present: zero or below returns
// null, even if other fields of RefNF are filled.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarIdeNFrefRefNF(int Indice) {
  const TRefNF& ref = FNFe->Ide.NFref.Items(Indice)->RefNF;
  if (ref.nNF <= 0) return nullptr;
  auto no = CreateElement("refNF");
  no->AppendChild(AddNode(tcInt, "B15", "cUF", 2, 2, 1, ref.cUF, DSC_CUF));
  if (!DFeUtil::ValidarCodigoUF(ref.cUF)) wAlerta("B15", "cUF", DSC_CUF, ERR_MSG_INVALIDO);
  // Year and month in four digits: 2405 is May 2024. The size limits alone would accept 2413, so
  // the content is checked separately.
  no->AppendChild(AddNode(tcEsp, "B16", "AAMM", 4, 4, 1, ref.AAMM, DSC_AAMM));
  if (!DFeUtil::ValidarAAMM(ref.AAMM)) wAlerta("B16", "AAMM", DSC_AAMM, ERR_MSG_PERIODO_INVALIDO);
  no->AppendChild(AddNodeCNPJ("B17", ref.CNPJ, 1058, true));
  no->AppendChild(AddNode(tcInt, "B18", "mod", 2, 2, 1, ref.modelo, DSC_MOD));
  // Which models are acceptable depends on the layout, so the check also takes the version, here
  // as held by the model rather than the scaled FVersao.
  if (!DFeUtil::ValidarMod(ref.modelo, FNFe->infNFe.Versao))
    wAlerta("B18", "mod", DSC_MOD, "Modelo de documento inválido");
  no->AppendChild(AddNode(tcInt, "B19", "serie", 1, 3, 1, ref.serie, DSC_SERIE));
  no->AppendChild(AddNode(tcInt, "B20", "nNF", 1, 9, 1, ref.nNF, DSC_NNF));
  return no;
}

// Works like the refNF builder, with nNF as the sign of presence, but the issuer may be a CPF as
// well as a CNPJ and the state registration is added.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarRefNFP(int Indice) {
  const TRefNFP& ref = FNFe->Ide.NFref.Items(Indice)->RefNFP;
  if (ref.nNF <= 0) return nullptr;
  auto no = CreateElement("refNFP");
  no->AppendChild(AddNode(tcInt, "B20b", "cUF", 2, 2, 1, ref.cUF, DSC_CUF));
  if (!DFeUtil::ValidarCodigoUF(ref.cUF)) wAlerta("B20b", "cUF", DSC_CUF, ERR_MSG_INVALIDO);
  no->AppendChild(AddNode(tcEsp, "B20c", "AAMM", 4, 4, 1, ref.AAMM, DSC_AAMM));
  if (!DFeUtil::ValidarAAMM(ref.AAMM)) wAlerta("B20c", "AAMM", DSC_AAMM, ERR_MSG_PERIODO_INVALIDO);
  // Two field IDs are passed because the value may be either a CNPJ or a CPF, and alerts should
  // name the field that applies.
  no->AppendChild(AddNodeCNPJCPF("B20d", "B20e", ref.CNPJCPF, true, true));
  no->AppendChild(AddNode(tcStr, "B20f", "IE", 1, 14, 1, ref.IE, DSC_IE));
  no->AppendChild(AddNode(tcInt, "B20f", "mod", 2, 2, 1, ref.modelo, DSC_MOD));
  no->AppendChild(AddNode(tcInt, "B20g", "serie", 1, 3, 1, ref.serie, DSC_SERIE));
  no->AppendChild(AddNode(tcInt, "B20h", "nNF", 1, 9, 1, ref.nNF, DSC_NNF));
  return no;
}

// Follows the same steps as refNFe: digits in the element, the stored key in the check. An empty
// key returns null.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarIdeNFrerefCTe(int Indice) {
  const std::string& refCTe = FNFe->Ide.NFref.Items(Indice)->refCTe;
  if (refCTe.empty()) return nullptr;
  constexpr std::string_view descricao = "Chave de acesso do CT-e referenciado";
  auto no = AddNode(tcEsp, "B20i", "refCTe", 44, 44, 1, OnlyNumber(refCTe), descricao);
  if (!DFeUtil::ValidarChave(refCTe)) wAlerta("B20i", "refCTe", descricao, ERR_MSG_INVALIDO);
  return no;
}

// Here the presence test is on nCOO, which is text in the model, so it is tested for emptiness
// instead of being compared with zero.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarRefECF(int Indice) {
  const TRefECF& ref = FNFe->Ide.NFref.Items(Indice)->RefECF;
  if (ref.nCOO.empty()) return nullptr;
  auto no = CreateElement("refECF");
  no->AppendChild(AddNode(tcStr, "B20k", "mod", 2, 2, 1, ECFModRefToStr(ref.modelo), DSC_MOD));
  no->AppendChild(AddNode(tcInt, "B20l", "nECF", 3, 3, 1, ref.nECF, "Número de ordem seqüencial do ECF"));
  no->AppendChild(AddNode(tcInt, "B20m", "nCOO", 6, 6, 1, ref.nCOO, "Número do Contador de Ordem de Operação - COO"));
  return no;
}

// Writes the issuer, always present, with the address nested between the trade name and the
// registrations as the layout orders them.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarEmit() {
  const TEmit& emit = FNFe->Emit;
  auto no = CreateElement("emit");
  no->AppendChild(AddNodeCNPJCPF("C02", "C02a", emit.CNPJCPF, true, true));
  no->AppendChild(AddNode(tcStr, "C03", "xNome", 2, 60, 1, emit.xNome, DSC_XNOME));
  no->AppendChild(AddNode(tcStr, "C04", "xFant", 1, 60, 0, emit.xFant, "Nome fantasia"));
  no->AppendChild(GerarEmitEnderEmit());
  // The minimum size is 0, so the size limit does not object to an empty registration; that case
  // gets its own alert below when the checks are on.
  no->AppendChild(AddNode(tcStr, "C17", "IE", 0, 14, 1, TextoIE(emit.IE), DSC_IE));
  // The check depends on an option and is skipped for documents issued as avulsa by the tax
  // office. An empty registration and an invalid one give different alerts. Validity is judged by
  // the state in ide.cUF, not the one in the address: with code 35 the rules of SP apply.
  if (Opcoes().ValidarInscricoes && FNFe->Ide.procEmi != TqmtProcessoEmissao::peAvulsaFisco) {
    if (emit.IE.empty())
      wAlerta("C17", "IE", DSC_IE, ERR_MSG_VAZIO);
    else if (!DFeUtil::ValidarIE(emit.IE, CodigoUFparaUF(FNFe->Ide.cUF)))
      wAlerta("C17", "IE", DSC_IE, ERR_MSG_INVALIDO);
  }
  no->AppendChild(AddNode(tcStr, "C18", "IEST", 2, 14, 0, emit.IEST, "Inscrição Estadual do Substituto tributário"));
  no->AppendChild(AddNode(tcStr, "C19", "IM", 1, 15, 0, emit.IM, DSC_IM));
  // CNAE is tied to the municipal registration: a CNAE stored without IM is not written.
  if (!emit.IM.empty())
    no->AppendChild(
        AddNode(tcStr, "C20", "CNAE", 7, 7, 0, emit.CNAE, "Classificação Nacional de Atividades Econômicas"));
  // The tax regime code was introduced with layout 2.00, so earlier versions must not contain it.
  if (FVersao >= 200)
    no->AppendChild(AddNode(tcStr, "C21", "CRT", 1, 1, 1, CRTToStr(emit.CRT), "Código de Regime Tributário"));
  return no;
}

// Builds the issuer's address. City and state pass through AjustarMunicipioUF into local copies,
// and both the elements and the checks use those copies, so an alert always concerns the value
// actually written. The model itself is not changed.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarEmitEnderEmit() {
  const TenderEmit& ender = FNFe->Emit.EnderEmit;
  std::string UF, xMun;
  int cMun = 0;
  AjustarMunicipioUF(UF, xMun, cMun, 1058, ender.UF, ender.xMun, ender.cMun);
  auto no = CreateElement("enderEmit");
  no->AppendChild(AddNode(tcStr, "C06", "xLgr", 2, 60, 1, ender.xLgr, DSC_XLGR));
  // The number may be altered before writing, depending on the AjustarTagNro option; the other
  // address texts are passed as stored.
  no->AppendChild(AddNode(tcStr, "C07", "nro", 1, 60, 1,
                          DFeUtil::ExecutarAjusteTagNro(Opcoes().AjustarTagNro, ender.nro), DSC_NRO));
  no->AppendChild(AddNode(tcStr, "C08", "xCpl", 1, 60, 0, ender.xCpl, DSC_XCPL));
  no->AppendChild(AddNode(tcStr, "C09", "xBairro", 2, 60, 1, ender.xBairro, DSC_XBAIRRO));
  no->AppendChild(AddNode(tcInt, "C10", "cMun", 1, 7, 1, cMun, DSC_CMUN));
  if (!DFeUtil::ValidarMunicipio(cMun)) wAlerta("C10", "cMun", DSC_CMUN, ERR_MSG_INVALIDO);
  no->AppendChild(AddNode(tcStr, "C11", "xMun", 2, 60, 1, xMun, DSC_XMUN));
  no->AppendChild(AddNode(tcStr, "C12", "UF", 2, 2, 1, UF, DSC_UF));
  if (!DFeUtil::ValidarUF(UF)) wAlerta("C12", "UF", DSC_UF, ERR_MSG_INVALIDO);
  no->AppendChild(AddNode(tcInt, "C13", "CEP", 8, 8, 1, ender.CEP, DSC_CEP));
  // The issuer is always in Brazil, whatever the model holds.
  no->AppendChild(AddNode(tcInt, "C14", "cPais", 4, 4, 0, 1058, DSC_CPAIS));
  no->AppendChild(AddNode(tcStr, "C15", "xPais", 1, 60, 0, ender.xPais, DSC_XPAIS));
  // Punctuation is removed first, so the limits of 6 to 14 apply to digits alone.
  no->AppendChild(AddNode(tcStr, "C16", "fone", 6, 14, 0, OnlyNumber(ender.fone), DSC_FONE));
  return no;
}

// The CNPJ of the issuing office decides whether the group exists. Other data stored without it is
// not written.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarAvulsa() {
  const TAvulsa& avulsa = FNFe->Avulsa;
  if (Trim(avulsa.CNPJ).empty()) return nullptr;
  auto no = CreateElement("avulsa");
  no->AppendChild(AddNode(tcStr, "D02", "CNPJ", 14, 14, 1, avulsa.CNPJ, DSC_CNPJ));
  no->AppendChild(AddNode(tcStr, "D03", "xOrgao", 1, 60, 1, avulsa.xOrgao, "Orgão emitente"));
  no->AppendChild(AddNode(tcStr, "D04", "matr", 1, 60, 1, avulsa.matr, "Matrícula do agente"));
  no->AppendChild(AddNode(tcStr, "D05", "xAgente", 1, 60, 1, avulsa.xAgente, "Nome do agente"));
  no->AppendChild(AddNode(tcStr, "D06", "fone", 6, 14, 0, OnlyNumber(avulsa.fone), DSC_FONE));
  no->AppendChild(AddNode(tcStr, "D07", "UF", 2, 2, 1, avulsa.UF, DSC_UF));
  if (!DFeUtil::ValidarUF(avulsa.UF)) wAlerta("D07", "UF", DSC_UF, ERR_MSG_INVALIDO);
  no->AppendChild(AddNode(tcStr, "D08", "nDAR", 1, 60, 0, avulsa.nDAR, "Número do Documento Arrecadação de Receita"));
  // This date and dPag are optional, unlike the emission date of the document itself in ide.
  no->AppendChild(AddNode(tcDat, "D09", "dEmi", 10, 10, 0, avulsa.dEmi, DSC_DEMI));
  no->AppendChild(AddNode(tcDe2, "D10", "vDAR", 1, 15, 0, avulsa.vDAR,
                          "Valor total constante no Documento de arrecadação de Receita"));
  no->AppendChild(AddNode(tcStr, "D11", "repEmi", 1, 60, 1, avulsa.repEmi, "Repartição Fiscal emitente"));
  no->AppendChild(AddNode(tcDat, "D12", "dPag", 10, 10, 0, avulsa.dPag, DSC_DPAG));
  return no;
}

// Writes the recipient. Model 55 demands more than other models: name and address are required
// there and optional elsewhere. The model is taken by non-const reference because indIEDest may be
// set below, and the state found while writing the address is needed later for the registration
// check, so the address must be built first.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDest() {
  TDest& dest = FNFe->Dest;
  const bool nfe = FNFe->Ide.modelo == 55;
  auto no = CreateElement("dest");
  const int cPais = dest.EnderDest.cPais;
  // A recipient counts as foreign if it has a foreign document or a country other than 1058, the
  // code used for Brazil. Zero means the country was not given and does not count. A country of
  // 2496 with no document still selects idEstrangeiro, whose minimum size of 0 allows it to be
  // empty. Before layout 3.00 only CNPJ or CPF exists.
  if (FVersao >= 300 && (!dest.idEstrangeiro.empty() || (cPais != 0 && cPais != 1058)))
    no->AppendChild(AddNode(tcStr, "E03a", "idEstrangeiro", 0, 20, 1, dest.idEstrangeiro,
                            "Documento de Identificação do Estrangeiro"));
  else
    no->AppendChild(AddNodeCNPJCPF("E02", "E03", dest.CNPJCPF, nfe, true));
  // The conditional yields a new string in both cases, and binding it to a const reference keeps
  // that string alive to the end of the method. The stored name is not overwritten in the test
  // environment.
  const std::string& xNome =
      FNFe->Ide.tpAmb == TqmtTipoAmbiente::taHomologacao ? std::string(HomologacaoDestinatario) : dest.xNome;
  no->AppendChild(AddNode(tcStr, "E04", "xNome", 2, 60, nfe ? 1 : 0, xNome, DSC_XNOME));
  // Filled by GerarDestEnderDest; it stays empty when no address is written.
  std::string UF;
  // For models other than 55 a filled street is the sign that there is an address at all.
  if (nfe || !dest.EnderDest.xLgr.empty()) no->AppendChild(GerarDestEnderDest(UF));
  // Before 3.10 the field does not exist, so the indicator is set to contributor to let the
  // registration through the next test. This changes the document in memory, and the value stays
  // there after the method returns.
  if (FVersao >= 310)
    no->AppendChild(AddNode(tcStr, "E16a", "indIEDest", 1, 1, 1, indIEDestToStr(dest.indIEDest),
                            "Indicador da IE do Destinatário"));
  else
    dest.indIEDest = TqmtindIEDest::inContribuinte;
  // An exempt recipient never gets an IE element. From 3.00 on, an empty registration is skipped
  // as well. Before 3.00 the block is entered even with an empty one, because the indicator has
  // just been set to contributor.
  if (dest.indIEDest != TqmtindIEDest::inIsento && (!dest.IE.empty() || FVersao < 300)) {
    // A blank registration is dropped for an NFC-e but written as an empty element for other
    // documents.
    if (!Trim(dest.IE).empty() || !EhNFCe())
      no->AppendChild(AddNode(tcStr, "E17", "IE", 0, 14, 1, TextoIE(dest.IE), DSC_IE));
    // "ISENTO" is a permitted word and not a number, so it bypasses the check against the rules of
    // the state.
    if (Opcoes().ValidarInscricoes && !dest.IE.empty() && dest.IE != "ISENTO" && !DFeUtil::ValidarIE(dest.IE, UF))
      wAlerta("E17", "IE", DSC_IE, ERR_MSG_INVALIDO);
  }
  no->AppendChild(AddNode(tcStr, "E18", "ISUF", 8, 9, 0, dest.ISUF, "Inscrição na SUFRAMA"));
  // The size limits accept 8 or 9 characters; the content is examined only when registration
  // checks are switched on.
  if (Opcoes().ValidarInscricoes && !dest.ISUF.empty() && !DFeUtil::ValidarISUF(dest.ISUF))
    wAlerta("E18", "ISUF", "Inscrição na SUFRAMA", ERR_MSG_INVALIDO);
  no->AppendChild(AddNode(tcStr, "E18a", "IM", 1, 15, 0, dest.IM, DSC_IM));
  no->AppendChild(AddNode(tcStr, "E19", "email", 1, 60, 0, dest.Email, DSC_EMAIL));
  return no;
}

// Builds the recipient's address and hands the adjusted state back through UF, which GerarDest
// then uses to check the registration.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDestEnderDest(std::string& UF) {
  const TEnderDest& ender = FNFe->Dest.EnderDest;
  std::string xMun;
  int cMun = 0;
  // The recipient may live abroad, so the adjustment is given the stored country instead of the
  // fixed 1058 used for the issuer.
  AjustarMunicipioUF(UF, xMun, cMun, ender.cPais, ender.UF, ender.xMun, ender.cMun);
  auto no = CreateElement("enderDest");
  no->AppendChild(AddNode(tcStr, "E06", "xLgr", 2, 60, 1, ender.xLgr, DSC_XLGR));
  no->AppendChild(AddNode(tcStr, "E07", "nro", 1, 60, 1,
                          DFeUtil::ExecutarAjusteTagNro(Opcoes().AjustarTagNro, ender.nro), DSC_NRO));
  no->AppendChild(AddNode(tcStr, "E08", "xCpl", 1, 60, 0, ender.xCpl, DSC_XCPL));
  no->AppendChild(AddNode(tcStr, "E09", "xBairro", 1, 60, 1, ender.xBairro, DSC_XBAIRRO));
  no->AppendChild(AddNode(tcInt, "E10", "cMun", 1, 7, 1, cMun, DSC_CMUN));
  if (!DFeUtil::ValidarMunicipio(cMun)) wAlerta("E10", "cMun", DSC_CMUN, ERR_MSG_INVALIDO);
  no->AppendChild(AddNode(tcStr, "E11", "xMun", 2, 60, 1, xMun, DSC_XMUN));
  no->AppendChild(AddNode(tcStr, "E12", "UF", 2, 2, 1, UF, DSC_UF));
  if (!DFeUtil::ValidarUF(UF)) wAlerta("E12", "UF", DSC_UF, ERR_MSG_INVALIDO);
  // Optional here, while the issuer must have one, since an address abroad need not have a CEP.
  no->AppendChild(AddNode(tcInt, "E13", "CEP", 8, 8, 0, ender.CEP, DSC_CEP));
  no->AppendChild(AddNode(tcInt, "E14", "cPais", 2, 4, 0, ender.cPais, DSC_CPAIS));
  AlertaCodigoPais("E14", ender.cPais);
  no->AppendChild(AddNode(tcStr, "E15", "xPais", 2, 60, 0, ender.xPais, DSC_XPAIS));
  no->AppendChild(AddNode(tcStr, "E16", "fone", 6, 14, 0, OnlyNumber(ender.fone), DSC_FONE));
  return no;
}

// Shared by the recipient and the pick-up and delivery places; the caller passes the field ID so
// the alert points at the right group. Only a result of exactly 1 counts as valid.
void TNFeXmlWriter::AlertaCodigoPais(std::string_view ID, int cPais) {
  // An absent country is not written and so not checked; any code outside
  // the list is, a wrong check digit included.
  if (cPais != 0 && DFeUtil::ValidarCodigoPais(cPais) != 1) wAlerta(ID, "cPais", DSC_CPAIS, ERR_MSG_INVALIDO);
}

// The letter is the first character of the field IDs and also tells GerarLocal which of the two
// places it is writing.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarRetirada() { return GerarLocal(FNFe->Retirada, "retirada", 'F'); }

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarEntrega() { return GerarLocal(FNFe->Entrega, "entrega", 'G'); }

// One body for both places, as their fields and order match up to the e-mail. A blank street means
// no such place and returns null. The prefix 'G' switches on what is particular to the delivery.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarLocal(const TLocal& Local, std::string_view Nome, char Prefixo) {
  if (Trim(Local.xLgr).empty()) return nullptr;
  const bool entrega = Prefixo == 'G';
  // Joins the letter and the suffix: with 'F', "02a" becomes "F02a"; with 'G', "G02a". The IDs
  // thus stay parallel, and a suffix changed here changes for both places.
  const auto id = [Prefixo](std::string_view Sufixo) { return std::string(1, Prefixo) + std::string(Sufixo); };
  std::string UF, xMun;
  int cMun = 0;
  AjustarMunicipioUF(UF, xMun, cMun, FNFe->Emit.EnderEmit.cPais, Local.UF, Local.xMun, Local.cMun);
  auto no = CreateElement(Nome);
  no->AppendChild(AddNodeCNPJCPF(id("02"), id("02a"), Local.CNPJCPF, true, false));
  no->AppendChild(AddNode(tcStr, id("02b"), "xNome", 2, 60, 0, Local.xNome, DSC_XNOME));
  no->AppendChild(AddNode(tcStr, id("03"), "xLgr", 2, 60, 1, Local.xLgr, DSC_XLGR));
  no->AppendChild(AddNode(tcStr, id("04"), "nro", 1, 60, 1,
                          DFeUtil::ExecutarAjusteTagNro(Opcoes().AjustarTagNro, Local.nro), DSC_NRO));
  no->AppendChild(AddNode(tcStr, id("05"), "xCpl", 1, 60, 0, Local.xCpl, DSC_XCPL));
  no->AppendChild(AddNode(tcStr, id("06"), "xBairro", 1, 60, 1, Local.xBairro, DSC_XBAIRRO));
  no->AppendChild(AddNode(tcInt, id("07"), "cMun", 1, 7, 1, cMun, DSC_CMUN));
  // The delivery place checks the code and state stored, not those written.
  if (!DFeUtil::ValidarMunicipio(entrega ? Local.cMun : cMun)) wAlerta(id("07"), "cMun", DSC_CMUN, ERR_MSG_INVALIDO);
  no->AppendChild(AddNode(tcStr, id("08"), "xMun", 2, 60, 1, xMun, DSC_XMUN));
  no->AppendChild(AddNode(tcStr, id("09"), "UF", 2, 2, 1, UF, DSC_UF));
  if (!DFeUtil::ValidarUF(entrega ? Local.UF : UF)) wAlerta(id("09"), "UF", DSC_UF, ERR_MSG_INVALIDO);
  no->AppendChild(AddNode(tcInt, id("10"), "CEP", 8, 8, 0, Local.CEP, DSC_CEP));
  no->AppendChild(AddNode(tcInt, id("11"), "cPais", 2, 4, 0, Local.cPais, DSC_CPAIS));
  AlertaCodigoPais(id("11"), Local.cPais);
  no->AppendChild(AddNode(tcStr, id("12"), "xPais", 2, 60, 0, Local.xPais, DSC_XPAIS));
  no->AppendChild(AddNode(tcStr, id("13"), "fone", 6, 14, 0, OnlyNumber(Local.fone), DSC_FONE));
  no->AppendChild(AddNode(tcStr, id("14"), "email", 1, 60, 0, Local.Email, DSC_EMAIL));
  // Only the delivery place has a registration, so the ID is spelled out with its G instead of
  // going through the lambda.
  if (entrega) no->AppendChild(AddNode(tcStr, "G15", "IE", 2, 14, 0, OnlyNumber(Local.IE), DSC_IE));
  return no;
}

// Writes one autXML for each party allowed to fetch the document, each with a CNPJ or a CPF. More
// than 10 are reported after the loop but still written.
TNFeXmlNodes TNFeXmlWriter::GerarautXML() {
  const TautXMLCollection& autorizados = *FNFe->autXML;
  TNFeXmlNodes nos;
  for (int i = 0; i < autorizados.Count(); ++i) {
    auto no = CreateElement("autXML");
    no->AppendChild(AddNodeCNPJCPF("G51", "G52", autorizados.Items(i)->CNPJCPF, true, true));
    nos.push_back(std::move(no));
  }
  AlertaOcorrencias("G50", "autXML", "", autorizados.Count(), 10);
  return nos;
}

// The group holds either pesticide prescriptions or a transit guide, never both. Prescriptions
// win: if at least one is stored, the guide is ignored even when filled. With neither, the result
// is null.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarAgropecuario() {
  const Tagropecuario& agro = FNFe->agropecuario;
  if (agro.defensivo->Count() > 0) {
    auto no = CreateElement("agropecuario");
    Anexar(*no, Gerardefensivo());
    return no;
  }
  const TguiaTransito& guia = agro.guiaTransito;
  // The guide type is the sign of presence: a guide number stored with tpgNenhum is not written.
  if (guia.tpGuia == TtpGuia::tpgNenhum) return nullptr;
  auto no = CreateElement("agropecuario");
  // AppendChild hands back a plain pointer to the node it has taken over. The group owns that
  // node, so the pointer is good for filling it but must not be freed or kept.
  TQuilXmlNode* guiaTransito = no->AppendChild(CreateElement("guiaTransito"));
  guiaTransito->AppendChild(AddNode(tcStr, "ZF06", "tpGuia", 0, 1, 1, TtpGuiaToStr(guia.tpGuia)));
  guiaTransito->AppendChild(AddNode(tcStr, "ZF05", "UFGuia", 0, 2, 1, guia.UFGuia));
  guiaTransito->AppendChild(AddNode(tcStr, "ZF07", "serieGuia", 1, 9, 0, guia.serieGuia));
  guiaTransito->AppendChild(AddNode(tcInt, "ZF08", "nGuia", 1, 9, 1, guia.nGuia));
  return no;
}

// Returns one node per prescription, each with its number and the CPF of the person responsible.
// GerarAgropecuario calls it only when the list has entries, so the group is never left empty.
TNFeXmlNodes TNFeXmlWriter::Gerardefensivo() {
  const TdefensivoCollection& defensivos = *FNFe->agropecuario.defensivo;
  TNFeXmlNodes nos;
  for (int i = 0; i < defensivos.Count(); ++i) {
    const TdefensivoCollectionItem& item = *defensivos.Items(i);
    auto no = CreateElement("defensivo");
    no->AppendChild(AddNode(tcStr, "ZF03", "nReceituario", 1, 30, 1, item.nReceituario));
    no->AppendChild(AddNode(tcStr, "ZF03a", "CPFRespTec", 1, 11, 1, item.CPFRespTec));
    nos.push_back(std::move(no));
  }
  // The limit of 20 is reported after the nodes are built and removes none of them.
  AlertaOcorrencias("ZF02", "defensivo", "", defensivos.Count(), 20);
  return nos;
}

}  // namespace quil
