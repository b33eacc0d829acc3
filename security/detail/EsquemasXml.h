#pragma once
// The compiled XML schemas of a signer, one per schema file, kept until a
// file it was read from changes or the signer goes.
//
// libxml2 reads a schema's includes, imports and redefinitions itself, from
// wherever they point and with entity substitution on, and no per-call
// switch holds it back from the network. So a schema is compiled only when
// every file it names, to any depth, is a local file and none of its files
// declares an external entity; its first file is parsed here with the safe
// options.
//
// Threads: one object is used by one thread at a time.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "xml/QuilLibXml2.h"

namespace quil::detail {

class TEsquemasXml {
public:
  TEsquemasXml();
  ~TEsquemasXml();
  TEsquemasXml(const TEsquemasXml&) = delete;
  TEsquemasXml& operator=(const TEsquemasXml&) = delete;

  // The schema of the file, valid until the next call. Null, with AMsgErro
  // set, when the file cannot be read as XML ("Error: não foi possivel
  // criar um contexto de validação para o Schema") or is no schema, or
  // names something other than a local file ("Erro: Schema inválido"),
  // each with libxml2's error when it has one.
  xmlSchemaPtr Esquema(std::string_view AArquivo, std::string& AMsgErro);

private:
  struct TEntrada;
  std::map<std::string, std::unique_ptr<TEntrada>> FEntradas;
};

}  // namespace quil::detail
