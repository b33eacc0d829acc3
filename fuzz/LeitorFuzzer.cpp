// Any text through the older framework's reader, as the authorities' answers
// reach it: groups cut at every level and item, every field type read from
// them with and without a stop tag, attributes, the group stack and the host
// hook. Nothing may read outside the text; what escapes is only what the
// reader documents: the runtime's conversion error from the date and time
// types and from numbers of implied decimals, and its message for the types
// it does not read.
//
// Input: an optional first line of '|'-separated names (tags, stop tags and
// attributes to try), then the text. Tag names met in the text are tried too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "xml/Leitor.h"

namespace {

using quil::TqmtTipoCampo;

constexpr int kTipos = static_cast<int>(TqmtTipoCampo::tcDatBol) + 1;

bool EDataOuHora(TqmtTipoCampo Tipo) {
  switch (Tipo) {
    case TqmtTipoCampo::tcDat:
    case TqmtTipoCampo::tcDatHor:
    case TqmtTipoCampo::tcHor:
    case TqmtTipoCampo::tcDatCFe:
    case TqmtTipoCampo::tcHorCFe:
    case TqmtTipoCampo::tcDatVcto:
    case TqmtTipoCampo::tcDatHorCFe:
    case TqmtTipoCampo::tcDatBol:
      return true;
    default:
      return false;
  }
}

bool Decimal(TqmtTipoCampo Tipo) { return Tipo >= TqmtTipoCampo::tcDe2 && Tipo <= TqmtTipoCampo::tcDe10; }

bool NaoLido(TqmtTipoCampo Tipo) {
  return Tipo == TqmtTipoCampo::tcBoolStr || Tipo == TqmtTipoCampo::tcStrOrig || Tipo == TqmtTipoCampo::tcNumStr ||
         Tipo == TqmtTipoCampo::tcDe1;
}

void Campo(quil::TLeitor& leitor, TqmtTipoCampo Tipo, const std::string& tag, const std::string& parada) {
  try {
    leitor.rCampo(Tipo, tag, parada);
    // The hook takes no unread type over, so those always raise.
    if (NaoLido(Tipo)) std::abort();
  } catch (const quil::EConvertError&) {
    if (!EDataOuHora(Tipo) && !(Decimal(Tipo) && leitor.FloatIsIntString())) std::abort();
  } catch (const quil::Exception& e) {
    if (!NaoLido(Tipo) || !e.Message().starts_with("Tag <") ||
        e.Message().find("> com conteúdo inválido. ") == std::string::npos)
      std::abort();
  }
}

// The hook takes the integers over, so that its road is walked too.
void Gancho(TqmtTipoCampo Tipo, const std::string&, const std::string& Conteudo, quil::Variant& Result, bool& Tratado) {
  Tratado = Tipo == TqmtTipoCampo::tcInt;
  Result = quil::Variant(static_cast<int>(Conteudo.size()));
}

std::vector<std::string> Nomes(std::string_view& texto) {
  std::vector<std::string> nomes;
  if (const size_t fim = texto.find('\n'); fim != std::string_view::npos && fim < 256) {
    std::string_view linha = texto.substr(0, fim);
    texto.remove_prefix(fim + 1);
    while (!linha.empty() && nomes.size() < 6) {
      const size_t barra = linha.find('|');
      nomes.emplace_back(linha.substr(0, barra));
      linha.remove_prefix(barra == std::string_view::npos ? linha.size() : barra + 1);
    }
  }
  for (size_t at = texto.find('<'); at != std::string_view::npos && nomes.size() < 14; at = texto.find('<', at + 1)) {
    size_t fim = at + 1;
    while (fim < texto.size() && fim - at < 32 && texto[fim] > ' ' && texto[fim] != '>' && texto[fim] != '/' &&
           texto[fim] != '<')
      ++fim;
    if (fim > at + 1) nomes.emplace_back(texto.substr(at + 1, fim - at - 1));
  }
  return nomes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view texto(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> nomes = Nomes(texto);
  quil::TLeitor leitor;
  leitor.SetArquivo(std::string(texto));
  leitor.SetFloatIsIntString(size % 2 == 1);
  quil::TLeitorLerValorCampoScope gancho(size % 3 == 0 ? &Gancho : nullptr);

  for (size_t i = 0; i < nomes.size(); ++i) {
    const std::string& tag = nomes[i];
    const std::string& outro = nomes[(i + 1) % nomes.size()];
    for (int nivel = 1; nivel <= 3; ++nivel) {
      for (int item = 1; item <= 2; ++item) {
        const std::string grupo = leitor.rExtrai(nivel, tag, item == 1 ? "" : outro, item);
        // A group is cut from the text and starts at a tag of its name.
        if (grupo != leitor.Grupo()) std::abort();
        if (!grupo.empty() && (texto.find(grupo) == std::string_view::npos || !grupo.starts_with("<"))) std::abort();
        leitor.GroupStore();
        // Every type once per name; a few names and types at every step
        // after that (each raise costs, and the reads share their road).
        if (nivel == 1 && item == 1)
          for (int t = 0; t < kTipos; ++t) Campo(leitor, static_cast<TqmtTipoCampo>(t), tag, "");
        for (size_t j = 0; j < 3 && j < nomes.size(); ++j) {
          const std::string& campo = nomes[(i + j) % nomes.size()];
          const auto tipo = static_cast<TqmtTipoCampo>((i * 7 + j * 5 + nivel * 3 + item) % kTipos);
          Campo(leitor, tipo, campo, j == 0 ? "" : outro);
          Campo(leitor, TqmtTipoCampo::tcStr, campo, outro);
          leitor.rAtributo(campo, tag);
        }
        leitor.rCampoCNPJCPF(outro);
        leitor.PosLast(tag, leitor.Grupo());
        leitor.GroupRestore(item == 2);
      }
    }
    leitor.rExtrai(10, tag);
  }
  leitor.GroupRestore(true);
  return 0;
}
