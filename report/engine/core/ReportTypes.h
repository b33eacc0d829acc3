#pragma once
// Types every layer of the report engine shares: the rectangle of report
// units, the text alignments of memos and the tagged renderer, and what the
// common error handler does with an error.
namespace quil {

// Left, top, right and bottom in report units (pixels at 96 per inch).
struct TqdzRect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};

enum TqdzHAlign { haLeft, haRight, haCenter, haBlock };
enum TqdzVAlign { vaTop, vaBottom, vaCenter };

// Message box, nothing, or an exception.
enum TqdzSilentMode { simMessageBoxes, simSilent, simReThrow };

}  // namespace quil
