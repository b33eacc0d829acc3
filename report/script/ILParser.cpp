/*
 * Translates script text into an XML program by interpreting a grammar document instead of using
 * parsing code fixed for one language. SelectLanguage configures the tokenizer from the grammar's
 * settings and has its elements compiled into linked nodes; MakeILScript then walks those nodes
 * from the program rule. Run matches one node, moves the text position back on failure and
 * collects tag lines in FLines, which BuildILDocument joins and loads as XML once the walk has
 * succeeded. A uses clause has its units translated by nested parsers, whose output is spliced
 * into the same lines. An ordinary grammar error is recorded while the walk goes on, whereas Abort
 * stops it.
 */
#include "report/script/ILParser.h"

#include <algorithm>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "report/script/ScriptLanguages.h"
#include "report/script/ScriptMessages.h"
#include "report/script/StackGuard.h"

namespace quil {

// The grammar's elements with their attributes read once, so the walk never
// searches attribute texts.
struct TzkwILParser::TGrammarNode {
  enum TKind {
    Rule,
    Char,
    Keyword,
    Ident,
    Number,
    String,
    FRString,
    Eol,
    Sequence,
    Switch,
    OptionalSwitch,
    Loop,
    OptionalLoop,
    Optional,
    Reference,
  };

  TKind Kind = Rule;
  // A direct child of the grammar's root: entered through a reference, or as
  // the program.
  bool IsRule = false;
  bool HasText = false;
  std::string Text;          // lower-cased: the token a terminal must be, a loop's separator
  bool NoSkip = false;       // skip="0" on a char
  bool ClearsError = false;  // skip="1" on a loop
  std::string Node;          // lower-cased
  bool HasAdd = false;
  std::string Add;
  // Kept apart from AddText because an addtext that is present but empty still replaces the token
  // in EmitAdded.
  bool HasAddText = false;
  std::string AddText;
  bool HasErr = false;
  std::string ErrText;
  bool Term = false;
  // On the program: only blanks, comments and line ends may follow it.
  bool Whole = false;
  // Neither Children nor Target owns a node: rules can refer to each other in circles, so
  // ownership lies with TCompiledGrammar::Nodes.
  std::vector<TGrammarNode*> Children;
  TGrammarNode* Target = nullptr;  // of a reference; nullptr when the grammar lacks the rule
};

struct TzkwILParser::TCompiledGrammar {
  // Each node is allocated on its own, so the pointers between nodes stay valid while this vector
  // grows.
  std::vector<std::unique_ptr<TGrammarNode>> Nodes;
  TGrammarNode* Program = nullptr;
};

TzkwILParser::TzkwILParser(IzkwScriptHost& program) : FProgram(program) {}

// Defined here because deleting FCompiled needs the complete TCompiledGrammar, which the header
// only declares.
TzkwILParser::~TzkwILParser() = default;

void TzkwILParser::SelectLanguage(std::string_view langName) {
  // Every setting back to its default first, so nothing of the language
  // selected before survives a switch.
  FCompiled.reset();
  FParser.Clear();
  FParser.SetCommentLine2("");
  FParser.SetCaseSensitive(false);
  FNeedDeclareVars = true;
  FLangName = langName;

  FGrammar.LoadFromString(zkwGetLanguage(langName));
  FRoot = FGrammar.Root();
  TzkwXMLItem* parser = FRoot->FindItem("parser");
  TzkwXMLItem* keywords = parser->FindItem("keywords");
  for (int i = 0; i < keywords->Count(); ++i) FParser.Keywords().Add(keywords->Items(i)->Name());
  for (int i = 0; i < parser->Count(); ++i) {
    const TzkwXMLItem* setting = parser->Items(i);
    const std::string key = AnsiLowerCase(setting->Name());
    const std::string value = setting->Prop("text");
    if (key == "identchars") {
      FParser.ConstructCharset(value);
    } else if (key == "commentline1") {
      FParser.SetCommentLine1(value);
    } else if (key == "commentline2") {
      FParser.SetCommentLine2(value);
    } else if (key == "commentblock1") {
      FParser.SetCommentBlock1(value);
    } else if (key == "commentblock2") {
      FParser.SetCommentBlock2(value);
    } else if (key == "stringquotes") {
      FParser.SetStringQuotes(value);
    } else if (key == "hexsequence") {
      FParser.SetHexSequence(value);
    } else if (key == "specstrchar") {
      if (value == "1") FParser.SetSpecStrChar(true);
    } else if (key == "declarevars") {
      // A flag reacts to one value only: "0" lifts the requirement, and other texts leave the
      // default set above.
      if (value == "0") FNeedDeclareVars = false;
    } else if (key == "skipeol") {
      if (value == "0") FParser.SetSkipEOL(false);
    } else if (key == "skipchar") {
      FParser.SetSkiPChar(value);
    } else if (key == "casesensitive") {
      if (value == "1") FParser.SetCaseSensitive(true);
    }
  }
  // Last, because it reads the grammar loaded above. If an earlier step throws, FCompiled stays
  // null and the next MakeILScript selects the language again instead of walking an old grammar.
  CompileGrammar();
}

void TzkwILParser::CompileGrammar() {
  auto compiled = std::make_unique<TCompiledGrammar>();
  TzkwXMLItem* errors = FRoot->FindItem("parser")->FindItem("errors");
  // A grammar without a program matches nothing and succeeds.
  FRoot->FindItem("program");

  auto makeNode = [&](const TzkwXMLItem& item, bool isRule) {
    compiled->Nodes.push_back(std::make_unique<TGrammarNode>());
    TGrammarNode& node = *compiled->Nodes.back();
    node.IsRule = isRule;
    const std::string name = AnsiLowerCase(item.Name());
    static const std::pair<std::string_view, TGrammarNode::TKind> kinds[] = {
        {"char", TGrammarNode::Char},         {"keyword", TGrammarNode::Keyword},
        {"ident", TGrammarNode::Ident},       {"number", TGrammarNode::Number},
        {"string", TGrammarNode::String},     {"frstring", TGrammarNode::FRString},
        {"eol", TGrammarNode::Eol},           {"sequence", TGrammarNode::Sequence},
        {"switch", TGrammarNode::Switch},     {"optionalswitch", TGrammarNode::OptionalSwitch},
        {"loop", TGrammarNode::Loop},         {"optionalloop", TGrammarNode::OptionalLoop},
        {"optional", TGrammarNode::Optional},
    };
    // The built-in names count only below the root. There they win over a rule of the same name,
    // so such a rule cannot be reached by reference.
    node.Kind = isRule ? TGrammarNode::Rule : TGrammarNode::Reference;
    if (!isRule)
      for (const auto& [kindName, kind] : kinds)
        if (name == kindName) node.Kind = kind;
    node.HasText = item.PropExists("text");
    node.Text = AnsiLowerCase(item.Prop("text"));
    const std::string skip = item.Prop("skip");
    // One attribute with two meanings: Run looks at NoSkip for a char and RunLoop looks at
    // ClearsError for a loop, so setting both flags on every node does no harm.
    node.NoSkip = skip == "0";
    node.ClearsError = skip == "1";
    node.Node = AnsiLowerCase(item.Prop("node"));
    node.HasAdd = item.PropExists("add");
    node.Add = item.Prop("add");
    node.HasAddText = item.PropExists("addtext");
    node.AddText = item.Prop("addtext");
    const std::string err = item.Prop("err");
    node.HasErr = !err.empty();
    if (node.HasErr) node.ErrText = errors->FindItem(err)->Prop("text");
    node.Term = item.Prop("term") == "1";
    node.Whole = item.Prop("whole") == "1";
    return &node;
  };

  // The rules first, so that references can be resolved; then every element
  // below them, level by level (a grammar is data and may nest deeply).
  std::vector<std::pair<const TzkwXMLItem*, TGrammarNode*>> work;
  std::vector<std::pair<std::string, TGrammarNode*>> rules;
  // Children of the root that are not syntax, such as parser, become rules too. They cost a few
  // nodes and are not walked unless a reference names them.
  for (int i = 0; i < FRoot->Count(); ++i) {
    const TzkwXMLItem* rule = FRoot->Items(i);
    TGrammarNode* node = makeNode(*rule, true);
    rules.emplace_back(AnsiLowerCase(rule->Name()), node);
    work.emplace_back(rule, node);
  }
  auto findRule = [&rules](std::string_view name) -> TGrammarNode* {
    // The first of equal names, as a look-up among the root's children finds it.
    for (const auto& [ruleName, node] : rules)
      if (ruleName == name) return node;
    return nullptr;
  };
  compiled->Program = findRule("program");
  while (!work.empty()) {
    const auto [item, node] = work.back();
    // Elements are taken from the end of the list, so nodes are created in no useful order; what
    // Run depends on is that the children of one element stay in document order.
    work.pop_back();
    for (int i = 0; i < item->Count(); ++i) {
      const TzkwXMLItem* child = item->Items(i);
      TGrammarNode* childNode = makeNode(*child, false);
      // A name without a rule is no error yet, since non-syntax elements such as the settings end
      // up here as well. Run raises when it reaches such a reference.
      if (childNode->Kind == TGrammarNode::Reference) childNode->Target = findRule(AnsiLowerCase(child->Name()));
      node->Children.push_back(childNode);
      work.emplace_back(child, childNode);
    }
  }
  FCompiled = std::move(compiled);
}

std::string TzkwILParser::ErrorText(std::string_view entry) {
  return FRoot->FindItem("parser")->FindItem("errors")->FindItem(entry)->Prop("text");
}

// Replaces an error recorded earlier, unlike AddError, where the first one stays. Callers must
// return at once afterwards; Run tests FAborted on entry and after a failing child so that no
// alternative is tried.
void TzkwILParser::Abort(std::string message, int position) {
  FRunErrorMsg = std::move(message);
  FRunErrorPos = FParser.GetXYPosition(position);
  FAborted = true;
}

// Remembers how far the text was understood across all abandoned alternatives. MakeILScript
// reports this place when the grammar gave no error of its own.
void TzkwILParser::NoteAttempt(int position) { FFurthest = std::max(FFurthest, position); }

// Records the first error only. Backtracking does not withdraw it: an optional part may fail,
// record its error and still count as matched, yet MakeILScript then fails unless a loop cleared
// the message.
void TzkwILParser::AddError(const TGrammarNode& e, int p0) {
  if (!e.HasErr || !FRunErrorMsg.empty()) return;
  FRunErrorMsg = e.ErrText;
  // Blanks are skipped from the element's start, so the error points at the offending token and
  // not at the end of the one before.
  FParser.SetPosition(p0);
  FParser.SkipSpaces();
  FRunErrorPos = FParser.GetXYPosition();
  FTermError = e.Term;
}

// Matches one node at the current position. A terminal, reference or sequence matches itself first
// and then its children in order, and a failure puts the position back to p0. FLines is not cut
// back here; that happens in CheckPropNode for a failed rule that has a node name.
bool TzkwILParser::Run(const TGrammarNode& e) {
  if (FAborted) return false;
  if (!StackRemains()) {
    FParser.SkipSpaces();
    Abort(zkwGetMessage(TzkwMessage::SNestingTooDeep), FParser.Position());
    return false;
  }
  const int p0 = FParser.Position();
  // Index of the first line this node may emit. It is not constant because IncludeUnits moves it
  // past the blocks it inserts.
  size_t n0 = FLines.size();
  // Each expression counts its own terms and operators (those in brackets
  // and arguments count in theirs).
  struct TExpressionScope {
    std::vector<int>* Items = nullptr;
    // A destructor does the pop because Run has many exits and can also throw; a missed pop would
    // charge the outer expression's items to the inner counter.
    ~TExpressionScope() {
      if (Items) Items->pop_back();
    }
  } expression;
  if (e.IsRule && e.Node == "expr") {
    FExpressionItems.push_back(0);
    expression.Items = &FExpressionItems;
  }
  bool matched = false;
  bool hasToken = false;
  std::string token;
  int attempt = p0;
  switch (e.Kind) {
    case TGrammarNode::Rule:
    case TGrammarNode::Sequence:
      matched = true;
      break;
    case TGrammarNode::Char:
      if (!e.NoSkip) FParser.SkipSpaces();
      attempt = FParser.Position();
      token = FParser.GetChar();
      hasToken = true;
      break;
    case TGrammarNode::Keyword:
      token = FParser.GetWord();
      attempt = FParser.LastPosition();
      hasToken = true;
      break;
    case TGrammarNode::Ident:
      token = FParser.GetIdent();
      attempt = FParser.LastPosition();
      hasToken = true;
      break;
    case TGrammarNode::Number:
      token = FParser.GetNumber();
      attempt = FParser.LastPosition();
      hasToken = true;
      break;
    case TGrammarNode::String:
      if (!ReadStringToken(token)) return false;
      attempt = FParser.LastPosition();
      hasToken = true;
      break;
    case TGrammarNode::FRString:
      token = FParser.GetFRString();
      EmitFRStringCall(token);
      hasToken = true;
      break;
    case TGrammarNode::Eol:
      matched = FParser.GetEOL();
      attempt = FParser.LastPosition();
      if (!matched) NoteAttempt(attempt);
      break;
    // Switches, loops and optionals return from inside this statement, so node and add attributes
    // on them have no effect. The first alternative that matches wins, which makes the order in
    // the grammar significant.
    case TGrammarNode::Switch:
    case TGrammarNode::OptionalSwitch:
      for (const TGrammarNode* child : e.Children) {
        if (Run(*child)) return true;
        if (FAborted) return false;
      }
      if (e.Kind == TGrammarNode::OptionalSwitch) return true;
      AddError(e, p0);
      return false;
    case TGrammarNode::Loop:
    case TGrammarNode::OptionalLoop:
      return RunLoop(e, p0);
    case TGrammarNode::Optional:
      for (const TGrammarNode* child : e.Children) {
        if (!Run(*child)) {
          if (FAborted) return false;
          // All children count as one unit: when the second fails, the text read by the first is
          // given back too.
          FParser.SetPosition(p0);
          return true;
        }
      }
      return true;
    case TGrammarNode::Reference:
      if (!e.Target) throw Exception(zkwGetMessage(TzkwMessage::SInvalidLanguage));
      matched = Run(*e.Target);
      if (FAborted) return false;
      break;
  }

  if (hasToken) {
    // An empty token means nothing was read and never matches. Text is stored in lower case, so a
    // case-sensitive language accepts a fixed word only when the script writes it in lower case.
    matched =
        !token.empty() && (!e.HasText || (FParser.CaseSensitive() ? token == e.Text : AnsiSameText(token, e.Text)));
    if (!matched) NoteAttempt(attempt);
  }
  bool result = matched;
  if (!matched) {
    AddError(e, p0);
  } else {
    // An element below a rule is wrapped before its children run, so the tag encloses only what
    // the element itself produced. A rule is wrapped at the end and encloses everything.
    if (!e.IsRule) {
      CheckPropNode(e, true, n0, p0);
      if (FAborted) return false;
    }
    if (e.HasAdd && !EmitAdded(e, token)) return false;
    for (const TGrammarNode* child : e.Children) {
      if (!Run(*child)) {
        if (FAborted) return false;
        result = false;
        break;
      }
    }
  }
  if (!result) FParser.SetPosition(p0);
  if (e.IsRule) CheckPropNode(e, result, n0, p0);
  return result && !FAborted;
}

bool TzkwILParser::ReadStringToken(std::string& Token) {
  try {
    Token = FParser.GetString();
    return true;
  } catch (const EzkwLiteralError& error) {
    Abort(error.Message(), error.Position());
    return false;
  }
}

// The quotes are added because string elements carry them: the token abc becomes 'abc' before it
// is escaped. The position is read once, so all parts of the call share it.
void TzkwILParser::EmitFRStringCall(const std::string& Token) {
  // A call of Get with the expression's text as its one argument.
  const std::string xy = FParser.GetXYPosition();
  Emit("<dsgn pos=\"" + xy + "\">");
  Emit("<node text=\"Get\" pos=\"" + xy + "\"/>");
  Emit("<expr pos=\"" + xy + "\">");
  Emit("<string text=\"" + StrToXML("'" + Token + "'") + "\" pos=\"" + xy + "\"/>");
  Emit("</expr>");
  Emit("</dsgn>");
}

bool TzkwILParser::EmitAdded(const TGrammarNode& e, const std::string& Token) {
  // A longer expression would cost its reading, and then fail for the
  // depth of its tree: refused where it passes the bound.
  if (!FExpressionItems.empty() && ++FExpressionItems.back() > zkwMaxExpressionItems) {
    Abort(zkwGetMessage(TzkwMessage::SExpressionTooLong), FParser.Position());
    return false;
  }
  const std::string& value = e.HasAddText ? e.AddText : Token;
  Emit("<" + e.Add + " text=\"" + StrToXML(value) + "\" pos=\"" + FParser.GetXYPosition() + "\"/>");
  return true;
}

// Repeats the children, with Text as the separator if there is one. For "a, b" with a comma, round
// one reads a and the comma, round two reads b, finds no comma and returns to r just behind b. For
// "a," the second round fails, but two rounds were begun, so the loop matches with the comma
// consumed.
bool TzkwILParser::RunLoop(const TGrammarNode& e, int p0) {
  int rounds = 0;
  bool complete = true;
  int r = p0;
  for (;;) {
    ++rounds;
    const int q = FParser.Position();
    complete = true;
    for (const TGrammarNode* child : e.Children) {
      if (!Run(*child)) {
        if (FAborted) return false;
        complete = false;
        break;
      }
    }
    // Taken after a failing round too: a separator read at the end of the
    // round before stays consumed.
    r = FParser.Position();
    if (!complete) break;
    if (!e.Text.empty()) {
      FParser.SkipSpaces();
      if (FParser.GetChar() != e.Text) {
        FParser.SetPosition(r);
        break;
      }
    }
    // A round that consumed nothing would repeat forever.
    if (FParser.Position() == q) break;
  }
  bool matched;
  if (rounds >= 2) {
    // The failing round that ended the list may have recorded an error. It is dropped when the
    // loop has skip="1" or the recorded error came from an element with term="1"; otherwise it
    // stays and fails the translation although the loop matched.
    if (e.ClearsError || FTermError) FRunErrorMsg.clear();
    FParser.SetPosition(r);
    matched = true;
  } else {
    // With a single round, that round decides; the optional kind then turns a failure into a match
    // that consumes nothing.
    matched = complete;
  }
  if (e.Kind == TGrammarNode::OptionalLoop && !matched) {
    FParser.SetPosition(p0);
    return true;
  }
  return matched;
}

void TzkwILParser::CheckPropNode(const TGrammarNode& e, bool success, size_t& n0, int p0) {
  if (e.Node.empty()) return;
  if (e.Node == "uses") {
    IncludeUnits(n0);
    return;
  }
  if (!success) {
    // Drops everything emitted since n0, so a rejected alternative leaves no tags behind.
    FLines.resize(n0);
    return;
  }
  const int here = FParser.Position();
  // The start position is found by moving the parser back and past the blanks, then restoring it.
  FParser.SetPosition(p0);
  FParser.SkipSpaces();
  std::string tag = "<" + e.Node + " pos=\"" + FParser.GetXYPosition() + "\"";
  FParser.SetPosition(here);
  if (e.Node == "expr") tag += " pos1=\"" + FParser.GetXYPosition() + "\"";
  tag += ">";
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(n0), std::move(tag));
  Emit("</" + e.Node + ">");
}

