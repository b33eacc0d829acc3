// The report font and the tagged text renderer on the Qt canvas with the
// real font ("Arial", which fontconfig serves as Liberation Sans), checked
// against fc-list, against the font file through python3's fontTools and
// against the pixels through PIL: the installed families, lines that wrap
// where the glyph advances say, justified lines that end at the right
// edge, and colours, tags and rotation on the bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "platform/ui/Graphics.h"
#include "report/engine/core/ReportFont.h"
#include "report/engine/core/TextRenderer.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

// For each line "top|bottom|words|next word" on standard input: the last
// column with ink between top and bottom, the right side bearing of the
// line's last character, the width the line's words take each followed by
// a space (the renderer rounds the space: Python's round is half to even
// too), and that width with the next word added.
constexpr char kLineOracle[] = R"(
import sys
from PIL import Image
from fontTools.ttLib import TTFont
png, fontfile, size = sys.argv[1], sys.argv[2], float(sys.argv[3])
font = TTFont(fontfile)
cmap, hmtx, glyf, em = font.getBestCmap(), font['hmtx'], font['glyf'], font['head'].unitsPerEm
def advance(text):
    return sum(hmtx[cmap[ord(c)]][0] for c in text) * size / em
space = round(advance('     ') / 5)
image = Image.open(png).convert('L')
width, height = image.size
pixels = image.load()
for line in sys.stdin.read().split('\n')[:-1]:
    top, bottom, words, following = line.split('|')
    ink = max((x for x in range(width) for y in range(int(top), int(bottom)) if pixels[x, y] < 160), default=-1)
    name = cmap[ord(words[-1])]
    glyph = glyf[name]
    glyph.recalcBounds(glyf)
    bearing = (hmtx[name][0] - glyph.xMax) * size / em
    used = sum(advance(word) + space for word in words.split(' '))
    print(ink, bearing, used, used + advance(following) + space)
)";

std::string FontFile() { return test::Shell("fc-match -f '%{file}' Arial"); }

TEST(ReportFontQt, InstalledFamiliesOnceSorted) {
  const TBitmapFactory saved = SetBitmapFactory(&NewQtBitmap);
  TStringList list;
  FillFontsList(list);
  SetBitmapFactory(saved);
  std::vector<std::string> families = list.ToVector();
  ASSERT_FALSE(families.empty());
  for (size_t i = 0; i + 1 < families.size(); ++i)
    EXPECT_LT(AnsiCompareText(families[i], families[i + 1]), 0) << families[i] << " " << families[i + 1];
  // Every family fontconfig lists is there.
  for (const std::string& family : test::Lines(test::Shell("fc-list : family | cut -d, -f1 | sort -u")))
    EXPECT_NE(list.IndexOf(family), -1) << family;
  EXPECT_NE(list.IndexOf("Liberation Sans"), -1);
}

TEST(TextRendererQt, JustifiedLinesWrapByTheFontAndEndAtTheRightEdge) {
  const std::string text =
      "Notas fiscais eletronicas baixadas da nuvem para a pasta escolhida pelo escritorio, uma por documento, "
      "com os totais por CFOP no relatorio do mes e o resumo dos cupons em texto de largura fixa.";
  const std::unique_ptr<TBitmap> bitmap = NewQtBitmap(340, 220);
  TCanvas& canvas = bitmap->Canvas();
  canvas.BeginScene();
  canvas.Clear(0xFFFFFFFF);
  TqdzFont font;
  font.SetSize(12);  // 16 pixels
  const TRectF rect{20, 10, 320.5f, 210};
  TAdvancedTextRenderer renderer(canvas, text, font, rect, haBlock, vaTop, 0, 0, true, false, false, false, 1);
  renderer.Draw();
  canvas.EndScene();
  test::TempDir dir;
  const std::string png = dir.File("justified.png");
  bitmap->SaveToFile(png);

  const auto& lines = renderer.Paragraphs().at(0)->Lines();
  ASSERT_GE(lines.size(), 4u);
  std::string input;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const TLine& line = *lines[i];
    input += std::to_string(static_cast<int>(line.Top())) + "|" +
             std::to_string(static_cast<int>(line.Top() + renderer.LineHeight())) + "|" + line.GetText() + "|" +
             lines[i + 1]->Words().front()->GetText() + "\n";
  }
  const test::RunResult oracle = test::RunPython(kLineOracle, {png, FontFile(), "16"}, test::WithInput(input));
  ASSERT_EQ(oracle.ExitStatus, 0);
  const std::vector<std::string> answers = test::Lines(oracle.Output);
  ASSERT_EQ(answers.size(), lines.size() - 1);
  const float limit = 300;  // the integer part of the width less a half
  for (size_t i = 0; i < answers.size(); ++i) {
    int ink = 0;
    double bearing = 0, used = 0, withNext = 0;
    ASSERT_EQ(std::sscanf(answers[i].c_str(), "%d %lf %lf %lf", &ink, &bearing, &used, &withNext), 4) << answers[i];
    const std::string what = lines[i]->GetText();
    // The words fit, and the next one would not have.
    EXPECT_LE(used, limit + 0.01) << what;
    EXPECT_GT(withNext, limit - 0.01) << what;
    EXPECT_NEAR(lines[i]->Width(), used, 0.05) << what;
    // The last glyph's ink ends at the edge less its right side bearing.
    EXPECT_NEAR(ink + 1, rect.Right - bearing, 1.0) << what;
  }
}

