#pragma once
// The report engine's small shared routines: alignments for the canvas,
// overlapping areas, the CRC-32 of a stream and its hexadecimal text,
// locale-tolerant number text, components by qualified name, splitting, the
// scanner of bracketed expressions, the common error handler, page ranges,
// collection streaming and temporary files.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Collection.h"
#include "foundation/runtime/Component.h"
#include "foundation/runtime/StringList.h"
#include "platform/canvas/Canvas.h"
#include "report/engine/core/HostServices.h"
#include "report/engine/core/PropertyStream.h"
#include "report/engine/core/ReportTypes.h"

namespace quil {

TCanvasTextAlign qdzHAlignToTextAlign(TqdzHAlign HAlign);
TCanvasTextAlign qdzVAlignToTextAlign(TqdzVAlign VAlign);

// An area in report units: left X, top Y, right X1, bottom Y1.
class TqdzRectArea : public TObject {
public:
  TqdzRectArea(long double Left, long double Top, long double Right, long double Bottom)
      : X(Left), Y(Top), X1(Right), Y1(Bottom) {}
  // The area a report component covers: its absolute left and top, and its
  // width and height.
  template <class TComponentWithBounds>
  static std::unique_ptr<TqdzRectArea> Create(const TComponentWithBounds& Component) {
    const long double left = Component.AbsLeft();
    const long double top = Component.AbsTop();
    return std::make_unique<TqdzRectArea>(left, top, left + Component.Width(), top + Component.Height());
  }

  // Overlaps wider than 0.0001 across; areas that only touch do not.
  bool InterceptsX(const TqdzRectArea& A) const;
  bool InterceptsY(const TqdzRectArea& A) const;
  // The overlap across (X and X1; Y and Y1 are 0), null without one.
  std::unique_ptr<TqdzRectArea> InterceptX(const TqdzRectArea& A) const;
  // The overlap down (Y and Y1; X and X1 are 0), null without one.
  std::unique_ptr<TqdzRectArea> InterceptY(const TqdzRectArea& A) const;
  static long double Max(long double A, long double B) { return A > B ? A : B; }
  static long double Min(long double A, long double B) { return A < B ? A : B; }

  long double X, Y, X1, Y1;
};

inline TqdzRect qdzRect(double Left, double Top, double Right, double Bottom) { return {Left, Top, Right, Bottom}; }

// The CRC-32 of zlib and PNG over the whole stream from position 0; the
// stream's position is kept.
uint32_t qdzStreamCRC32(TStream& Stream);
// The whole stream from position 0 as two upper-case hexadecimal digits a
// byte.
std::string qdzStreamToString(TStream& Stream);
// Length(Text) div 2 bytes from pairs of hexadecimal digits (either case),
// written at position 0 of Stream, which is not truncated. A pair that is
// no hexadecimal number raises EConvertError and writes nothing.
void qdzStringToStream(std::string_view Text, TStream& Stream);

// Every "," and "." as the settings' decimal separator, blanks removed,
// then the runtime's conversion (EConvertError for no number).
double qdzStrToFloat(std::string_view Text);
// "%2.2f" with a fractional part ("2,50" under pt-BR), the plain digits
// without ("2").
std::string qdzFloatToStr(double Value);

// A component by name. "Form.Name" and "Form.Child.Name" go through the
// global components (TComponent::FindGlobal); a plain name is Owner's, or,
// when Owner is a report that has an owner, that owner's. A report is a
// component whose published class is, or descends from, "TqdzReport". Null
// when none; EClassNotFound "Missing <Name>" when the lookup fails, as it
// does for a missing middle component of "Form.Child.Name".
TComponent* qdzFindComponent(TComponent* Owner, std::string_view Name);
// The name a reference to Component is stored under, as seen from Owner:
// its own name when it has no owner, is Owner's or belongs to the owner of
// the report Owner; "Form.Name" when its owner is a global component;
// empty otherwise (and for none).
std::string qdzGetFullName(TComponent* Owner, TComponent* Component);

// Text split at every Separator into List (cleared first). Empty pieces
// count, except after a final separator; quotes mean nothing.
void qdzSetCommaText(std::string_view Text, TStrings& List, char32_t Separator = U',');

// The expression between Open (at character I of Text, counted from 1) and
// its matching Close: delimiters nest, and count only outside quotes (either
// kind, each inside the other's quotes being text). J receives the position
// of the closing delimiter's last character. Not at an opening delimiter,
// the result is empty and J = I; an expression not closed runs to the
// character before the text's last, J then the text's length plus Close's
// length minus 1.
std::string qdzGetBrackedVariableW(std::string_view Text, std::string_view Open, std::string_view Close, int& I,
                                   int& J);
// The same over characters already decoded, for callers that look for one
// expression after another in the same text.
std::string qdzGetBrackedVariableW(std::u32string_view Text, std::u32string_view Open, std::u32string_view Close,
                                   int& I, int& J);

// A modal error box with an OK button through the host services; its answer.
TqdzDialogButton qdzErrorMsg(const std::string& Message);
// An error as the report's silent mode says: a box, nothing, or the
// runtime's base exception with Message.
void qdzCommonErrorHandler(TqdzSilentMode Mode, const std::string& Message);

// The pages of a range text ("1,3,5-12", a final "-" running to Total) into
// List as decimal texts, in the written order, duplicates kept. Blanks are
// ignored; a range ending below its start adds nothing; an empty number or
// one that is no number raises the runtime's EConvertError.
void qdzParsePageNumbers(std::string_view Text, TStrings& List, int Total);

// What the collection streaming needs of the template serializer: an
// item's properties as attribute text, and such a text applied to an item.
class TqdzItemSerializer {
public:
  virtual ~TqdzItemSerializer() = default;
  virtual std::string ObjToXML(TPersistent& Item) = 0;
  virtual void XMLToObj(const std::string& Text, TPersistent& Item) = 0;
};

// A collection as a list of lists, each holding one text: an item's
// attribute text by Serializer.
void qdzWriteCollection(const TCollection& Collection, TWriter& Writer, TqdzItemSerializer& Serializer);
// Back: the collection is cleared and gets an item for each inner list, the
// text applied by Serializer.
void qdzReadCollection(TCollection& Collection, TReader& Reader, TqdzItemSerializer& Serializer);

// A new, empty file of the system's temporary folder ($TMPDIR, else /tmp),
// created exclusively (mode 0600) under a name no file had; its owner
// deletes it. EFCreateError when it cannot be made. TempDir is not used.
std::string qdzCreateTempFile(std::string_view TempDir = {});
std::string GetTempFile();
// The program's own folder as the engine asks for it: empty here.
std::string GetAppPath();

}  // namespace quil
