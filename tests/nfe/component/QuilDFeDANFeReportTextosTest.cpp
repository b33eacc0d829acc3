// The texts a DANFE layout builds its columns from: item codes, names,
// units, quantities, values, tax codes and the additional-information
// texts, each with the switches that change it, over a model filled for the
// case; the line-break stand-in comes from the linked component or is "|".
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/runtime/NumberText.h"
#include "nfe/component/QuilDFeDANFeReport.h"
#include "nfe/component/QuilNFe.h"

namespace quil {
namespace {

// The amounts come as text with a decimal point, parsed with explicit en-US settings, so a tie
// such as "10.005" never passes through a double literal and the result does not depend on the
// settings in force.
Currency ValorEmReais(const char* texto) { return StrToCurr(texto, TFormatSettings::EnUS()); }

TEST(DANFeTextos, Separators) {
  TQuilDFeDANFeReport r;
  EXPECT_EQ(r.CaractereQuebraDeLinha(), "|");
  // Before any setter is called the details are separated by a line break; the dash needs the
  // switch turned off.
  EXPECT_EQ(r.SeparadorDetalhamentos(), "\r\n");
  r.SetQuebraLinhaEmDetalhamentos(false);
  EXPECT_EQ(r.SeparadorDetalhamentos(), " - ");
  TQuilNFe nfe;
  nfe.Configuracoes()->WebServices()->SetQuebradeLinha("<br>");
  r.SetQuilNFe(&nfe);
  EXPECT_EQ(r.CaractereQuebraDeLinha(), "<br>");
  r.SetQuilNFe(nullptr);
  EXPECT_EQ(r.CaractereQuebraDeLinha(), "|");
}

TEST(DANFeTextos, ManterCodigo) {
  // The GTIN replaces the item code only when the switch is on and the trimmed GTIN is neither
  // empty nor "SEM GTIN". Otherwise the code itself prints, trimmed as well: with "   " as GTIN
  // the trim leaves nothing and "ABC-1" is printed.
  const struct {
    bool ean;
    const char *gtin, *codigo, *esperado;
  } casos[] = {
      {false, "7891234567895", "ABC-1", "ABC-1"},
      {false, "", " ABC-1 ", "ABC-1"},
      {true, "7891234567895", "ABC-1", "7891234567895"},
      {true, "  7891234567895 ", "ABC-1", "7891234567895"},
      {true, "", " ABC-1", "ABC-1"},
      {true, "   ", "ABC-1", "ABC-1"},
      {true, "SEM GTIN", "ABC-1", "ABC-1"},
      {true, " SEM GTIN ", "ABC-1", "ABC-1"},
      // Only the exact words mean "none".
      {true, "sem gtin", "ABC-1", "sem gtin"},
  };
  for (const auto& c : casos) {
    // A new report for each row, so a switch set by one case cannot leak into the next.
    TQuilDFeDANFeReport r;
    r.SetImprimeCodigoEan(c.ean);
    EXPECT_EQ(r.ManterCodigo(c.gtin, c.codigo), c.esperado) << c.ean << " '" << c.gtin << "'";
  }
}

TEST(DANFeTextos, ManterNomeImpresso) {
  // The trade name needs both the switch and a text of its own; with the switch on and an empty
  // trade name the column falls back to the company name instead of printing blank.
  const struct {
    bool fantasia;
    const char *nome, *fantasiaTexto, *esperado;
  } casos[] = {
      {false, "Empresa Ltda", "Loja", "Empresa Ltda"},
      {true, "Empresa Ltda", "Loja", "Loja"},
      {true, "Empresa Ltda", "", "Empresa Ltda"},
      {false, "Empresa Ltda", "", "Empresa Ltda"},
  };
  for (const auto& c : casos) {
    TQuilDFeDANFeReport r;
    r.SetImprimeNomeFantasia(c.fantasia);
    EXPECT_EQ(r.ManterNomeImpresso(c.nome, c.fantasiaTexto), c.esperado) << c.fantasia << " " << c.fantasiaTexto;
  }
}

TEST(DANFeTextos, UnitsQuantitiesAndUnitValues) {
  // Both units are trimmed, and the second one alone decides whether a second line exists. A blank
  // second unit adds no line break, while an empty first unit still keeps its line: "" and "KG"
  // give "\r\nKG".
  const struct {
    const char *uCom, *uTrib, *unidades;
  } unidades[] = {
      {"UN", "CX", "UN\r\nCX"}, {" UN ", " CX ", "UN\r\nCX"}, {"UN", "", "UN"},
      {"UN", "  ", "UN"},       {"", "KG", "\r\nKG"},
  };
  TQuilDFeDANFeReport r;
  for (const auto& u : unidades) EXPECT_EQ(r.ManterUnidades(u.uCom, u.uTrib), u.unidades) << u.uCom << u.uTrib;

  // Different numbers of decimals for quantities and unit values, so a method reading the wrong
  // setting would show up in the text.
  r.CasasDecimais().SetqCom(3);
  r.CasasDecimais().SetvUnCom(4);
  // The second line appears only for a second value above zero: 0 and -1 both leave it out. The
  // test is made on the value and not on its printed form, so 0.00001 still gets a line although
  // four decimals show it as "0,0000". Rounding is to the last decimal kept: 1234.56789 becomes
  // "1.234,5679".
  const struct {
    double qCom, qTrib;
    const char* quantidades;
    double vCom, vTrib;
    const char* valores;
  } casos[] = {
      {3, 0, "3,000", 10, 0, "10,0000"},
      {3, 12, "3,000\r\n12,000", 10, 2.5, "10,0000\r\n2,5000"},
      {1234.5, -1, "1.234,500", 1234.56789, -1, "1.234,5679"},
      {0.25, 0.001, "0,250\r\n0,001", 0.123456, 0.00001, "0,1235\r\n0,0000"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(r.ManterQuantidades(c.qCom, c.qTrib), c.quantidades) << c.qCom;
    EXPECT_EQ(r.ManterValoresUnitarios(c.vCom, c.vTrib), c.valores) << c.vCom;
  }
  // By mask.
  r.CasasDecimais().SetFormato(TDetFormato::tdetMascara);
  // With masks in force the 3 and 4 decimals set above no longer count. "0.0" has no comma and so
  // no thousands separator, giving "1234,6" for 1234.56; the leading comma of ",0.000" turns
  // grouping on, giving "1.234,500".
  r.CasasDecimais().SetMaskqCom("0.0");
  r.CasasDecimais().SetMaskvUnCom(",0.000");
  EXPECT_EQ(r.ManterQuantidades(1234.56, 2), "1234,6\r\n2,0");
  // A second value of zero is left out under a mask too, so the choice of lines does not depend on
  // the kind of format.
  EXPECT_EQ(r.ManterValoresUnitarios(1234.5, 0), "1.234,500");
}

TEST(DANFeTextos, ProductValueAndItemTaxes) {
  // The net switch subtracts the discount before rounding: 1234.56 - 34.56 gives "1.200,00", and
  // 10 - 10.005 = -0.005 gives "-0,01", so ties round away from zero and a discount above the
  // value is printed as a negative amount. With the tax switch off the tax column reads "0,00" and
  // is not left empty.
  const struct {
    bool liquido, tributos;
    const char *vProd, *vDesc, *vTotTrib;
    const char *produto, *tributosTexto;
  } casos[] = {
      {false, false, "1234.56", "34.56", "12.34", "1.234,56", "0,00"},
      {true, false, "1234.56", "34.56", "12.34", "1.200,00", "0,00"},
      {false, true, "1234.56", "34.56", "12.34", "1.234,56", "12,34"},
      {true, true, "10", "10.005", "0.005", "-0,01", "0,01"},
      // 999999.996 rounds up into the millions.
      {true, true, "1000000", "0.004", "1234567.891", "1.000.000,00", "1.234.567,89"},
  };
  for (const auto& c : casos) {
    TQuilDFeDANFeReport r;
    // The two switches are independent: the first touches only ManterVprod and the second only
    // ManterdvTotTrib, as the rows with just one of them on show.
    r.SetImprimeTotalLiquido(c.liquido);
    r.SetExibeTotalTributosItem(c.tributos);
    EXPECT_EQ(r.ManterVprod(ValorEmReais(c.vProd), ValorEmReais(c.vDesc)), c.produto) << c.vProd;
    EXPECT_EQ(r.ManterdvTotTrib(ValorEmReais(c.vTotTrib)), c.tributosTexto) << c.vTotTrib;
  }
}

TEST(DANFeTextos, ManterCstByRegime) {
  using enum TqmtCSTIcms;
  using enum TqmtCSOSNIcms;
  using enum TqmtCRT;
  // The regime picks which code is printed. crtRegimeNormal and crtSimplesExcessoReceita take the
  // CST; crtSimplesNacional and crtMEI take the CSOSN, except for the CST codes at the end of the
  // table. An empty chosen code gives an empty text and does not fall back to the other one:
  // Simples with csosnVazio and cst00 prints nothing.
  const struct {
    TqmtCRT crt;
    TqmtCSOSNIcms csosn;
    TqmtCSTIcms cst;
    const char* esperado;
  } casos[] = {
      {crtRegimeNormal, csosn102, cst00, "00"},
      {crtRegimeNormal, csosnVazio, cst60, "60"},
      {crtSimplesExcessoReceita, csosn102, cst20, "20"},
      {crtSimplesExcessoReceita, csosn500, cstVazio, ""},
      {crtSimplesNacional, csosn102, cst00, "102"},
      {crtSimplesNacional, csosn500, cst60, "500"},
      {crtSimplesNacional, csosnVazio, cst00, ""},
      {crtMEI, csosn900, cst90, "900"},
      // The single-phase fuel codes print as CST whatever the regime.
      {crtSimplesNacional, csosn102, cst02, "02"},
      {crtSimplesNacional, csosn102, cst15, "15"},
      {crtMEI, csosn102, cst53, "53"},
      {crtMEI, csosn102, cst61, "61"},
  };
  TQuilDFeDANFeReport r;
  for (const auto& c : casos)
    EXPECT_EQ(r.ManterCst(c.crt, c.csosn, c.cst), c.esperado) << static_cast<int>(c.crt) << " " << c.esperado;
}

TEST(DANFeTextos, TrataDocumento) {
  // The label carries a leading space so the text can be appended directly to what comes before
  // it, and an empty document gives no label and no space. Bare digits get the punctuation of
  // their kind: 14 digits are a CNPJ and 11 are a CPF.
  const struct {
    const char *documento, *esperado;
  } casos[] = {
      {"", ""},
      {"06157250000116", " CNPJ: 06.157.250/0001-16"},
      {"12345678909", " CPF: 123.456.789-09"},
      // Given with its punctuation, a number keeps the label of its kind.
      {"06.157.250/0001-16", " CNPJ: 06.157.250/0001-16"},
      {"123.456.789-09", " CPF: 123.456.789-09"},
  };
  TQuilDFeDANFeReport r;
  for (const auto& c : casos) EXPECT_EQ(r.TrataDocumento(c.documento), c.esperado) << c.documento;
}

// --- Additional information ---------------------------------------------------------------------

struct InfAdicDeTeste {
  // The tables fill these members by position, so their order matters: {"fisco", "", 0, 1} means a
  // fisco text, no complement, no contributor note and one tax note. Members left out keep the
  // defaults here, which stand for an absent entry.
  const char* infAdFisco = "";
  const char* infCpl = "";
  // These three are numbers of entries to create; NFeCom makes up the contents.
  int obsCont = 0;
  int obsFisco = 0;
  int procRef = 0;
};

// Each entry is numbered from 1, so the expected texts show both how many entries were printed and
// in which order: the second contributor note is always "Campo2: Texto 2".
TNFe NFeCom(const InfAdicDeTeste& i) {
  TNFe nfe;
  nfe.InfAdic.infAdFisco = i.infAdFisco;
  nfe.InfAdic.infCpl = i.infCpl;
  for (int n = 1; n <= i.obsCont; ++n) {
    auto* o = nfe.InfAdic.obsCont.New();
    o->xCampo = "Campo" + std::to_string(n);
    o->xTexto = "Texto " + std::to_string(n);
  }
  for (int n = 1; n <= i.obsFisco; ++n) {
    auto* o = nfe.InfAdic.obsFisco.New();
    o->xCampo = "Fisco" + std::to_string(n);
    o->xTexto = "Valor " + std::to_string(n);
  }
  // The position here decides the origin of each process: PROC1 is from the federal courts, PROC2
  // from SEFAZ and PROC3 from the others. The expected texts rely on this order.
  const TqmtIndicadorProcesso origens[] = {TqmtIndicadorProcesso::ipJusticaFederal, TqmtIndicadorProcesso::ipSEFAZ,
                                           TqmtIndicadorProcesso::ipOutros};
  for (int n = 1; n <= i.procRef; ++n) {
    auto* p = nfe.InfAdic.procRef.New();
    p->nProc = "PROC" + std::to_string(n);
    // n starts at 1, hence the subtraction; the 3 has to match the length of origens, and a fourth
    // process would start again at the first origin.
    p->indProc = origens[(n - 1) % 3];
  }
  return nfe;
}

TEST(DANFeTextos, ManterInfAdFisco) {
  const struct {
    const char* caso;
    InfAdicDeTeste inf;
    const char* quebra;  // the component's stand-in; null for no component
    const char* esperado;
  } casos[] = {
      {"empty", {}, nullptr, ""},
      {"empty with more to follow", {"", "complemento", 1, 1, 1}, nullptr, ""},
      {"alone", {"fisco"}, nullptr, "fisco"},
      {"one trailing line break dropped", {"fisco\r\n"}, nullptr, "fisco"},
      {"only one trailing line break dropped", {"fisco\r\n\r\n"}, nullptr, "fisco\r\n"},
      {"only a line break", {"\r\n", "complemento"}, nullptr, ""},
      {"followed by a complement", {"fisco", "complemento"}, nullptr, "fisco|"},
      {"followed by a contributor note", {"fisco", "", 1}, nullptr, "fisco|"},
      {"followed by a tax note", {"fisco", "", 0, 1}, nullptr, "fisco|"},
      {"followed by a process", {"fisco", "", 0, 0, 1}, nullptr, "fisco|"},
      {"already ending in the break", {"fisco|", "complemento"}, nullptr, "fisco|"},
      {"the line break dropped, then the break", {"fisco\r\n", "complemento"}, nullptr, "fisco|"},
      {"the component's break", {"fisco", "complemento"}, ";", "fisco;"},
      {"ending in the component's break", {"fisco;", "complemento"}, ";", "fisco;"},
      {"ending in another break", {"fisco|", "complemento"}, ";", "fisco|;"},
  };
  for (const auto& c : casos) {
    // Declared before the report, so it is destroyed after it and the linked component outlives
    // the report that points to it.
    TQuilNFe componente;
    TQuilDFeDANFeReport r;
    // A null leaves the report unlinked, so those rows run on the report's own "|" and not on
    // whatever a new component would supply.
    if (c.quebra) {
      componente.Configuracoes()->WebServices()->SetQuebradeLinha(c.quebra);
      r.SetQuilNFe(&componente);
    }
    const TNFe nfe = NFeCom(c.inf);
    EXPECT_EQ(r.ManterInfAdFisco(nfe), c.esperado) << c.caso;
    // The complement comes back untouched whatever precedes it; the break between the two texts is
    // the work of ManterInfAdFisco alone.
    EXPECT_EQ(r.ManterInfCompl(nfe), c.inf.infCpl) << c.caso;
  }
}

TEST(DANFeTextos, NotesAndProcesses) {
  const struct {
    const char* caso;
    InfAdicDeTeste inf;
    bool infContr;
    const char* quebra;
    const char *contribuinte, *fisco, *processos;
  } casos[] = {
      {"none", {}, true, nullptr, "", "", ""},
      {"one of each",
       {"", "", 1, 1, 1},
       true,
       nullptr,
       "Campo1: Texto 1| ",
       "Fisco1: Valor 1| ",
       "PROCESSO OU ATO CONCESSÓRIO Nº: PROC1 - ORIGEM: JUSTIÇA FEDERAL| "},
      {"two of each",
       {"", "", 2, 2, 2},
       true,
       nullptr,
       "Campo1: Texto 1|Campo2: Texto 2| ",
       "Fisco1: Valor 1|Fisco2: Valor 2| ",
       "PROCESSO OU ATO CONCESSÓRIO Nº: PROC1 - ORIGEM: JUSTIÇA FEDERAL|"
       "PROCESSO OU ATO CONCESSÓRIO Nº: PROC2 - ORIGEM: SEFAZ| "},
      {"contributor notes switched off", {"", "", 2, 1, 0}, false, nullptr, "", "Fisco1: Valor 1| ", ""},
      {"the component's break",
       {"", "", 2, 0, 3},
       true,
       "<br>",
       "Campo1: Texto 1<br>Campo2: Texto 2<br> ",
       "",
       "PROCESSO OU ATO CONCESSÓRIO Nº: PROC1 - ORIGEM: JUSTIÇA FEDERAL<br>"
       "PROCESSO OU ATO CONCESSÓRIO Nº: PROC2 - ORIGEM: SEFAZ<br>"
       "PROCESSO OU ATO CONCESSÓRIO Nº: PROC3 - ORIGEM: OUTROS<br> "},
  };
  for (const auto& c : casos) {
    TQuilNFe componente;
    TQuilDFeDANFeReport r;
    r.SetImprimeInfContr(c.infContr);
    if (c.quebra) {
      componente.Configuracoes()->WebServices()->SetQuebradeLinha(c.quebra);
      r.SetQuilNFe(&componente);
    }
    const TNFe nfe = NFeCom(c.inf);
    EXPECT_EQ(r.ManterInfContr(nfe), c.contribuinte) << c.caso;
    // The contributor switch has no say here: with it off, the row with one tax note still expects
    // "Fisco1: Valor 1| ".
    EXPECT_EQ(r.ManterObsFisco(nfe), c.fisco) << c.caso;
    EXPECT_EQ(r.ManterProcreferenciado(nfe), c.processos) << c.caso;
  }
}

// --- The item's description -------------------------------------------------------------------------

TNFe NFeComItem(const char* xProd, const char* infAdProd, const char* xPed, const char* nItemPed) {
  TNFe nfe;
  // The model gets exactly one item, so for the tests below index 0 is that item and index 1 is
  // already past the end.
  TDetCollectionItem& item = *nfe.Det.New();
  item.Prod.xProd = xProd;
  item.infAdProd = infAdProd;
  item.Prod.xPed = xPed;
  item.Prod.nItemPed = nItemPed;
  return nfe;
}

TEST(DANFeTextos, ManterinfAdProd) {
  const struct {
    const char* caso;
    TinfAdcProd exibe;
    bool quebraEmDetalhamentos;
    const char* quebra;
    const char* infAdProd;
    const char* esperado;
  } casos[] = {
      {"as description", TinfAdcProd::infDescricao, true, nullptr, "lote 12", "\r\nlote 12"},
      {"trimmed", TinfAdcProd::infDescricao, true, nullptr, "  lote 12  ", "\r\nlote 12"},
      {"without line breaks in details", TinfAdcProd::infDescricao, false, nullptr, "lote 12", " - lote 12"},
      {"empty", TinfAdcProd::infDescricao, true, nullptr, "", ""},
      {"blank", TinfAdcProd::infDescricao, true, nullptr, "   ", ""},
      {"the break becomes the separator", TinfAdcProd::infDescricao, true, nullptr, "lote 12|val 2030",
       "\r\nlote 12\r\nval 2030"},
      {"the break becomes the dash", TinfAdcProd::infDescricao, false, nullptr, "a|b|c", " - a - b - c"},
      {"the component's break, any case", TinfAdcProd::infDescricao, false, "<br>", "a<BR>b<br>c<Br>d",
       " - a - b - c - d"},
      {"other breaks stay", TinfAdcProd::infDescricao, false, "<br>", "a|b", " - a|b"},
      {"not printed", TinfAdcProd::infNenhum, true, nullptr, "lote 12", ""},
      {"printed apart", TinfAdcProd::infSeparadamente, true, nullptr, "lote 12", ""},
  };
  for (const auto& c : casos) {
    TQuilNFe componente;
    TQuilDFeDANFeReport r;
    r.SetExibeInforAdicProduto(c.exibe);
    r.SetQuebraLinhaEmDetalhamentos(c.quebraEmDetalhamentos);
    if (c.quebra) {
      componente.Configuracoes()->WebServices()->SetQuebradeLinha(c.quebra);
      r.SetQuilNFe(&componente);
    }
    const TNFe nfe = NFeComItem("Produto", c.infAdProd, "", "");
    EXPECT_EQ(r.ManterinfAdProd(nfe, 0), c.esperado) << c.caso;
    // An index past the last item gives an empty text and raises no error.
    EXPECT_EQ(r.ManterinfAdProd(nfe, 1), "") << c.caso;
    // ManterXProd adds no separator of its own between name and information: the one in front of
    // the information text does the joining, and an empty information leaves the bare name.
    EXPECT_EQ(r.ManterXProd(nfe, 0), std::string("Produto") + c.esperado) << c.caso;
  }
}

TEST(DANFeTextos, ManterXPedNItemPed) {
  // One filled field is enough for the text to appear, and then both labels print: with only the
  // item, " - N.Pedido =   N.Item = 3" has nothing after the first label. With both fields empty,
  // or the switch off, the result is empty. The two blanks before "N.Item" are part of the text.
  const struct {
    const char* caso;
    bool imprime, quebraEmDetalhamentos;
    const char *xPed, *nItemPed, *esperado;
  } casos[] = {
      {"switched off", false, true, "PED-9", "3", ""},
      {"both", true, true, "PED-9", "3", "\r\nN.Pedido = PED-9  N.Item = 3"},
      {"without line breaks in details", true, false, "PED-9", "3", " - N.Pedido = PED-9  N.Item = 3"},
      {"the order alone", true, false, "PED-9", "", " - N.Pedido = PED-9  N.Item = "},
      {"the item alone", true, false, "", "3", " - N.Pedido =   N.Item = 3"},
      {"neither", true, true, "", "", ""},
      {"a semicolon in the order is a separator too", true, false, "A;B", "1", " - N.Pedido = A - B  N.Item = 1"},
  };
  for (const auto& c : casos) {
    TQuilDFeDANFeReport r;
    r.SetImprimeXPedNItemPed(c.imprime);
    r.SetQuebraLinhaEmDetalhamentos(c.quebraEmDetalhamentos);
    // The additional information is left empty so that the ManterXProd check below sees the order
    // text alone after the name.
    const TNFe nfe = NFeComItem("Produto", "", c.xPed, c.nItemPed);
    EXPECT_EQ(r.ManterXPedNItemPed(nfe, 0), c.esperado) << c.caso;
    EXPECT_EQ(r.ManterXPedNItemPed(nfe, 1), "") << c.caso;
    EXPECT_EQ(r.ManterXProd(nfe, 0), std::string("Produto") + c.esperado) << c.caso;
  }
}

TEST(DANFeTextos, ManterXProdJoinsTheDescriptionTheInformationAndTheOrder) {
  TQuilDFeDANFeReport r;
  r.SetImprimeXPedNItemPed(true);
  r.SetQuebraLinhaEmDetalhamentos(false);
  const TNFe nfe = NFeComItem("Parafuso", "aço|inox", "P1", "7");
  EXPECT_EQ(r.ManterXProd(nfe, 0), "Parafuso - aço - inox - N.Pedido = P1  N.Item = 7");
  // Both ends of the index are guarded: with one item, 1 and -1 give an empty text, and so does 0
  // on a model without items.
  EXPECT_EQ(r.ManterXProd(nfe, 1), "");
  EXPECT_EQ(r.ManterXProd(nfe, -1), "");
  EXPECT_EQ(r.ManterXProd(TNFe(), 0), "");
}

// A component that stands for line breaks with nothing: nothing is replaced
// and nothing is appended for it.
TEST(DANFeTextos, AnEmptyLineBreakStandIn) {
  TQuilNFe componente;
  componente.Configuracoes()->WebServices()->SetQuebradeLinha("");
  TQuilDFeDANFeReport r;
  r.SetQuilNFe(&componente);
  r.SetQuebraLinhaEmDetalhamentos(false);
  // The linked component has the last word even when its text is empty; "|" is only for a report
  // with no component.
  EXPECT_EQ(r.CaractereQuebraDeLinha(), "");
  const TNFe nfe = NFeCom({"fisco", "complemento", 2, 1, 1});
  EXPECT_EQ(r.ManterInfAdFisco(nfe), "fisco");
  // The notes run together, as nothing parts them, but the space that closes the list is still
  // there.
  EXPECT_EQ(r.ManterInfContr(nfe), "Campo1: Texto 1Campo2: Texto 2 ");
  EXPECT_EQ(r.ManterObsFisco(nfe), "Fisco1: Valor 1 ");
  EXPECT_EQ(r.ManterProcreferenciado(nfe), "PROCESSO OU ATO CONCESSÓRIO Nº: PROC1 - ORIGEM: JUSTIÇA FEDERAL ");
  const TNFe comItem = NFeComItem("Produto", "a|b", "", "");
  // With this component linked "|" is ordinary text and stays, while the separator in front comes
  // from the report's switch and is still printed.
  EXPECT_EQ(r.ManterinfAdProd(comItem, 0), " - a|b");
}

}  // namespace
}  // namespace quil
