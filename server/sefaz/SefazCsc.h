#pragma once
// The NFC-e security codes (CSC) at the stand-in tax authority, one kept
// per run: the query gives the code in force (150), a new
// code replaces it (151) and a revocation of the code in force removes it
// (152); a query with none in force, or a revocation of any other code,
// is 153.
#include <mutex>
#include <string>

namespace quil {

struct TSefazTratamento;

class TSefazCsc {
public:
  TSefazTratamento Tratamento();

private:
  std::mutex FLock;
  int FIdCsc = 0;
  std::string FCodigo;
};

}  // namespace quil
