// The writer: the refusal of a document without access key, the text's
// shape (checked by python3's configparser), the sections' order, names,
// keys and conditions, and the faults it does not repeat: line breaks in
// values, gaps in series, values left out and sections nobody reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "nfe/writer/ini/detail/IniNFe.h"
#include "tests/nfe/writer/WriterFixtures.h"
#include "tests/nfe/writer/ini/IniTestSupport.h"

namespace quil::test {
namespace {

using Strings = std::vector<std::string>;

// A document of the base fixture (4.00, NF-e) with its access key.
TNFe Base() {
  // Each call builds a separate model, so a test can change its own freely without touching
  // another's.
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  return nfe;
}

// Exports, then reads the text into a new model.
TNFe IdaEVolta(TNFe& NFe, std::string* Texto = nullptr) {
  // ExportarIni generates the XML first, which sets the access key into the caller's NFe. The
  // tests can therefore run a second writer on the same model without generating the XML again.
  const std::string ini = ExportarIni(NFe);
  if (Texto) *Texto = ini;
  // The text is read into a fresh model, so a field the writer left out shows up as the model's
  // default and not as the value it had before.
  TNFe lido;
  LerIniEm(lido, ini);
  return lido;
}

// GravarIni is called directly here. ExportarIni would generate the XML first, and that would
// replace the bad ID with a computed key before the writer could refuse it.
TEST(GravacaoIni, SemChaveValidaRecusa) {
  // The cases are no key, a key that is too short, and one with all 44 digits but a wrong check
  // digit. Over its first 43 digits the modulus 11 sum is 529, which leaves remainder 1 and calls
  // for 0, while the key ends in 9.
  for (const std::string id : {"", "NFe123", "NFe35240306157250000116550010000012341123456709"}) {
    TNFe nfe = Base();
    nfe.infNFe.ID = id;
    TNFeIniWriter escritor(nfe);
    EXPECT_EQ(MessageOf([&] { escritor.GravarIni(); }), "NFe Inconsistente para gerar INI. Chave Inválida.") << id;
  }
}

TEST(GravacaoIni, FormaDoTexto) {
  TNFe nfe;
  NFe400Completa(nfe);
  const std::string ini = ExportarIni(nfe);
  // The header pins three things at once: infNFe comes before every other section, the version
  // 4.00 is written as a plain number without trailing zeros, and Identificacao follows with no
  // blank line between.
  EXPECT_TRUE(ini.starts_with("[infNFe]\r\nID=" + nfe.infNFe.ID + "\r\nVersao=4\r\n[Identificacao]\r\ncUF=35\r\n"));
  EXPECT_TRUE(ini.ends_with("\r\n"));
  EXPECT_EQ(ini.find("\r\n\r\n"), std::string::npos);
  // Every LF must follow a CR and every CR must precede an LF, so a bare break of either kind
  // fails with its byte position.
  size_t quebras = 0;
  for (size_t i = 0; i < ini.size(); ++i) {
    if (ini[i] == '\n') {
      EXPECT_TRUE(i > 0 && ini[i - 1] == '\r') << i;
    }
    if (ini[i] == '\r') {
      EXPECT_TRUE(i + 1 < ini.size() && ini[i + 1] == '\n') << i;
    }
    quebras += ini[i] == '\n';
  }
  // Linhas splits on CR LF alone and also returns a last piece that has no terminator. Equal
  // counts therefore mean that each line, the last one included, ends in its own break.
  EXPECT_EQ(quebras, Linhas(ini).size());
}

// The sections in the writer's order, with the names it gives them.
TEST(GravacaoIni, OrdemENomesDasSecoes) {
  TNFe nfe;
  NFeProc400(nfe);
  // Section names carry the counters of their parents first: LADI001001001 is item 1, import
  // declaration 1, addition 1. All the sections of item 001 come before Produto002, and autXML
  // counts with two digits where the other series here use three.
  const Strings esperadas{"infNFe",
                          "Identificacao",
                          "NFRef001",
                          "NFRef002",
                          "NFRef003",
                          "NFRef004",
                          "NFRef005",
                          "Emitente",
                          "Destinatario",
                          "Retirada",
                          "Entrega",
                          "Produto001",
                          "NVE001001",
                          "Rastro001001",
                          "DI001001",
                          "LADI001001001",
                          "detExport001001",
                          "CIDE001",
                          "encerrante001",
                          "ICMSComb001",
                          "ICMS001",
                          "ICMSUFDEST001",
                          "PIS001",
                          "COFINS001",
                          "DFeReferenciado001",
                          "Produto002",
                          "NVE002001",
                          "Rastro002001",
                          "DI002001",
                          "LADI002001001",
                          "detExport002001",
                          "CIDE002",
                          "encerrante002",
                          "ICMSComb002",
                          "ICMS002",
                          "ICMSUFDEST002",
                          "PIS002",
                          "COFINS002",
                          "DFeReferenciado002",
                          "Total",
                          "ISSQNtot",
                          "retTrib",
                          "autXML01",
                          "autXML02",
                          "Transportador",
                          "Reboque001",
                          "Volume001",
                          "Lacre001001",
                          "Lacre001002",
                          "Fatura",
                          "Duplicata001",
                          "pag001",
                          "infIntermed",
                          "DadosAdicionais",
                          "InfAdic001",
                          "ObsFisco001",
                          "procRef001",
                          "Exporta",
                          "Compra",
                          "cana",
                          "forDia001",
                          "deduc001",
                          "infNFeSupl",
                          "infRespTec",
                          "procNFe"};
  // The whole list is compared, so an extra or repeated section fails just as a missing or
  // misplaced one does.
  EXPECT_EQ(NomesDasSecoes(ExportarIni(nfe)), esperadas);
}

// The keys of the sections whose order the writer fixes.
TEST(GravacaoIni, OrdemDasChaves) {
  // Cuts each line at its first '=', which leaves the names alone. The values of the full fixture
  // then do not matter to the order being checked.
  const auto chaves = [](const Strings& linhas) {
    Strings nomes;
    for (const std::string& l : linhas) nomes.push_back(l.substr(0, l.find('=')));
    return nomes;
  };
  TNFe nfe;
  NFe400Completa(nfe);
  // The two government purchase keys depend on pRedutor being set, as
  // CompraGovernamentalSoComRedutor shows. Without this line tpEnteGov and pRedutor would be
  // missing from the end of Identificacao.
  nfe.Ide.gCompraGov.pRedutor = 10;
  nfe.Ide.gCompraGov.tpEnteGov = TtpEnteGov::tcgMunicipios;
  nfe.Dest.idEstrangeiro = "X1";
  const std::string ini = ExportarIni(nfe);
  EXPECT_EQ(chaves(Secao(ini, "Identificacao")),
            (Strings{"cUF",    "cNF",      "natOp",     "indPag",     "Modelo",      "Serie",     "nNF",
                     "dhEmi",  "dhSaiEnt", "tpNF",      "idDest",     "cMunFG",      "tpAmb",     "tpImp",
                     "tpemis", "finNFe",   "indFinal",  "indPres",    "indIntermed", "procEmi",   "verProc",
                     "dhCont", "xJust",    "cMunFGIBS", "tpNFDebito", "tpNFCredito", "tpEnteGov", "pRedutor"}));
  EXPECT_EQ(chaves(Secao(ini, "Emitente")),
            (Strings{"CNPJCPF", "xNome", "xFant", "IE", "IEST", "IM", "CNAE", "CRT", "xLgr", "nro", "xCpl", "xBairro",
                     "cMun", "xMun", "UF", "CEP", "cPais", "xPais", "Fone"}));
  EXPECT_EQ(chaves(Secao(ini, "Destinatario")),
            (Strings{"idEstrangeiro", "CNPJCPF", "xNome", "indIEDest", "IE", "ISUF", "IM", "Email", "xLgr", "nro",
                     "xCpl", "xBairro", "cMun", "xMun", "UF", "CEP", "cPais", "xPais", "Fone"}));
  EXPECT_EQ(chaves(Secao(ini, "Retirada")),
            (Strings{"CNPJCPF", "xLgr", "nro", "xCpl", "xBairro", "cMun", "xMun", "UF"}));
  EXPECT_EQ(chaves(Secao(ini, "Produto001")),
            (Strings{"nItem",     "cProd",   "cEAN",      "cBarra",     "xProd",     "NCM",      "CEST",
                     "indEscala", "CNPJFab", "cBenef",    "EXTIPI",     "CFOP",      "uCom",     "qCom",
                     "vUnCom",    "vProd",   "cEANTrib",  "cBarraTrib", "uTrib",     "qTrib",    "vUnTrib",
                     "vFrete",    "vSeg",    "vDesc",     "vOutro",     "IndTot",    "xPed",     "nItemPed",
                     "nFCI",      "nRECOPI", "infAdProd", "pDevol",     "vIPIDevol", "vTotTrib", "vItem"}));
  // This declaration has all eleven keys. vAFRMM, CNPJ and UFTerceiro depend on the transport
  // route and the kind of intermediation, and DeclaracaoDeImportacaoPorViaEIntermedio covers a
  // declaration without them.
  EXPECT_EQ(chaves(Secao(ini, "DI001001")), (Strings{"nDi", "dDi", "xLocDesemb", "UFDesemb", "dDesemb", "cExportador",
                                                     "tpViaTransp", "vAFRMM", "tpIntermedio", "CNPJ", "UFTerceiro"}));
  EXPECT_EQ(chaves(Secao(ini, "ICMSUFDEST001")),
            (Strings{"vBCUFDest", "vBCFCPUFDest", "pICMSUFDest", "pICMSInter", "pICMSInterPart", "vICMSUFDest",
                     "vICMSUFRemet", "pFCPUFDest", "vFCPUFDest"}));
  EXPECT_EQ(chaves(Secao(ini, "Total")),
            (Strings{"vBC",          "vICMS",        "vICMSDeson", "vFCP",         "vICMSUFDest",
                     "vICMSUFRemet", "vFCPUFDest",   "vBCST",      "vST",          "vFCPST",
                     "vFCPSTRet",    "qBCMono",      "vICMSMono",  "qBCMonoReten", "vICMSMonoReten",
                     "qBCMonoRet",   "vICMSMonoRet", "vProd",      "vFrete",       "vSeg",
                     "vDesc",        "vII",          "vIPI",       "vIPIDevol",    "vPIS",
                     "vCOFINS",      "vOutro",       "vNF",        "vTotTrib",     "vNFTot"}));
  // vTroco is a single value of the document, but it is written as the last key of the last
  // payment. With one payment that is pag001.
  EXPECT_EQ(chaves(Secao(ini, "pag001")),
            (Strings{"tPag", "xPag", "vPag", "dPag", "CNPJPag", "UFPag", "indPag", "tpIntegra", "CNPJ", "tBand", "cAut",
                     "CNPJReceb", "idTermPag", "vTroco"}));
  EXPECT_EQ(chaves(Secao(ini, "Volume001")), (Strings{"qVol", "esp", "marca", "nVol", "pesoL", "pesoB"}));
}

// Numbers and dates in the regional settings: 12,5 and dd/mm/yyyy in
// pt-BR, 12.5 and m/d/yyyy in en-US.
TEST(GravacaoIni, ValoresNaFormaRegional) {
  // Nothing in this test sets pt-BR, so the first export relies on the settings already in force
  // and has to come before the switch to en-US.
  TNFe nfe = Base();
  nfe.Cobr.Dup.New()->dVenc = EncodeDate(2024, 4, 5);
  nfe.Ide.dhCont = EncodeDateTime(2024, 3, 15, 9, 5, 7, 0);
  const std::string br = ExportarIni(nfe);
  // The indexes are zero-based positions in the key order checked by OrdemDasChaves: vUnCom is the
  // fifteenth key of Produto001, hence 14. A key added before one of these shifts its index.
  EXPECT_EQ(Secao(br, "Produto001")[14], "vUnCom=12,5");
  EXPECT_EQ(Secao(br, "Duplicata001")[1], "dVenc=05/04/2024");
  EXPECT_EQ(Secao(br, "Identificacao")[7], "dhEmi=15/03/2024 10:20:30");
  EXPECT_EQ(Secao(br, "Identificacao")[21], "dhCont=15/03/2024 09:05:07");
  // From here to the end of the test, numbers and dates are formatted as en-US, which is why the
  // same model gives a different text below.
  ScopedFormatSettings us(TFormatSettings::EnUS());
  const std::string en = ExportarIni(nfe);
  EXPECT_EQ(Secao(en, "Produto001")[14], "vUnCom=12.5");
  EXPECT_EQ(Secao(en, "Duplicata001")[1], "dVenc=4/5/2024");
  // dhCont does not follow the regional settings: it keeps dd/mm/yyyy and zero-padded hours under
  // en-US too, unlike dVenc just above, which turns into 4/5/2024.
  EXPECT_EQ(Secao(en, "Identificacao")[21], "dhCont=15/03/2024 09:05:07");
}

// python3's configparser reads every exported text as the same sections,
// keys and values that the text holds and that our reader finds.
class ConfigParserOraculo : public testing::TestWithParam<TFixture> {};

TEST_P(ConfigParserOraculo, LeOMesmoMapa) {
  TNFe nfe;
  GetParam().Preencher(nfe);
  // These characters mean something to INI parsers: comment marks, a section header, a second '='
  // and an interpolation. They must come through as plain text, so the name has to be split at its
  // first '=' only.
  nfe.Emit.xNome += " ; # [x] = %(y)s";
  // One value with all three kinds of line break: CR LF, LF and CR. Any of them written raw would
  // trip the script's shape checks or split the value over several lines.
  nfe.InfAdic.infCpl = "LINHA 1\r\nLINHA 2\nLINHA 3\rFIM";
  const std::string ini = ExportarIni(nfe);
  const std::string visto = ConfigParser(ini);
  // A repeated section or key makes the strict parser fail, and ConfigParser then returns its
  // failure text, so this comparison also proves that names are unique.
  EXPECT_EQ(visto, VisaoDoTexto(ini));
  // The local string ini does not hide the namespace here: a name followed by :: is looked up
  // among namespaces and types only.
  const ini::TIniLeitura leitura(ini);
  for (const auto& [secao, linhas] : Secoes(ini)) {
    for (const std::string& linha : linhas) {
      const size_t igual = linha.find('=');
      const std::string* valor = leitura.Procurar(secao, linha.substr(0, igual));
      // Procurar returns a null pointer for a key it does not find, so the assertion must stop the
      // test before the next line dereferences it.
      ASSERT_NE(valor, nullptr) << secao << " " << linha;
      EXPECT_EQ(*valor, linha.substr(igual + 1)) << secao;
    }
  }
}

// Each fixture becomes a test of its own, labelled with its Nome. GoogleTest needs these labels to
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, ConfigParserOraculo, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<TFixture>& f) { return f.param.Nome; });

