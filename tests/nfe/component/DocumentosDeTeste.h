#pragma once
// Small NF-e texts for the collection's and the component's tests: a bare
// NFe with a number, an issuer name and items, and the same wrapped with its
// protocol in an nfeProc (or in the older procNFe).
#include <string>
#include <vector>

#include "foundation/util/QuilUtilBase.h"

namespace quil::test {

struct ItemDeTeste {
  std::string CFOP;
  std::string vProd;
  std::string vDesc;
};

// The 44 digits of a document of São Paulo numbered nNF: state, March 2024
// and the issuer's CNPJ, the model, series 1, the number, emission type 1,
// the code 12345678 and a check digit nobody checks here.
inline std::string ChaveDeTeste(int nNF, int Modelo = 55) {
  return "35240312345678000195" + IntToStrZero(Modelo, 2) + "001" + IntToStrZero(nNF, 9) + "1123456780";
}

inline std::string NFeDeTeste(int nNF, const std::string& xNome = "Emitente Ltda",
                              const std::vector<ItemDeTeste>& Itens = {{"5102", "10.00", ""}}, int Modelo = 55) {
  std::string x = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe" + ChaveDeTeste(nNF, Modelo) +
                  "\" versao=\"4.00\"><ide><cUF>35</cUF><mod>" + std::to_string(Modelo) +
                  "</mod><serie>1</serie><nNF>" + std::to_string(nNF) +
                  "</nNF><dhEmi>2024-03-15T10:20:30-03:00</dhEmi></ide><emit><CNPJ>12345678000195</CNPJ><xNome>" +
                  xNome + "</xNome></emit>";
  int n = 0;
  for (const ItemDeTeste& i : Itens) {
    ++n;
    x += "<det nItem=\"" + std::to_string(n) + "\"><prod><cProd>" + std::to_string(n) + "</cProd><CFOP>" + i.CFOP +
         "</CFOP><vProd>" + i.vProd + "</vProd>";
    if (!i.vDesc.empty()) x += "<vDesc>" + i.vDesc + "</vDesc>";
    x += "</prod></det>";
  }
  return x + "</infNFe></NFe>";
}

// Wrapper "nfeProc" or the older "procNFe".
inline std::string ProcDeTeste(const std::string& NFe, int nNF, const std::string& Wrapper = "nfeProc") {
  return "<" + Wrapper + " xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" + NFe +
         "<protNFe versao=\"4.00\"><infProt><chNFe>" + ChaveDeTeste(nNF) + "</chNFe><nProt>13524000000" +
         std::to_string(nNF) + "</nProt><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>" +
         "</protNFe></" + Wrapper + ">";
}

}  // namespace quil::test
