// Every invoice of the stand-in server's demo database reaches the model,
// with the net value the database keeps beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "foundation/runtime/DateTime.h"
#include "server/CloudDatabase.h"
#include "server/DemoDatabase.h"
#include "tests/nfe/component/ReaderTestSupport.h"

namespace quil::test {
namespace {

// Columns are read by position, number, XML and value in that order, and the trace names the
// invoice in each failure below.
TEST(DemoInvoices, EveryInvoiceReadsWithItsValue) {
  TempDir pasta;
  const std::string arquivo = pasta.File("cloud.db");
  CreateDemoDatabase(arquivo, EncodeDate(2024, 3, 31));
  TCloudDatabase banco(arquivo);
  const TCloudDataSet notas =
      banco.Select("SELECT AD_NUMERO, AD_XML, AD_VALOR FROM VOQ_SAD WHERE AD_NUMERO LIKE 'NFe%' ORDER BY LANC");
  // An empty result would pass the loop without one check, so 50 rows or fewer stop the test here.
  ASSERT_GT(notas.Rows.size(), 50u);
  for (const TCloudRow& linha : notas.Rows) {
    const std::string& numero = std::get<std::string>(linha[0]);
    SCOPED_TRACE(numero);
    TNFe nfe;
    ASSERT_NO_THROW(EXPECT_TRUE(ReadInto(nfe, std::get<std::string>(linha[1]))));
    EXPECT_EQ(nfe.infNFe.ID, numero);
    EXPECT_EQ(nfe.procNFe.cStat, 100);
    // The query keeps numbers starting with NFe, so dropping three characters leaves the bare key.
    EXPECT_EQ(nfe.procNFe.chNFe, numero.substr(3));
    EXPECT_GT(nfe.Det.Count(), 0);
    ASSERT_EQ(nfe.pag.Count(), 1);
    const double valor = std::get<double>(linha[2]);
    // Half a cent of tolerance absorbs binary rounding, while 10.00 against 10.01 still fails.
    EXPECT_NEAR(nfe.Total.ICMSTot.vNF.ToDouble(), valor, 0.005);
    EXPECT_EQ(nfe.pag[0]->vPag, nfe.Total.ICMSTot.vNF);
    EXPECT_FALSE(nfe.signature.SignatureValue.empty());
  }
}

}  // namespace
}  // namespace quil::test