// --- Line breaks ------------------------------------------------------------------------------

TEST(GravacaoIniQuebras, ValorComQuebraDeLinhaFicaNumaLinha) {
  TNFe nfe = Base();
  // Written raw, this value would open a second [Emitente] section and give the issuer another
  // name. The check on lido.Emit.xNome below shows that the text stays inside infCpl.
  nfe.InfAdic.infCpl = "A\r\nB\nC\rD\r\n[Emitente]\r\nxNome=OUTRO";
  nfe.Det.Items(0)->infAdProd = "\r\n";
  std::string texto;
  const TNFe lido = IdaEVolta(nfe, &texto);
  // CR LF counts as one break and gives one "|", not two, so A, B, C and D are each separated by a
  // single mark.
  EXPECT_EQ(Secao(texto, "DadosAdicionais")[1], "infCpl=A|B|C|D|[Emitente]|xNome=OUTRO");
  // The substitution is one-way: the reader leaves "|" as it is and does not restore the line
  // breaks.
  EXPECT_EQ(lido.InfAdic.infCpl, "A|B|C|D|[Emitente]|xNome=OUTRO");
  EXPECT_EQ(lido.Emit.xNome, nfe.Emit.xNome);
  // A value made of nothing but a line break is not treated as empty; it is written and read back
  // as "|".
  EXPECT_EQ(lido.Det.Items(0)->infAdProd, "|");

  // This writer needs no XML step of its own, because the export inside IdaEVolta has already put
  // the access key into nfe.
  TNFeIniWriter escritor(nfe);
  escritor.SetQuebraLinha(";");
  EXPECT_EQ(Secao(escritor.GravarIni(), "DadosAdicionais")[1], "infCpl=A;B;C;D;[Emitente];xNome=OUTRO");
  // A substitute that is itself a line break gives way to "|".
  escritor.SetQuebraLinha("\r\n");
  EXPECT_EQ(Secao(escritor.GravarIni(), "DadosAdicionais")[1], "infCpl=A|B|C|D|[Emitente]|xNome=OUTRO");
}

