// The choice of the ICMS group: by CST or CSOSN, the issuer's regime, the
// layout, the two options that force elements and the environment, each
// case with the group's name and its elements in order. And the forms the
// layout gives the percentages.
#include <gtest/gtest.h>

#include <string>

#include "tests/nfe/writer/WriterFixtures.h"

namespace quil::test {
namespace {

using enum TqmtCSTIcms;
using enum TqmtCSOSNIcms;
using enum TqmtCRT;
using enum TForcarGeracaoTag;
using enum TqmtTipoAmbiente;

// Runs the writer over tables of cases to fix which ICMS group it picks and which elements follow
// in what order. GrupoEscrito turns a row into a note, writes it and reads back the group's name
// and child elements as one line of text, which ICMSGroupTest compares with Esperado. Four suites
// supply the rows: normal regime, Simples Nacional, older layouts, and empty values with the
// forcing options. The names alone are compared there; decimals, empty codes and alerts belong to
// ICMSValueTest. A row states only what differs from the defaults, and its designators must keep
// the order of the members.
struct TCaso {
  // The default stays in force in the Simples Nacional rows that name only a CSOSN, so there a CST
  // is present too and must be ignored.
  TqmtCSTIcms CST = cst00;
  TqmtCSOSNIcms CSOSN = csosnVazio;
  TqmtCRT CRT = crtRegimeNormal;
  // In hundredths, as PreencherBase takes it: 310 is layout 3.10.
  int Versao = 400;
  // Every value of the item set, or none.
  bool Completo = true;
  // Opens the retained ST without values. Whether it acts also depends on Ambiente when one of the
  // fgtSomente values is used.
  TForcarGeracaoTag Opcao938 = fgtNunca;
  // Opens the effective values without amounts, and only when ConsumidorFinal is true and the
  // layout is 4.00.
  TForcarGeracaoTag Opcao906 = fgtNunca;
  TqmtTipoAmbiente Ambiente = taProducao;
  bool ConsumidorFinal = true;
  // The state matters to cst51, where 33 and 41 turn zero values into mandatory elements.
  int cUF = 35;
  TqmtOrigemMercadoria Origem = TqmtOrigemMercadoria::oeNacional;
  // The group's name, ":", and its elements.
  std::string Esperado;
};

// Lets the test library print a failing row by its expected text and not as raw bytes. It must
// stay in the namespace of TCaso to be found.
std::ostream& operator<<(std::ostream& os, const TCaso& c) { return os << c.Esperado; }

// Every value the catalogue names, positive.
void ICMSTodos(TICMS& ICMS) {
  ICMSCompleto(ICMS);
  // The retained values are filled for 4.00 whatever the row's layout. Older layouts must
  // therefore leave elements out by their own rule and not for lack of a value.
  ICMSRetido(ICMS, 400);
  ICMS.UFST = "PR";
  ICMS.pBCOp = Currency(50);
  ICMS.cBenefRBC = "SP123456";
  ICMS.vICMSOp = Currency(18);
  // The amounts need not agree with one another: 5 percent of 18 is not 9. The rows look only at
  // whether an element is written, for which any positive value will do.
  ICMS.pDif = Currency(5);
  ICMS.vICMSDif = Currency(9);
  ICMS.pFCPDif = Currency(50);
  ICMS.vFCPDif = Currency(1);
  ICMS.vFCPEfet = Currency(1);
  ICMS.vICMSDeson = Currency(3);
  ICMS.indDeduzDeson = TIndicadorEx::tieSim;
  ICMS.vICMSSTDeson = Currency(1);
  ICMS.vBCSTDest = Currency(80);
  ICMS.vICMSSTDest = Currency(9);
  ICMS.pCredSN = Currency(1);
  ICMS.vCredICMSSN = Currency(1);
  ICMS.qBCMono = Currency(100);
  ICMS.adRemICMS = Currency(1);
  ICMS.vICMSMono = Currency(100);
  ICMS.qBCMonoReten = Currency(50);
  ICMS.adRemICMSReten = Currency(1);
  ICMS.vICMSMonoReten = Currency(50);
  // A positive reduction is what brings pRedAdRem and motRedAdRem into ICMS15; the row without
  // values shows the group ending before them.
  ICMS.pRedAdRem = Currency(10);
  ICMS.vICMSMonoOp = Currency(100);
  ICMS.vICMSMonoDif = Currency(50);
  ICMS.qBCMonoRet = Currency(30);
  ICMS.adRemICMSRet = Currency(1);
  ICMS.vICMSMonoRet = Currency(30);
}

std::string GrupoEscrito(const TCaso& Caso) {
  TNFe nfe;
  PreencherBase(nfe, Caso.Versao, 55);
  nfe.Emit.CRT = Caso.CRT;
  nfe.Ide.cUF = Caso.cUF;
  nfe.Ide.tpAmb = Caso.Ambiente;
  nfe.Ide.indFinal = Caso.ConsumidorFinal ? TqmtConsumidorFinal::cfConsumidorFinal : TqmtConsumidorFinal::cfNao;
  TICMS& icms = nfe.Det.Items(0)->Imposto.ICMS;
  // The fill comes first, and the row's CST, CSOSN and origin are assigned after it, so they win
  // over anything the fill may set.
  if (Caso.Completo) ICMSTodos(icms);
  icms.CST = Caso.CST;
  icms.CSOSN = Caso.CSOSN;
  icms.orig = Caso.Origem;
  // The options belong to the writer and not to the note, so they are passed through the callback
  // that runs before writing.
  const std::string xml = Escrever(nfe, [&Caso](TNFeXmlWriter& w) {
                            w.Opcoes().ForcarGerarTagRejeicao938 = Caso.Opcao938;
                            w.Opcoes().ForcarGerarTagRejeicao906 = Caso.Opcao906;
                          }).Xml;
  // The children of ICMS come back as one text. With a single group this is its name, which then
  // serves as the last step of the next path. A second group would spoil both the name and the
  // path, and the row would fail.
  const std::string grupo = Filhos(xml, {"infNFe", "det", "imposto", "ICMS"});
  // A situation without a group of its own gives an ICMS inside the ICMS, so the path then ends in
  // the same name twice.
  return grupo + ": " + Filhos(xml, {"infNFe", "det", "imposto", "ICMS", grupo});
}

// Joins the writer's environment with a parameter, so each row of the suites runs as a test of its
// own.
class ICMSGroupTest : public WriterEnvironment, public testing::WithParamInterface<TCaso> {};

// One comparison covers the group, the presence of each element and the order, so an element too
// many fails just like a missing one.
TEST_P(ICMSGroupTest, GroupAndElementsInOrder) { EXPECT_EQ(GrupoEscrito(GetParam()), GetParam().Esperado); }

// Each of these parts starts with a blank, so that a row can append it directly to the names
// before it. A part without that blank would run two names together.
const std::string ST = " modBCST pMVAST pRedBCST vBCST pICMSST vICMSST";
const std::string FCPST = " vBCFCPST pFCPST vFCPST";
// The 4.00 form. pST and vICMSSubstituto are missing in older layouts, so the rows for those spell
// out vBCSTRet and vICMSSTRet instead of using this part.
const std::string Retido = " vBCSTRet pST vICMSSubstituto vICMSSTRet";
const std::string FCPSTRet = " vBCFCPSTRet pFCPSTRet vFCPSTRet";
const std::string Efetivo = " pRedBCEfet vBCEfet pICMSEfet vICMSEfet";

// All values are filled and the layout is 4.00, so an element missing from a row is missing by
// rule. Several situations share a group: 40, 41 and 50 give ICMS40, the two cstRep values give
// ICMSST and the two cstPart values give ICMSPart, though only cstPart10 adds the ST poverty fund.
// The order is not uniform: pRedBC precedes vBC in ICMS20, ICMS51 and ICMS70 but follows it in
// ICMS90 and ICMSPart. ICMS00 has no vBCFCP. The last row shows that crtSimplesExcessoReceita is
// still treated by CST.
INSTANTIATE_TEST_SUITE_P(
    NormalRegime, ICMSGroupTest,
    testing::Values(
        TCaso{.CST = cst00, .Esperado = "ICMS00: orig CST modBC vBC pICMS vICMS pFCP vFCP"},
        // Without pBCOp, UFST and pRedBC, whatever the model holds.
        TCaso{.CST = cst10,
              .Esperado = "ICMS10: orig CST modBC vBC pICMS vICMS vBCFCP pFCP vFCP" + ST + FCPST +
                          " vICMSSTDeson motDesICMSST"},
        // Without the own poverty fund and the ST relief.
        TCaso{.CST = cstPart10,
              .Esperado = "ICMSPart: orig CST modBC vBC pRedBC pICMS vICMS" + ST + FCPST + " pBCOp UFST"},
        TCaso{.CST = cst20,
              .Esperado = "ICMS20: orig CST modBC pRedBC vBC pICMS vICMS vBCFCP pFCP vFCP vICMSDeson motDesICMS "
                          "indDeduzDeson"},
        TCaso{.CST = cst30, .Esperado = "ICMS30: orig CST" + ST + FCPST + " vICMSDeson motDesICMS indDeduzDeson"},
        TCaso{.CST = cst40, .Esperado = "ICMS40: orig CST vICMSDeson motDesICMS indDeduzDeson"},
        TCaso{.CST = cst41, .Esperado = "ICMS40: orig CST vICMSDeson motDesICMS indDeduzDeson"},
        TCaso{.CST = cst50, .Esperado = "ICMS40: orig CST vICMSDeson motDesICMS indDeduzDeson"},
        TCaso{.CST = cst51,
              .Esperado = "ICMS51: orig CST modBC pRedBC cBenefRBC vBC pICMS vICMSOp pDif vICMSDif vICMS vBCFCP "
                          "pFCP vFCP pFCPDif vFCPDif vFCPEfet"},
        TCaso{.CST = cst60, .Esperado = "ICMS60: orig CST" + Retido + FCPSTRet + Efetivo},
        TCaso{.CST = cst70,
              .Esperado = "ICMS70: orig CST modBC pRedBC vBC pICMS vICMS vBCFCP pFCP vFCP" + ST + FCPST +
                          " vICMSDeson motDesICMS indDeduzDeson vICMSSTDeson motDesICMSST"},
        // Without pBCOp and UFST, whatever the model holds.
        TCaso{.CST = cst90,
              .Esperado = "ICMS90: orig CST modBC vBC pRedBC pICMS vICMS vBCFCP pFCP vFCP" + ST + FCPST +
                          " vICMSDeson motDesICMS indDeduzDeson vICMSSTDeson motDesICMSST"},
        TCaso{.CST = cstPart90, .Esperado = "ICMSPart: orig CST modBC vBC pRedBC pICMS vICMS" + ST + " pBCOp UFST"},
        TCaso{.CST = cstRep41, .Esperado = "ICMSST: orig CST" + Retido + FCPSTRet + " vBCSTDest vICMSSTDest" + Efetivo},
        TCaso{.CST = cstRep60, .Esperado = "ICMSST: orig CST" + Retido + FCPSTRet + " vBCSTDest vICMSSTDest" + Efetivo},
        TCaso{.CST = cst02, .Esperado = "ICMS02: orig CST qBCMono adRemICMS vICMSMono"},
        TCaso{.CST = cst15,
              .Esperado = "ICMS15: orig CST qBCMono adRemICMS vICMSMono qBCMonoReten adRemICMSReten vICMSMonoReten "
                          "pRedAdRem motRedAdRem"},
        TCaso{.CST = cst53, .Esperado = "ICMS53: orig CST qBCMono adRemICMS vICMSMonoOp pDif vICMSMonoDif vICMSMono"},
        TCaso{.CST = cst61, .Esperado = "ICMS61: orig CST qBCMonoRet adRemICMSRet vICMSMonoRet"},
        // Situations without a group of their own.
        TCaso{.CST = cst45, .Esperado = "ICMS: orig CST"}, TCaso{.CST = cst80, .Esperado = "ICMS80: orig CST"},
        TCaso{.CST = cstVazio, .Esperado = "ICMS: orig CST"},
        TCaso{.CST = cstICMSOutraUF, .Esperado = "ICMS: orig CST"},
        TCaso{.CST = cst00,
              .CRT = crtSimplesExcessoReceita,
              .Esperado = "ICMS00: orig CST modBC vBC pICMS vICMS pFCP vFCP"}));

// With crtSimplesNacional or crtMEI the CSOSN picks the group: 102, 103, 300 and 400 share
// ICMSSN102, and 202 and 203 share ICMSSN202. The exceptions are the rows with cst61 and cst02,
// where the CST wins over a filled CSOSN. An empty origin is dropped from ICMSSN102 and ICMSSN900
// but kept in ICMSSN101, which also writes its two credit elements without values. The older
// layouts lose the poverty fund, and ICMSSN500 loses the effective values too, even with
// everything filled.
INSTANTIATE_TEST_SUITE_P(
    SimplesNacional, ICMSGroupTest,
    testing::Values(
        TCaso{.CSOSN = csosn101, .CRT = crtSimplesNacional, .Esperado = "ICMSSN101: orig CSOSN pCredSN vCredICMSSN"},
        TCaso{.CSOSN = csosn102, .CRT = crtSimplesNacional, .Esperado = "ICMSSN102: orig CSOSN"},
        TCaso{.CSOSN = csosn103, .CRT = crtMEI, .Esperado = "ICMSSN102: orig CSOSN"},
        TCaso{.CSOSN = csosn300, .CRT = crtSimplesNacional, .Esperado = "ICMSSN102: orig CSOSN"},
        TCaso{.CSOSN = csosn400, .CRT = crtSimplesNacional, .Esperado = "ICMSSN102: orig CSOSN"},
        TCaso{.CSOSN = csosn201,
              .CRT = crtSimplesNacional,
              .Esperado = "ICMSSN201: orig CSOSN" + ST + FCPST + " pCredSN vCredICMSSN"},
        TCaso{.CSOSN = csosn202, .CRT = crtSimplesNacional, .Esperado = "ICMSSN202: orig CSOSN" + ST + FCPST},
        TCaso{.CSOSN = csosn203, .CRT = crtMEI, .Esperado = "ICMSSN202: orig CSOSN" + ST + FCPST},
        TCaso{.CSOSN = csosn500,
              .CRT = crtSimplesNacional,
              .Esperado = "ICMSSN500: orig CSOSN" + Retido + FCPSTRet + Efetivo},
        TCaso{.CSOSN = csosn900,
              .CRT = crtSimplesNacional,
              .Esperado = "ICMSSN900: orig CSOSN modBC vBC pRedBC pICMS vICMS" + ST + FCPST + " pCredSN vCredICMSSN"},
        TCaso{.CSOSN = csosnVazio, .CRT = crtSimplesNacional, .Esperado = "ICMSSN: orig CSOSN"},
        // The origin is optional only in ICMSSN102 and ICMSSN900.
        TCaso{.CSOSN = csosn300,
              .CRT = crtSimplesNacional,
              .Origem = TqmtOrigemMercadoria::oeVazio,
              .Esperado = "ICMSSN102: CSOSN"},
        TCaso{.CSOSN = csosn900,
              .CRT = crtSimplesNacional,
              .Completo = false,
              .Origem = TqmtOrigemMercadoria::oeVazio,
              .Esperado = "ICMSSN900: CSOSN"},
        TCaso{.CSOSN = csosn101,
              .CRT = crtSimplesNacional,
              .Completo = false,
              .Origem = TqmtOrigemMercadoria::oeVazio,
              .Esperado = "ICMSSN101: orig CSOSN pCredSN vCredICMSSN"},
        // Monophasic fuel has its own group in any regime.
        TCaso{.CST = cst61,
              .CSOSN = csosn102,
              .CRT = crtSimplesNacional,
              .Esperado = "ICMS61: orig CST qBCMonoRet adRemICMSRet vICMSMonoRet"},
        TCaso{
            .CST = cst02, .CSOSN = csosn102, .CRT = crtMEI, .Esperado = "ICMS02: orig CST qBCMono adRemICMS vICMSMono"},
        // The retained ST of ICMSSN500 has no version test, but pST and
        // vICMSSubstituto start at 4.00.
        TCaso{.CSOSN = csosn500,
              .CRT = crtSimplesNacional,
              .Versao = 310,
              .Esperado = "ICMSSN500: orig CSOSN vBCSTRet "
                          "vICMSSTRet"},
        TCaso{.CSOSN = csosn500,
              .CRT = crtSimplesNacional,
              .Versao = 310,
              .Completo = false,
              .Opcao938 = fgtSempre,
              .Esperado = "ICMSSN500: orig CSOSN vBCSTRet vICMSSTRet"},
        TCaso{.CSOSN = csosn500,
              .CRT = crtSimplesNacional,
              .Completo = false,
              .Opcao938 = fgtSempre,
              .Esperado = "ICMSSN500: orig CSOSN" + Retido},
        TCaso{.CSOSN = csosn900,
              .CRT = crtSimplesNacional,
              .Versao = 300,
              .Esperado = "ICMSSN900: orig CSOSN modBC vBC "
                          "pRedBC pICMS vICMS" +
                          ST + " pCredSN vCredICMSSN"}));

// The same situations in older layouts, with rows on both sides of a limit. The relief of ICMS20
// is missing at 3.00 and present at 3.10, while ICMS70 has it at 3.00 already; indDeduzDeson
// appears in none of these rows. ICMS40 writes its amount as vICMS at 2.00 and as vICMSDeson at
// 3.10. At 1.10 the retained ST uses the names vBCST and vICMSST and is written even when zero.
// ICMSST at 3.10 drops only pST and vICMSSubstituto; its poverty fund and effective values have no
// such limit.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ICMSGroupTest,
    testing::Values(
        TCaso{.CST = cst00, .Versao = 310, .Esperado = "ICMS00: orig CST modBC vBC pICMS vICMS"},
        TCaso{.CST = cst10, .Versao = 300, .Esperado = "ICMS10: orig CST modBC vBC pICMS vICMS" + ST},
        TCaso{.CST = cst20, .Versao = 300, .Esperado = "ICMS20: orig CST modBC pRedBC vBC pICMS vICMS"},
        TCaso{.CST = cst20,
              .Versao = 310,
              .Esperado = "ICMS20: orig CST modBC pRedBC vBC pICMS vICMS vICMSDeson motDesICMS"},
        // The relief of ICMS70 starts at 3.00.
        TCaso{.CST = cst70,
              .Versao = 300,
              .Esperado = "ICMS70: orig CST modBC pRedBC vBC pICMS vICMS" + ST + " vICMSDeson motDesICMS"},
        TCaso{.CST = cst40, .Versao = 200, .Esperado = "ICMS40: orig CST vICMS motDesICMS"},
        TCaso{.CST = cst40, .Versao = 300, .Completo = false, .Esperado = "ICMS40: orig CST"},
        TCaso{.CST = cst40, .Versao = 310, .Esperado = "ICMS40: orig CST vICMSDeson motDesICMS"},
        TCaso{.CST = cst60, .Versao = 200, .Esperado = "ICMS60: orig CST vBCSTRet vICMSSTRet"},
        TCaso{.CST = cst60, .Versao = 110, .Esperado = "ICMS60: orig CST vBCST vICMSST"},
        TCaso{.CST = cst60, .Versao = 110, .Completo = false, .Esperado = "ICMS60: orig CST vBCST vICMSST"},
        // Before 4.00 cstRep60 is an ICMS60 of its layout.
        TCaso{.CST = cstRep60, .Versao = 310, .Esperado = "ICMS60: orig CST vBCSTRet vICMSSTRet"},
        TCaso{.CST = cstRep60, .Versao = 110, .Esperado = "ICMS60: orig CST vBCST vICMSST"},
        TCaso{.CST = cstRep41,
              .Versao = 310,
              .Esperado = "ICMSST: orig CST vBCSTRet vICMSSTRet" + FCPSTRet + " vBCSTDest vICMSSTDest" + Efetivo},
        TCaso{.CST = cst90,
              .Versao = 310,
              .Esperado = "ICMS90: orig CST modBC vBC pRedBC pICMS vICMS" + ST + " vICMSDeson motDesICMS"},
        TCaso{.CST = cst51,
              .Versao = 310,
              .Esperado = "ICMS51: orig CST modBC pRedBC cBenefRBC vBC pICMS vICMSOp pDif vICMSDif vICMS"}));

// With no values filled, what remains is what a group always carries: ICMS00 keeps its base and
// tax, while ICMS90 shrinks to origin and CST. In states 33 and 41 the zeros of cst51 are written,
// but not the empty cBenefRBC. The options are tried against the environment: fgtSomenteProducao
// opens the retained ST by default and does nothing under taHomologacao. Option 906 also needs a
// final consumer and layout 4.00. ICMSST writes vBCSTRet and vICMSSTRet without any option; 938
// adds pST and vICMSSubstituto.
INSTANTIATE_TEST_SUITE_P(
    ValuesAndOptions, ICMSGroupTest,
    testing::Values(
        TCaso{.CST = cst00, .Completo = false, .Esperado = "ICMS00: orig CST modBC vBC pICMS vICMS"},
        TCaso{.CST = cst10,
              .Completo = false,
              .Esperado = "ICMS10: orig CST modBC vBC pICMS vICMS modBCST vBCST pICMSST vICMSST"},
        TCaso{.CST = cst90, .Completo = false, .Esperado = "ICMS90: orig CST"},
        TCaso{.CST = cstPart90, .Completo = false, .Esperado = "ICMSPart: orig CST pBCOp UFST"},
        TCaso{.CST = cstPart10,
              .Completo = false,
              .Esperado = "ICMSPart: orig CST modBC vBC pICMS vICMS modBCST vBCST pICMSST vICMSST pBCOp UFST"},
        TCaso{.CSOSN = csosn900, .CRT = crtSimplesNacional, .Completo = false, .Esperado = "ICMSSN900: orig CSOSN"},
        TCaso{.CST = cst15,
              .Completo = false,
              .Esperado = "ICMS15: orig CST qBCMono adRemICMS vICMSMono qBCMonoReten adRemICMSReten vICMSMonoReten"},
        TCaso{.CST = cst53, .Completo = false, .Esperado = "ICMS53: orig CST qBCMono"},
        // ICMS51: mandatory zero values in the states 33 and 41 only.
        TCaso{.CST = cst51, .Completo = false, .Esperado = "ICMS51: orig CST modBC"},
        TCaso{.CST = cst51,
              .Completo = false,
              .cUF = 33,
              .Esperado = "ICMS51: orig CST modBC pRedBC vBC pICMS vICMSOp pDif vICMSDif vICMS"},
        TCaso{.CST = cst51,
              .Completo = false,
              .cUF = 41,
              .Esperado = "ICMS51: orig CST modBC pRedBC vBC pICMS vICMSOp pDif vICMSDif vICMS"},
        // Option 938 opens the retained ST: always, or in its environment.
        TCaso{.CST = cst60, .Completo = false, .Esperado = "ICMS60: orig CST"},
        TCaso{.CST = cst60, .Completo = false, .Opcao938 = fgtSempre, .Esperado = "ICMS60: orig CST" + Retido},
        TCaso{.CST = cst60, .Completo = false, .Opcao938 = fgtSomenteProducao, .Esperado = "ICMS60: orig CST" + Retido},
        TCaso{.CST = cst60,
              .Completo = false,
              .Opcao938 = fgtSomenteProducao,
              .Ambiente = taHomologacao,
              .Esperado = "ICMS60: orig CST"},
        TCaso{.CST = cst60,
              .Completo = false,
              .Opcao938 = fgtSomenteHomologacao,
              .Ambiente = taHomologacao,
              .Esperado = "ICMS60: orig CST" + Retido},
        TCaso{.CST = cst60,
              .Versao = 310,
              .Completo = false,
              .Opcao938 = fgtSempre,
              .Esperado = "ICMS60: orig CST vBCSTRet vICMSSTRet"},
        // Option 906 opens the effective values for final consumers.
        TCaso{.CST = cst60, .Completo = false, .Opcao906 = fgtSempre, .Esperado = "ICMS60: orig CST" + Efetivo},
        TCaso{.CST = cst60,
              .Completo = false,
              .Opcao906 = fgtSempre,
              .ConsumidorFinal = false,
              .Esperado = "ICMS60: orig CST"},
        TCaso{.CST = cst60, .Completo = false, .Opcao906 = fgtSomenteHomologacao, .Esperado = "ICMS60: orig CST"},
        TCaso{.CST = cst60, .Versao = 310, .Completo = false, .Opcao906 = fgtSempre, .Esperado = "ICMS60: orig CST"},
        TCaso{.CST = cstRep41,
              .Completo = false,
              .Esperado = "ICMSST: orig CST vBCSTRet vICMSSTRet vBCSTDest vICMSSTDest"},
        TCaso{.CST = cstRep41,
              .Completo = false,
              .Opcao938 = fgtSempre,
              .Opcao906 = fgtSomenteProducao,
              .Esperado = "ICMSST: orig CST" + Retido + " vBCSTDest vICMSSTDest" + Efetivo},
        TCaso{.CSOSN = csosn500,
              .CRT = crtSimplesNacional,
              .Completo = false,
              .Opcao906 = fgtSomenteHomologacao,
              .Ambiente = taHomologacao,
              .Esperado = "ICMSSN500: orig CSOSN" + Efetivo}));

// --- Values ------------------------------------------------------------------------------------

class ICMSValueTest : public WriterEnvironment {};

// Percentages follow the layout; the few rows with their own type keep it:
// pRedBC of the partition of cstPart10 and pMVAST of the group of cst90.
TEST_F(ICMSValueTest, PercentagesByLayout) {
  // The stored value is 12.3457 in all three layouts. At 3.00 it is rounded to 12.35, and from
  // 3.10 all four decimals are written.
  for (const auto& [versao, percentual] :
       {std::pair{300, "12.35"}, std::pair{310, "12.3457"}, std::pair{400, "12.3457"}}) {
    // Both situations are written as ICMSPart, so one query serves them, yet each has a different
    // field that ignores the layout.
    for (const TqmtCSTIcms cst : {cstPart10, cstPart90}) {
      TNFe nfe;
      PreencherBase(nfe, versao, 55);
      TICMS& icms = nfe.Det.Items(0)->Imposto.ICMS;
      // The fill supplies the other amounts that open the group. It has to come before the
      // percentages, which would otherwise be overwritten by any it sets.
      ICMSCompleto(icms);
      icms.CST = cst;
      // Raw values count ten-thousandths, so 123457 is 12.3457. The last digits are chosen so that
      // two and four decimals give different texts.
      icms.pICMS = Currency::FromRaw(123457);
      icms.pRedBC = Currency::FromRaw(123457);
      icms.pMVAST = Currency::FromRaw(123457);
      icms.UFST = "PR";
      const std::string xml = Escrever(nfe).Xml;
      const auto campo = [&xml](const std::string& Tag) {
        // For an element that is not there, string() yields an empty text, so a missing percentage
        // fails the comparison and is not passed over.
        return XPath(xml, "string(//*[local-name()='ICMSPart']/*[local-name()='" + Tag + "'])");
      };
      EXPECT_EQ(campo("pICMS"), percentual) << versao;
      // With cstPart10 this field has two decimals even at 3.10 and 4.00; with cstPart90 it
      // follows the layout.
      EXPECT_EQ(campo("pRedBC"), cst == cstPart10 ? "12.35" : percentual) << versao;
      // The reverse of pRedBC: here cstPart90 is the one that keeps two decimals in each layout.
      EXPECT_EQ(campo("pMVAST"), cst == cstPart90 ? "12.35" : percentual) << versao;
    }
  }
}

TEST_F(ICMSValueTest, MonophasicDecimals) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  TICMS& icms = nfe.Det.Items(0)->Imposto.ICMS;
  icms.CST = cst53;
  // A quantity keeps its four decimals: raw 12345678 is written as 1234.5678. The same raw number
  // in vICMSMonoOp becomes 1234.57, so the difference comes from the field and not from the value.
  icms.qBCMono = Currency::FromRaw(12345678);
  icms.vICMSMonoOp = Currency::FromRaw(12345678);
  // The percentage keeps four decimals as well. The expected fragment also shows that adRemICMS,
  // left at zero, is skipped between qBCMono and vICMSMonoOp.
  icms.pDif = Currency::FromRaw(12345);
  const TEscrita escrita = Escrever(nfe);
  // The value of the operation is money: two decimals, as the layout has it.
  EXPECT_NE(escrita.Xml.find("<qBCMono>1234.5678</qBCMono><vICMSMonoOp>1234.57</vICMSMonoOp><pDif>1.2345</pDif>"),
            std::string::npos)
      << escrita.Xml;
  EXPECT_TRUE(escrita.Alertas.empty()) << Juntar(escrita.Alertas);

