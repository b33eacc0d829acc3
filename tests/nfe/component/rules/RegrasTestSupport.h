#pragma once
// What the business-rule tests share: the three base documents (an NF-e
// 4.00 with billing, payments, an LPG item and a traced medicine; an NFC-e
// 4.00; an NF-e 3.10), a component with the rules installed, the fixed
// instant every test runs at, and the rows of the rule tables: one change
// to a base document and the exact lines it must give.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/component/rules/RegrasdeNegocios.h"

namespace quil::test {

enum class TBase { NFe4, NFCe4, NFe3 };

inline std::string ArquivoBase(TBase Base) {
  const std::string pasta = std::string(QUIL_TEST_DATA_DIR) + "/nfe_regras/";
  switch (Base) {
    case TBase::NFe4:
      return pasta + "nfe400_base.xml";
    case TBase::NFCe4:
      return pasta + "nfce400_base.xml";
    case TBase::NFe3:
      return pasta + "nfe310_base.xml";
  }
  return {};
}

inline int NumeroBase(TBase Base) {
  switch (Base) {
    case TBase::NFe4:
      return 1234;
    case TBase::NFCe4:
      return 4321;
    case TBase::NFe3:
      return 310;
  }
  return 0;
}

// 15 March 2024, 10:22:30 in São Paulo (13:22:30 UTC): the start of every
// run, so that Agora is 10:27:30 and the base documents, issued at 10:20:30,
// are two minutes old.
inline std::chrono::system_clock::time_point InstanteDoTeste() {
  return std::chrono::system_clock::from_time_t(1710508950);
}
inline TDateTime Inicio() { return EncodeDateTime(2024, 3, 15, 10, 22, 30, 0); }
inline TDateTime Agora() { return EncodeDateTime(2024, 3, 15, 10, 27, 30, 0); }

// The access key made again from the document's own fields, after a change
// to one of them, so that only the rule under test fails.
inline void Rechavear(TNFe& NFe) {
  NFe.infNFe.ID =
      "NFe" + DFeUtil::GerarChaveAcesso(NFe.Ide.cUF, NFe.Ide.dEmi, NFe.Emit.CNPJCPF, NFe.Ide.serie, NFe.Ide.nNF,
                                        StrToInt(TpEmisToStr(NFe.Ide.tpEmis)), NFe.Ide.cNF, NFe.Ide.modelo);
}

// The text a failing document gets: the header with its number, then each
// line followed by CR LF.
inline std::string TextoDeErros(int nNF, const std::vector<std::string>& Linhas) {
  if (Linhas.empty()) return {};
  std::string texto = "Erro(s) nas Regras de negócios da nota: " + std::to_string(nNF) + "\r\n";
  for (const std::string& linha : Linhas) texto += linha + "\r\n";
  return texto;
}

// An amount written as it reads (4 decimals at most).
inline Currency Valor(double Quantia) { return Currency::FromDouble(Quantia); }

// An item's line: the text, the item's number and "]".
inline std::string NoItem(const std::string& Texto, int nItem) { return Texto + std::to_string(nItem) + "]"; }

// A component with the rules installed, at the test's instant in São Paulo.
class RegrasTest : public ::testing::Test {
protected:
  RegrasTest() { InstalarRegrasdeNegocios(FComponente); }

  TConfiguracoesNFe& Conf() { return *FComponente.Configuracoes(); }

  // A new document of the component holding a base document.
  NotaFiscal& Carregar(TBase Base) {
    TNotasFiscais& notas = FComponente.NotasFiscais();
    EXPECT_TRUE(notas.LoadFromFile(ArquivoBase(Base)));
    return notas.Items(notas.Count() - 1);
  }

  // The text the document's check leaves, which must agree with its result.
  std::string Validar(NotaFiscal& Nota) {
    const bool valida = Nota.ValidarRegrasdeNegocios();
    EXPECT_EQ(valida, Nota.ErroRegrasdeNegocios().empty());
    return Nota.ErroRegrasdeNegocios();
  }

  ScopedTimeZone FZona{"America/Sao_Paulo"};
  ScopedClock FRelogio{InstanteDoTeste()};
  TQuilNFe FComponente;
};

// A row of a rule table: the rule it fails, the base document, the change,
// and the lines expected, in order (the rule's own and any other the change
// trips).
struct TCaso {
  std::string Nome;
  std::string Tabela;
  int Codigo;
  TBase Base;
  std::function<void(TNFe& NFe, TConfiguracoesNFe& Conf)> Mudar;
  std::vector<std::string> Linhas;
};

inline std::ostream& operator<<(std::ostream& os, const TCaso& c) { return os << c.Nome; }

inline std::string NomeDoCaso(const ::testing::TestParamInfo<TCaso>& Info) { return Info.param.Nome; }

// The rows of several tables, one after the other.
inline std::vector<TCaso> Juntar(std::initializer_list<std::vector<TCaso>> Partes) {
  std::vector<TCaso> casos;
  for (const std::vector<TCaso>& parte : Partes) casos.insert(casos.end(), parte.begin(), parte.end());
  return casos;
}

// The rows of every table, from the files that hold them.
std::vector<TCaso> CasosDocumento();
std::vector<TCaso> CasosItens();
std::vector<TCaso> CasosTotais();

// Runs a row: the changed document gives exactly its lines.
class TabelaDeRegrasTest : public RegrasTest, public ::testing::WithParamInterface<TCaso> {
protected:
  void Verificar() {
    const TCaso& caso = GetParam();
    NotaFiscal& nota = Carregar(caso.Base);
    caso.Mudar(nota.NFe(), Conf());
    EXPECT_EQ(Validar(nota), TextoDeErros(NumeroBase(caso.Base), caso.Linhas));
  }
};

}  // namespace quil::test