// --- Series without gaps --------------------------------------------------------------------------

TEST(GravacaoIniSeries, ReferenciasSemTipoNaoDeixamLacuna) {
  TNFe nfe = Base();
  // Five references are added, but the first has no content and the third has a CNPJ of spaces
  // only, which counts as empty. The other three are numbered 001 to 003 without a gap, so a
  // reader that stops at the first missing number still finds them all.
  nfe.Ide.NFref.New();
  nfe.Ide.NFref.New()->refNFe = ChaveReferenciada();
  nfe.Ide.NFref.New()->RefNF.CNPJ = "   ";
  nfe.Ide.NFref.New()->refCTe = ChaveReferenciada(57);
  TRefECF& ecf = nfe.Ide.NFref.New()->RefECF;
  ecf.modelo = TqmtECFModRef::ECFModRef2C;
  ecf.nECF = "001";
  ecf.nCOO = "000123";
  std::string texto;
  const TNFe lido = IdaEVolta(nfe, &texto);
  EXPECT_EQ(Secao(texto, "NFRef001"), (Strings{"Tipo=NFe", "refNFe=" + ChaveReferenciada()}));
  EXPECT_EQ(Secao(texto, "NFRef002"), (Strings{"Tipo=CTe", "refCTe=" + ChaveReferenciada(57)}));
  EXPECT_EQ(Secao(texto, "NFRef003"), (Strings{"Tipo=ECF", "modelo=2C", "nECF=001", "nCOO=000123"}));
  // This stops the test when a reference is missing, before Items(1) and Items(2) are used.
  ASSERT_EQ(lido.Ide.NFref.Count(), 3);
  EXPECT_EQ(lido.Ide.NFref.Items(1)->refCTe, ChaveReferenciada(57));
  EXPECT_EQ(lido.Ide.NFref.Items(2)->RefECF.modelo, TqmtECFModRef::ECFModRef2C);
}

