#pragma once
// The voiding of ranges of NF-e numbers at the stand-in tax authority.
//
// A request (inutNFe) voids its range: 102 with a protocol, the answer
// (retInutNFe) signed over its infInut with the stand-in's key. The same
// range of the same issuer, model, series and year again is 563, unsigned
// and without a protocol. A request that does not read is 215.
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace quil {

struct TSefazTratamento;

class TSefazInutilizacao {
public:
  // Assinar signs an answer over its infInut (the stand-in's key).
  explicit TSefazInutilizacao(std::function<std::string(std::string_view)> Assinar);

  TSefazTratamento Tratamento();

private:
  std::function<std::string(std::string_view)> FAssinar;
  std::mutex FLock;
  std::set<std::string> FFaixas;
  int64_t FSequencia = 0;
};

}  // namespace quil
