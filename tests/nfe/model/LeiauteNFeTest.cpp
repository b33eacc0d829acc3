// The codes each conversion writes for a field of the NF-e against the codes
// the official layout 4.00 enumerates for it. The layout is read at test time
// (enumeracoes_xsd.py); every difference is deliberate and named here.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "nfe/model/Conversao.h"
#include "nfe/model/ConversaoDFe.h"
#include "nfe/model/ConversaoImpostos.h"
#include "nfe/model/ConversaoNFe.h"
#include "tests/common/Oracle.h"

namespace quil {
namespace {

using Codigos = std::set<std::string>;

struct Campo {
  std::string Elemento;
  std::string Contexto;  // a part of the element's path, "" for any
  std::function<std::string(int)> Escreve;
  Codigos SoNossos = {};   // codes we convert that layout 4.00 does not list
  Codigos SoLeiaute = {};  // codes layout 4.00 lists that are not ours
};

template <typename E>
std::function<std::string(int)> Escrita(std::string (*paraTexto)(E)) {
  return [paraTexto](int o) { return paraTexto(static_cast<E>(o)); };
}

template <std::size_t N, typename T>
std::function<std::string(int)> Coluna(const std::array<T, N>& valores) {
  return [&valores](int o) {
    if (o >= static_cast<int>(N)) return std::string();
    if constexpr (std::is_same_v<T, int>)
      return std::to_string(valores[o]);
    else
      return std::string(valores[o]);
  };
}

std::vector<Campo> Campos() {
  const Codigos ex{"EX"};  // "abroad" is no state
  return {
      {"tpAmb", "", Escrita(TpAmbToStr)},
      {"tpEmis", "", Escrita(TpEmisToStr), {"8"}},  // SVC-SP, contingency of older layouts
      {"tpImp", "", Escrita(TpImpToStr)},
      {"procEmi", "", Escrita(procEmiToStr)},
      {"tpNF", "", Escrita(tpNFToStr)},
      {"indIEDest", "", Escrita(indIEDestToStr)},
      {"tpIntegra", "", Escrita(tpIntegraToStr)},
      {"indDeduzDeson", "", Escrita(TIndicadorExToStr)},
      {"cUF", "", Coluna(DFeUFCodigo)},
      {"cUFOrig", "", Coluna(DFeUFCodigo)},
      {"UF", "", Coluna(DFeUF), {}, ex},
      {"UFST", "", Coluna(DFeUF), {}, ex},
      {"UFCons", "", Coluna(DFeUF), {}, ex},
      {"UFDesemb", "", Coluna(DFeUF)},
      {"UFPag", "", Coluna(DFeUF)},
      {"UFSaidaPais", "", Coluna(DFeUF)},
      {"UFTerceiro", "", Coluna(DFeUF)},
      {"orig", "", Escrita(OrigToStr), {"9"}},  // reserved for future use
      // 45, 80 and 81 are codes of other documents; SN marks the Simples groups.
      {"CST", "/ICMS/", Escrita(CSTICMSToStr), {"45", "80", "81", "SN"}},
      {"CSOSN", "", Escrita(CSOSNIcmsToStr)},
      {"CST", "/PIS/", Escrita(CSTPISToStr)},
      {"CST", "/COFINS/", Escrita(CSTCOFINSToStr)},
      {"CST", "TIpi/", Escrita(CSTIPIToStr)},
      {"modBC", "", Escrita(modBCToStr)},
      {"modBCST", "", Escrita(modBCSTToStr)},
      // "2", the relief of the handicapped, came from older layouts.
      {"motDesICMS", "", Escrita(motDesICMSToStr), {"2"}},
      // The relief of the ST share reads the same table, of which it takes three.
      {"motDesICMSST", "", Escrita(motDesICMSToStr), {"1", "2", "4", "5", "6", "7", "8", "10", "11", "16", "90"}},
      {"CRT", "", Escrita(CRTToStr)},
      {"cRegTrib", "", Escrita(RegTribISSQNToStr), {"0"}},  // "none", of older layouts
      {"indIncentivo", "", Escrita(indIncentivoToStr)},
      {"indISS", "", Escrita(indISSToStr)},
      {"indSomaPISST", "", Escrita(indSomaPISSTToStr)},
      {"indSomaCOFINSST", "", Escrita(indSomaCOFINSSTToStr)},
      {"motRedAdRem", "", Escrita(motRedAdRemToStr)},
      {"indImport", "", Escrita(indImportToStr)},
      // 5 and 6, the credit and debit notes, came with the tax reform.
      {"finNFe", "", Escrita(FinNFeToStr), {"5", "6"}},
      {"idDest", "", Escrita(DestinoOperacaoToStr)},
      {"indFinal", "", Escrita(ConsumidorFinalToStr)},
      {"indPres", "", Escrita(PresencaCompradorToStr)},
      {"indIntermed", "", Escrita(IndIntermedToStr)},
      {"indPag", "", Escrita(IndpagToStr), {"2"}},  // "others", of layout 3.10
      {"indTot", "", Escrita(indTotToStr)},
      {"indEscala", "", Escrita(IndEscalaToStr)},
      {"tpViaTransp", "", Escrita(TipoViaTranspToStr)},
      {"tpIntermedio", "", Escrita(TipoIntermedioToStr)},
      {"tpOp", "", Escrita(tpOPToStr)},
      {"condVeic", "", Escrita(condVeicToStr)},
      {"tpArma", "", Escrita(tpArmaToStr)},
      {"mod", "/refECF/mod", Escrita(ECFModRefToStr)},
      {"mod", "/ide/mod", Escrita(ModeloDFToStr)},
      {"indProc", "", Escrita(indProcToStr)},
      {"tpAto", "", Escrita(tpAtoToStr)},
      {"modFrete", "", Escrita(modFreteToStr)},
  };
}

// Enumerated elements that no code table of the model converts.
const std::set<std::string> kSemTabela{"VIN",     "tpRest",     "cPais",     "xPais",
                                       "indSinc", "pICMSInter", "refNF/mod", "refNFP/mod"};

Codigos Separa(const std::string& lista) {
  Codigos codigos;
  std::stringstream s(lista);
  for (std::string c; std::getline(s, c, '|');) codigos.insert(c);
  return codigos;
}

TEST(LeiauteNFe, EveryEnumeratedFieldConvertsTheLayoutsCodes) {
  const std::string saida = test::Run({"/usr/bin/python3", QUIL_SOURCE_DIR "/tests/nfe/model/enumeracoes_xsd.py",
                                       QUIL_DATA_DIR "/nfe-schemas/PL_009_V4"})
                                .Output;
  ASSERT_FALSE(saida.empty()) << "enumeracoes_xsd.py";

  const std::vector<Campo> campos = Campos();
  std::map<std::size_t, Codigos> doLeiaute;
  std::stringstream linhas(saida);
  for (std::string linha; std::getline(linhas, linha);) {
    const std::size_t tab = linha.find('\t');
    ASSERT_NE(tab, std::string::npos) << linha;
    const std::string caminho = linha.substr(0, tab);
    const std::string elemento = caminho.substr(caminho.rfind('/') + 1);
    const auto campo = std::find_if(campos.begin(), campos.end(), [&](const Campo& c) {
      return c.Elemento == elemento && caminho.find(c.Contexto) != std::string::npos;
    });
    if (campo == campos.end()) {
      const std::string pai = caminho.substr(0, caminho.rfind('/'));
      const std::string curto = pai.substr(pai.rfind('/') + 1) + "/" + elemento;
      EXPECT_TRUE(kSemTabela.count(elemento) || kSemTabela.count(curto)) << caminho;
      continue;
    }
    const Codigos codigos = Separa(linha.substr(tab + 1));
    doLeiaute[campo - campos.begin()].insert(codigos.begin(), codigos.end());
  }

  for (std::size_t i = 0; i < campos.size(); ++i) {
    const Campo& c = campos[i];
    SCOPED_TRACE(c.Elemento + " " + c.Contexto);
    ASSERT_TRUE(doLeiaute.count(i)) << "the layout has no such enumerated field";
    Codigos nossos;
    for (int o = 0; o <= kOrdinalNaoInformado; ++o)
      if (std::string codigo = c.Escreve(o); !codigo.empty()) nossos.insert(codigo);
    Codigos esperados = doLeiaute[i];
    for (const std::string& s : c.SoLeiaute) EXPECT_EQ(esperados.erase(s), 1u) << s;
    for (const std::string& s : c.SoNossos) EXPECT_TRUE(esperados.insert(s).second) << s;
    EXPECT_EQ(nossos, esperados);
  }
}

}  // namespace
}  // namespace quil
