#pragma once
// The older framework's text reader. It does not parse XML into a tree: it
// cuts groups out of the text by their tag names (rExtrai), keeps the cut
// text of each nesting level, and reads typed field values and attributes
// out of the current group by plain text search. Missing groups, fields and
// attributes read as '' or 0; only badly formed dates, times and the types
// it does not read raise.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Variant.h"
#include "xml/TipoCampo.h"

namespace quil {

// A host may read field values itself: called with the type, the upper-cased
// tag and the trimmed text, it sets Tratado when it filled Result.
using TLeitorLerValorCampoProc = void (*)(TqmtTipoCampo Tipo, const std::string& TAG, const std::string& Conteudo,
                                          Variant& Result, bool& Tratado);
// Process-wide; none at start-up.
extern TLeitorLerValorCampoProc OnLeitorLerValorCampo;

// Sets the hook for its own lifetime and puts the previous one back after,
// so that a test never leaves one behind.
class TLeitorLerValorCampoScope {
public:
  explicit TLeitorLerValorCampoScope(TLeitorLerValorCampoProc Proc) : FAnterior(OnLeitorLerValorCampo) {
    OnLeitorLerValorCampo = Proc;
  }
  ~TLeitorLerValorCampoScope() { OnLeitorLerValorCampo = FAnterior; }
  TLeitorLerValorCampoScope(const TLeitorLerValorCampoScope&) = delete;
  TLeitorLerValorCampoScope& operator=(const TLeitorLerValorCampoScope&) = delete;

private:
  TLeitorLerValorCampoProc FAnterior;
};

class TLeitor : public TPersistent {
public:
  // The deepest level rExtrai takes.
  static constexpr int NivelMaximo = 10;

  TLeitor();

  const std::string& Arquivo() const { return FArquivo; }
  void SetArquivo(std::string Value) { FArquivo = std::move(Value); }
  // The text that field and attribute reads search.
  const std::string& Grupo() const { return FGrupo; }
  void SetGrupo(std::string Value) { FGrupo = std::move(Value); }
  // Numbers are digit strings with implied decimals.
  bool FloatIsIntString() const { return FFloatIsIntString; }
  void SetFloatIsIntString(bool Value) { FFloatIsIntString = Value; }

  // The file as its documents' readers take it (LerArquivoXml).
  bool CarregarArquivo(const std::string& CaminhoArquivo);
  // The stream's whole text.
  bool CarregarArquivo(const TStringStream& Stream);

  // The item-th group TagInicio ... TagFim (TagInicio when blank) inside the
  // group of level nivel-1 (level 0 is Arquivo), which becomes level nivel
  // and Grupo; '' when there is none (Grupo is then empty and the level keeps
  // its text). Tags are case-sensitive; a group ends at the first closing
  // tag of its name, so nested groups of one name are not told apart. A
  // level outside 1..10 raises the runtime's list-index error.
  std::string rExtrai(int nivel, std::string_view TagInicio, std::string_view TagFim = "", int item = 1);
  // The value of field TAG in Grupo (tag compared ignoring case), by type;
  // TAGparada, when given, is a tag the field must come before.
  Variant rCampo(TqmtTipoCampo Tipo, std::string_view TAG, std::string_view TAGparada = "");
  // The text of "CNPJ", or of "CPF" when that is blank.
  std::string rCampoCNPJCPF(std::string_view TAGparada = "");
  // The value of an attribute in Grupo, in either quote, XML escapes
  // reverted; searched from Tag when Tag comes before it.
  std::string rAtributo(std::string_view Atributo, std::string_view Tag = "");
  // Position of the last SubStr in S; 0 when absent.
  int PosLast(std::string_view SubStr, std::string_view S) const;
  void GroupStore();
  // Grupo := the last stored group (removed from the stack when
  // ARemoveLast); Arquivo when none is stored.
  void GroupRestore(bool ARemoveLast);

private:
  std::string FArquivo;
  std::string FGrupo;
  // Index 0 holds Arquivo while reading, index n the group last cut at level n.
  std::vector<std::string> FNivel;
  std::vector<std::string> FGroup;
  bool FFloatIsIntString = false;
};

}  // namespace quil
