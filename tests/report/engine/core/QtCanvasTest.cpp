// The report font and the tagged text renderer on the Qt canvas with the
// real font ("Arial", which fontconfig serves as Liberation Sans), checked
// against fc-list, against the font file through python3's fontTools and
// against the pixels through PIL: the installed families (with one family
// from two foundries), lines that wrap where the glyph advances say,
// justified lines that end at the right edge, and colours, tags and
// rotation on the bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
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

// A fonts folder of the test's own that fontconfig reads beside the
// machine's, holding a second copy of a font under another vendor id in its
// OS/2 table, from which fontconfig takes the foundry: the family then comes
// from two foundries, as ghostscript's fonts do on a desktop ("C059" from
// "urw" and from "UKWN"), and Qt lists it once per foundry with a mark.
// Arguments: the folder, the font file, the vendor id.
constexpr char kSecondFoundry[] = R"(
import os, sys
from xml.sax.saxutils import escape
from fontTools.ttLib import TTFont
folder, source, vendor = sys.argv[1:]
fonts = os.path.join(folder, 'fonts')
os.mkdir(fonts)
font = TTFont(source, lazy=True)
font['OS/2'].achVendID = vendor
font.save(os.path.join(fonts, 'second-foundry.ttf'))
machine = os.environ.get('FONTCONFIG_FILE') or '/etc/fonts/fonts.conf'
# The cache of the new folder goes to the test's own folder, written first.
with open(os.path.join(folder, 'fonts.conf'), 'w') as conf:
    conf.write('<?xml version="1.0"?>\n<fontconfig>\n'
               f'  <cachedir>{escape(os.path.join(folder, "cache"))}</cachedir>\n'
               f'  <include>{escape(machine)}</include>\n'
               f'  <dir>{escape(fonts)}</dir>\n</fontconfig>\n')
)";

// The advance of a text in the font file at a size, from its glyph metrics.
constexpr char kAdvance[] = R"(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1], lazy=True)
cmap, hmtx, em = font.getBestCmap(), font['hmtx'], font['head'].unitsPerEm
print(sum(hmtx[cmap[ord(c)]][0] for c in sys.argv[2]) * float(sys.argv[3]) / em)
)";

// Names the family with two foundries in the child run.
constexpr char kTwoFoundriesVariable[] = "QUIL_TEST_TWO_FOUNDRIES";

// The values of one element of fc-list's lines: separated by commas, a
// backslash taking the next character as it is.
std::set<std::string> FontconfigValues(const std::string& Lines, bool FirstOnly) {
  std::set<std::string> values;
  for (const std::string& line : test::Lines(Lines)) {
    std::string value;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == ',') {
        values.insert(value);
        value.clear();
        if (FirstOnly) break;
      } else {
        value += line[i];
      }
    }
    if (!value.empty()) values.insert(value);
  }
  return values;
}

TEST(ReportFontQt, InstalledFamiliesOnceSorted) {
  const std::string family = "Liberation Sans";
  test::TempDir folder;
  const std::string source = test::Shell("fc-match -f '%{file}' '" + family + "'");
  ASSERT_EQ(test::RunPython(kSecondFoundry, {folder.Path().string(), source, "QUIL"}).ExitStatus, 0);
  test::RunOptions fonts;
  fonts.Environment = {"FONTCONFIG_FILE=" + folder.File("fonts.conf"),
                       std::string(kTwoFoundriesVariable) + "=" + family};
  // fontconfig sees the family from two foundries.
  const test::RunResult foundries = test::Run({"fc-list", family, "foundry"}, fonts);
  ASSERT_EQ(foundries.ExitStatus, 0);
  ASSERT_GE(test::Lines(foundries.Output).size(), 2u) << foundries.Output;
  const test::RunResult child = test::Run(
      {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=ReportFontQtChild.*"}, fonts);
  EXPECT_EQ(child.ExitStatus, 0) << child.Output;
  EXPECT_NE(child.Output.find("[  PASSED  ] 1 test."), std::string::npos) << child.Output;
}

// The child run of ReportFontQt.InstalledFamiliesOnceSorted: every family
// fontconfig lists, each once, by a name fontconfig gives it, sorted; and
// the canvas draws with the family the list names.
TEST(ReportFontQtChild, InstalledFamiliesOnceSorted) {
  const char* twice = std::getenv(kTwoFoundriesVariable);
  if (!twice) GTEST_SKIP() << "the child run of ReportFontQt.InstalledFamiliesOnceSorted";
  const TBitmapFactory saved = SetBitmapFactory(&NewQtBitmap);
  TStringList list;
  FillFontsList(list);
  SetBitmapFactory(saved);
  std::vector<std::string> families = list.ToVector();
  ASSERT_FALSE(families.empty());
  for (size_t i = 0; i + 1 < families.size(); ++i)
    EXPECT_LT(AnsiCompareText(families[i], families[i + 1]), 0) << families[i] << " " << families[i + 1];
  const std::string listed = test::Shell("fc-list : family");
  for (const std::string& family : FontconfigValues(listed, true)) EXPECT_NE(list.IndexOf(family), -1) << family;
  // A family may have more names (its subfamilies, "DejaVu Sans Light"),
  // but none that fontconfig does not know, except the generic families
  // that Qt names on every machine.
  std::set<std::string> names = FontconfigValues(listed, false);
  names.insert({"Serif", "Sans Serif", "Monospace"});
  for (const std::string& family : families) EXPECT_TRUE(names.count(family)) << family;
  EXPECT_NE(list.IndexOf(twice), -1);

  // The canvas finds the family by that name: a text measures what the
  // font file's advances say.
  const std::string text = "Nota fiscal de março";
  const std::unique_ptr<TBitmap> bitmap = NewQtBitmap(10, 10);
  TCanvas& canvas = bitmap->Canvas();
  canvas.Font().SetFamily(twice);
  canvas.Font().SetSize(100);
  const test::RunResult advance =
      test::RunPython(kAdvance, {test::Shell(std::string("fc-match -f '%{file}' '") + twice + "'"), text, "100"});
  ASSERT_EQ(advance.ExitStatus, 0);
  EXPECT_NEAR(canvas.TextWidth(text), std::stod(advance.Output), 0.05);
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
