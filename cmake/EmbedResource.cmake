# Writes a C++ source holding one file as a byte array: entered in the table
# of carried data under a name (nfe/component/Recursos.h), or, given a
# function and its header, returned by that function as a string_view.
#
#   cmake -DNOME=<name> -DARQUIVO=<file> -DSAIDA=<source> -P EmbedResource.cmake
#   cmake -DFUNCAO=<ns::Function> -DCABECALHO=<header> -DARQUIVO=<file> -DSAIDA=<source> -P EmbedResource.cmake
file(READ "${ARQUIVO}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n    " body "${body}")
if(DEFINED FUNCAO)
  file(WRITE "${SAIDA}" "// Generated from ${ARQUIVO}; do not edit.
#include \"${CABECALHO}\"

namespace {

const char kDados[${bytes} + 1] = {
    ${body}'\\0'};

}  // namespace

std::string_view ${FUNCAO}() { return std::string_view(kDados, ${bytes}); }
")
  return()
endif()
file(WRITE "${SAIDA}" "// Generated from ${ARQUIVO}; do not edit.
#include \"nfe/component/Recursos.h\"

namespace quil::detail {
namespace {

const char kDados[${bytes} + 1] = {
    ${body}'\\0'};
constexpr TRecursoEmbutido kRecursos[] = {{\"${NOME}\", std::string_view(kDados, ${bytes})}};

}  // namespace

std::span<const TRecursoEmbutido> RecursosEmbutidos() { return kRecursos; }

}  // namespace quil::detail
")
