/*
 * Publishes the properties of the memo classes during static initialization and turns a memo's
 * template text into the text of one output. BeforePrint keeps the template, GetData replaces it
 * and tests the highlight, and AfterPrint puts it back, so they have to run in that order. GetData
 * gives bracketed expressions to CalcAndFormat, which leaves the result in FValue and has
 * FormatData write it out. Page count and copy name travel as marks in the text until
 * ExtractMacros fills them in. Diff writes a memo as attributes relative to another one and moves
 * the paragraph flags on to the next part.
 */
#include "report/engine/model/MemoView.h"

#include <cmath>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportOptions.h"
#include "report/engine/model/Variables.h"
#include "report/engine/model/XMLSerializer.h"

namespace quil {

// A function-local static is built at the first call, so the type is ready even when RegisterMemos
// asks for it during static initialization.
PTypeInfo PublishedType(TqdzHAlign) {
  static const PTypeInfo type = EnumType("TqdzHAlign", {"haLeft", "haRight", "haCenter", "haBlock"});
  return type;
}

PTypeInfo PublishedType(TqdzVAlign) {
  static const PTypeInfo type = EnumType("TqdzVAlign", {"vaTop", "vaBottom", "vaCenter"});
  return type;
}

namespace {

std::string MemoBoolText(bool Value) { return qdzValueToXML(Variant(Value)); }

std::string MemoNumber(long long Value) { return IntToStr(static_cast<int64_t>(Value)); }

// Upper case of the ASCII letters only, so that positions stay the same.
std::string AsciiUpper(std::string_view Text) {
  std::string result(Text);
  // Bytes of multi-byte UTF-8 characters lie outside a to z and pass unchanged, so an index found
  // in the result also fits the original text.
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

// A number (not a text) equal to zero.
bool IsZeroNumber(const Variant& Value) {
  // Ruled out before the comparison, so that a text "0" or a missing value is not hidden as a
  // zero.
  if (VarIsStr(Value) || VarIsNull(Value) || VarIsEmpty(Value)) return false;
  try {
    return Value == Variant(0);
  } catch (const Exception&) {
    // A value that cannot be compared with a number counts as not zero and stays visible.
    return false;
  }
}

// Shared by both memo classes. With Sys set, properties such as AllowExpressions, DataField and
// WordBreak are not published, but the members still exist and keep their initial values.
template <class C>
void PublishMemo(PublishedClass<C>& Class, bool Sys) {
  using namespace qdzViewProperties;
  Class.Property("StretchMode", &C::StretchMode, &C::SetStretchMode)
      .Default(static_cast<int>(smDontStretch))
      .Property("FirstParaBreak", &C::FirstParaBreak, &C::SetFirstParaBreak)
      .Default(false)
      .Property("LastParaBreak", &C::LastParaBreak, &C::SetLastParaBreak)
      .Default(false);
  Cursor(Class);
  TagStr(Class);
  URL(Class);
  Class.Property("AutoWidth", &C::AutoWidth, &C::SetAutoWidth).Default(false);
  if (!Sys)
    Class.Property("AllowExpressions", &C::AllowExpressions, &C::SetAllowExpressions)
        .Default(true)
        .Property("AllowHTMLTags", &C::AllowHTMLTags, &C::SetAllowHTMLTags)
        .Default(false);
  // The number tested here repeats the initial value of FCharSpacing in the class; change the two
  // together.
  Class.Property("CharSpacing", &C::CharSpacing, &C::SetCharSpacing).Stored([](const C& c) {
    return c.CharSpacing() != 0;
  });
  if (!Sys) Class.Property("Clipped", &C::Clipped, &C::SetClipped).Default(true);
  Color(Class).Default(0);
  if (!Sys) {
    DataField(Class);
    DataSet(Class);
    DataSetName(Class);
  }
  // Published without a setter: the format object belongs to the memo and is edited in place
  // through the pointer.
  Class.Property("DisplayFormat", [](const C& c) { return c.DisplayFormat(); }).Type(ClassType("TqdzFormat"));
  if (!Sys)
    Class
        .Property(
            "ExpressionDelimiters", [](const C& c) { return c.ExpressionDelimiters(); },
            [](C& c, std::string v) { c.SetExpressionDelimiters(v); })
        .Stored([](const C& c) { return c.ExpressionDelimiters() != "[,]"; })
        .Property(
            "FlowTo", [](const C& c) { return c.FlowTo(); }, [](C& c, TqdzCustomMemoView* v) { c.SetFlowTo(v); })
        .Type(ClassType("TqdzCustomMemoView"));
  Class
      .Property(
          "Font", [](const C& c) { return c.Font(); }, [](C& c, TqdzFont* f) { c.SetFont(f); })
      .Type(ClassType("TqdzFont"))
      .Stored(&C::IsFontStored);
  Frame(Class);
  // The 2 and 1 are the initial values of FGapX and FGapY. If one side changed alone, a memo left
  // at its initial gap would no longer match the value tested here.
  Class.Property("GapX", &C::GapX, &C::SetGapX)
      .Stored([](const C& c) { return c.GapX() != 2; })
      .Property("GapY", &C::GapY, &C::SetGapY)
      .Stored([](const C& c) { return c.GapY() != 1; })
      .Property("HAlign", &C::HAlign, &C::SetHAlign)
      .Default(static_cast<int>(haLeft))
      .Property("HideZeros", &C::HideZeros, &C::SetHideZeros)
      .Default(false)
      .Property("Highlight", [](const C& c) { return c.Highlight(); })
      .Type(ClassType("TqdzHighlight"))
      .Stored([](const C& c) { return !Trim(c.Highlight()->Condition()).empty(); });
  if (!Sys)
    Class.Property("LineSpacing", &C::LineSpacing, &C::SetLineSpacing).Stored([](const C& c) {
      return c.LineSpacing() != 2;
    });
  Class.Property("Memo", [](const C& c) { return static_cast<TStrings*>(c.Memo()); }).Type(ClassType("TStrings"));
  if (!Sys)
    Class.Property("ParagraphGap", &C::ParagraphGap, &C::SetParagraphGap).Stored([](const C& c) {
      return c.ParagraphGap() != 0;
    });
  Class
      .Property(
          "ParentFont", [](const C& c) { return c.ParentFont(); }, [](C& c, bool v) { c.SetParentFont(v); })
      .Default(true)
      .Property("Rotation", &C::Rotation, &C::SetRotation)
      .Default(0)
      .Property("RTLReading", &C::RTLReading, &C::SetRTLReading)
      .Default(false)
      .Property(
          "Style", [](const C& c) { return c.Style(); }, [](C& c, std::string v) { c.SetStyle(v); })
      .Property("SuppressRepeated", &C::SuppressRepeated, &C::SetSuppressRepeated)
      .Default(false);
  if (!Sys)
    Class.Property("Underlines", &C::Underlines, &C::SetUnderlines)
        .Default(false)
        .Property("WordBreak", &C::WordBreak, &C::SetWordBreak)
        .Default(false);
  Class.Property("WordWrap", &C::WordWrap, &C::SetWordWrap).Default(true);
  if (!Sys) Class.Property("Wysiwyg", &C::Wysiwyg, &C::SetWysiwyg).Default(true);
  Class.Property("VAlign", &C::VAlign, &C::SetVAlign).Default(static_cast<int>(vaTop));
}

// The common base is registered without properties of its own; the two concrete classes name it as
// their parent and receive theirs from PublishMemo.
bool RegisterMemos() {
  PublishedClass<TqdzCustomMemoView>("TqdzCustomMemoView", "TqdzStretcheable");
  PublishedClass<TqdzMemoView> memo("TqdzMemoView", "TqdzCustomMemoView");
  PublishMemo(memo, false);
  PublishedClass<TqdzSysMemoView> sys("TqdzSysMemoView", "TqdzCustomMemoView");
  PublishMemo(sys, true);
  return true;
}

// Its initializer runs the registration once. The constructor mentions the constant so that it
// counts as used.
const bool kMemosPublished = RegisterMemos();

}  // namespace

// TqdzCustomMemoView

TqdzCustomMemoView::TqdzCustomMemoView(TComponent* AOwner) : TqdzStretcheable(AOwner), FLastValue(Null()) {
  (void)kMemosPublished;
  // Agrees with the default of true published for ParentFont.
  SetParentFont(true);
  SetComponentStyle(ComponentStyle() & ~qdzStyle(csDefaultDiff));
}

TqdzCustomMemoView::~TqdzCustomMemoView() = default;

// Never returns null, and the memo keeps ownership. The field is mutable so that a const memo can
// still make its format here.
TqdzFormat* TqdzCustomMemoView::DisplayFormat() const {
  if (!FDisplayFormat) FDisplayFormat = std::make_unique<TqdzFormat>();
  return FDisplayFormat.get();
}

// Calling this makes a highlight where none existed. GetData and HighlightActive look at
// FHighlight directly, so they do not create one just to find it inactive.
TqdzHighlight* TqdzCustomMemoView::Highlight() const {
  if (!FHighlight) FHighlight = std::make_unique<TqdzHighlight>();
  return FHighlight.get();
}

// The pointer leads to a copy held in the memo, which the next call overwrites; a caller that
// needs the text longer has to copy it.
const std::string* TqdzCustomMemoView::MemoText() const {
  FMemoText = Text();
  return &FMemoText;
}

void TqdzCustomMemoView::SetFlowTo(TqdzCustomMemoView* Value) { SetLink(FFlowTo, Value); }

void TqdzCustomMemoView::Notification(TComponent* AComponent, TOperation Operation) {
  TqdzStretcheable::Notification(AComponent, Operation);
  // The target is linked, not owned. Without this, GetData would write the overflow into a memo
  // that is already gone.
  if (Operation == opRemove && AComponent == FFlowTo) ClearLink(FFlowTo);
}

void TqdzCustomMemoView::SetStyle(std::string_view Value) {
  // The name is stored first and stays even when there is no report or style list yet to take the
  // look from.
  FStyle = Value;
  if (TqdzReport* report = Report(); report && report->Styles()) ApplyStyle(report->Styles()->Find(FStyle));
}

void TqdzCustomMemoView::ApplyStyle(const TqdzStyleItem* Style) {
  // A null style leaves the present look alone.
  if (!Style) return;
  SetColor(Style->Color());
  SetFont(Style->Font());
  Frame()->Assign(Style->Frame());
}

void TqdzCustomMemoView::BeforePrint() {
  TqdzStretcheable::BeforePrint();
  // A data-field memo gets its text anew from the dataset, so only a template text has to be kept.
  // IsDataField must give the same answer in AfterPrint, or an older FTempMemo would be put back.
  if (!IsDataField()) FTempMemo = Text();
}

void TqdzCustomMemoView::AfterPrint() {
  // Brings the bracketed expressions back, so that the next output calculates them again instead
  // of repeating these values.
  if (!IsDataField()) SetText(FTempMemo);
  TqdzStretcheable::AfterPrint();
}

// The order matters: the text is filled first, then the value goes to the report, the highlight is
// tested, repeats are blanked, and what is left flows on to the next memo.
void TqdzCustomMemoView::GetData() {
  TqdzStretcheable::GetData();
  TqdzReport* report = Report();
  if (IsDataField()) {
    TqdzDataSet* data = DataSet();
    if (data->IsBlobField(DataField())) {
      // A blob is loaded straight into the lines, bypassing FValue, the display format and the
      // zero test.
      data->AssignBlobTo(DataField(), &FMemo);
    } else {
      // A format of the text kind leaves the wording to the dataset's own display text; the other
      // kinds format the raw value.
      FValue = data->GetValue(DataField());
      std::string text =
          DisplayFormat()->Kind() != TqdzFormatKind::fkText ? FormatData(FValue) : data->GetDisplayText(DataField());
      if (FHideZeros && IsZeroNumber(FValue)) text.clear();
      SetText(text);
    }
  } else if (FAllowExpressions) {
    // The part before the first comma opens an expression and the rest closes it: "[,]" gives "["
    // and "]". Without a comma both are empty and nothing is expanded.
    const size_t comma = FExpressionDelimiters.find(',');
    const std::string open = comma == std::string::npos ? std::string() : FExpressionDelimiters.substr(0, comma);
    const std::string close = comma == std::string::npos ? std::string() : FExpressionDelimiters.substr(comma + 1, 255);
    const std::string text = Text();
    if (!open.empty() && text.find(open) != std::string::npos)
      SetText(qdzExpandExpressions(text, open, close,
                                   [this](const std::string& Expression) { return CalcAndFormat(Expression); }));
  }
  // Done before the highlight condition is calculated, so the report already holds this memo's
  // value by then. After several expressions that is the one calculated last.
  if (report) report->SetLocalValue(FValue);
  if (FHighlight) {
    // Cleared first, so the result of an earlier output does not survive an empty condition, a
    // missing report or a calculation that throws.
    FHighlight->SetActive(false);
    if (!FHighlight->Condition().empty() && report) {
      const Variant active = report->Calc(FHighlight->Condition());
      try {
        // A null or empty result means inactive, and so does one that cannot be read as a boolean.
        FHighlight->SetActive(!VarIsNull(active) && !VarIsEmpty(active) && active.AsBoolean());
      } catch (const Exception&) {
        FHighlight->SetActive(false);
      }
    }
  }
  // Compares the finished text, not the value. FLastValue starts as null, so the first text
  // prints; the outputs A, A, A, B give A, blank, blank, B, because a blanked output leaves
  // FLastValue at A.
  if (FSuppressRepeated) {
    const std::string text = Text();
    if (VarIsNull(FLastValue) || VarToStr(FLastValue) != text)
      FLastValue = Variant(text);
    else
      SetText("");
  }
  if (FFlowTo) {
    InitPart();
    DrawPart();
    // FPartMemo, the part text, is already expanded. Turning expressions off in the target keeps
    // its GetData from treating brackets in these values as expressions.
    FFlowTo->SetText(FPartMemo);
    FFlowTo->SetAllowExpressions(false);
  }
}

std::string TqdzCustomMemoView::CalcAndFormat(const std::string& Expr) {
  std::string name = Expr;
  std::unique_ptr<TqdzFormat> inlineFormat;
  // Splits off an inline format at the first " #". For "<Sum> #n%2,2f" the name is "<Sum>" and the
  // format text "n%2,2f"; the numeric branch notes "," as separator and makes it "n%2.2f", and
  // dropping the letter leaves "%2.2f".
  if (const size_t p = Expr.find(" #"); p != std::string::npos) {
    const std::string formatText = Expr.substr(p + 2);
    // A closing parenthesis after the mark means that " #" stood inside the expression, for
    // example in a quoted argument, so the whole text is calculated.
    if (formatText.find(')') == std::string::npos) {
      name = Expr.substr(0, p);
      inlineFormat = std::make_unique<TqdzFormat>();
      std::string formatStr = formatText;
      const char first = formatText.empty() ? '\0' : formatText[0];
      if (first == 'N' || first == 'n') {
        inlineFormat->SetKind(TqdzFormatKind::fkNumeric);
        // Each comma, hyphen or point becomes the point that the format routines expect; the last
        // one met is remembered as the separator to show.
        for (char& c : formatStr) {
          if (c == ',' || c == '-' || c == '.') {
            inlineFormat->SetDecimalSeparator(std::string(1, c));
            c = '.';
          }
        }
      } else if (first == 'D' || first == 'd' || first == 'T' || first == 't') {
        inlineFormat->SetKind(TqdzFormatKind::fkDateTime);
      } else if (first == 'B' || first == 'b') {
        inlineFormat->SetKind(TqdzFormatKind::fkBoolean);
      }
      // The first letter only chooses the kind.
      const std::u32string wide = Utf8ToU32(formatStr);
      inlineFormat->SetFormatStr(wide.empty() ? std::string() : U32ToUtf8(wide.substr(1, 255)));
    }
  }
  // These two names are not calculated but put back as marks for ExtractMacros. They are written
  // with square brackets whatever the memo's delimiters are, since that is the form it searches
  // for.
  const std::string upper = AsciiUpper(name);
  if (upper == "TOTALPAGES#")
    FValue = Variant("[TotalPages#]");
  else if (upper == "COPYNAME#")
    FValue = Variant("[CopyName#]");
  else if (TqdzReport* report = Report())
    FValue = report->Calc(name);
  else
    FValue = Null();
  // Only the text is dropped; FValue keeps the zero for the report's local value and the highlight
  // condition.
  if (FHideZeros && IsZeroNumber(FValue)) return {};
  return FormatData(FValue, inlineFormat.get());
}

// Does not pass conversion errors on: when formatting throws, the value comes back as plain text
// from the last line.
std::string TqdzCustomMemoView::FormatData(const Variant& Value, const TqdzFormat* Format) {
  if (!Format) Format = DisplayFormat();
  if (VarIsNull(Value)) return {};
  try {
    const std::string& formatStr = Format->FormatStr();
    switch (Format->Kind()) {
      case TqdzFormatKind::fkText:
        return VarToStr(Value);
      case TqdzFormatKind::fkNumeric: {
        std::string text;
        // A "#" or a leading "0" marks a picture such as "#,##0.00". Otherwise a "d" or "u" as in
        // "%d" needs an integer argument, and the rest, such as "%2.2f", a floating one.
        if (formatStr.find('#') != std::string::npos || (!formatStr.empty() && formatStr[0] == '0'))
          text = FormatFloat(formatStr, static_cast<long double>(Value.AsDouble()));
        else if (formatStr.find_first_of("du") != std::string::npos)
          text = quil::Format(formatStr, {static_cast<long long>(Value.AsInt64())});
        else
          text = quil::Format(formatStr, {static_cast<long double>(Value.AsDouble())});
        // The format's separators in place of the process's.
        const TFormatSettings& settings = FormatSettings();
        // Worked on as code points, so that a separator outside ASCII still counts as one
        // character.
        std::u32string wide = Utf8ToU32(text);
        const std::u32string decimal = Utf8ToU32(Format->DecimalSeparator());
        const std::u32string thousand = Utf8ToU32(Format->ThousandSeparator());
        // Through unsigned char, so that a byte above 127 does not turn into a huge code point by
        // sign extension.
        const char32_t runtimeDecimal = static_cast<unsigned char>(settings.DecimalSeparator);
        const char32_t runtimeThousand = static_cast<unsigned char>(settings.ThousandSeparator);
        size_t decimalAt = std::u32string::npos;
        // Located before the thousands are changed, because the two separators may swap. With ","
        // for decimals and "." for thousands, "1,234.50" notes index 5, becomes "1.234.50" and
        // then "1.234,50". Searching afterwards would turn "1,234" into "1.234" and take that new
        // point for the decimal one.
        if (decimal.size() == 1 && decimal[0] != runtimeDecimal) decimalAt = wide.rfind(runtimeDecimal);
        if (thousand.size() == 1 && thousand[0] != runtimeThousand)
          for (char32_t& c : wide)
            if (c == runtimeThousand) c = thousand[0];
        if (decimalAt != std::u32string::npos) wide[decimalAt] = decimal[0];
        return U32ToUtf8(wide);
      }
      case TqdzFormatKind::fkDateTime:
        return FormatDateTime(formatStr, Value.AsDateTime());
      case TqdzFormatKind::fkBoolean: {
        // The false text stands before the comma and the true text after it: "No,Yes" shows Yes
        // for true. Without a comma the whole format is the true text and false shows nothing.
        const size_t comma = formatStr.find(',');
        bool isTrue = false;
        try {
          // A value that cannot be compared with true is shown as false.
          isTrue = Value == Variant(true);
        } catch (const Exception&) {
        }
        if (isTrue) {
          const std::u32string after = Utf8ToU32(comma == std::string::npos ? formatStr : formatStr.substr(comma + 1));
          return U32ToUtf8(after.substr(0, 255));
        }
        return comma == std::string::npos ? std::string() : formatStr.substr(0, comma);
      }
    }
  } catch (const Exception&) {
  }
  return VarToStr(Value);
}

void TqdzCustomMemoView::ExtractMacros() {
  if (!FAllowExpressions) return;
  std::string text = Text();
  // Both marks end in "#]": a text without one is left as it is, and
  // drawing a memo does not pay for upper-casing it twice.
  if (text.find("#]") == std::string::npos) return;
  // Matched without regard to case; 13 is the length of the mark. Only the first mark of each kind
  // is replaced in one call.
  if (const size_t at = AsciiUpper(text).find("[TOTALPAGES#]"); at != std::string::npos) {
    text.replace(at, 13, MemoNumber(FTotalPages));
    SetText(text);
  }
  // Searched in the text as it now stands, since the page count may have moved the positions.
  if (const size_t at = AsciiUpper(text).find("[COPYNAME#]"); at != std::string::npos) {
    TqdzVariables& globals = qdzGlobalVariables();
    const int index = globals.IndexOf("CopyName");
    // The copy number is appended to the variable's value: "Copy " and 2 give "Copy 2". If the
    // variable does not exist, the mark is simply removed.
    const std::string name = index >= 0 ? VarToStr(globals.Items(index)->Value()) + MemoNumber(FCopyNo) : std::string();
    text.replace(at, 11, name);
    SetText(text);
  }
}

// Looks for the mark without "#", 12 characters long, unlike ExtractMacros, and changes only the
// returned copy, not the memo.
std::string TqdzCustomMemoView::GetComponentText() {
  std::string text = Text();
  if (FAllowExpressions)
    if (const size_t at = AsciiUpper(text).find("[TOTALPAGES]"); at != std::string::npos)
      text.replace(at, 12, MemoNumber(FTotalPages));
  return text;
}

// Adds to the base class's result the attributes that differ from AComponent. If that is null or
// not a memo, only the text and the paragraph flags are added. The call also changes this memo's
// flags, so it should run once for each part written.
std::string TqdzCustomMemoView::Diff(TqdzComponent* AComponent) {
  std::string result = TqdzStretcheable::Diff(AComponent);
  auto* other = dynamic_cast<TqdzCustomMemoView*>(AComponent);
  if (other) {
    if (FAutoWidth != other->FAutoWidth) result += qdzAttributeText("AutoWidth", MemoBoolText(FAutoWidth));
    if (FloatDiff(FCharSpacing, other->FCharSpacing))
      result += qdzAttributeText("CharSpacing", FloatToStr(FCharSpacing));
    if (FloatDiff(FGapX, other->FGapX)) result += qdzAttributeText("GapX", FloatToStr(FGapX));
    if (FloatDiff(FGapY, other->FGapY)) result += qdzAttributeText("GapY", FloatToStr(FGapY));
    if (FHAlign != other->FHAlign) result += qdzAttributeText("HAlign", MemoNumber(FHAlign));
    // Asks HighlightActive, which treats a highlight never made as inactive and makes none on
    // either memo.
    if (HighlightActive() != other->HighlightActive())
      result += qdzAttributeText("Highlight.Active", MemoBoolText(HighlightActive()));
    if (FloatDiff(FLineSpacing, other->FLineSpacing))
      result += qdzAttributeText("LineSpacing", FloatToStr(FLineSpacing));
  }
  // Written whether or not the other memo has the same text. Text() ends with a line break, so one
  // is cut off: the lines a and b are written as a, break, b. A single line is taken directly, and
  // an empty memo gives an empty attribute.
  std::string text;
  if (FMemo.Count() == 1) {
    text = FMemo.Get(0);
  } else if (FMemo.Count() > 1) {
    text = Text();
    const std::string& lineBreak = FMemo.LineBreak();
    if (text.size() >= lineBreak.size() &&
        text.compare(text.size() - lineBreak.size(), lineBreak.size(), lineBreak) == 0)
      text.resize(text.size() - lineBreak.size());
  }
  result += qdzAttributeText("u", qdzStrToXML(text));
  if (other) {
    if (FloatDiff(FParagraphGap, other->FParagraphGap))
      result += qdzAttributeText("ParagraphGap", FloatToStr(FParagraphGap));
    if (FRotation != other->FRotation) result += qdzAttributeText("Rotation", MemoNumber(FRotation));
    if (FRTLReading != other->FRTLReading) result += qdzAttributeText("RTLReading", MemoBoolText(FRTLReading));
    if (FUnderlines != other->FUnderlines) result += qdzAttributeText("Underlines", MemoBoolText(FUnderlines));
    if (FVAlign != other->FVAlign) result += qdzAttributeText("VAlign", MemoNumber(FVAlign));
    if (FWordWrap != other->FWordWrap) result += qdzAttributeText("WordWrap", MemoBoolText(FWordWrap));
    // Unlike the highlight, the formats are made here if they do not exist yet, on both memos.
    const TqdzFormat& own = *DisplayFormat();
    const TqdzFormat& theirs = *other->DisplayFormat();
    if (own.Kind() != theirs.Kind())
      result += qdzAttributeText("DisplayFormat.Kind", MemoNumber(static_cast<int>(own.Kind())));
    if (own.DecimalSeparator() != theirs.DecimalSeparator())
      result += qdzAttributeText("DisplayFormat.DecimalSeparator", qdzStrToXML(own.DecimalSeparator()));
    if (own.ThousandSeparator() != theirs.ThousandSeparator())
      result += qdzAttributeText("DisplayFormat.ThousandSeparator", qdzStrToXML(own.ThousandSeparator()));
    if (own.FormatStr() != theirs.FormatStr())
      result += qdzAttributeText("DisplayFormat.FormatStr", qdzStrToXML(own.FormatStr()));
  }
  // These flags describe this part of a split text, so they are written when set, without
  // comparison with the other memo.
  if (FFirstParaBreak) result += qdzAttributeText("FirstParaBreak", "1");
  if (FLastParaBreak) result += qdzAttributeText("LastParaBreak", "1");
  // The next part of a split text begins where this one ended.
  FFirstParaBreak = FLastParaBreak;
  // Cleared for the next part; a second call without new layout would therefore report different
  // flags.
  FLastParaBreak = false;
  return result;
}

// TqdzMemoView, TqdzSysMemoView

TqdzMemoView::TqdzMemoView(TComponent* AOwner) : TqdzCustomMemoView(AOwner) {}

std::string TqdzMemoView::GetDescription() { return qdzResources().Get("obText"); }

TqdzSysMemoView::TqdzSysMemoView(TComponent* AOwner) : TqdzCustomMemoView(AOwner) {}

// Apart from this description, the two memo classes differ only in the properties PublishMemo
// gives them.
std::string TqdzSysMemoView::GetDescription() { return qdzResources().Get("obSysText"); }

}  // namespace quil
