// The settings every document report shares: defaults, the bounds of the
// decimal places, the folder and name of the PDF, and the formatting of
// quantities, unit values and rates under pt-BR and en-US settings, checked
// against python3's format().
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "foundation/runtime/FormatSettings.h"
#include "foundation/util/QuilUtilFiles.h"
#include "nfe/component/QuilDFeReport.h"
#include "tests/common/Oracle.h"

namespace quil {
namespace {

TEST(QuilDFeReport, Defaults) {
  TQuilDFeReport r;
  EXPECT_FALSE(r.FormularioContinuo());
  EXPECT_FALSE(r.UsaSeparadorPathPDF());
  EXPECT_EQ(r.Impressora(), "");
  EXPECT_EQ(r.NumCopias(), 1);
  EXPECT_FALSE(r.MostraSetup());
  EXPECT_TRUE(r.MostraPreview());
  EXPECT_TRUE(r.MostraStatus());
  EXPECT_EQ(r.Logo(), "");
  EXPECT_EQ(r.Usuario(), "");
  EXPECT_EQ(r.Site(), "");
  EXPECT_EQ(r.Email(), "");
  EXPECT_EQ(r.Sistema(), "Projeto Quil");
  EXPECT_EQ(r.MargemInferior(), 8);
  EXPECT_EQ(r.MargemSuperior(), 8);
  EXPECT_EQ(r.MargemEsquerda(), 6);
  // The comparison is exact, which holds for 5.1 only while the margin is kept as a double: the
  // same number held as a float would not be equal.
  EXPECT_EQ(r.MargemDireita(), 5.1);
  EXPECT_FALSE(r.ExpandeLogoMarca());
  EXPECT_EQ(r.NomeDocumento(), "");
  EXPECT_FALSE(r.AlterarEscalaPadrao());
  EXPECT_EQ(r.NovaEscala(), 96);
  EXPECT_EQ(r.ArquivoPDF(), "");
  EXPECT_EQ(r.IndexImpressaoIndividual(), 0);
  EXPECT_EQ(r.IndexImpressaoEventosIndividual(), 0);

  const TCasasDecimais& casas = r.CasasDecimais();
  // With this format the numbers of decimals are used and the masks wait unused. Both forms start
  // out alike, two decimals with thousands separators, so switching to masks without setting one
  // leaves 1234.5 as "1.234,50".
  EXPECT_EQ(casas.Formato(), TDetFormato::tdetInteger);
  EXPECT_EQ(casas.qCom(), 2);
  EXPECT_EQ(casas.vUnCom(), 2);
  EXPECT_EQ(casas.Aliquota(), 2);
  EXPECT_EQ(casas.MaskqCom(), ",0.00");
  EXPECT_EQ(casas.MaskvUnCom(), ",0.00");
  EXPECT_EQ(casas.MaskAliquota(), ",0.00");

  // The sub-component's own values are checked apart from the report's, as the report only gives
  // access to it.
  const TExpandeLogoMarcaConfig& logo = r.ExpandeLogoMarcaConfig();
  EXPECT_EQ(logo.Altura(), 0);
  EXPECT_EQ(logo.Esquerda(), 0);
  EXPECT_EQ(logo.Topo(), 0);
  EXPECT_EQ(logo.Largura(), 0);
  EXPECT_FALSE(logo.Dimensionar());
  EXPECT_TRUE(logo.Esticar());
}

TEST(QuilDFeReport, TheSubComponentsAreOwnedByTheReport) {
  TComponent dono;
  // Created with new because an owner is given: dono frees whatever it still owns when it goes out
  // of scope, which here is the second report.
  auto* r = new TQuilDFeReport(&dono);
  // The lookup goes through the report and not through dono, which shows that the sub-components
  // are registered with the report under these fixed names.
  EXPECT_EQ(r->FindComponent("CasasDecimais"), &r->CasasDecimais());
  EXPECT_EQ(r->FindComponent("ExpandeLogoMarcaConfig"), &r->ExpandeLogoMarcaConfig());
  EXPECT_EQ(r->CasasDecimais().Owner(), r);
  EXPECT_EQ(r->ExpandeLogoMarcaConfig().Owner(), r);
  // Two reports under one owner: the names are the reports' own.
  auto* outro = new TQuilDFeReport(&dono);
  EXPECT_NE(&outro->CasasDecimais(), &r->CasasDecimais());
  delete r;
  // Deleting an owned report by hand takes it off the owner's list, so only the second one is left
  // and dono does not free the first one again.
  EXPECT_EQ(dono.ComponentCount(), 1);
}

TEST(QuilDFeReport, DecimalPlacesStoreTheNearestBound) {
  // The same value goes through all three setters to show their different ranges: 0 to 4 for qCom
  // and Aliquota, 0 to 10 for vUnCom. A value outside is stored as the nearest end, so 7 becomes
  // 4, 7 and 4, 12 becomes 4, 10 and 4, and -5 becomes 0 in each.
  const struct {
    int valor, qCom, vUnCom, Aliquota;
  } casos[] = {
      {-5, 0, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1},   {3, 3, 3, 3},
      {4, 4, 4, 4},  {5, 4, 5, 4},  {7, 4, 7, 4}, {10, 4, 10, 4}, {12, 4, 10, 4},
  };
  for (const auto& c : casos) {
    TQuilDFeReport r;
    TCasasDecimais& casas = r.CasasDecimais();
    casas.SetqCom(c.valor);
    casas.SetvUnCom(c.valor);
    casas.SetAliquota(c.valor);
    EXPECT_EQ(casas.qCom(), c.qCom) << c.valor;
    EXPECT_EQ(casas.vUnCom(), c.vUnCom) << c.valor;
    EXPECT_EQ(casas.Aliquota(), c.Aliquota) << c.valor;
  }
}

TEST(QuilDFeReport, CopiesRefuseNegativesAndMarginsTakeAnyValue) {
  TQuilDFeReport r;
  r.SetNumCopias(3);
  // Here an invalid value is dropped and the earlier 3 stays, whereas the decimal places would
  // store a bound. Zero copies is a valid setting, as the next check shows.
  r.SetNumCopias(-1);
  EXPECT_EQ(r.NumCopias(), 3);
  r.SetNumCopias(0);
  EXPECT_EQ(r.NumCopias(), 0);
  // Only a report being designed refuses a zero margin; this one never is.
  r.SetMargemInferior(0);
  r.SetMargemSuperior(0);
  r.SetMargemEsquerda(0);
  r.SetMargemDireita(0);
  // The defaults 8, 8, 6 and 5.1 are all positive, so a single setter that refused the zero would
  // make the sum differ.
  EXPECT_EQ(r.MargemInferior() + r.MargemSuperior() + r.MargemEsquerda() + r.MargemDireita(), 0);
  r.SetMargemDireita(12.5);
  EXPECT_EQ(r.MargemDireita(), 12.5);
}

// --- PathPDF and NomeDocumento ----------------------------------------------------------

TEST(QuilDFeReport, PathPdfWithoutValueIsTheApplicationsPdfFolder) {
  TQuilDFeReport r;
  // An unset folder is filled in when it is read, as "pdf/" under the application's folder, so the
  // getter does not return an empty text here.
  EXPECT_EQ(r.PathPDF(), ApplicationPath() + "pdf/");
}

TEST(QuilDFeReport, PathPdfAndNomeDocumentoSplitFoldersAndNames) {
  // For PathPDF the value is trimmed, and a last part with an extension is taken as the file name
  // unless a delimiter closes the value: "/tmp/v1.2/" is all folder, "/tmp/x/nota.txt" is split. A
  // value without a folder part leaves the folder as it was. For NomeDocumento a folder part moves
  // to PathPDF, and ".pdf" is added only to a name that is not empty and has no extension, so
  // "nota.v2" stays.
  const struct {
    const char* caso;
    std::vector<std::pair<const char*, std::string>> atribuicoes;  // "PathPDF" or "NomeDocumento", value
    // An empty PathPDF in the table stands for a folder never set, which the check below turns
    // into the application's own.
    std::string PathPDF, NomeDocumento;
  } casos[] = {
      {"a folder", {{"PathPDF", "/tmp/pdfs"}}, "/tmp/pdfs/", ""},
      {"a folder with its delimiter", {{"PathPDF", "/tmp/pdfs/"}}, "/tmp/pdfs/", ""},
      {"blanks around a folder", {{"PathPDF", "  /tmp/pdfs  "}}, "/tmp/pdfs/", ""},
      {"a folder and a PDF name", {{"PathPDF", "/tmp/pdfs/nota.pdf"}}, "/tmp/pdfs/", "nota.pdf"},
      {"a folder and a name of another extension", {{"PathPDF", "/tmp/x/nota.txt"}}, "/tmp/x/", "nota.txt"},
      {"a name alone keeps the folder", {{"PathPDF", "/tmp/a"}, {"PathPDF", "nota.pdf"}}, "/tmp/a/", "nota.pdf"},
      {"an empty value keeps the folder", {{"PathPDF", "/tmp/a"}, {"PathPDF", ""}}, "/tmp/a/", ""},
      {"a blank value keeps the folder", {{"PathPDF", "/tmp/a"}, {"PathPDF", "   "}}, "/tmp/a/", ""},
      {"a later folder replaces the first", {{"PathPDF", "/tmp/a"}, {"PathPDF", "/tmp/b"}}, "/tmp/b/", ""},
      {"a dotted folder with its delimiter", {{"PathPDF", "/tmp/v1.2/"}}, "/tmp/v1.2/", ""},
      {"a name without extension", {{"NomeDocumento", "nota"}}, "", "nota.pdf"},
      {"a name with extension", {{"NomeDocumento", "nota.PDF"}}, "", "nota.PDF"},
      {"a name with a folder", {{"NomeDocumento", "/tmp/docs/nota"}}, "/tmp/docs/", "nota.pdf"},
      {"a name with a folder and extension", {{"NomeDocumento", "/tmp/docs/n.pdf"}}, "/tmp/docs/", "n.pdf"},
      {"a dotted name gets no second extension", {{"NomeDocumento", "nota.v2"}}, "", "nota.v2"},
      {"an empty name stays empty", {{"NomeDocumento", "nota"}, {"NomeDocumento", ""}}, "", ""},
      {"a folder alone as name", {{"NomeDocumento", "/tmp/docs/"}}, "/tmp/docs/", ""},
      {"the name survives a later folder", {{"NomeDocumento", "nota"}, {"PathPDF", "/tmp/c"}}, "/tmp/c/", "nota.pdf"},
  };
  for (const auto& c : casos) {
    TQuilDFeReport r;
    // The assignments run in the order written, since the rows with two of them are about what the
    // second leaves of the first.
    for (const auto& [propriedade, valor] : c.atribuicoes) {
      // The conversion to std::string compares the text; two const char pointers would compare
      // addresses.
      if (std::string(propriedade) == "PathPDF")
        r.SetPathPDF(valor);
      else
        r.SetNomeDocumento(valor);
    }
    EXPECT_EQ(r.PathPDF(), c.PathPDF.empty() ? ApplicationPath() + "pdf/" : c.PathPDF) << c.caso;
    EXPECT_EQ(r.NomeDocumento(), c.NomeDocumento) << c.caso;
  }
}

TEST(QuilDFeReport, PathPdfRoundTrips) {
  TQuilDFeReport r;
  r.SetPathPDF("/tmp/pdfs/nota.pdf");
  TQuilDFeReport copia;
  // Either setter can change both properties, so the values are carried over one at a time: the
  // folder as read ends in its delimiter and cannot be mistaken for a name, and the name then
  // arrives without a folder.
  copia.SetPathPDF(r.PathPDF());
  copia.SetNomeDocumento(r.NomeDocumento());
  EXPECT_EQ(copia.PathPDF(), "/tmp/pdfs/");
  EXPECT_EQ(copia.NomeDocumento(), "nota.pdf");
  // The folder and the name joined give the value set first.
  EXPECT_EQ(copia.PathPDF() + copia.NomeDocumento(), "/tmp/pdfs/nota.pdf");
  // The joined path given to the other setter must lead to the same folder and name, so a full
  // path may go through either property.
  copia.SetNomeDocumento(copia.PathPDF() + copia.NomeDocumento());
  EXPECT_EQ(copia.PathPDF() + copia.NomeDocumento(), "/tmp/pdfs/nota.pdf");
}

TEST(QuilDFeReport, TheBaseSeparatorLeavesThePathAsItIs) {
  TQuilDFeReport r;
  EXPECT_EQ(r.GetSeparadorPathPDF("/tmp/x"), "/tmp/x");
  r.SetPathPDF("/tmp/x");
  // In the base class the switch adds no folder of its own; the only change to the value set is
  // the closing delimiter.
  r.SetUsaSeparadorPathPDF(true);
  EXPECT_EQ(r.PathPDF(), "/tmp/x/");
}

// --- Formatting -------------------------------------------------------------------------

std::string Repr(double valor) {
  // Called without a precision, to_chars writes the shortest text that reads back as the same
  // double, so Python's float() gets the very value the report formats. That text fits well within
  // 64 characters. No terminator is written, hence the string built from the two pointers.
  char buffer[64];
  const auto fim = std::to_chars(buffer, buffer + sizeof buffer, valor);
  return std::string(buffer, fim.ptr);
}

// Each argument "value|format": python3's format(value, format) with the
// separators swapped into the Brazilian ones; a format 'g' gives the general
// form of the value with 15 digits and the decimal separator of the settings
// named by the first argument.
constexpr std::string_view kOracle = R"(
import sys
decimal = sys.argv[1]
for arg in sys.argv[2:]:
    valor, formato = arg.split('|')
    v = float(valor)
    if formato == 'g':
        print(('%.15g' % v).replace('.', decimal))
    else:
        print(format(v, formato).replace(',', '_').replace('.', ',').replace('_', '.'))
)";

// One Python run serves the whole list. The decimal separator goes first, then one argument for
// each case, and the output has one line for each case in the same order, so the callers match
// them by index.
std::vector<std::string> Oraculo(const std::vector<std::pair<double, std::string>>& casos, char decimal) {
  std::vector<std::string> args{std::string(1, decimal)};
  for (const auto& [valor, formato] : casos) args.push_back(Repr(valor) + "|" + formato);
  return test::Lines(test::RunPython(kOracle, args).Output);
}

// The python format of the mask FloatMask(n, True) makes.
std::string FormatoDeCasas(int casas) { return casas == 0 ? ".0f" : ",." + std::to_string(casas) + "f"; }

// Values with no tie at any cut used below.
const double kValores[] = {
    0,          1,       3,         0.1,          1.23456,  12.3,        999.994, 1234.5678, 1234567.8912, 0.0001234,
    98765.4321, -1.2345, -1234.567, 5.5555555551, 0.333333, 2.718281828, 100,     1000000,   7.0000000001};

// The parameter is true for en-US and false for pt-BR. Each test runs under both to tell apart
// what follows the settings in force from what is always printed with Brazilian separators.
class QuilDFeReportFormatacao : public ::testing::TestWithParam<bool> {
protected:
  // pt-BR or en-US settings for the whole test.
  QuilDFeReportFormatacao()
      : FSettings(GetParam() ? TFormatSettings::EnUS() : TFormatSettings::PtBR()), FDecimal(GetParam() ? '.' : ',') {}