// For a person to look at: justified, tagged and turned text, kept beside
// the test program as tagged_text_demo.png. PIL finds the red word's
// pixels and keeps the turned text inside its rectangle.
TEST(TextRendererQt, DemoPicture) {
  const std::unique_ptr<TBitmap> bitmap = NewQtBitmap(480, 250);
  TCanvas& canvas = bitmap->Canvas();
  canvas.BeginScene();
  canvas.Clear(0xFFFFFFFF);
  TqdzFont font;
  font.SetSize(11);
  const TRectF body{10, 10, 330.5f, 240};
  TAdvancedTextRenderer justified(
      canvas,
      "<b>Resumo do mes</b>\n"
      "Documentos <i>autorizados</i> e <u>cancelados</u> ficam na pasta da empresa; os "
      "<font color=\"red\">rejeitados</font> voltam ao escritorio com a <strike>nota</strike> mensagem da SEFAZ. "
      "O total usa m<sup>3</sup> e H<sub>2</sub>O apenas como exemplo de indices.\n"
      "\tUm paragrafo com tabulacao, justificado ate a ultima linha, que fica a esquerda.",
      font, body, haBlock, vaTop, 0, 0, true, false, true, false, 1);
  justified.Draw();
  TqdzFont side;
  side.SetSize(10);
  side.SetColor(0xFF1F4E9A);
  const TRectF column{350, 10, 400, 240};
  TAdvancedTextRenderer turned(canvas, "Texto girado noventa graus, lido de baixo para cima.", side, column, haCenter,
                               vaCenter, 0, 90, true, false, false, false, 1);
  turned.Draw();
  canvas.Stroke().SetColor(0xFFBBBBBB);
  canvas.Stroke().SetThickness(1);
  canvas.DrawRect(body, 0, 0, 0, 1, TCornerType::Round);
  canvas.DrawRect(column, 0, 0, 0, 1, TCornerType::Round);
  canvas.EndScene();
  const std::string png = (std::filesystem::current_path() / "tagged_text_demo.png").string();
  bitmap->SaveToFile(png);

  // The line of the red word: its band must hold strongly red pixels; the
  // turned text's ink (blue) stays within its column.
  const TLine* redLine = nullptr;
  for (const auto& paragraph : justified.Paragraphs())
    for (const auto& line : paragraph->Lines())
      if (line->GetText().find("rejeitados") != std::string::npos) redLine = line.get();
  ASSERT_NE(redLine, nullptr);
  const std::vector<std::string> found = test::Lines(
      test::RunPython("import sys\nfrom PIL import Image\n"
                      "im = Image.open(sys.argv[1]).convert('RGB')\n"
                      "top, bottom = int(sys.argv[2]), int(sys.argv[3])\n"
                      "red = sum(1 for x in range(im.width) for y in range(top, bottom)\n"
                      "          if (lambda p: p[0] > 180 and p[1] < 90 and p[2] < 90)(im.getpixel((x, y))))\n"
                      "blue = [(x, y) for x in range(im.width) for y in range(im.height)\n"
                      "        if (lambda p: p[2] > 120 and p[0] < 90 and p[2] - p[0] > 60)(im.getpixel((x, y)))]\n"
                      "print(red > 20)\n"
                      "print(min(x for x, y in blue), max(x for x, y in blue), min(y for x, y in blue),"
                      " max(y for x, y in blue))\n",
                      {png, std::to_string(static_cast<int>(redLine->Top())),
                       std::to_string(static_cast<int>(redLine->Top() + justified.LineHeight()))})
          .Output);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], "True");
  int left = 0, right = 0, top = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(found[1].c_str(), "%d %d %d %d", &left, &right, &top, &bottom), 4) << found[1];
  EXPECT_GE(left, column.Left);
  EXPECT_LE(right, column.Right + 2);
  EXPECT_GE(top, column.Top);
  EXPECT_LE(bottom, column.Bottom);
  // Turned upright text is taller than wide.
  EXPECT_GT(bottom - top, 3 * (right - left));
}

}  // namespace
}  // namespace quil
