// The rules on each item, one row per way to fail them: the NCM, the NFC-e
// item rules, the values and taxes of every document, and those of layout
// 4.00 (GTIN, scale, batches, medicines, LPG). Each line ends with the
// item's number.
#include "tests/nfe/component/rules/RegrasTestSupport.h"

namespace quil::test {
namespace {

using TC = TqmtCSTIcms;

// Indice counts from 0, while the number at the end of a rejection counts from 1, so a row that
// changes Items(0) expects "1]". The reference leads into the loaded document itself, which is
// what lets a row's change reach the check. The base document must hold an item at that index.
TDetCollectionItem& Item(TNFe& n, int Indice) { return *n.Det.Items(Indice); }
// Returns a reference, like Item: handing back a copy would leave the document as loaded, and the
// row would then get an empty text instead of its rejection.
TProd& Prod(TNFe& n, int Indice) { return Item(n, Indice).Prod; }
TImposto& Imposto(TNFe& n, int Indice) { return Item(n, Indice).Imposto; }

// A GTIN-13 with a right check digit and a prefix no GS1 office holds.
constexpr const char* GTINSemPrefixo = "1401234567892";
// The base's GTIN with a wrong check digit.
constexpr const char* GTINComDigitoErrado = "7891234567896";

// The code has seven digits between two spaces, nine characters in all, and must still give 777.
// The padding therefore must not count towards a full NCM, which has eight digits.
std::vector<TCaso> NCM() {
  // Rows are filled by position in the order of TCaso's fields: name, table, code, base, change,
  // lines. Verificar uses the base, the change and the lines. The code and the table are not
  // compared, so the number that is really checked is the one written at the start of the expected
  // line.
  return {
      {"R777_NCMIncompleto",
       "NCM",
       777,
       TBase::NFe4,
       [](auto& n, auto&) { Prod(n, 0).NCM = " 8471605 "; },
       {NoItem("777-Rejeição: Obrigatória a informação do NCM completo [nItem: ", 1)}},
  };
}

// Rows for the item rules of the NFC-e. Where one change trips several rules, the lines stand in
// the order the check must report them, not by number: CST 51 gives 766 before 740, because it is
// first a CST that an NFC-e item may not have and then a deferral.
std::vector<TCaso> ItemNFCe() {
  // This base makes the expected header carry the number 4321, and the rows touch its first two
  // items only.
  const auto B = TBase::NFCe4;
  // Several rules have two rows because they can be tripped in more than one way, and each row
  // changes a single field to show that it is enough alone. The IPI group counts as present with
  // just a cEnq, and also with qUnid at -1, so a test for amounts above zero would miss the second
  // row. In the same way a chassis alone makes a vehicle group, and one empty entry in arma makes
  // a weapons group.
  return {
      {"R383_CSOSN101",
       "ItemNFCe",
       383,
       B,
       [](auto& n, auto&) { Imposto(n, 0).ICMS.CSOSN = TqmtCSOSNIcms::csosn101; },
       {NoItem("383-Rejeição: NFC-e Item com CSOSN indevido [nItem: ", 1)}},
      {"R383_CSOSN203",
       "ItemNFCe",
       383,
       B,
       [](auto& n, auto&) { Imposto(n, 1).ICMS.CSOSN = TqmtCSOSNIcms::csosn203; },
       {NoItem("383-Rejeição: NFC-e Item com CSOSN indevido [nItem: ", 2)}},
      {"R766_CST10",
       "ItemNFCe",
       766,
       B,
       [](auto& n, auto&) { Imposto(n, 0).ICMS.CST = TC::cst10; },
       {NoItem("766-Rejeição: NFC-e Item com CST indevido [nItem: ", 1)}},
      {"R766_CST30",
       "ItemNFCe",
       766,
       B,
       [](auto& n, auto&) { Imposto(n, 0).ICMS.CST = TC::cst30; },
       {NoItem("766-Rejeição: NFC-e Item com CST indevido [nItem: ", 1)}},
      {"R725_CFOPForaDaLista",
       "ItemNFCe",
       725,
       B,
       [](auto& n, auto&) { Prod(n, 0).CFOP = "5401"; },
       {NoItem("725-Rejeição: NFC-e com CFOP inválido [nItem: ", 1)}},
      {"R725_SemCFOP",
       "ItemNFCe",
       725,
       B,
       [](auto& n, auto&) { Prod(n, 1).CFOP = ""; },
       {NoItem("725-Rejeição: NFC-e com CFOP inválido [nItem: ", 2)}},
      // Out of the total, its value is missing from the product and document sums.
      {"R774_ForaDoTotal",
       "ItemNFCe",
       774,
       B,
       [](auto& n, auto&) { Prod(n, 1).IndTot = TqmtIndicadorTotal::itNaoSomaTotalNFe; },
       {NoItem("774-Rejeição: NFC-e com indicador de item não participante do total [nItem: ", 2),
        "564-Rejeição: Total do Produto / Serviço difere do somatório dos itens",
        "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."}},
      {"R736_Veiculo",
       "ItemNFCe",
       736,
       B,
       [](auto& n, auto&) { Prod(n, 0).veicProd.chassi = "9BWZZZ377VT004251"; },
       {NoItem("736-Rejeição: NFC-e com grupo de Veículos novos [nItem: ", 1)}},
      {"R738_Arma",
       "ItemNFCe",
       738,
       B,
       [](auto& n, auto&) { Prod(n, 0).arma.New(); },
       {NoItem("738-Rejeição: NFC-e com grupo de Armamentos [nItem: ", 1)}},
      {"R348_RECOPI",
       "ItemNFCe",
       348,
       B,
       [](auto& n, auto&) { Prod(n, 0).nRECOPI = "20130000001010000010"; },
       {NoItem("348-Rejeição: NFC-e com grupo RECOPI [nItem: ", 1)}},
      {"R740_CST51",
       "ItemNFCe",
       740,
       B,
       [](auto& n, auto&) { Imposto(n, 0).ICMS.CST = TC::cst51; },
       {NoItem("766-Rejeição: NFC-e Item com CST indevido [nItem: ", 1),
        NoItem("740-Rejeição: NFC-e com CST 51-Diferimento [nItem: ", 1)}},
      {"R741_Partilha",
       "ItemNFCe",
       741,
       B,
       [](auto& n, auto&) { Imposto(n, 0).ICMS.CST = TC::cstPart90; },
       {NoItem("741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: ", 1)}},
      {"R742_Enquadramento",
       "ItemNFCe",
       742,
       B,
       [](auto& n, auto&) { Imposto(n, 0).IPI.cEnq = "999"; },
       {NoItem("742-Rejeição: NFC-e com grupo do IPI [nItem: ", 1)}},
      {"R742_UnidadesNegativas",
       "ItemNFCe",
       742,
       B,
       [](auto& n, auto&) { Imposto(n, 0).IPI.qUnid = -1; },
       {NoItem("742-Rejeição: NFC-e com grupo do IPI [nItem: ", 1)}},
      {"R743_IOF",
       "ItemNFCe",
       743,
       B,
       [](auto& n, auto&) { Imposto(n, 0).II.vIOF = 1; },
       {NoItem("743-Rejeição: NFC-e com grupo do II [nItem: ", 1)}},
      // An import CFOP is no NFC-e CFOP either, and its document skips the total.
      {"R743_CFOPDeImportacao",
       "ItemNFCe",
       743,
       B,
       [](auto& n, auto&) { Prod(n, 0).CFOP = "3102"; },
       {NoItem("725-Rejeição: NFC-e com CFOP inválido [nItem: ", 1),
        NoItem("743-Rejeição: NFC-e com grupo do II [nItem: ", 1)}},
      {"R746_PISST",
       "ItemNFCe",
       746,
       B,
       [](auto& n, auto&) { Imposto(n, 0).PISST.vAliqProd = 1; },
       {NoItem("746-Rejeição: NFC-e com grupo do PIS-ST [nItem: ", 1)}},
      {"R749_COFINSST",
       "ItemNFCe",
       749,
       B,
       [](auto& n, auto&) { Imposto(n, 0).COFINSST.pCOFINS = 1; },
       {NoItem("749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: ", 1)}},
  };
}

// Rows for item values and taxes, on the NF-e base. Each expects one line, so a change must break
// its own rule and leave the totals and the other item rules satisfied.
std::vector<TCaso> ItemGeral() {
  const auto B = TBase::NFe4;
  // FromRaw takes ten-thousandths, since Currency keeps four decimals: 30060 is 3.006, 20010 is
  // 2.001 and 120200 is a rate of 12.02. The quantity rows change only one of the two quantities,
  // so the commercial product fails without the taxable one, and the other way round.
  return {
      // 3.3333333333 times 3.006 is 10.02.
      {"R629_QuantidadeComercial",
       "Item",
       629,
       B,
       [](auto& n, auto&) { Prod(n, 0).qCom = Currency::FromRaw(30060); },
       {NoItem("629-Rejeição: Valor do Produto difere do produto Valor Unitário de Comercialização e Quantidade "
               "Comercial [nItem: ",
               1)}},
      {"R630_QuantidadeTributavel",
       "Item",
       630,
       B,
       [](auto& n, auto&) { Prod(n, 2).qTrib = Currency::FromRaw(20010); },
       {NoItem("630-Rejeição: Valor do Produto difere do produto Valor Unitário de Tributação e Quantidade "
               "Tributável [nItem: ",
               3)}},
      {"R528_AliquotaDoICMS",
       "Item",
       528,
       B,
       [](auto& n, auto&) { Imposto(n, 1).ICMS.pICMS = Currency::FromRaw(120200); },
       {NoItem("528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: ", 2)}},
      {"R625_SuframaSemInscricao",
       "Item",
       625,
       B,
       [](auto& n, auto&) { Imposto(n, 0).ICMS.motDesICMS = TqmtMotivoDesoneracaoICMS::mdiSuframa; },
       {NoItem("625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM [nItem: ", 1)}},
      {"R530_ISSQNSemInscricaoMunicipal",
       "Item",
       530,
       B,
       [](auto& n, auto&) { Imposto(n, 0).ISSQN.cMunFG = 3550308; },
       {NoItem("530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal [nItem: ", 1)}},
      {"R287_MunicipioDoISSQN",
       "Item",
       287,
       B,
       [](auto& n, auto&) {
         // The municipal registration has to be filled in here, because an ISSQN municipality
         // without one gives 530, as the row above shows, and this row expects 287 alone.
         n.Emit.IM = "12345";
         // The row above uses 3550308, which passes. Only the last digit, the check digit, differs
         // here. With weights 1 and 2 in turn, 355030 gives 3 + 1 + 5 + 0 + 3 + 0 = 12, and 8 is
         // what brings that to 20, so 9 is wrong.
         Imposto(n, 0).ISSQN.cMunFG = 3550309;
       },
       {NoItem("287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: ", 1)}},
  };
}

// Rows for the item rules of layout 4.00. They depend on the place of each item in the base: the
// first names a manufacturer for its non-relevant scale, the second is the LPG and the third is
// the medicine with its batch. Moving items in the base file breaks these rows.
std::vector<TCaso> Item4() {
  const auto B = TBase::NFe4;
  // The first twelve digits of 7891234567896, weighted 1 and 3 in turn, add up to 135, so the
  // right last digit is 5. "SEM GTIN" counts as an answer and an empty or blank field does not, so
  // only the latter gives 889. The batch dates hang on the fixed clock: 16 March is one day after
  // the test's 15 March. In the LPG rows raw 1 is 0.0001, the smallest share there is, and 99999
  // is 9.9999.
  return {
      // A wrong check digit is no GTIN, so its prefix is not judged either.
      {"R611_GTINInvalido",
       "Item4",
       611,
       B,
       [](auto& n, auto&) { Prod(n, 0).cEAN = GTINComDigitoErrado; },
       {NoItem("611-Rejeição: GTIN (cEAN) inválido [nItem: ", 1),
        NoItem("882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: ", 1)}},
      {"R882_PrefixoInvalido",
       "Item4",
       882,
       B,
       [](auto& n, auto&) { Prod(n, 0).cEAN = GTINSemPrefixo; },
       {NoItem("882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: ", 1)}},
      {"R885_SemGTINTributavel",
       "Item4",
       885,
       B,
       [](auto& n, auto&) { Prod(n, 0).cEANTrib = "SEM GTIN"; },
       {NoItem("885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável [nItem: ", 1)}},
      {"R612_GTINTributavelInvalido",
       "Item4",
       612,
       B,
       [](auto& n, auto&) { Prod(n, 0).cEANTrib = GTINComDigitoErrado; },
       {NoItem("612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: ", 1),
        NoItem("884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: ", 1)}},
      {"R884_PrefixoTributavelInvalido",
       "Item4",
       884,
       B,
       [](auto& n, auto&) { Prod(n, 0).cEANTrib = GTINSemPrefixo; },
       {NoItem("884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: ", 1)}},
      {"R886_SemGTINComercial",
       "Item4",
       886,
       B,
       [](auto& n, auto&) { Prod(n, 0).cEAN = "SEM GTIN"; },
       {NoItem("886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN [nItem: ", 1)}},
      // No GTIN at all is also a taxable unit's GTIN without one.
      {"R889_GTINNaoInformado",
       "Item4",
       889,
       B,
       [](auto& n, auto&) { Prod(n, 0).cEAN = ""; },
       {NoItem("886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN [nItem: ", 1),
        NoItem("889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: ", 1)}},
      {"R889_SemGTINEmBranco",
       "Item4",
       889,
       B,
       [](auto& n, auto&) { Prod(n, 1).cEAN = "   "; },
       {NoItem("889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: ", 2)}},
      {"R879_EscalaSemFabricante",
       "Item4",
       879,
       B,
       [](auto& n, auto&) { Prod(n, 0).CNPJFab = ""; },
       {NoItem("879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado CNPJ do Fabricante "
               "[nItem: ",
               1)}},
      {"R489_CNPJDoFabricante",
       "Item4",
       489,
       B,
       [](auto& n, auto&) { Prod(n, 0).CNPJFab = "33444555000182"; },
       {NoItem("489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: ", 1)}},
      {"R854_GLPEmLitros",
       "Item4",
       854,
       B,
       [](auto& n, auto&) { Prod(n, 1).uTrib = "L"; },
       {NoItem("854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado [nItem: ", 2)}},
      {"R877_FabricadoDepoisDaEmissao",
       "Lote",
       877,
       B,
       [](auto& n, auto&) { Prod(n, 2).rastro.Items(0)->dFab = EncodeDate(2024, 3, 16); },
       {NoItem("877-Rejeição: Data de fabricação maior que a data de processamento [nItem: ", 3)}},
      {"R870_VencidoAntesDeFabricado",
       "Lote",
       870,
       B,
       [](auto& n, auto&) { Prod(n, 2).rastro.Items(0)->dVal = EncodeDate(2024, 1, 9); },
       {NoItem("870-Rejeição: Data de validade incompatível com data de fabricação [nItem: ", 3)}},
      {"R873_MedicamentoSemRastro",
       "Medicamento",
       873,
       B,
       [](auto& n, auto&) { Prod(n, 2).rastro.Clear(); },
       {NoItem("873-Rejeição: Operação com medicamentos e não informado os campos de rastreabilidade [nItem: ", 3)}},
      {"R461_PercentualDeGLPEmOutroProduto",
       "GLP",
       461,
       B,
       [](auto& n, auto&) { Prod(n, 0).comb.pGNn = Currency::FromRaw(1); },
       {NoItem("461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para produto diferente de "
               "GLP [nItem: ",
               1)}},
      {"R855_PercentuaisAbaixoDe100",
       "GLP",
       855,
       B,
       [](auto& n, auto&) { Prod(n, 1).comb.pGNi = Currency::FromRaw(99999); },
       {NoItem("855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi diferente de 100 "
               "[nItem: ",
               2)}},
  };
}

}  // namespace

// Stands outside the unnamed namespace so that it is the function the support header declares and
// other files can call. A new table has to be added here and also given an instantiation below, as
// neither one follows from the other.
std::vector<TCaso> CasosItens() { return Juntar({NCM(), ItemNFCe(), ItemGeral(), Item4()}); }

// Adds nothing to the base class but a name of its own. GoogleTest ties rows to a suite by its
// class, so this keeps the item rows apart from those of the other rule files.
class RegrasItensTest : public TabelaDeRegrasTest {};

// The whole text is compared, so a missing, extra or misplaced line fails the row. Verificar does
// not remake the access key: a row that changes a field the key is built from, such as the series
// or the issue date, must call Rechavear in its own change.
TEST_P(RegrasItensTest, GivesItsRejectionsWithTheItemNumber) { Verificar(); }

// ValuesIn copies the rows, so the temporary vector may go away. NomeDoCaso makes each row's name
// part of the test's name, which must therefore be unique within its table and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(NCM, RegrasItensTest, ::testing::ValuesIn(NCM()), NomeDoCaso);
INSTANTIATE_TEST_SUITE_P(ItemNFCe, RegrasItensTest, ::testing::ValuesIn(ItemNFCe()), NomeDoCaso);
INSTANTIATE_TEST_SUITE_P(Item, RegrasItensTest, ::testing::ValuesIn(ItemGeral()), NomeDoCaso);
// This prefix also covers the rows labelled Lote, Medicamento and GLP, since a test filter sees
// the prefix and the row's name but not the label.
INSTANTIATE_TEST_SUITE_P(Item4, RegrasItensTest, ::testing::ValuesIn(Item4()), NomeDoCaso);

}  // namespace quil::test
