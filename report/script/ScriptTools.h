#pragma once
// Tools the script compiler and interpreter share: the type-compatibility
// rules, the conversion of literal texts as the tokenizer returns them, the
// parser of method declaration texts that every class binding uses, and the
// line:column conversion.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Variant.h"
#include "report/script/ScriptHost.h"
#include "report/script/ScriptParser.h"

namespace quil {

struct TzkwTypeRec {
  TzkwVarType Typ = fvtInt;
  std::string TypeName;
};

// The type of the script item of that name, fvtClass when there is none.
TzkwVarType StrToVarType(std::string_view typeName, const IzkwScriptHost& script);
// Both name bound classes and the second is the first or derives from it.
bool ClassesCompatible(std::string_view class1, std::string_view class2, const IzkwScriptHost& script);
// Whether a value of type t2 may go where t1 is expected.
bool TypesCompatible(const TzkwTypeRec& t1, const TzkwTypeRec& t2, const IzkwScriptHost& script);
// TypesCompatible, except that a float never goes into an integer variable.
bool AssignCompatible(const TzkwTypeRec& variable, const TzkwTypeRec& value, const IzkwScriptHost& script);

// A number or string literal as the tokenizer returns it: '' is Null, a
// quoted text its inside, an integer Integer within 32 bits and Int64
// beyond, anything else a Double (EConvertError when it is no number).
Variant ParserStringToVariant(std::string_view s);

// A parameter of a method declaration.
struct TzkwParamPrototype {
  std::string Name;
  TzkwVarType Typ = fvtClass;
  std::string TypeName;
  bool IsOptional = false;
  bool IsVarParam = false;
  // The default of an optional parameter; Null otherwise.
  Variant DefValue = Null();
};

// What a declaration such as "function Copy(s: String; from, count:
// Integer): String" says: name, result type (empty for a procedure), the
// macro mark and the parameters in order.
struct TzkwMethodPrototype {
  std::string Name;
  TzkwVarType Typ = fvtClass;
  std::string TypeName;
  bool IsFunction = false;
  bool IsMacro = false;
  std::vector<TzkwParamPrototype> Params;
};

// Reads a declaration text with the tokenizer's default settings. Never
// raises for a malformed text: it yields what it could read.
TzkwMethodPrototype ParseMethodSyntax(std::string_view syntax, const IzkwScriptHost& script);

// "line:column" as a point (X the column, Y the line); a part that is no
// number reads as 0, so '' gives (0, 0).
TzkwPoint zkwPosToPoint(std::string_view s);

}  // namespace quil