TEST(GravacaoIniSeries, EntradasVaziasPuladasAsSeguintesLidas) {
  TNFe nfe = Base();
  TProd& prod = nfe.Det.Items(0)->Prod;
  // The empty code in the middle gets no number, so AA0003 becomes the second entry and is found
  // at index 1 when read back.
  for (const char* nve : {"AA0001", "", "AA0003"}) prod.NVE.New()->NVE = nve;
  for (const char* lote : {"", "L2", "L3"}) prod.rastro.New()->nLote = lote;
  for (const char* di : {"DI1", "", "DI3"}) {
    TDICollectionItem& d = *prod.DI.New();
    d.nDi = di;
    // Every declaration gets an addition, including the one without a number, to show that a
    // skipped declaration takes its additions with it.
    d.adi.New()->nAdicao = 1;
  }
  // The usual indirect export: registration and exported key, no drawback.
  TdetExportCollectionItem& indireta = *prod.detExport->New();
  indireta.nRE = "240000000001";
  indireta.chNFe = ChaveReferenciada();
  prod.detExport->New();
  prod.detExport->New()->nDraw = "240000013";
  std::string texto;
  const TNFe lido = IdaEVolta(nfe, &texto);
  const TProd& p = lido.Det.Items(0)->Prod;
  ASSERT_EQ(p.NVE.Count(), 2);
  EXPECT_EQ(p.NVE.Items(1)->NVE, "AA0003");
  ASSERT_EQ(p.rastro.Count(), 2);
  EXPECT_EQ(p.rastro.Items(0)->nLote, "L2");
  ASSERT_EQ(p.DI.Count(), 2);
  EXPECT_EQ(p.DI.Items(1)->nDi, "DI3");
  EXPECT_EQ(p.DI.Items(1)->adi.Count(), 1);
  // DI3 is third in the model but second in the text, and its addition has to use the same
  // renumbered parent: item 001, declaration 002, addition 001. Under the model's own position it
  // would be read as belonging to no declaration.
  EXPECT_FALSE(Secao(texto, "LADI001002001").empty());
  // Of the three exports the middle one is blank and is skipped. A registration number alone or a
  // drawback number alone is enough for an entry to be kept.
  ASSERT_EQ(p.detExport->Count(), 2);
  EXPECT_EQ(p.detExport->Items(0)->nRE, "240000000001");
  EXPECT_EQ(p.detExport->Items(1)->nDraw, "240000013");
  EXPECT_EQ(Secao(texto, "detExport001001")[1], "nRe=240000000001");
}