void TzkwILParser::IncludeUnits(size_t& n0) {
  // The clause's file elements, last first: each becomes a uses block in
  // place of the clause, so the blocks stand in the reverse order of the list.
  std::vector<std::string> files(FLines.begin() + static_cast<std::ptrdiff_t>(n0), FLines.end());
  FLines.resize(n0);
  for (auto line = files.rbegin(); line != files.rend(); ++line) {
    constexpr std::string_view opener = "text=\"";
    std::string value;
    const size_t start = line->find(opener);
    if (start != std::string::npos) {
      const size_t from = start + opener.size();
      const size_t end = line->find("\" ", from);
      value = XMLToStr(std::string_view(*line).substr(from, end == std::string::npos ? std::string::npos : end - from));
    }
    // Without the quotes that every string literal carries.
    const std::string unitName = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
    if (FUsesList.IndexOf(unitName) >= 0) continue;
    // Listed before it is translated: the nested parser receives this list, so units that use each
    // other in a circle are skipped the second time instead of recursing without end.
    FUsesList.Add(unitName);
    std::string il = UnitIL(unitName);
    if (FAborted) return;
    const std::string block[] = {"<uses unit=\"" + StrToXML(unitName) + "\">", std::move(il), "</uses>"};
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(n0), std::begin(block), std::end(block));
    // A block is three entries, the unit's whole output being one of them. The next block goes
    // behind it.
    n0 += 3;
  }
}