  // A member and not a local of the constructor, so the settings last through the test body; gtest
  // makes a new fixture for every test.
  ScopedFormatSettings FSettings;
  // Matters only for the oracle's 'g' format; the fixed formats come out with a decimal comma
  // under either settings.
  char FDecimal;
};

TEST_P(QuilDFeReportFormatacao, ByNumberOfDecimals) {
  // Covers the whole range of vUnCom. Quantities and rates stop at 4, so from 5 on only unit
  // values are compared.
  for (int casas = 0; casas <= 10; ++casas) {
    TQuilDFeReport r;
    r.CasasDecimais().SetqCom(casas);
    r.CasasDecimais().SetvUnCom(casas);
    r.CasasDecimais().SetAliquota(casas);
    std::vector<std::pair<double, std::string>> casos;
    // No decimals also means no thousands separator: 1234.5678 is expected as "1235" for 0 places
    // but as "1.234,6" for 1.
    for (double v : kValores) casos.emplace_back(v, FormatoDeCasas(casas));
    const auto esperado = Oraculo(casos, FDecimal);
    // This has to stop the test: if the Python run failed and gave fewer lines, the loop below
    // would read past the end of esperado.
    ASSERT_EQ(esperado.size(), casos.size());
    for (size_t i = 0; i < casos.size(); ++i) {
      const double v = casos[i].first;
      EXPECT_EQ(r.FormatarValorUnitario(v), esperado[i]) << casas << " " << v;
      // Quantities and rates go to four decimals at most.
      const int limitadas = std::min(casas, 4);
      if (limitadas == casas) {
        // The true forces decimals on whole quantities as well; without it 3 would print as "3"
        // and not match the oracle.
        EXPECT_EQ(r.FormatarQuantidade(v, true), esperado[i]) << casas << " " << v;
        EXPECT_EQ(r.FormatarAliquota(v), esperado[i]) << casas << " " << v;
      }
    }
  }
}

TEST_P(QuilDFeReportFormatacao, ByMask) {
  // A comma anywhere before the decimals turns on grouping, so ",0.00" and "#,##0.00" give the
  // same text and "0.00" prints 1234567.8912 as "1234567,89". The mask ",0" groups although it has
  // no decimals, unlike a count of 0 decimal places.
  const struct {
    const char* mascara;
    const char* formato;
  } mascaras[] = {{",0.00", ",.2f"}, {",0.000", ",.3f"}, {"0.00", ".2f"},      {",0.0000", ",.4f"},
                  {"0.0", ".1f"},    {",0", ",.0f"},     {"#,##0.00", ",.2f"}, {",0.0000000000", ",.10f"}};
  for (const auto& m : mascaras) {
    TQuilDFeReport r;
    TCasasDecimais& casas = r.CasasDecimais();
    casas.SetFormato(TDetFormato::tdetMascara);
    // The number of decimals no longer counts.
    casas.SetqCom(0);
    casas.SetvUnCom(0);
    casas.SetAliquota(0);
    casas.SetMaskqCom(m.mascara);
    casas.SetMaskvUnCom(m.mascara);
    casas.SetMaskAliquota(m.mascara);
    std::vector<std::pair<double, std::string>> casos;
    for (double v : kValores) casos.emplace_back(v, m.formato);
    const auto esperado = Oraculo(casos, FDecimal);
    ASSERT_EQ(esperado.size(), casos.size());
    for (size_t i = 0; i < casos.size(); ++i) {
      const double v = casos[i].first;
      EXPECT_EQ(r.FormatarQuantidade(v, true), esperado[i]) << m.mascara << " " << v;
      EXPECT_EQ(r.FormatarValorUnitario(v), esperado[i]) << m.mascara << " " << v;
      EXPECT_EQ(r.FormatarAliquota(v), esperado[i]) << m.mascara << " " << v;
    }
  }
}

TEST_P(QuilDFeReportFormatacao, WholeQuantitiesPrintPlainUnlessForced) {
  TQuilDFeReport r;
  r.CasasDecimais().SetqCom(3);
  std::vector<std::pair<double, std::string>> casos;
  for (double v : kValores) {
    // The cast cuts towards zero, so -1.2345 leaves -0.2345 and does not count as a positive
    // fraction, while 0.1 does. The cast needs values that fit a long long, as all of kValores do.
    const bool fracaoPositiva = v - static_cast<double>(static_cast<long long>(v)) > 0;
    // Only a positive fraction gets the three decimals; anything else is expected in plain form,
    // without grouping and with the separator of the settings: -1234.567 is "-1234.567" under
    // en-US and "-1234,567" under pt-BR.
    casos.emplace_back(v, fracaoPositiva ? ",.3f" : "g");
  }
  const auto esperado = Oraculo(casos, FDecimal);
  ASSERT_EQ(esperado.size(), casos.size());
  for (size_t i = 0; i < casos.size(); ++i)
    EXPECT_EQ(r.FormatarQuantidade(casos[i].first, false), esperado[i]) << casos[i].first;

  EXPECT_EQ(r.FormatarQuantidade(3, false), "3");
  // Expected with a comma under en-US as well: the formatted form ignores the settings in force,
  // and only the plain form follows them.
  EXPECT_EQ(r.FormatarQuantidade(3, true), "3,000");
  EXPECT_EQ(r.FormatarQuantidade(1234567, false), "1234567");
  // Forcing brings both the decimals and the thousands separators, which the plain form just above
  // has neither of.
  EXPECT_EQ(r.FormatarQuantidade(1234567, true), "1.234.567,000");
  // A negative fraction is no positive fraction: the plain text of the settings.
  EXPECT_EQ(r.FormatarQuantidade(-2.5, false), std::string("-2") + FDecimal + "5");
  EXPECT_EQ(r.FormatarQuantidade(-2.5, true), "-2,500");
  // Unit values and rates are always formatted.
  EXPECT_EQ(r.FormatarValorUnitario(3), "3,00");
  // Neither of these two methods has a switch for the plain form, so a whole value still shows the
  // two default decimals.
  EXPECT_EQ(r.FormatarAliquota(18), "18,00");
}

// The values have to agree with the constructor of the fixture, where false selects pt-BR and true
// en-US.
INSTANTIATE_TEST_SUITE_P(Configuracoes, QuilDFeReportFormatacao, ::testing::Values(false, true),
                         [](const auto& parametro) {
                           // gtest accepts only letters, digits and underscores in these names and
                           // needs them to be unique, so "pt-BR" with its hyphen would not do.
                           return parametro.param ? std::string("EnUS") : std::string("PtBR");
                         });

}  // namespace
}  // namespace quil