// The counters' widths bound what is written: 9 credits, 99 authorised
// parties, 99 fuel origins.
TEST(GravacaoIniSeries, ContadoresLimitados) {
  TNFe nfe = Base();
  // The credit counter is one digit wide, so of C0 to C11 only the first nine, C0 to C8, are
  // written.
  for (int i = 0; i < 12; ++i) nfe.Det.Items(0)->Prod.CredPresumido->New()->cCredPresumido = "C" + std::to_string(i);
  for (int i = 0; i < 101; ++i) nfe.autXML->New()->CNPJCPF = std::to_string(1000 + i);
  nfe.Det.Items(0)->Prod.comb.cProdANP = 210203001;
  for (int i = 0; i < 101; ++i) nfe.Det.Items(0)->Prod.comb.origComb->New()->cUFOrig = 35;
  std::string texto;
  const TNFe lido = IdaEVolta(nfe, &texto);
  EXPECT_EQ(lido.Det.Items(0)->Prod.CredPresumido->Count(), 9);
  EXPECT_EQ(lido.autXML->Count(), 99);
  EXPECT_EQ(lido.Det.Items(0)->Prod.comb.origComb->Count(), 99);
  // The tenth party gets the two-digit name autXML10, whose only line is its document number.
  EXPECT_TRUE(Secao(texto, "autXML10").size() == 1);
  // gCred joins the item 001 to a single-digit counter, so a tenth credit would have been named
  // gCred00110.
  EXPECT_TRUE(Secao(texto, "gCred00110").empty());
}

// --- Values the writer gives ----------------------------------------------------------------------

