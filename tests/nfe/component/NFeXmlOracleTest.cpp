// Every fixture read into a model must agree, field by field, with what an
// lxml script works out from the same document: the fields the document
// decides take the script's values, every other field keeps its default.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "nfe/model/ConversaoDFe.h"
#include "nfe/model/ConversaoImpostos.h"
#include "nfe/model/ConversaoNFe.h"
#include "nfe/model/ConversaoReforma.h"
#include "tests/common/Oracle.h"
#include "tests/nfe/component/ReaderTestSupport.h"

namespace quil::test {
namespace {

using TConversao = std::function<int(std::string_view)>;

// Both overloads erase the enum type to int, so that one map can hold converters of unrelated
// enums. The success flag is dropped here: a code the table does not know is expected as whatever
// the converter returns for it.
template <class E>
TConversao Conversao(E (*f)(bool&, std::string_view)) {
  return [f](std::string_view s) {
    bool ok = false;
    return static_cast<int>(f(ok, s));
  };
}

// The conversions of the tax-reform codes have no success flag.
template <class E>
TConversao Conversao(E (*f)(std::string_view)) {
  return [f](std::string_view s) { return static_cast<int>(f(s)); };
}

// The stringized name is the key, so the script must spell a converter exactly as the function is
// spelled here. Overload resolution picks the wrapper with or without the flag.
#define QUIL_CONVERSAO(f) \
  { #f, Conversao(f) }

// The code conversions the script names, by name.
const std::map<std::string, TConversao>& Conversoes() {
  // Built once, on the first call, and returned by reference. Esperado depends on this when it
  // compares an iterator from one call with the end taken from another.
  static const std::map<std::string, TConversao> conversoes = {
      QUIL_CONVERSAO(StrToTpAmb),
      QUIL_CONVERSAO(StrToIndpag),
      QUIL_CONVERSAO(StrToTpNF),
      QUIL_CONVERSAO(StrToDestinoOperacao),
      QUIL_CONVERSAO(StrToTpImp),
      QUIL_CONVERSAO(StrToTpEmis),
      QUIL_CONVERSAO(StrToFinNFe),
      QUIL_CONVERSAO(StrToConsumidorFinal),
      QUIL_CONVERSAO(StrToPresencaComprador),
      QUIL_CONVERSAO(StrToIndIntermed),
      QUIL_CONVERSAO(StrToprocEmi),
      QUIL_CONVERSAO(StrToECFModRef),
      QUIL_CONVERSAO(StrToCRT),
      QUIL_CONVERSAO(StrToindIEDest),
      QUIL_CONVERSAO(StrToIndEscala),
      QUIL_CONVERSAO(StrToindTot),
      QUIL_CONVERSAO(StrToTipoViaTransp),
      QUIL_CONVERSAO(StrToTipoIntermedio),
      QUIL_CONVERSAO(StrTotpOP),
      QUIL_CONVERSAO(StrTocondVeic),
      QUIL_CONVERSAO(StrTotpArma),
      QUIL_CONVERSAO(StrToindImport),
      QUIL_CONVERSAO(StrToOrig),
      QUIL_CONVERSAO(StrToCSTICMS),
      QUIL_CONVERSAO(StrToCSOSNIcms),
      QUIL_CONVERSAO(StrTomodBC),
      QUIL_CONVERSAO(StrTomodBCST),
      QUIL_CONVERSAO(StrTomotDesICMS),
      QUIL_CONVERSAO(StrTomotRedAdRem),
      QUIL_CONVERSAO(StrToTIndicadorEx),
      QUIL_CONVERSAO(StrToCSTIPI),
      QUIL_CONVERSAO(StrToCSTPIS),
      QUIL_CONVERSAO(StrToCSTCOFINS),
      QUIL_CONVERSAO(StrToindSomaPISST),
      QUIL_CONVERSAO(StrToindSomaCOFINSST),
      QUIL_CONVERSAO(StrToISSQNcSitTrib),
      QUIL_CONVERSAO(StrToindISS),
      QUIL_CONVERSAO(StrToindIncentivo),
      QUIL_CONVERSAO(StrToRegTribISSQN),
      QUIL_CONVERSAO(StrTomodFrete),
      QUIL_CONVERSAO(StrToFormaPagamento),
      QUIL_CONVERSAO(StrTotpIntegra),
      QUIL_CONVERSAO(StrToBandeiraCartao),
      QUIL_CONVERSAO(StrToindProc),
      QUIL_CONVERSAO(StrTotpAto),
      QUIL_CONVERSAO(StrTotpNFDebito),
      QUIL_CONVERSAO(StrTotpNFCredito),
      QUIL_CONVERSAO(StrTotpEnteGov),
      QUIL_CONVERSAO(StrToCSTIS),
      QUIL_CONVERSAO(StrTocClassTribIS),
      QUIL_CONVERSAO(StrToCSTIBSCBS),
      QUIL_CONVERSAO(StrTocClassTrib),
      QUIL_CONVERSAO(StrTocCredPres),
      QUIL_CONVERSAO(StrToTtpGuia),
  };
  return conversoes;
}

// Undoes the script's escapes, which keep tabs and line breaks inside a value from being taken for
// separators. An unknown escape gives the character itself, and a lone backslash at the end of the
// text stays.
std::string Unescape(std::string_view Text) {
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\\' || i + 1 == Text.size()) {
      out += Text[i];
      continue;
    }
    // The escaped character is consumed here, so a doubled backslash followed by n gives a
    // backslash and an n, not a line break.
    const char c = Text[++i];
    out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
  }
  return out;
}

// Valores is keyed by the paths Pairs gives, and Datas names those of its keys that are compared
// as numbers instead of text.
struct TEsperado {
  std::map<std::string, std::string> Valores;
  // Paths of date-times, compared to within a tenth of a second: the walker
  // writes days with six decimals.
  std::set<std::string> Datas;
};

// The script's lines over the defaults of a model shaped like the one read.
TEsperado Esperado(const std::string& Fixture, const TNFe& Lido) {
  TNFe padrao;
  ShapeLike(Lido, padrao);
  TEsperado esperado{Pairs(padrao), {}};
  const RunResult oracle =
      Run({"/usr/bin/python3", std::string(QUIL_SOURCE_DIR) + "/tests/nfe/component/nfe_xml_oracle.py", Fixture});
  EXPECT_EQ(oracle.ExitStatus, 0) << Fixture;
  for (const std::string& line : Lines(oracle.Output)) {
    // A line is path, kind and value, parted by the first two tabs. Only the value is unescaped.
    const size_t tab1 = line.find('\t');
    const size_t tab2 = line.find('\t', tab1 + 1);
    const std::string path = line.substr(0, tab1);
    const std::string kind = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string value = Unescape(line.substr(tab2 + 1));
    // The assertion cannot be a fatal one, because the function returns a value. The subscript
    // below then adds the unknown path, so the size check in ConfereComOraculo stops the test as
    // well.
    EXPECT_TRUE(esperado.Valores.count(path)) << "the script names " << path << ", which the model does not have";
    std::string& alvo = esperado.Valores[path];
    if (kind == "s" || kind == "i" || kind == "n") {
      alvo = value;
    } else if (kind == "c") {
      // No division takes place. A script value of 123400 becomes the text 123400/10000, and it is
      // that text which is compared.
      alvo = value + "/10000";
    } else if (kind == "d") {
      // Parsing and printing again gives the six decimals of to_string, so 0.1 from the script
      // becomes 0.100000.
      alvo = std::to_string(std::strtod(value.c_str(), nullptr));
    } else if (kind == "t") {
      alvo = value;
      esperado.Datas.insert(path);
    } else if (kind.starts_with("e:")) {
      // The kind carries the converter's name after its two-character prefix, as in e:StrToTpAmb.
      // The expected ordinal comes from the library's own conversion, so this checks which text
      // and converter belong to a field, not the code tables.
      const auto conversao = Conversoes().find(kind.substr(2));
      if (conversao == Conversoes().end()) {
        ADD_FAILURE() << "no conversion named " << kind.substr(2);
        continue;
      }
      alvo = "#" + std::to_string(conversao->second(value));
    } else {
      ADD_FAILURE() << "unknown kind in " << line;
    }
  }
  return esperado;
}

// The model is read before the script runs because Esperado needs its shape. A fatal assertion
// here leaves only this function, which is enough, as the test body does nothing else.
void ConfereComOraculo(const std::string& Fixture) {
  SCOPED_TRACE(Fixture);
  TNFe nfe;
  ASSERT_TRUE(ReadInto(nfe, ReadFile(Fixture)));
  const TEsperado esperado = Esperado(Fixture, nfe);
  const auto lido = Pairs(nfe);
  ASSERT_EQ(lido.size(), esperado.Valores.size());
  int diferencas = 0;
  for (const auto& [path, valor] : lido) {
    const std::string& alvo = esperado.Valores.at(path);
    // The tolerance is in days: 1e-6 of 86400 seconds is 0.0864 seconds.
    if (esperado.Datas.count(path)
            ? std::fabs(std::strtod(valor.c_str(), nullptr) - std::strtod(alvo.c_str(), nullptr)) <= 1e-6
            : valor == alvo)
      continue;
    ADD_FAILURE() << path << ": read " << valor << ", expected " << alvo;
    // Stops after twenty differences, so one misplaced group does not flood the log.
    if (++diferencas == 20) break;
  }
}

class OracleTest : public testing::TestWithParam<std::string> {};

TEST_P(OracleTest, ModelAgreesWithTheLxmlExtraction) { ConfereComOraculo(GetParam()); }

// The parameters are full paths, since the same string is opened here and handed to the script.
// With no name generator the cases are numbered from 0 in this order.
INSTANTIATE_TEST_SUITE_P(Samples, OracleTest,
                         testing::Values(SampleFile("2017nfe_antiga_v310.xml"), SampleFile("NFe.xml"),
                                         SampleFile("nfce.xml"), SampleFile("nfe_4.0.xml"),
                                         SampleFile("nfe_layout4.xml"), SampleFile("nfe_layout4_com_prot.xml")));

INSTANTIATE_TEST_SUITE_P(Fixtures, OracleTest,
                         testing::Values(ReaderFixture("nfe400_completa.xml"), ReaderFixture("nfe400_icms.xml"),
                                         ReaderFixture("nfeproc400_exportacao.xml"),
                                         ReaderFixture("nfce310_pagamentos.xml"), ReaderFixture("nfe400_reforma.xml"),
                                         ReaderFixture("nfe200.xml"), ReaderFixture("nfeproc_sem_nfe.xml"),
                                         ReaderFixture("nfe400_prefixos.xml")));

}  // namespace
}  // namespace quil::test
