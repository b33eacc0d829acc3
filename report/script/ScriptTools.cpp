/*
 * Judges which script types may stand in for one another, turns literal texts into Variants, reads
 * method declarations into prototypes and splits line:column texts. Type names are resolved
 * through the script host at each call, so the answers depend on the items it knows at that time.
 * AssignCompatible narrows TypesCompatible, which asks ClassesCompatible when both sides are
 * classes. ParseMethodSyntax moves one TzkwParser through the text and its helpers advance that
 * same parser, so the order of the reads matters.
 */
#include "report/script/ScriptTools.h"

#include <cstdint>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

TzkwVarType StrToVarType(std::string_view typeName, const IzkwScriptHost& script) {
  const std::optional<TzkwItemInfo> item = script.FindItem(typeName);
  return item ? item->Typ : fvtClass;
}

bool ClassesCompatible(std::string_view class1, std::string_view class2, const IzkwScriptHost& script) {
  const std::optional<TzkwItemInfo> expected = script.FindItem(class1);
  const std::optional<TzkwItemInfo> given = script.FindItem(class2);
  // Two equal names the host does not know are incompatible too, although StrToVarType gives
  // fvtClass for both.
  if (!expected || !given || !expected->IsClass() || !given->IsClass()) return false;
  for (const std::string& ancestor : given->ClassAncestry)
    if (AnsiSameText(ancestor, expected->ClassAncestry.front())) return true;
  return false;
}

bool TypesCompatible(const TzkwTypeRec& t1, const TzkwTypeRec& t2, const IzkwScriptHost& script) {
  // The relation is not symmetric: an fvtVariant target takes even an fvtConstructor, while an
  // fvtConstructor target takes nothing, not even a variant.
  const TzkwVarType given = t2.Typ;
  switch (t1.Typ) {
    case fvtInt:
    case fvtInt64:
      return given == fvtInt || given == fvtFloat || given == fvtVariant || given == fvtEnum || given == fvtInt64;
    case fvtBool:
      return given == fvtBool || given == fvtVariant;
    case fvtFloat:
      return given == fvtInt || given == fvtFloat || given == fvtVariant;
    case fvtChar:
    case fvtString:
      return given == fvtChar || given == fvtString || given == fvtVariant;
    case fvtClass:
      return given == fvtVariant || (given == fvtClass && ClassesCompatible(t1.TypeName, t2.TypeName, script));
    case fvtArray:
      return given == fvtArray || given == fvtVariant;
    case fvtVariant:
      return true;
    case fvtEnum:
      return given == fvtInt || given == fvtVariant || given == fvtInt64 ||
             (given == fvtEnum && AnsiSameText(t1.TypeName, t2.TypeName));
    case fvtConstructor:
      return false;
  }
  return false;
}

bool AssignCompatible(const TzkwTypeRec& variable, const TzkwTypeRec& value, const IzkwScriptHost& script) {
  // Only the static type is judged, so a variant that happens to hold a float still passes for an
  // integer variable.
  if (!TypesCompatible(variable, value, script)) return false;
  // A 64-bit integer variable is as integer as a 32-bit one.
  return !((variable.Typ == fvtInt || variable.Typ == fvtInt64) && value.Typ == fvtFloat);
}

Variant ParserStringToVariant(std::string_view s) {
  if (s.empty()) return Null();
  // The size test keeps size() - 2 from wrapping: a lone quote gives an empty string, not Null.
  if (s.front() == '\'') return Variant(std::string(s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string_view()));
  int64_t value = 0;
  // 2147483647 comes back as an int, 2147483648 as a long long; a text refused here is tried as a
  // real number.
  if (TryStrToInt64(s, value)) {
    // Only what fits keeps the 32-bit type; whatever else keeps all its bits.
    if (value >= INT32_MIN && value <= INT32_MAX) return Variant(static_cast<int>(value));
    return Variant(static_cast<long long>(value));
  }
  std::string real(s);
  // StrToFloat expects the locale's separator while a literal has a point: with a comma set, 1.5
  // is passed on as 1,5.
  const size_t point = real.find('.');
  if (point != std::string::npos) real[point] = FormatSettings().DecimalSeparator;
  return Variant(StrToFloat(real));
}