TEST(GravacaoIniValores, PISECOFINSPorSituacao) {
  struct TCasoCST {
    TqmtCstPis PIS;
    TqmtCstCofins COFINS;
    Strings Chaves;
  };
  using enum TqmtCstPis;
  using enum TqmtCstCofins;
  // The situations fall into four shapes: 01 and 02 by percentage, 03 by quantity, 04 to 09 with
  // the code alone, and 49 upwards with both bases. PIS and COFINS are paired row by row because
  // they share the same shape.
  const std::vector<TCasoCST> casos{
      {pis01, cof01, {"CST", "vBC", "p", "v"}},
      {pis02, cof02, {"CST", "vBC", "p", "v"}},
      {pis03, cof03, {"CST", "qBCProd", "vAliqProd", "v"}},
      {pis04, cof04, {"CST"}},
      {pis07, cof07, {"CST"}},
      {pis09, cof09, {"CST"}},
      {pis49, cof49, {"CST", "vBC", "p", "qBCProd", "vAliqProd", "v"}},
      {pis50, cof50, {"CST", "vBC", "p", "qBCProd", "vAliqProd", "v"}},
      {pis75, cof75, {"CST", "vBC", "p", "qBCProd", "vAliqProd", "v"}},
      {pis98, cof98, {"CST", "vBC", "p", "qBCProd", "vAliqProd", "v"}},
      {pis99, cof99, {"CST", "vBC", "p", "qBCProd", "vAliqProd", "v"}},
  };
  for (const TCasoCST& caso : casos) {
    TNFe nfe = Base();
    TImposto& imposto = nfe.Det.Items(0)->Imposto;
    imposto.PIS.CST = caso.PIS;
    // All the amounts are set to nonzero values in every case, so a key missing from the text is
    // due to the CST and not to an empty value.
    imposto.PIS.vBC = Currency(10);
    imposto.PIS.pPIS = Currency(1);
    imposto.PIS.qBCProd = Currency(2);
    imposto.PIS.vAliqProd = Currency(3);
    imposto.PIS.vPIS = Currency(4);
    imposto.COFINS.CST = caso.COFINS;
    imposto.COFINS.vBC = Currency(10);
    imposto.COFINS.pCOFINS = Currency(1);
    imposto.COFINS.qBCProd = Currency(2);
    imposto.COFINS.vAliqProd = Currency(3);
    imposto.COFINS.vCOFINS = Currency(4);
    std::string texto;
    const TNFe lido = IdaEVolta(nfe, &texto);
    for (const std::string tributo : {"PIS", "COFINS"}) {
      Strings chaves;
      for (const std::string& l : Secao(texto, tributo + "001")) {
        std::string chave = l.substr(0, l.find('='));
        // pPIS and pCOFINS become p, and vPIS and vCOFINS become v, so one expected list serves
        // both taxes. The other keys have the same name in each.
        if (chave == "p" + tributo) chave = "p";
        if (chave == "v" + tributo) chave = "v";
        chaves.push_back(chave);
      }
      EXPECT_EQ(chaves, caso.Chaves) << tributo << " " << CSTPISToStr(caso.PIS);
    }
    // What was written reads back; what was not keeps the new model's zero.
    const auto escrita = [&](const char* chave) {
      return std::find(caso.Chaves.begin(), caso.Chaves.end(), chave) != caso.Chaves.end();
    };
    // One field per tax stands for the rest: with pis03 the rate per unit comes back as 3, and
    // with pis01, where it is not written, it stays at zero.
    EXPECT_EQ(lido.Det.Items(0)->Imposto.PIS.vAliqProd, escrita("vAliqProd") ? Currency(3) : Currency());
    EXPECT_EQ(lido.Det.Items(0)->Imposto.COFINS.vBC, escrita("vBC") ? Currency(10) : Currency());
  }
}

TEST(GravacaoIniValores, SubstituicaoPorQuantidade) {
  TNFe nfe = Base();
  TImposto& imposto = nfe.Det.Items(0)->Imposto;
  imposto.PISST.qBCProd = Currency(200);
  // The raw value counts ten-thousandths, so 8000 is 0.8, and 200 units at 0.8 give the 160 set
  // below.
  imposto.PISST.vAliqProd = Currency::FromRaw(8000);
  imposto.PISST.vPIS = Currency(160);
  // Only the amount is set for COFINSST, and that is enough for its section to be written and read
  // back.
  imposto.COFINSST.vCOFINS = Currency(7);
  std::string texto;
  const TNFe lido = IdaEVolta(nfe, &texto);
  EXPECT_EQ(lido.Det.Items(0)->Imposto.PISST.qBCProd, Currency(200));
  EXPECT_EQ(lido.Det.Items(0)->Imposto.PISST.vPIS, Currency(160));
  EXPECT_EQ(lido.Det.Items(0)->Imposto.COFINSST.vCOFINS, Currency(7));
  // The section is written because of the quantity values, yet it still opens with the unused
  // percentage base as zero.
  EXPECT_EQ(Secao(texto, "PISST001")[0], "vBc=0");
  TNFe semValores = Base();
  EXPECT_TRUE(Secao(ExportarIni(semValores), "PISST001").empty());
}

TEST(GravacaoIniValores, ServicoSemBase) {
  TNFe nfe = Base();
  TISSQN& issqn = nfe.Det.Items(0)->Imposto.ISSQN;
  // vBC is left at zero on purpose of the case: the service code, the city and the deduction must
  // survive a round trip without a base.
  issqn.cListServ = "14.01";
  issqn.cMunFG = 3550308;
  issqn.vDeducao = Currency(5);
  const TNFe lido = IdaEVolta(nfe);
  EXPECT_EQ(lido.Det.Items(0)->Imposto.ISSQN.cListServ, "14.01");
  EXPECT_EQ(lido.Det.Items(0)->Imposto.ISSQN.vDeducao, Currency(5));
  TNFe mercadoria = Base();
  EXPECT_TRUE(Secao(ExportarIni(mercadoria), "ISSQN001").empty());
}

TEST(GravacaoIniValores, SemPagamentosNenhumaSecaoSemNome) {
  TNFe nfe = Base();
  // The change is written inside the last payment's section. With no payments there is no section
  // to hold it, so it must be left out along with any header, and not end up under an empty name.
  nfe.pag.vTroco = Currency(5);
  const std::string texto = ExportarIni(nfe);
  EXPECT_EQ(texto.find("[]"), std::string::npos);
  EXPECT_EQ(texto.find("vTroco"), std::string::npos);
  AdicionarPagamento(nfe, TqmtFormaPagamento::fpDinheiro, Currency(20));
  AdicionarPagamento(nfe, TqmtFormaPagamento::fpCheque, Currency(10));
  nfe.pag.vTroco = Currency();
  const std::string comPagamentos = ExportarIni(nfe);
  // A change of zero is still written, but only in the last payment; pag001 ends at idTermPag.
  EXPECT_EQ(Secao(comPagamentos, "pag002").back(), "vTroco=0");
  EXPECT_EQ(Secao(comPagamentos, "pag001").back(), "idTermPag=");
}

