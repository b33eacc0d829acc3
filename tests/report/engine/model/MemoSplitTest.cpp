// A memo's text handed out part by part (DrawPart) gives the same parts as
// splitting that measures every beginning of the text whole on the same
// canvas: texts of words, spaces, tabs, every kind of line break, empty
// lines, words wider than the memo and accented letters, with and without
// word wrap, at several heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Utf8.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/core/TextRenderer.h"
#include "report/engine/model/MemoView.h"

namespace quil::test {
namespace memo_split {

struct TPart {
  std::string Placed;
  double Left;
  std::string Rest;

  bool operator==(const TPart&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TPart& P) {
  return Out << "{placed \"" << P.Placed << "\", left " << P.Left << ", rest " << P.Rest.size() << " bytes}";
}

// Splitting as the memo's layout describes it, each beginning of the text
// measured whole by the canvas; the memo gives the text area and font.
TPart SplitOnce(TqdzMemoView& Memo, std::string& Rest) {
  std::unique_ptr<TBitmap> bitmap = NewBitmap(1, 1);
  TCanvas& canvas = bitmap->Canvas();
  canvas.BeginScene();
  Memo.BeginDraw(canvas, 1, 1, 0, 0);
  Memo.Font()->AssignToCanvas(canvas);
  std::u32string part = Utf8ToU32(Rest);
  const int length = static_cast<int>(part.size());
  std::u32string accumulated;
  int r = 1;
  double lastFit = 0;
  const auto isBreak = [](char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r' || c == U' '; };
  for (int i = 1; i <= length; ++i) {
    const bool last = i == length;
    if (!isBreak(part[static_cast<size_t>(i - 1)]) && !last) continue;
    const size_t piece = static_cast<size_t>(i - r) + (last ? 1 : 0);
    accumulated += part.substr(static_cast<size_t>(r - 1), piece);
    TRectF rect{0, 0, Memo.TextRect().Width(), 10000};
    canvas.MeasureText(rect, U32ToUtf8(accumulated), Memo.WordWrap(), 0, qdzHAlignToTextAlign(Memo.HAlign()),
                       qdzVAlignToTextAlign(Memo.VAlign()));
    const double h = rect.Height();
    if (h > Memo.Height() || last) {
      if (h > Memo.Height())
        accumulated.resize(accumulated.size() - std::min(accumulated.size(), piece));
      else
        lastFit = h;
      // As the memo holds it: its lines.
      Memo.SetText(U32ToUtf8(part.substr(0, accumulated.size())));
      TPart result{Memo.Text(), 0, {}};
      if (!accumulated.empty() && part.size() > 1) {
        const size_t at = static_cast<size_t>(r - 1);
        if (at < part.size() && part[at] == U'\r') part.erase(at, 2);
        if (at < part.size() && part[at] == U'\n') part.erase(at, 1);
        if (at < part.size() && part[at] == U' ') part.erase(at, 1);
      }
      part.erase(0, std::min(part.size(), accumulated.size()));
      Rest = U32ToUtf8(part);
      result.Left = accumulated.empty() ? Memo.Height() : (!part.empty() ? Memo.Height() - lastFit : 0);
      result.Rest = Rest;
      canvas.EndScene();
      return result;
    }
    lastFit = h;
    r = i;
  }
  canvas.EndScene();
  Rest.clear();
  Memo.SetText("");
  return {Memo.Text(), 0, ""};
}

// With the tagged-text renderer: how much of the whole rest fits.
TPart SplitOnceWithTheRenderer(TqdzMemoView& Memo, std::string& Rest) {
  std::unique_ptr<TBitmap> bitmap = NewBitmap(1, 1);
  TCanvas& canvas = bitmap->Canvas();
  canvas.BeginScene();
  Memo.BeginDraw(canvas, 1, 1, 0, 0);
  const TqdzFont& font = *Memo.Font();
  TAdvancedTextRenderer renderer(canvas, Rest, font, Memo.TextRect(), Memo.HAlign(), Memo.VAlign(),
                                 static_cast<float>(Memo.LineSpacing() - font.Height()), Memo.Rotation(),
                                 Memo.WordWrap(), false, Memo.AllowHTMLTags(), false, 1);
  int n = 0;
  TStyleDescriptor style;
  const double h = renderer.CalcHeight(n, style);
  canvas.EndScene();
  std::u32string part = Utf8ToU32(Rest);
  n = std::clamp(n, 0, static_cast<int>(part.size()));
  if (n > 0 && part[static_cast<size_t>(n - 1)] != U'\n') --n;
  Memo.SetText(U32ToUtf8(part.substr(0, static_cast<size_t>(n))));
  part.erase(0, static_cast<size_t>(n));
  Rest = U32ToUtf8(part);
  const double left = part.empty() && n > 0 ? 0 : (h != 0 ? Memo.Height() - h : 0);
  return {Memo.Text(), left, Rest};
}

// Parts until the text is placed, or nothing more fits.
std::vector<TPart> Parts(TqdzMemoView& Memo, const std::string& Text, bool OneGo) {
  std::vector<TPart> parts;
  Memo.SetText(Text);
  Memo.InitPart();
  std::string rest = Memo.PartMemo();
  for (int n = 0; n < 400; ++n) {
    TPart part;
    if (OneGo) {
      part = Memo.IsAdvancedRendererNeeded() ? SplitOnceWithTheRenderer(Memo, rest) : SplitOnce(Memo, rest);
    } else {
      part.Left = Memo.DrawPart();
      part.Placed = Memo.Text();
      part.Rest = Memo.PartMemo();
    }
    parts.push_back(part);
    if (part.Rest.empty() || part.Placed.empty()) break;
  }
  return parts;
}

// A text of Count words and breaks drawn from small lists, the same for a
// seed.
std::string Words(uint32_t Seed, int Count) {
  static const char* const kWords[] = {"a",   "bb",   "ccc", "dddd",   "eeeee", "ação", "coração", "xxxxxxxxxxxxxxxxxx",
                                       "ÇÃO", "fim.", "g",   "hhhhhhh"};
  static const char* const kBreaks[] = {" ", " ", " ", " ", "  ", "\t", "\r\n", "\n", "\r", "\r\n\r\n", " \r\n"};
  std::string text;
  uint32_t x = Seed;
  for (int i = 0; i < Count; ++i) {
    x = x * 1103515245u + 12345u;
    text += kWords[(x >> 16) % std::size(kWords)];
    x = x * 1103515245u + 12345u;
    text += kBreaks[(x >> 16) % std::size(kBreaks)];
  }
  return text;
}

TEST(MemoSplit, PartsAreThoseOfMeasuringEveryBeginningWhole) {
  std::vector<std::string> texts = {"",
                                    " ",
                                    "aaaa bbbb cc dddd",
                                    "\r\n\r\nx",
                                    "uma linha\r\noutra linha\r\n",
                                    "palavra\tcom\ttabs e espaços   no fim   ",
                                    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx y"};
  for (uint32_t seed = 1; seed <= 12; ++seed) texts.push_back(Words(seed, 20 + static_cast<int>(seed) * 7));
  TqdzMemoView memo;
  memo.SetParentFont(false);
  memo.Font()->SetSize(12);
  for (const bool wrap : {true, false})
    for (const double height : {25.0, 45.0, 100.0, 300.0})
      for (const std::string& text : texts) {
        memo.SetBounds(0, 0, 105, height);
        memo.SetWordWrap(wrap);
        const std::vector<TPart> expected = Parts(memo, text, true);
        EXPECT_EQ(Parts(memo, text, false), expected)
            << "text \"" << text << "\" height " << height << (wrap ? " wrapped" : " unwrapped");
      }
}

TEST(MemoSplit, WithTheRendererPartsAreThoseOfLayingOutTheWholeRest) {
  // Justified, more line spacing, tags: long texts, laid out a beginning
  // at a time.
  TqdzMemoView memo;
  memo.SetParentFont(false);
  memo.Font()->SetSize(12);
  std::string tagged;
  for (int i = 1; i <= 200; ++i)
    tagged += "<b>linha " + std::to_string(i) + "</b> com palavras " + (i % 7 == 0 ? "e uma ação longa " : "") + "\r\n";
  for (const bool html : {false, true})
    for (const double height : {150.0, 400.0})
      for (uint32_t seed : {3u}) {
        const std::string text = html ? tagged : Words(seed, 900);
        // Longer than the first beginning laid out.
        ASSERT_GT(text.size(), 4096u);
        memo.SetBounds(0, 0, 300, height);
        memo.SetHAlign(haBlock);
        memo.SetLineSpacing(3);
        memo.SetAllowHTMLTags(html);
        ASSERT_TRUE(memo.IsAdvancedRendererNeeded());
        const std::vector<TPart> expected = Parts(memo, text, true);
        EXPECT_GT(expected.size(), 3u);
        EXPECT_EQ(Parts(memo, text, false), expected) << "height " << height << (html ? " tagged" : "");
      }
}

TEST(MemoSplit, ALongTextComesOutWholeInOrder) {
  // 2,000 lines over parts of a few lines each: nothing lost or repeated.
  std::string text;
  for (int i = 1; i <= 2000; ++i) text += "linha " + std::to_string(i) + " de texto\r\n";
  TqdzMemoView memo;
  memo.SetParentFont(false);
  memo.Font()->SetSize(12);
  memo.SetBounds(0, 0, 400, 130);
  memo.SetText(text);
  memo.InitPart();
  std::vector<std::string> lines;
  int parts = 0;
  while (!memo.PartMemo().empty() && parts < 2000) {
    memo.DrawPart();
    for (int i = 0; i < memo.Memo()->Count(); ++i)
      if (!memo.Memo()->Get(i).empty()) lines.push_back(memo.Memo()->Get(i));
    ++parts;
  }
  ASSERT_EQ(lines.size(), 2000u);
  for (int i = 1; i <= 2000; ++i)
    EXPECT_EQ(lines[static_cast<size_t>(i - 1)], "linha " + std::to_string(i) + " de texto");
  EXPECT_GT(parts, 300);
}

}  // namespace memo_split
}  // namespace quil::test