namespace {

// ParserStringToVariant for a default value; a text that is no number is no
// default (a declaration never raises).
Variant DefaultValueOf(std::string_view text) {
  try {
    return ParserStringToVariant(text);
  } catch (const EConvertError&) {
    return Null();
  }
}

// The character is consumed even when it is not the one hoped for, so a caller that may need it
// again saves Position() first.
std::string NextChar(TzkwParser& parser) {
  parser.SkipSpaces();
  return parser.GetChar();
}

// The default after "=": a number, a string, "-" and a number, or the value
// of the item an identifier names.
Variant ReadDefaultValue(TzkwParser& parser, const IzkwScriptHost& script) {
  std::string literal = parser.GetNumber();
  if (literal.empty()) {
    try {
      literal = parser.GetString();
    } catch (const EzkwLiteralError& e) {
      // Reading resumes where the broken literal was reported, so the rest of the declaration
      // still gets its chance.
      parser.SetPosition(e.Position());
      return Null();
    }
  }
  if (literal.empty()) {
    // The sign is a character of its own, so "-5" is joined from two reads. If no number follows,
    // the position goes back and the identifier is tried from there.
    const int before = parser.Position();
    if (NextChar(parser) == "-") {
      const std::string number = parser.GetNumber();
      if (!number.empty()) literal = "-" + number;
    }
    if (literal.empty()) parser.SetPosition(before);
  }
  if (!literal.empty()) return DefaultValueOf(literal);
  const std::optional<TzkwItemInfo> item = script.FindItem(parser.GetIdent());
  return item ? item->Value : Null();
}

}  // namespace

TzkwMethodPrototype ParseMethodSyntax(std::string_view syntax, const IzkwScriptHost& script) {
  TzkwParser parser;
  parser.SetText(syntax);
  TzkwMethodPrototype result;
  std::string kind = parser.GetWord();
  // The mark is a prefix of the kind word: "macrofunction" leaves "function" once its five letters
  // are cut.
  if (StartsText("macro", kind)) {
    result.IsMacro = true;
    kind.erase(0, 5);
  }
  result.IsFunction = SameText(kind, "function");
  result.Name = parser.GetIdent();
  if (result.IsFunction) {
    const std::u32string text = Utf8ToU32(syntax);
    // The last colon introduces the result type, as earlier ones belong to parameters. The search
    // runs on code points, and + 2 turns its zero-based index into the parser's one-based position
    // just after the colon: index 16 becomes 18.
    const size_t colon = text.rfind(U':');
    if (colon != std::u32string::npos) {
      const int keep = parser.Position();
      parser.SetPosition(static_cast<int>(colon) + 2);
      result.TypeName = parser.GetIdent();
      parser.SetPosition(keep);
    }
  }
  result.Typ = StrToVarType(result.TypeName, script);

  // The result type is read before this point because a declaration without parameters returns
  // here and the loop below never goes past the closing parenthesis.
  if (NextChar(parser) != "(") return result;
  for (;;) {
    bool byReference = false;
    std::string name = parser.GetIdent();
    if (SameText(name, "var")) {
      byReference = true;
      name = parser.GetIdent();
    } else if (SameText(name, "const")) {
      name = parser.GetIdent();
    }
    std::vector<std::string> names{name};
    // Holds the last delimiter and steers the loop: a comma adds a name, a colon leads to the
    // type, a semicolon opens the next group. Groups already stored survive an early end.
    std::string c;
    while ((c = NextChar(parser)) == ",") names.push_back(parser.GetIdent());
    // Names without a type (directly before ")"), or whatever follows that
    // is no ":", end the list unread.
    if (c != ":") break;
    const std::string typeName = parser.GetIdent();
    bool optional = false;
    Variant defaultValue = Null();
    c = NextChar(parser);
    if (c == "=") {
      optional = true;
      defaultValue = ReadDefaultValue(parser, script);
      c = NextChar(parser);
    }
    const TzkwVarType typ = StrToVarType(typeName, script);
    for (size_t i = 0; i < names.size(); ++i) {
      TzkwParamPrototype param;
      param.Name = names[i];
      param.Typ = typ;
      param.TypeName = typeName;
      param.IsVarParam = byReference;
      // Only the group's last name carries the default.
      if (i + 1 == names.size() && optional) {
        // Null can also come from an unreadable default, so IsOptional, not DefValue, tells
        // whether one was written.
        param.IsOptional = true;
        param.DefValue = defaultValue;
      }
      result.Params.push_back(std::move(param));
    }
    if (c != ";") break;
  }
  return result;
}

TzkwPoint zkwPosToPoint(std::string_view s) {
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos) return {};
  TzkwPoint point;
  point.Y = StrToIntDef(s.substr(0, colon), 0);
  point.X = StrToIntDef(s.substr(colon + 1), 0);
  return point;
}

}  // namespace quil