// Returns the unit's program element without its XML header, or an empty text when the unit has no
// lines or failed; the caller tells these apart by FAborted. The host's own text takes precedence
// over files.
std::string TzkwILParser::UnitIL(const std::string& unitName) {
  TStringList source;
  std::string handed;
  if (FProgram.GetUnitText(unitName, handed)) {
    source.SetText(handed);
  } else {
    std::vector<std::string> folders;
    for (int i = 0; i < FProgram.IncludePath().Count(); ++i) folders.push_back(FProgram.IncludePath()[i]);
    // Without an include path the single empty folder makes the unit name itself the file name.
    if (folders.empty()) folders.emplace_back();
    // The first folder that holds the unit, by the one look its reading
    // takes; a unit there that cannot be read, or none in any folder (the
    // last folder's name then), raises as its reading tells.
    std::string fileName, bytes;
    bool found = false;
    for (const std::string& folder : folders) {
      fileName = folder.empty() || folder.back() == '/' ? folder + unitName : folder + "/" + unitName;
      if ((found = ReadFileBytesIfThere(fileName, bytes))) break;
    }
    // In no folder: the last one's reading says why.
    if (!found) bytes = ReadFileBytes(fileName);
    TBytesStream read(std::move(bytes));
    source.LoadFromStream(read);
  }
  if (source.Count() == 0) return {};

  TzkwILParser unit(FProgram);
  unit.FUnitName = unitName;
  unit.SelectLanguage(FLangName);
  unit.FUsesList.Assign(FUsesList);
  if (!unit.MakeILScript(source.Text())) {
    // The unit's own error, at its position in the unit's text.
    FRunErrorMsg = FProgram.ErrorMsg();
    FRunErrorPos = FProgram.ErrorPos();
    FAborted = true;
    // With nested units the innermost one gets here first, and its name is kept while the outer
    // ones unwind.
    if (FProgram.ErrorUnit().empty()) FProgram.SetErrorUnit(unitName);
    return {};
  }
  // Brings back the units that the nested one included, so a later clause does not include them
  // twice.
  FUsesList.Assign(unit.FUsesList);
  const std::string text = unit.FILScript.SaveToString();
  const size_t header = text.find("?>");
  return header == std::string::npos ? text : text.substr(header + 2);
}

