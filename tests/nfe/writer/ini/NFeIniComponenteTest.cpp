// The document component with the real converters plugged in: importing an
// INI text makes a document whose XML is generated at once, with the
// configured codes as the defaults of what the text leaves out, and the
// export of the collection is the writer's text with the configured
// line-break substitute.
#include <gtest/gtest.h>

#include <string>

#include "foundation/util/QuilUtilDateTime.h"
#include "nfe/component/Configuracoes.h"
#include "nfe/component/ConfiguracoesNFe.h"
#include "nfe/component/NotaFiscal.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/writer/ini/ConversoresNFe.h"
#include "tests/nfe/writer/WriterFixtures.h"
#include "tests/nfe/writer/ini/IniTestSupport.h"

namespace quil::test {
namespace {

class ComponenteIni : public WriterEnvironment {
protected:
  ComponenteIni() { InstalarConversoresNFe(FComponente); }
  TQuilNFe FComponente;
};

TEST_F(ComponenteIni, ImportaGeraOXmlEExportaOMesmoTexto) {
  TNFe nfe;
  NFe400Completa(nfe);
  nfe.InfAdic.infCpl = "LINHA 1\r\nLINHA 2";
  const std::string texto = ExportarIni(nfe);

  TNotasFiscais& notas = FComponente.NotasFiscais();
  EXPECT_EQ(notas.GerarIni(), "");
  ASSERT_TRUE(notas.LoadFromIni(texto));
  ASSERT_EQ(notas.Count(), 1);
  const NotaFiscal& nota = notas.Items(0);
  EXPECT_EQ(nota.NFe().infNFe.ID, nfe.infNFe.ID);
  EXPECT_NE(nota.XML().find("Id=\"" + nfe.infNFe.ID + "\""), std::string::npos);
  EXPECT_EQ(notas.GerarIni(), SemSecao(texto, "procNFe"));

  notas.Items(0).NFe().InfAdic.infCpl = "LINHA 1\r\nLINHA 2";
  FComponente.Configuracoes()->WebServices()->SetQuebradeLinha(";");
  EXPECT_EQ(Secao(notas.GerarIni(), "DadosAdicionais")[1], "infCpl=LINHA 1;LINHA 2");
}

TEST_F(ComponenteIni, CodigosConfiguradosSaoOsPadroes) {
  FComponente.Configuracoes()->Geral()->SetVersaoDF(TqmtVersaoDF::ve310);
  FComponente.Configuracoes()->WebServices()->SetAmbiente(TqmtTipoAmbiente::taProducao);
  FComponente.Configuracoes()->Geral()->SetFormaEmissao(TqmtTipoEmissao::teContingencia);
  ASSERT_TRUE(FComponente.NotasFiscais().LoadFromIni("[Identificacao]\nnNF=12\n"));
  const TNFe& nfe = FComponente.NotasFiscais().Items(0).NFe();
  EXPECT_EQ(nfe.infNFe.Versao, 3.1);
  EXPECT_EQ(nfe.Ide.tpAmb, TqmtTipoAmbiente::taProducao);
  EXPECT_EQ(nfe.Ide.tpEmis, TqmtTipoEmissao::teContingencia);
  EXPECT_EQ(nfe.Ide.nNF, 12);
}

TEST_F(ComponenteIni, FalhaDeixaALeituraSemGerarOXml) {
  const std::string texto = "[Identificacao]\nnNF=12\ndhEmi=talvez\n";
  EXPECT_EQ(MessageOf([&] { FComponente.NotasFiscais().LoadFromIni(texto); }),
            MessageOf([] { StringToDateTime("talvez"); }));
  ASSERT_EQ(FComponente.NotasFiscais().Count(), 1);
  EXPECT_EQ(FComponente.NotasFiscais().Items(0).NFe().Ide.nNF, 12);
  EXPECT_EQ(FComponente.NotasFiscais().Items(0).XML(), "");
}

}  // namespace
}  // namespace quil::test