// The single sections and the conditions they are written under.
TEST(GravacaoIniValores, SecoesCondicionais) {
  TNFe nfe = Base();
  // The next three fields are each set alone in their group, with different results: xPed does not
  // bring out Compra, UFSaidaPais does bring out Exporta, and xCampo does not bring out
  // obsContItem001.
  nfe.compra.xPed = "P1";
  nfe.exporta.UFSaidaPais = "SP";
  nfe.Det.Items(0)->obsCont.xCampo = "C";
  nfe.Det.Items(0)->Imposto.IPI.CST = TqmtCstIpi::ipi99;
  std::string texto;
  const TNFe lido = IdaEVolta(nfe, &texto);
  const Strings nomes = NomesDasSecoes(texto);
  const auto tem = [&](const std::string& s) { return std::find(nomes.begin(), nomes.end(), s) != nomes.end(); };
  EXPECT_FALSE(tem("Compra"));
  EXPECT_TRUE(tem("Exporta"));
  EXPECT_EQ(lido.exporta.UFSaidaPais, "SP");
  EXPECT_FALSE(tem("obsContItem001"));
  EXPECT_FALSE(tem("Avulsa"));
  EXPECT_FALSE(tem("Retirada"));
  EXPECT_FALSE(tem("Veiculo001"));
  EXPECT_FALSE(tem("Combustivel001"));
  EXPECT_FALSE(tem("guiaTransito"));
  EXPECT_FALSE(tem("procNFe"));
  EXPECT_FALSE(tem("ISTot"));
  EXPECT_FALSE(tem("IBSCBSTot"));
  EXPECT_FALSE(tem("IS001"));
  EXPECT_FALSE(tem("IBSCBS001"));
  // The XML writer gave IPI its generic framing code, so it is written.
  EXPECT_TRUE(tem("IPI001"));
  // These sections are written even when the model holds nothing for them, so their presence in a
  // text does not mean they carry data.
  for (const std::string s : {"cana", "infNFeSupl", "infRespTec", "CIDE001", "encerrante001", "ICMSComb001",
                              "ICMSUFDEST001", "DFeReferenciado001", "Transportador", "Fatura", "infIntermed"})
    EXPECT_TRUE(tem(s)) << s;
  EXPECT_EQ(Secao(texto, "DFeReferenciado001"), (Strings{"chaveAcesso=", "nItem=0"}));
  EXPECT_EQ(Secao(texto, "CIDE001"), (Strings{"qBCprod=0", "vAliqProd=0", "vCIDE=0"}));
}

TEST(GravacaoIniValores, DeclaracaoDeImportacaoPorViaEIntermedio) {
  TNFe nfe = Base();
  TDICollectionItem& propria = *nfe.Det.Items(0)->Prod.DI.New();
  propria.nDi = "D1";
  propria.tpViaTransp = TqmtTipoViaTransp::tvAerea;
  // The freight charge is set but must not appear, since it is not written for the air route. The
  // CNPJ below is likewise dropped for an import on the company's own account.
  propria.vAFRMM = Currency(9);
  propria.tpIntermedio = TqmtTipoIntermedio::tiContaPropria;
  propria.CNPJ = "X";
  const std::string texto = ExportarIni(nfe);
  // A date that was never set is written as 30/12/1899, day zero of TDateTime, rather than left
  // empty.
  EXPECT_EQ(Secao(texto, "DI001001"),
            (Strings{"nDi=D1", "dDi=30/12/1899", "xLocDesemb=", "UFDesemb=", "dDesemb=30/12/1899",
                     "cExportador=", "tpViaTransp=4", "tpIntermedio=1"}));
}

TEST(GravacaoIniValores, MedicamentosPorLeiaute) {
  for (const int versao : {310, 400}) {
    TNFe nfe;
    PreencherBase(nfe, versao, 55);
    TMedCollectionItem& med = *nfe.Det.Items(0)->Prod.med.New();
    // The same three fields are filled for both layouts, and the version alone decides which are
    // written: the lot goes out in 3.10, the ANVISA code in 4.00 and vPMC in both. Keys without a
    // value, such as qLote or xMotivoIsencao, still appear.
    med.cProdANVISA = "123";
    med.nLote = "L1";
    med.vPMC = Currency(10);
    const Strings linhas = Secao(ExportarIni(nfe), "Medicamento001001");
    Strings chaves;
    for (const std::string& l : linhas) chaves.push_back(l.substr(0, l.find('=')));
    const Strings esperadas = versao >= 400 ? Strings{"cProdANVISA", "xMotivoIsencao", "vPMC"}
                                            : Strings{"nLote", "qLote", "dFab", "dVal", "vPMC"};
    EXPECT_EQ(chaves, esperadas);
  }
}

// --- The tax reform -----------------------------------------------------------------------------