void TzkwILParser::RequireWholeText() {
  while (FParser.GetEOL()) {
  }
  // Positions count from 1, so the text is used up only when the position is Size() + 1.
  if (FParser.Position() <= FParser.Size()) {
    FRunErrorMsg = ErrorText("err3");
    FRunErrorPos = FParser.GetXYPosition();
  }
}

void TzkwILParser::BuildILDocument() {
  std::string text = "<?xml version=\"1.0\"?>\r\n<program>";
  for (const std::string& line : FLines) {
    text += "\r\n";
    text += line;
  }
  text += "\r\n</program>";
  FILScript.LoadFromString(text);
  auto types = std::make_unique<TzkwXMLItem>();
  types->Assign(*FRoot->FindItem("types"));
  FILScript.Root()->AddItem(types.release());
}

bool TzkwILParser::MakeILScript(std::string_view text) {
  // FCompiled is null before the first selection and after one that threw. In the second case
  // FLangName already holds the wanted name, and that language is tried again.
  if (!FCompiled) {
    const std::string language = FLangName.empty() ? std::string("PascalScript") : FLangName;
    SelectLanguage(language);
  }
  FLines.clear();
  FRunErrorMsg.clear();
  FRunErrorPos.clear();
  FTermError = false;
  FAborted = false;
  FFurthest = 0;
  FExpressionItems.clear();
  FParser.SetText(text);
  int start = 1;
  // A first line such as #language X overrides the language selected before. Its name runs up to
  // the carriage return and is trimmed.
  if (!text.empty() && text.front() == '#') {
    FParser.SetPosition(2);
    if (AnsiSameText(FParser.GetWord(), "language")) {
      const int from = FParser.Position();
      int cr = from;
      while (cr <= FParser.Size() && FParser.CharAt(cr) != U'\r') ++cr;
      std::string name;
      for (int i = from; i < cr; ++i) AppendUtf8(name, FParser.CharAt(i));
      SelectLanguage(Trim(name));
      // Skips the carriage return and line feed: in "#language X" the return is at 12, so the
      // script starts at 14. Without a line end the bound gives Size() + 1, an empty script.
      start = std::min(cr + 2, FParser.Size() + 1);
    }
  }

  FParser.SetPosition(start);
  const TGrammarNode& program = *FCompiled->Program;
  const bool matched = Run(program);
  if (!FAborted) {
    if (matched && FRunErrorMsg.empty() && program.Whole) RequireWholeText();
    if (!matched && FRunErrorMsg.empty()) {
      // A start rule that failed without a word of its own must not pass for
      // success: the language's "statement expected" where the text stuck.
      std::string message = ErrorText("err3");
      if (message.empty()) message = zkwGetMessage(TzkwMessage::SInvalidLanguage);
      // Zero means that no failed attempt was noted, as positions start at 1. The first token
      // after the directive is then the place to report.
      if (FFurthest == 0) {
        FParser.SetPosition(start);
        FParser.SkipSpaces();
        FFurthest = FParser.Position();
      }
      FRunErrorMsg = std::move(message);
      FRunErrorPos = FParser.GetXYPosition(FFurthest);
    }
  }
  // A match alone is not enough, since a recorded error survives backtracking.
  const bool ok = !FAborted && matched && FRunErrorMsg.empty();
  if (ok) {
    FRunErrorMsg.clear();
    FRunErrorPos.clear();
    BuildILDocument();
  }
  // UnitIL reads a nested parser's error back from these two host fields, so they must be set
  // before returning.
  FProgram.SetErrorPos(FRunErrorPos);
  FProgram.SetErrorMsg(FRunErrorMsg);
  return ok;
}

}  // namespace quil
