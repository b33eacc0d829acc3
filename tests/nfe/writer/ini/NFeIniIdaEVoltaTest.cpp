// Round trips over the writer's fixtures and the sample documents, under the
// pt-BR and the en-US format settings: an exported text read into a new
// document and exported again gives the same bytes; a document read from XML
// and carried through an INI text writes the same XML again, but for the
// losses the format is known for, listed below.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/nfe/writer/WriterFixtures.h"
#include "tests/nfe/writer/ini/IniTestSupport.h"

namespace quil::test {
namespace {

// What an INI text does not carry, or carries one way only; the expected
// XML is written from the document with these taken away.
void AplicarPerdas(TNFe& NFe) {
  // Pick-up and delivery: written only with a tax number and read only with
  // a street; the name, postcode, country, phone, e-mail and state
  // registration are read but not written.
  for (TLocal* local : {static_cast<TLocal*>(&NFe.Retirada), static_cast<TLocal*>(&NFe.Entrega)}) {
    if (local->CNPJCPF.empty() || local->xLgr.empty()) {
      *local = TLocal();
      continue;
    }
    local->xNome.clear();
    local->CEP = 0;
    local->cPais = 1058;
    local->xPais = "BRASIL";
    local->fone.clear();
    local->Email.clear();
    local->IE.clear();
  }
  // The exit time of the older layouts is read but not written.
  NFe.Ide.hSaiEnt = 0;
  // The authorisation is written for information and never read.
  NFe.procNFe = TProcNFe();
  // A purchase is written only with its commitment note.
  if (NFe.compra.xNEmp.empty()) NFe.compra = TCompra();
  // Medicines below 4.00 are written without their product code and
  // exemption, and read only in the 4.00 shape.
}

// The signature is no part of the INI text: the new document gets the
// original's placeholders.
void CopiarAssinatura(const TNFe& De, TNFe& Para) { Para.signature.Assign(De.signature); }

// The lines that differ between two XML texts, an element per line, for
// the messages of failed comparisons.
std::string Diferenca(const std::string& Esperado, const std::string& Obtido) {
  static constexpr std::string_view kScript = R"(
import difflib, sys
a, b = sys.stdin.read().split('\0')
def lines(x): return x.replace('><', '>\n<').splitlines()
sys.stdout.write('\n'.join(difflib.unified_diff(lines(a), lines(b), lineterm='', n=1)))
)";
  return RunPython(kScript, {}, WithInput(Esperado + std::string(1, '\0') + Obtido)).Output;
}

std::string ImportarEExportar(const std::string& Texto, const TConfigLeitor& Config, TNFe& Lido) {
  LerIniEm(Lido, Texto, Config);
  Escrever(Lido, OpcoesDasFixtures);
  TNFeIniWriter escritor(Lido);
  return escritor.GravarIni();
}

TConfigLeitor ConfigDe(const TNFe& NFe) {
  TConfigLeitor config;
  config.VersaoDF = NFe.infNFe.Versao >= 4 ? TqmtVersaoDF::ve400 : TqmtVersaoDF::ve310;
  return config;
}

// --- Fixtures -----------------------------------------------------------------------------------

class IdaEVoltaFixture : public WriterEnvironment, public testing::WithParamInterface<std::tuple<TFixture, TRegional>> {
protected:
  IdaEVoltaFixture() : FRegional(std::get<1>(GetParam()).Settings) {}
  const TFixture& Fixture() const { return std::get<0>(GetParam()); }

private:
  ScopedFormatSettings FRegional;
};

TEST_P(IdaEVoltaFixture, ExportarImportarExportarDaOsMesmosBytes) {
  TNFe original;
  EscreverFixture(Fixture(), original);
  TNFeIniWriter escritor(original);
  const std::string texto = escritor.GravarIni();
  TNFe lido;
  CopiarAssinatura(original, lido);
  const std::string denovo = ImportarEExportar(texto, ConfigDe(original), lido);
  EXPECT_EQ(denovo, SemSecao(texto, "procNFe"));
  EXPECT_EQ(lido.infNFe.ID, original.infNFe.ID);
}

TEST_P(IdaEVoltaFixture, XmlPeloIniDaOMesmoXmlValido) {
  TNFe primeiro;
  const TEscrita escrita = EscreverFixture(Fixture(), primeiro);
  TNFe doXml;
  ASSERT_TRUE(ReadInto(doXml, escrita.Xml));
  TNFeIniWriter escritor(doXml);
  const std::string texto = escritor.GravarIni();
  TNFe lido;
  CopiarAssinatura(doXml, lido);
  LerIniEm(lido, texto, ConfigDe(doXml));
  const TEscrita refeita = Escrever(lido, OpcoesDasFixtures);
  AplicarPerdas(doXml);
  const std::string esperada = Escrever(doXml, OpcoesDasFixtures).Xml;
  EXPECT_EQ(refeita.Xml, esperada) << Diferenca(esperada, refeita.Xml);
  if (Fixture().Esquema.starts_with("nfe_")) {
    EXPECT_EQ(ErrosDeEsquema(refeita.Xml, Fixture().Pacote, Fixture().Esquema), "");
  }
}

std::vector<TFixture> Fixtures400() {
  std::vector<TFixture> f;
  for (const TFixture& fixture : Fixtures())
    if (fixture.Esquema.find("v4.00") != std::string::npos) f.push_back(fixture);
  return f;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IdaEVoltaFixture,
                         testing::Combine(testing::ValuesIn(Fixtures400()), testing::ValuesIn(Regionais())),
                         [](const testing::TestParamInfo<std::tuple<TFixture, TRegional>>& p) {
                           return std::get<0>(p.param).Nome + "_" + std::get<1>(p.param).Nome;
                         });

// --- Sample documents ---------------------------------------------------------------------------

class IdaEVoltaAmostra : public WriterEnvironment,
                         public testing::WithParamInterface<std::tuple<std::string, TRegional>> {
protected:
  IdaEVoltaAmostra() : FRegional(std::get<1>(GetParam()).Settings) {}
  std::string Amostra() const { return ReadFile(SampleFile(std::get<0>(GetParam()))); }

private:
  ScopedFormatSettings FRegional;
};

TEST_P(IdaEVoltaAmostra, XmlPeloIniEDeVoltaAoIni) {
  TNFe doXml;
  ASSERT_TRUE(ReadInto(doXml, Amostra()));
  // Written once for an access key of its own: some samples carry a key
  // that does not match their fields.
  Escrever(doXml);
  TNFeIniWriter escritor(doXml);
  const std::string texto = escritor.GravarIni();
  EXPECT_EQ(ConfigParser(texto), VisaoDoTexto(texto));

  TNFe lido;
  CopiarAssinatura(doXml, lido);
  const std::string denovo = ImportarEExportar(texto, ConfigDe(doXml), lido);
  EXPECT_EQ(denovo, SemSecao(texto, "procNFe"));
  EXPECT_EQ(lido.infNFe.ID, doXml.infNFe.ID);

  AplicarPerdas(doXml);
  const std::string esperada = Escrever(doXml).Xml;
  const std::string refeita = Escrever(lido).Xml;
  EXPECT_EQ(refeita, esperada) << Diferenca(esperada, refeita);
}

// nfe_4.0.xml is left out: its emitter's tax number has wrong check digits,
// so no valid access key can be made for it and the export refuses it.
INSTANTIATE_TEST_SUITE_P(Samples, IdaEVoltaAmostra,
                         testing::Combine(testing::Values("nfce.xml", "nfe_layout4.xml", "nfe_layout4_com_prot.xml"),
                                          testing::ValuesIn(Regionais())),
                         [](const testing::TestParamInfo<std::tuple<std::string, TRegional>>& p) {
                           std::string nome = std::get<0>(p.param).substr(0, std::get<0>(p.param).find('.'));
                           for (char& c : nome)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return nome + "_" + std::get<1>(p.param).Nome;
                         });

// --- INI texts read, exported and read again --------------------------------------------------

// A text read into a document and exported (XML, then INI); the INI read
// into a new document exports the same INI and the same XML.
struct TIdaEVolta {
  std::string Nome;
  std::string Ini;
};
std::ostream& operator<<(std::ostream& os, const TIdaEVolta& c) { return os << c.Nome; }

class IdaEVoltaIni : public WriterEnvironment, public testing::WithParamInterface<TIdaEVolta> {};

TEST_P(IdaEVoltaIni, AExportacaoLidaExportaOMesmo) {
  TNFe primeiro;
  LerIniEm(primeiro, GetParam().Ini);
  const std::string xml = Escrever(primeiro).Xml;
  const std::string ini = TNFeIniWriter(primeiro).GravarIni();
  TNFe segundo;
  LerIniEm(segundo, ini);
  const std::string xmlDeNovo = Escrever(segundo).Xml;
  EXPECT_EQ(TNFeIniWriter(segundo).GravarIni(), ini);
  EXPECT_EQ(xmlDeNovo, xml) << Diferenca(xml, xmlDeNovo);
}

const std::string kEmitente = "[Emitente]\nCNPJ=06157250000116\nUF=SP\n[Produto001]\ncProd=A\n";

INSTANTIATE_TEST_SUITE_P(Textos, IdaEVoltaIni,
                         testing::Values(
                             // A situation that is no code reads as the empty code, which the
                             // writer writes empty, in a section that must still be read.
                             TIdaEVolta{"CSTQueNaoECodigo", kEmitente + "[ICMS001]\nCST=0\n"},
                             TIdaEVolta{"CSTQueNaoECodigoComValores",
                                        kEmitente + "[ICMS001]\nCST=1\nvBC=10\npICMS=18\nvICMS=1,8\n"},
                             TIdaEVolta{"CSOSNQueNaoECodigo", kEmitente + "[ICMS001]\nCST=\nCSOSN=99\n"},
                             TIdaEVolta{"CSTVazioECSOSN", kEmitente + "[ICMS001]\nCST=\nCSOSN=102\n"}),
                         [](const testing::TestParamInfo<TIdaEVolta>& p) { return p.param.Nome; });

}  // namespace
}  // namespace quil::test