TEST(GravacaoIniReforma, UmGrupoDeCalculoPorItem) {
  TNFe nfe;
  NFe400ReformaIBSCBS(nfe);
  // The first item now has values for both calculation groups. Only gIBSCBS001 may be written for
  // it; the second item shows gIBSCBSMono being written when it is the item's own group.
  nfe.Det.Items(0)->Imposto.IBSCBS.gIBSCBSMono.adRemIBS = 1;
  const std::string texto = ExportarIni(nfe);
  const Strings nomes = NomesDasSecoes(texto);
  const auto tem = [&](const std::string& s) { return std::find(nomes.begin(), nomes.end(), s) != nomes.end(); };
  for (const std::string s : {"IS001", "IBSCBS001", "gIBSCBS001", "gIBSUF001", "gIBSMun001", "gCBS001",
                              "gTribRegular001", "gIBSCredPres001", "gCBSCredPres001", "IBSCBS002", "gIBSCBSMono002"})
    EXPECT_TRUE(tem(s)) << s;
  EXPECT_FALSE(tem("gIBSCBSMono001"));
  EXPECT_FALSE(tem("IS002"));
  // The two credits end in different amount keys: the IBS one in vCredPres and the CBS one in
  // vCredPresCondSus. Each section holds one of the two, not both.
  EXPECT_EQ(Secao(texto, "gIBSCredPres001"), (Strings{"cCredPres=00", "pCredPres=1", "vCredPres=0,25"}));
  EXPECT_EQ(Secao(texto, "gCBSCredPres001"), (Strings{"cCredPres=00", "pCredPres=2", "vCredPresCondSus=0,5"}));
  EXPECT_EQ(Secao(texto, "gIBSUF001"), (Strings{"pIBSUF=0,1", "vIBSUF=0,01", "pDif=10", "vDif=0,01", "vDevTrib=0,05",
                                                "pRedAliq=60", "pAliqEfet=0,04"}));
}

TEST(GravacaoIniReforma, TotaisQuandoAlgumValorPositivo) {
  TNFe nfe;
  NFe400Reforma(nfe);
  // tot refers to the totals inside nfe, so the changes below reach both exports.
  TIBSCBSTot& tot = nfe.Total.IBSCBSTot;
  tot.gCBS.vCBS = 3;
  // The single-phase totals are reset first, so the 0.2 set next is the only positive value and
  // has to bring the group out by itself.
  tot.gMono = TgMono();
  tot.gMono.vCBSMonoRet = 0.2;
  std::string texto;
  const TNFe lido = IdaEVolta(nfe, &texto);
  // One positive value brings out the whole section, with its other keys written as zero.
  EXPECT_EQ(Secao(texto, "gCBSTot"), (Strings{"vDif=0", "vDevTrib=0", "vCBS=3", "vCredPres=0"}));
  EXPECT_EQ(lido.Total.IBSCBSTot.gCBS.vCBS, 3);
  EXPECT_EQ(lido.Total.IBSCBSTot.gMono.vCBSMonoRet, 0.2);
  EXPECT_TRUE(Secao(texto, "gIBS").empty());
  // A zero base suppresses IBSCBSTot even though vCBS was set to 3 and is not cleared here.
  tot.vBCIBSCBS = 0;
  EXPECT_TRUE(Secao(ExportarIni(nfe), "IBSCBSTot").empty());
}

TEST(GravacaoIniReforma, TransferenciaDeCreditoSoComCST800) {
  TNFe nfe;
  NFe400Reforma(nfe);
  EXPECT_FALSE(Secao(ExportarIni(nfe), "gTransfCred001").empty());
  // Only the CST changes and the credit transfer values stay in the model, so it is the code that
  // removes gTransfCred001 while IBSCBS001 remains.
  nfe.Det.Items(0)->Imposto.IBSCBS.CST = TCSTIBSCBS::cst810;
  const std::string texto = ExportarIni(nfe);
  EXPECT_FALSE(Secao(texto, "IBSCBS001").empty());
  EXPECT_TRUE(Secao(texto, "gTransfCred001").empty());
}

TEST(GravacaoIniReforma, CompraGovernamentalSoComRedutor) {
  TNFe nfe = Base();
  // The kind of entity alone writes nothing: without a reduction both keys are absent from the
  // entire text. Once pRedutor is 12.5, the two are written and read back together.
  nfe.Ide.gCompraGov.tpEnteGov = TtpEnteGov::tcgEstados;
  const std::string sem = ExportarIni(nfe);
  EXPECT_EQ(sem.find("tpEnteGov"), std::string::npos);
  EXPECT_EQ(sem.find("pRedutor"), std::string::npos);
  nfe.Ide.gCompraGov.pRedutor = 12.5;
  const TNFe lido = IdaEVolta(nfe);
  EXPECT_EQ(lido.Ide.gCompraGov.tpEnteGov, TtpEnteGov::tcgEstados);
  EXPECT_EQ(lido.Ide.gCompraGov.pRedutor, 12.5);
}

}  // namespace
}  // namespace quil::test
