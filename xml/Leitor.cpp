/*
 * Loads an XML text whole and reads it by plain text search, without building a tree. A load fills
 * FArquivo; rExtrai cuts a group out of it, or out of the group one level up, and keeps the cut in
 * FNivel and in FGrupo; rCampo and rAtributo then search FGrupo. So groups have to be cut from the
 * outer level inwards before their fields are read. GroupStore and GroupRestore put FGrupo aside
 * and bring it back around further cuts.
 */
#include "xml/Leitor.h"

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "xml/CodificacaoXml.h"
#include "xml/detail/FormatoCampo.h"

namespace quil {

// A plain pointer without a lock: set it while no other thread is in rCampo.
TLeitorLerValorCampoProc OnLeitorLerValorCampo = nullptr;

namespace {

constexpr size_t npos = std::string::npos;

// The number at the 1-based character position, as the runtime converts it.
int Numero(std::string_view Texto, int Posicao, int Tamanho) { return StrToInt(Copy(Texto, Posicao, Tamanho)); }

// Positions are 1-based, and month and day take two digits: "2024-03-15" is read with 1, 4, 6, 9
// and "15/03/2024" with 7, 4, 4, 1.
TDateTime Data(std::string_view Texto, int PosAno, int TamAno, int PosMes, int PosDia) {
  return EncodeDate(Numero(Texto, PosAno, TamAno), Numero(Texto, PosMes, 2), Numero(Texto, PosDia, 2));
}

TDateTime Hora(std::string_view Texto, int PosHora, int PosMinuto, int PosSegundo) {
  return EncodeTime(Numero(Texto, PosHora, 2), Numero(Texto, PosMinuto, 2), Numero(Texto, PosSegundo, 2), 0);
}

TDateTime DataHora(std::string_view Texto) {
  // Seconds that are no number count as 0.
  const auto hora = [&](int PosHora) {
    return EncodeTime(Numero(Texto, PosHora, 2), Numero(Texto, PosHora + 3, 2),
                      StrToIntDef(Copy(Texto, PosHora + 6, 2), 0), 0);
  };
  // Without a '/' the form is "2024-03-15T14:30:05": hour at 12, minute at 15, seconds at 18. What
  // follows, such as a "-03:00" offset, is not read.
  if (Texto.find('/') == npos) return Data(Texto, 1, 4, 6, 9) + hora(12);
  // Day first: in "15/03/2024 14:30" character 11 is the separator and the hour starts at 12; in
  // "15/03/202414:30" the hour itself starts at 11.
  const char32_t separador = CharAt(Texto, 11);
  return Data(Texto, 7, 4, 4, 1) + hora(separador == U'T' || separador == U' ' ? 12 : 11);
}

// The first of the texts found in S from the byte offset De, with its length.
struct TAchado {
  size_t Pos = npos;
  size_t Tamanho = 0;
};

// The order of Textos decides, not the place in S: a later text is tried once the earlier ones are
// absent, even if it stands further left.
TAchado Primeiro(std::string_view S, std::initializer_list<std::string_view> Textos, size_t De = 0) {
  for (std::string_view texto : Textos)
    if (const size_t at = S.find(texto, De); at != npos) return {at, texto.size()};
  return {};
}

}  // namespace

// One slot more than there are levels, so that level n is index n; slot 0 stays empty because
// level 1 reads FArquivo.
TLeitor::TLeitor() : FNivel(NivelMaximo + 1) {}

bool TLeitor::CarregarArquivo(const std::string& CaminhoArquivo) {
  // Grupo and the cut levels keep text of the former document until rExtrai replaces them.
  FArquivo = LerArquivoXml(CaminhoArquivo);
  return true;
}

bool TLeitor::CarregarArquivo(const TStringStream& Stream) {
  FArquivo = Stream.DataString();
  return true;
}

std::string TLeitor::rExtrai(int nivel, std::string_view TagInicio, std::string_view TagFim, int item) {
  if (nivel < 1 || nivel > NivelMaximo)
    throw EListError("List index out of bounds (" + std::to_string(nivel < 1 ? nivel - 1 : nivel) + ")");
  const std::string inicio = Trim(TagInicio);
  std::string fim = Trim(TagFim);
  if (fim.empty()) fim = inicio;
  const std::string fecha = "</" + fim + ">";
  const std::string fechaPrefixo = "</" + fim + ":";
  // Level 0 is the whole text, read in place.
  std::string_view texto = nivel == 1 ? std::string_view(FArquivo) : std::string_view(FNivel[nivel - 1]);
  FGrupo.clear();

  // Skips item-1 closing tags: item 3 starts after the second one. Too few of them leave an empty
  // text and so ''; an item below 1 counts as 1.
  for (int i = 1; i < item; ++i) {
    const size_t fechamento = texto.find(fecha);
    texto = fechamento == npos ? std::string_view() : texto.substr(fechamento + fecha.size());
  }
  // A group is found by its closing tag: without one there is none.
  const TAchado fimGrupo = Primeiro(texto, {fecha, fechaPrefixo});
  if (fimGrupo.Pos == npos) return {};
  texto = texto.substr(0, fimGrupo.Pos + fim.size() + 4);
  const TAchado comeco = Primeiro(texto, {"<" + inicio + ">", "<" + inicio + " ", "<" + inicio + ":"});
  if (comeco.Pos == npos) return {};
  texto = texto.substr(comeco.Pos);
  const TAchado fimResultado = Primeiro(texto, {fecha, fechaPrefixo});
  if (fimResultado.Pos == npos) return {};
  std::string resultado = TrimRight(texto.substr(0, fimResultado.Pos + fim.size() + 3));
  // texto views FArquivo or the slot above, not this slot, and resultado is a copy of its own, so
  // the view stays valid up to here.
  FNivel[static_cast<size_t>(nivel)] = resultado;
  FGrupo = resultado;
  return resultado;
}

Variant TLeitor::rCampo(TqmtTipoCampo Tipo, std::string_view TAG, std::string_view TAGparada) {
  const std::string tag = UpperCase(Trim(TAG));
  // Upper-casing keeps every byte in its place, so positions in g are positions in Grupo.
  const std::string g = UpperCase(FGrupo);
  const std::string abre = "<" + tag + ">";
  const std::string fecha = "</" + tag + ">";
  const size_t inicio = g.find(abre);
  size_t parada;
  if (!Trim(TAGparada).empty()) {
    parada = g.find("<" + UpperCase(TAGparada) + ">");
    // A stop tag that is absent sets no limit: equal positions pass the test below.
    if (parada == npos) parada = inicio;
  } else {
    parada = g.find(fecha);
  }

  std::string texto;
  // Absent counts as position 0, before everything.
  const auto antes = [](size_t a, size_t b) { return a != b && (a == npos || (b != npos && a < b)); };
  if (!antes(parada, inicio)) {
    size_t comeco = npos;
    if (inicio != npos) {
      comeco = inicio + abre.size();
    } else if (parada != npos && parada > 0) {
      // The start tag carries attributes: the content follows the last '>' before the stop.
      const size_t maior = g.rfind('>', parada - 1);
      // In '<A X="1">5</A>' the stop is at 10 and the last '>' before it at 8, so the content runs
      // from 9 up to 10: "5".
      if (maior != npos) comeco = maior + 1;
    }
    const size_t termino = g.find(fecha);
    if (comeco != npos && termino != npos && termino >= comeco) texto = Trim(FGrupo.substr(comeco, termino - comeco));
  }

  // Asked before any conversion, so the hook also gets empty texts and the types that the switch
  // below refuses.
  if (OnLeitorLerValorCampo != nullptr) {
    Variant resultado;
    bool tratado = false;
    OnLeitorLerValorCampo(Tipo, tag, texto, resultado, tratado);
    if (tratado) return resultado;
  }

  const auto data = [&](auto converter) { return Variant::FromDate(texto.empty() ? 0 : converter()); };
  using T = TqmtTipoCampo;
  switch (Tipo) {
    case T::tcStr:
      return Variant(DecodeHTMLEntities(texto));
    case T::tcEsp:
      return Variant(texto);
    case T::tcInt:
      return Variant(texto.empty() ? 0 : StrToIntDef(OnlyNumber(texto), 0));
    case T::tcInt64:
      return Variant(texto.empty() ? int64_t{0} : StrToInt64Def(OnlyNumber(texto), 0));
    case T::tcDe2:
    case T::tcDe3:
    case T::tcDe4:
    case T::tcDe5:
    case T::tcDe6:
    case T::tcDe7:
    case T::tcDe8:
    case T::tcDe10:
      return Variant(FFloatIsIntString ? StringDecimalToFloat(texto, detail::TipoFormatado(Tipo).Casas)
                                       : StringToFloatDef(texto, 0));
    case T::tcDat:
      return data([&] { return Data(texto, 1, 4, 6, 9); });
    case T::tcDatHor:
      return data([&] { return DataHora(texto); });
    case T::tcHor:
      return data([&] { return Hora(texto, 1, 4, 7); });
    case T::tcDatCFe:
      return data([&] { return Data(texto, 1, 4, 5, 7); });
    case T::tcHorCFe:
      return data([&] { return Hora(texto, 1, 3, 5); });
    case T::tcDatVcto:
      return data([&] { return Data(texto, 7, 4, 4, 1); });
    case T::tcDatHorCFe:
      // "20240315143005": the date fills characters 1 to 8, then hour at 9, minute at 11, seconds
      // at 13.
      return data([&] { return Data(texto, 1, 4, 5, 7) + Hora(texto, 9, 11, 13); });
    case T::tcDatBol:
      return data([&] { return Data(texto, 5, 4, 3, 1); });
    case T::tcBoolStr:
    case T::tcStrOrig:
    case T::tcNumStr:
    case T::tcDe1:
      break;
  }
  // Reached by the types without a conversion above, even when the field is absent, unless the
  // hook took them.
  throw Exception("Tag <" + tag + "> com conteúdo inválido. " + texto);
}

std::string TLeitor::rCampoCNPJCPF(std::string_view TAGparada) {
  std::string resultado = VarToStr(rCampo(TqmtTipoCampo::tcStr, "CNPJ", TAGparada));
  if (Trim(resultado).empty()) resultado = VarToStr(rCampo(TqmtTipoCampo::tcStr, "CPF", TAGparada));
  return resultado;
}

std::string TLeitor::rAtributo(std::string_view Atributo, std::string_view Tag) {
  const std::string atributo = Trim(Atributo);
  const std::string tag = Trim(Tag);
  if (atributo.empty()) return {};
  const auto procurar = [&](size_t de) {
    if (atributo.ends_with('=')) return Primeiro(FGrupo, {atributo}, de);
    return Primeiro(FGrupo, {atributo + "=", atributo + " "}, de);
  };
  TAchado achado = procurar(0);
  // A match before the tag belongs to an earlier element, so the search starts again at the tag. A
  // tag that is not found leaves the first match in force.
  if (!tag.empty() && achado.Pos != npos) {
    const size_t posTag = FGrupo.find(tag);
    if (posTag != npos && achado.Pos < posTag) achado = procurar(posTag);
  }
  if (achado.Pos == npos) return {};

  std::string_view resto = std::string_view(FGrupo).substr(achado.Pos + achado.Tamanho);
  while (!resto.empty() && static_cast<unsigned char>(resto.front()) <= 32) resto.remove_prefix(1);
  // After 'Id=' the rest '"NFe12"' has its quotes at 0 and 6, which gives the 5 characters
  // between. Looking for the quote also steps over the '=' of 'Id = "x"'.
  const size_t abre = resto.find_first_of("\"'");
  if (abre == npos) return {};
  const size_t fecha = resto.find(resto[abre], abre + 1);
  if (fecha == npos || fecha == abre + 1) return {};
  return ReverterFiltroTextoXML(resto.substr(abre + 1, fecha - abre - 1));
}

// Qualified, because the member hides the free function and would call itself.
int TLeitor::PosLast(std::string_view SubStr, std::string_view S) const { return quil::PosLast(SubStr, S); }

void TLeitor::GroupStore() { FGroup.push_back(FGrupo); }

void TLeitor::GroupRestore(bool ARemoveLast) {
  if (FGroup.empty()) {
    FGrupo = FArquivo;
    return;
  }
  FGrupo = FGroup.back();
  // Without ARemoveLast the stored group stays on top and can be restored again.
  if (ARemoveLast) FGroup.pop_back();
}

}  // namespace quil
