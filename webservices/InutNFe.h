#pragma once
// The request voiding a range of NF-e numbers never issued (inutNFe), the
// component's voiding request: written with its Id (IDInutilizacao) and,
// once signed, read back from the request, the answer or the processed
// record (procInutNFe) with the answer it carries.
#include <string>
#include <string_view>

#include "nfe/component/NFeInterfaces.h"
#include "nfe/model/ConversaoDFe.h"
#include "webservices/MensagensNFe.h"
#include "xml/Signature.h"

namespace quil {

class TinutNFe : public IinutNFe {
public:
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  int cUF = 0;
  // The year: 2024 or 24; written, and kept, as its last two digits.
  int ano = 0;
  // CNPJ, or in Mato Grosso also a CPF.
  std::string CNPJ;
  int Modelo = 0;
  int Serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  std::string xJust;
  std::string IDInutilizacao;
  std::string Versao;
  // The answer, filled by the reading.
  TRetInutNFe RetInutNFe;
  // The signature the request carries, written after infInut when it holds one.
  TSignature signature;
  // The text read last.
  std::string XML;

  // The text, with the Id computed into IDInutilizacao.
  std::string GerarXML();
  // The file's lines joined, then LerXMLFromString.
  bool LerXML(const std::string& CaminhoArquivo);
  // False, with what was read kept, for a text that cannot be read. The
  // answer of a procInutNFe that names another range than its request's is
  // not taken: RetInutNFe stays as it was.
  bool LerXMLFromString(std::string_view AXML);
  // The Id's digits and "-ped-inu.xml".
  std::string ObterNomeArquivo() const;
};

}  // namespace quil