  // ICMS15: the reduction and its reason go with a quantity.
  icms = TICMS();
  icms.CST = cst15;
  // The quantity is what opens the pair: the reduction itself is zero and is still written as
  // 0.00. In the table row for cst15 without values the quantity is zero too, and the pair is
  // absent.
  icms.qBCMono = Currency(10);
  icms.motRedAdRem = TmotRedAdRem::motOutros;
  EXPECT_NE(Escrever(nfe).Xml.find("<pRedAdRem>0.00</pRedAdRem><motRedAdRem>9</motRedAdRem></ICMS15>"),
            std::string::npos);
}

// Codes without a text: empty mandatory elements, alerted.
TEST_F(ICMSValueTest, CodesWithoutTextAreAlerted) {
  TNFe nfe;
  PreencherBase(nfe, 400, 55);
  TICMS& icms = nfe.Det.Items(0)->Imposto.ICMS;
  // This situation has neither a text nor a group of its own, so the writer falls back to a plain
  // ICMS inside the ICMS, with the CST element empty.
  icms.CST = cst01;
  TEscrita escrita = Escrever(nfe);
  EXPECT_NE(escrita.Xml.find("<ICMS><ICMS><orig>0</orig><CST></CST></ICMS></ICMS>"), std::string::npos) << escrita.Xml;
  EXPECT_EQ(Juntar(escrita.Alertas),
            "TAG:%TAGNIVEL% ID:N12/CST(Código da situação tributária) - Nenhum valor informado.\n");

  icms.CST = cst30;
  // The number 255 is cast in to get a code for which the writer has no text.
  icms.modBCST = static_cast<TqmtDeterminacaoBaseIcmsST>(255);
  // The relief needs an amount, or motDesICMS would not be written at all and its missing text
  // could not be seen.
  icms.vICMSDeson = Currency(1);
  icms.motDesICMS = static_cast<TqmtMotivoDesoneracaoICMS>(255);
  escrita = Escrever(nfe);
  EXPECT_NE(escrita.Xml.find("<CST>30</CST><modBCST></modBCST>"), std::string::npos) << escrita.Xml;
  EXPECT_NE(escrita.Xml.find("<vICMSDeson>1.00</vICMSDeson><motDesICMS></motDesICMS>"), std::string::npos);
  // Two alerts in the order of writing, the ST base before the relief. None is left from the write
  // with cst01, so each write starts its own list.
  EXPECT_EQ(Juntar(escrita.Alertas),
            "TAG:%TAGNIVEL% ID:N18/modBCST(Modalidade de determinação da BC do ICMS ST) - Nenhum valor informado.\n"
            "TAG:%TAGNIVEL% ID:N28/motDesICMS(Motivo da desoneração do ICMS) - Nenhum valor informado.\n");

  // Below 3.10 an ICMS40 without the reason's code leaves it out.
  nfe.infNFe.Versao = 2.00;
  icms.CST = cst40;
  // In this layout the amount of ICMS40 comes from vICMS; the vICMSDeson of 1 set above is
  // ignored. The reason still holds the code without a text, but here it is left out and not
  // written empty as in 4.00.
  icms.vICMS = Currency(5);
  escrita = Escrever(nfe);
  EXPECT_NE(escrita.Xml.find("<ICMS40><orig>0</orig><CST>40</CST><vICMS>5.00</vICMS></ICMS40>"), std::string::npos)
      << escrita.Xml;
}

}  // namespace
}  // namespace quil::test
