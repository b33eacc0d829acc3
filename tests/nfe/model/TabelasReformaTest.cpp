/*
 * Checks the functions that turn enum members into text codes and back. TabelaB wraps a type's two
 * functions in a TabelaArray that deals in plain int ordinals, so enums of different types share
 * one parameterized suite. One suite test walks the code list in both directions; the other feeds
 * near misses and expects an exception with an exact text. Two plain tests then pin a code that
 * stands out of numeric order and ordinals past the last member.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/util/QuilBase.h"
#include "nfe/model/Conversao.h"
#include "nfe/model/ConversaoReforma.h"

namespace quil {
namespace {

// The codes of each type in member order: the code of the ordinal i is
// Codigos[i].
struct TabelaArray {
  std::string Nome;
  std::function<std::string(int)> ParaTexto;
  std::function<int(std::string_view)> ParaValor;
  std::vector<std::string> Codigos;
};

// The lambdas capture the two function pointers by value, so the table stays usable after this
// call returns.
template <typename E>
TabelaArray TabelaB(std::string nome, std::string (*paraTexto)(E), E (*paraValor)(std::string_view),
                    std::vector<std::string> codigos) {
  // The cast to E checks no range; the ordinal reaches the converter as given.
  return {std::move(nome), [paraTexto](int o) { return paraTexto(static_cast<E>(o)); },
          [paraValor](std::string_view s) { return static_cast<int>(Ordinal(paraValor(s))); }, std::move(codigos)};
}

std::ostream& operator<<(std::ostream& os, const TabelaArray& t) { return os << t.Nome; }

class TabelaEstiloB : public testing::TestWithParam<TabelaArray> {};

TEST_P(TabelaEstiloB, EveryMemberConvertsBothWays) {
  const TabelaArray& t = GetParam();
  for (std::size_t i = 0; i < t.Codigos.size(); ++i) {
    EXPECT_EQ(t.ParaTexto(static_cast<int>(i)), t.Codigos[i]) << i;
    EXPECT_EQ(t.ParaValor(t.Codigos[i]), static_cast<int>(i)) << '"' << t.Codigos[i] << '"';
  }
}

TEST_P(TabelaEstiloB, AnythingElseRaisesWithTheTypesMessage) {
  const TabelaArray& t = GetParam();
  // Neither text is a code of any table here: the codes are digits, at most six long.
  std::vector<std::string> invalidos{"x", "99999999"};
  for (const std::string& c : t.Codigos) {
    // The converter must compare the whole text without trimming. For the empty code this yields a
    // lone blank, which must raise too.
    invalidos.push_back(" " + c);
    invalidos.push_back(c + " ");
    if (c.size() > 1) invalidos.push_back(c.substr(1));  // "000" is not "00"
  }
  // Empty text is a valid code for the types whose list starts with "", so it counts as invalid
  // only for the others, here TtpEnteGov.
  if (t.Codigos.front() != "") invalidos.push_back("");
  for (const std::string& texto : invalidos) {
    // A variant that happens to be a listed code would convert rightly, so it is no failure.
    if (std::find(t.Codigos.begin(), t.Codigos.end(), texto) != t.Codigos.end()) continue;
    try {
      t.ParaValor(texto);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << '"' << texto << "\" converted";
    } catch (const EQuilException& e) {
      // The message repeats the text as passed, added blanks included.
      EXPECT_EQ(e.Message(), "Valor string inválido para " + t.Nome + ": " + texto);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tabelas, TabelaEstiloB,
    testing::ValuesIn(std::vector<TabelaArray>{
        TabelaB<TtpGuia>("TtpGuia", TtpGuiaToStr, StrToTtpGuia, {"", "1", "2", "3", "4", "5", "6", "7"}),
        TabelaB<TtpNFDebito>("TtpNFDebito", tpNFDebitoToStr, StrTotpNFDebito, {"", "01", "02", "03", "04", "05"}),
        TabelaB<TtpNFCredito>("TtpNFCredito", tpNFCreditoToStr, StrTotpNFCredito, {"", "01"}),
        TabelaB<TCSTIS>("TCSTIS", CSTISToStr, StrToCSTIS, {"", "000"}),
        TabelaB<TcClassTribIS>("TcClassTribIS", cClassTribISToStr, StrTocClassTribIS, {"", "000001"}),
        TabelaB<TtpEnteGov>("TtpEnteGov", tpEnteGovToStr, StrTotpEnteGov, {"1", "2", "3", "4"}),
        TabelaB<TCSTIBSCBS>("TCSTIBSCBS", CSTIBSCBSToStr, StrToCSTIBSCBS,
                            {"", "000", "010", "011", "200", "210", "220", "221", "400", "410", "510", "550", "620",
                             "800", "810", "820"}),
        TabelaB<TcClassTrib>(
            "TcClassTrib", cClassTribToStr, StrTocClassTrib,
            {"",       "000001", "000002", "000003", "000004", "010001", "011001", "011002", "011003", "011004",
             "011005", "200001", "200002", "200003", "200004", "200005", "200006", "200007", "200008", "200009",
             "200010", "200011", "200012", "200013", "200014", "200015", "200016", "200017", "200018", "200019",
             "200020", "200021", "200022", "200023", "200024", "200025", "200026", "200027", "200028", "200029",
             "200030", "200031", "200032", "200033", "200034", "200035", "200036", "200037", "200038", "200039",
             "200040", "200041", "200042", "200043", "200044", "200045", "200046", "200047", "200048", "200049",
             "200450", "200051", "200052", "210001", "210002", "210003", "220001", "220002", "220003", "221001",
             "400001", "410001", "410002", "410003", "410004", "410005", "410006", "410007", "410008", "410009",
             "410010", "410011", "410012", "410013", "410014", "410015", "410016", "410017", "410018", "410019",
             "410020", "510001", "510002", "550001", "550002", "550003", "550004", "550005", "550006", "550007",
             "550008", "550009", "550010", "550011", "550012", "550013", "550014", "550015", "550016", "550017",
             "550018", "550019", "550020", "620001", "620002", "620003", "620004", "620005", "800001", "800002",
             "810001", "820001", "820002", "820003", "820004", "820005"}),
        TabelaB<TcCredPres>("TcCredPres", cCredPresToStr, StrTocCredPres, {"", "00"}),
    }),
    [](const auto& test) { return test.param.Nome; });

TEST(TabelaEstiloB, ClassTribHoldsTheMovedCodeInItsPlace) {
  // The list runs 200049, 200450, 200051. With "" at ordinal 0 and 200001 at 11, 200049 has 59 and
  // this code 60, so sorting the list would shift ordinals.
  EXPECT_EQ(StrTocClassTrib("200450"), TcClassTrib::ct200450);
  EXPECT_EQ(Ordinal(TcClassTrib::ct200450), 60u);
  EXPECT_EQ(cClassTribToStr(TcClassTrib::ct200051), "200051");
  EXPECT_THROW(StrTocClassTrib("200050"), EQuilException);
  // The empty code plus 125 numbered ones, as many as the table above lists.
  EXPECT_EQ(TcClassTribArrayStrings.size(), 126u);
}

TEST(TabelaEstiloB, AnOrdinalPastTheLastMemberWritesNothing) {
  // The eight codes have ordinals 0 to 7, so 8 is the first one past the end.
  EXPECT_EQ(TtpGuiaToStr(static_cast<TtpGuia>(8)), "");
  EXPECT_EQ(cClassTribToStr(NaoInformado<TcClassTrib>), "");
}

}  // namespace
}  // namespace quil
