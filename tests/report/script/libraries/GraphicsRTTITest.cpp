// The graphics library through scripts: colour constants against the web
// colour table of python3's webcolors, the registrations, the drawing calls
// as the recording canvas receives them, and a script drawing into a Qt
// bitmap whose saved PNG python3's Pillow reads.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/canvas/RecordingCanvas.h"
#include "platform/ui/Graphics.h"
#include "report/script/libraries/ClassesRTTI.h"
#include "report/script/libraries/GraphicsRTTI.h"
#include "report/script/libraries/ScriptLibrary.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/report/script/SysScripts.h"

namespace quil {
namespace {

// Runs Pascal scripts against the graphics library and compares what they print, what the canvas
// recorded and what a saved file holds. Pas runs a script on its own, while Draw also gives it the
// fixture's bitmap as Bmp, whose recorded calls the test then reads through Calls. That recording
// belongs to the fixture, so it starts empty in each test but grows over several Draw calls within
// one. Bitmaps that scripts create come from a global factory, which SetUp points at recording
// bitmaps and TearDown restores. Where another reader is wanted, Python gives the expected colours
// or reads the PNG back.
class GraphicsRTTI : public test::SysScripts {
protected:
  // The libraries are started before any test makes a script, so their classes and constants can
  // be found by name.
  void SetUp() override {
    SysScripts::SetUp();
    zkwStartClassesRTTI();
    zkwStartGraphicsRTTI();
    // The call hands back the factory that was in force, which TearDown needs. From here on,
    // TBitmap.Create in a script makes a recording bitmap.
    FSavedFactory = SetBitmapFactory(&NewRecordingBitmap);
  }
  // Puts back the factory from before SetUp, which also covers a test that set another one in
  // between, as the PNG test does.
  void TearDown() override {
    SetBitmapFactory(FSavedFactory);
    SysScripts::TearDown();
  }

  std::string Pas(const std::string& Text) { return Run("PascalScript", Text); }

  // Runs Text with the recording bitmap Bmp (100 by 100) in scope.
  std::string Draw(const std::string& Text) {
    // The script is gone when Draw returns, but Bmp is the fixture's own member, so its recording
    // can still be read afterwards. A script error comes back as text starting with raised, not as
    // an exception.
    std::unique_ptr<TzkwScript> script = MakeSysScript("PascalScript", Text);
    script->AddObject("Bmp", &Bitmap);
    return Run(*script);
  }

  // This is the live list, not a copy: a reference to one of its elements should be used before
  // the next Draw, which may add calls and move the elements.
  const std::vector<TRecordedCall>& Calls() { return Bitmap.Recording().Calls; }

  TRecordingBitmap Bitmap{100, 100};

private:
  TBitmapFactory FSavedFactory = nullptr;
};

// A script rectangle wrapper named R from 10,10 to 50,40.
constexpr const char* RectR = "r := TzkwRectF.Create; r.Left := 10; r.Top := 10; r.Right := 50; r.Bottom := 40;\n";

TEST_F(GraphicsRTTI, ColourConstantsAreTheWebColoursOpaque) {
  // Python prints each colour as opaque ARGB less 2 to the 32nd, the signed number a script sees.
  // Red is 0xFFFF0000, which becomes -65536. The names are capitalised in their first letter only,
  // as in claAliceblue.
  const std::vector<std::string> expected =
      test::Lines(test::RunPython("import webcolors\n"
                                  "for name, hex in sorted(webcolors.CSS3_NAMES_TO_HEX.items()):\n"
                                  "    v = 0xFF000000 | int(hex[1:], 16)\n"
                                  "    print('cla' + name.capitalize(), v - (1 << 32))\n")
                      .Output);
  // Stops the test early if Python gave no or too few lines, so that a broken tool is not taken
  // for a wrong colour table.
  ASSERT_EQ(expected.size(), 147u);
  std::vector<std::string> actual;
  for (const TNamedAlphaColor& color : NamedAlphaColors())
    if (color.Name != "Null") actual.push_back("cla" + color.Name + " " + VarToStr(Eval("cla" + color.Name)));
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(NamedAlphaColors().size(), 148u);
  EXPECT_EQ(NamedAlphaColors().back().Name, "Null");
  const std::pair<const char*, int> examples[] = {
      {"claNull", 0},          {"claWhite", -1},       {"claBlack", -16777216},   {"claRed", -65536},
      {"claGreen", -16744448}, {"claBlue", -16776961}, {"claAliceblue", -984833}, {"claGray - claGrey", 0},
  };
  for (const auto& [name, value] : examples) EXPECT_EQ(VarToStr(Eval(name)), std::to_string(value)) << name;
}

TEST_F(GraphicsRTTI, RegistersTypesEnumerationsAndClasses) {
  // The font styles are bits, fsBold 1 and fsStrikeout 8, so a script joins them with or. The
  // corner and side names are positions counted from 0, so a set of them has to be built with 1
  // shl.
  const std::pair<const char*, int> constants[] = {
      {"taLeftJustify", 0}, {"taCenter", 2},      {"taVerticalCenter", 2}, {"crTopLeft", 0},
      {"crBottomRight", 3}, {"sdTop", 0},         {"sdRight", 3},          {"ftRightToLeft", 0},
      {"fsBold", 1},        {"fsStrikeout", 8},   {"fpFixed", 2},          {"fqClearTypeNatural", 6},
      {"gsRadial", 1},      {"wmTileStretch", 2}, {"ctInnerLine", 3},      {"alFitRight", 19},
      {"ppClose", 3},       {"scRound", 1},       {"sjBevel", 2},          {"sdCustom", 5},
      {"bkGrab", 5},
  };
  for (const auto& [name, value] : constants) EXPECT_EQ(VarToStr(Eval(name)), std::to_string(value)) << name;
  // The classes come with the script itself, so an empty program is enough to look them up.
  std::unique_ptr<TzkwScript> script = MakeSysScript("PascalScript", "");
  const std::pair<const char*, const char*> classes[] = {
      {"TFont", "TPersistent"},
      {"TGradientPoint", "TCollectionItem"},
      {"TGradientPoints", "TCollection"},
      {"TGradient", "TPersistent"},
      {"TBrushBitmap", "TPersistent"},
      {"TBrushResource", "TPersistent"},
      {"TLineMetricInfo", "TObject"},
      {"TBrush", "TPersistent"},
      {"TStrokeBrush", "TBrush"},
      {"TCanvasSaveState", "TPersistent"},
      {"TCanvas", "TPersistent"},
      {"TBitmap", "TPersistent"},
      {"TSpline", "TObject"},
      {"TBounds", "TPersistent"},
      {"TTransform", "TPersistent"},
      {"TPathData", "TPersistent"},
  };
  for (const auto& [name, ancestor] : classes) {
    TzkwClassVariable* c = script->FindClass(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->Ancestor, ancestor) << name;
  }
  // Find is asked for methods and properties alike; a missing name gives null.
  for (const char* member : {"BeginScene", "SetCustomDash", "MeasureLines", "StrokeJoin", "Matrix", "Height"})
    EXPECT_NE(script->FindClass("TCanvas")->Find(member), nullptr) << member;
  for (const char* member : {"CreateFromFile", "InvertAlpha", "SaveToStream", "Canvas"})
    EXPECT_NE(script->FindClass("TBitmap")->Find(member), nullptr) << member;
}

TEST_F(GraphicsRTTI, CornersAreBitSets) {
  // The fourth number is a set of corners. 15 has the four bits, so each corner is rounded;
  // crTopLeft itself is 0, the empty set, so none is; 1 shl crTopLeft is 1, the top left corner
  // alone.
  EXPECT_EQ(Draw(std::string("var r: TzkwRectF;\nbegin ") + RectR +
                 "Bmp.Canvas.FillRect(r, 5, 5, 15, 1, ctRound);\n"
                 "Bmp.Canvas.FillRect(r, 5, 5, crTopLeft, 1, ctRound);\n"
                 "Bmp.Canvas.DrawRect(r, 5, 5, 1 shl crTopLeft, 0.5, ctBevel); r.Free; end."),
            "");
  ASSERT_EQ(Calls().size(), 3u);
  // A cubic curve takes three points of kind CurveTo, two controls and an end, so the count is
  // divided by 3. Twelve such points make the four round corners of the first call.
  const auto curves = [](const TPathData& Path) {
    int n = 0;
    for (const TPathPoint& p : Path.Points()) n += p.Kind == TPathPointKind::CurveTo;
    return n / 3;
  };
  EXPECT_EQ(curves(Calls()[0].Path), 4);
  EXPECT_EQ(curves(Calls()[1].Path), 0);
  EXPECT_EQ(Calls()[0].Path.GetBounds(), (TRectF{10, 10, 50, 40}));
  EXPECT_EQ(Calls()[2].Op, "StrokePath");
  EXPECT_EQ(Calls()[2].Opacity, 0.5f);
  EXPECT_EQ(Calls()[2].Path.Points().size(), 7u);  // one bevelled corner: a move, five lines and the close
  // The corner types run from 0 to 3, with ctInnerLine last, so 4 is the first value refused.
  EXPECT_EQ(Draw(std::string("var r: TzkwRectF;\nbegin ") + RectR + "Bmp.Canvas.FillRect(r, 5, 5, 15, 1, 4); end."),
            "raised: Invalid corner type: 4");
}

TEST_F(GraphicsRTTI, PolygonsDashesMeasuringAndStrokeProperties) {
  // The recording canvas measures a letter as half the font size and a line as 1.25 times it. At
  // size 10, abcd is 20 by 12.5, and centred in the 50 by 50 rectangle it spans 15 to 35 and 18.75
  // to 31.25. MeasureText writes this back into r, and the script prints numbers with a decimal
  // comma.
  EXPECT_EQ(Draw("var p1, p2, p3: TzkwPointF; r: TzkwRectF;\n"
                 "begin p1 := TzkwPointF.Create; p2 := TzkwPointF.Create; p3 := TzkwPointF.Create;\n"
                 "p1.pX := 1; p1.pY := 2; p2.pX := 30; p2.pY := 4; p3.pX := 5; p3.pY := 60;\n"
                 "Bmp.Canvas.DrawPolygon([p1, p2, p3], 1);\n"
                 "Bmp.Canvas.SetCustomDash([4, 2], 0); Bmp.Canvas.StrokeThickness := 2;\n"
                 "ShowMessage(Bmp.Canvas.StrokeThickness); Bmp.Canvas.StrokeCap := scRound;\n"
                 "Bmp.Canvas.StrokeJoin := sjRound; Bmp.Canvas.DrawLine(p1, p2, 1);\n"
                 "r := TzkwRectF.Create; r.Right := 50; r.Bottom := 50; Bmp.Canvas.Font.Size := 10;\n"
                 "Bmp.Canvas.MeasureText(r, 'abcd', False, 0, 0, 0);\n"
                 "ShowMessage(r.Left); ShowMessage(r.Right); ShowMessage(r.Top); ShowMessage(r.Bottom);\n"
                 "ShowMessage(Bmp.Canvas.TextWidth('abc')); ShowMessage(Bmp.Canvas.Width);\n"
                 "ShowMessage(Bmp.Canvas.Stroke.Thickness); ShowMessage(Bmp.Canvas.Fill.Color = claBlack);\n"
                 "Bmp.Canvas.Fill.Color := claRed; Bmp.Canvas.FillPolygon([p3, p1], 1); end."),
            "2\n15\n35\n18,75\n31,25\n15\n100\n2\nTrue\n");
  // The polygon, the line and the filled polygon are recorded; measuring the text leaves no entry.
  ASSERT_EQ(Calls().size(), 3u);
  const std::vector<TPathPoint>& points = Calls()[0].Path.Points();
  // Three corners and the closing point.
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].Point, (TPointF{1, 2}));
  EXPECT_EQ(points[1].Point, (TPointF{30, 4}));
  EXPECT_EQ(points[2].Point, (TPointF{5, 60}));
  const TRecordedCall& line = Calls()[1];
  // The line was drawn after the stroke settings were made, and the record keeps the values in
  // force at the time of the call.
  EXPECT_EQ(line.DashArray, (std::vector<float>{4, 2}));
  EXPECT_EQ(line.Dash, TStrokeDash::Custom);
  EXPECT_EQ(line.Thickness, 2);
  EXPECT_EQ(line.Cap, TStrokeCap::Round);
  EXPECT_EQ(line.Join, TStrokeJoin::Round);
  EXPECT_EQ(Calls()[2].Color, 0xFFFF0000u);
  // The elements of the array are checked one by one as objects, so a number among them raises an
  // error, as does a point that was already freed in the next case.
  EXPECT_EQ(Draw("begin Bmp.Canvas.DrawPolygon([1, 2], 1); end."),
            "raised: Could not convert variant of type (Integer) into type (Object)");
  EXPECT_EQ(Draw("var p: TzkwPointF;\nbegin p := TzkwPointF.Create; p.Free; Bmp.Canvas.DrawPolygon([p], 1); end."),
            "raised: Object is nil or freed");
  // Write-only properties read as Null.
  EXPECT_EQ(Draw("begin Bmp.Canvas.StrokeDash := sdDot; ShowMessage(VarType(Bmp.Canvas.StrokeDash) = varNull); end."),
            "True\n");
}

TEST_F(GraphicsRTTI, MatrixStatesClipsAndMembersWithoutBehaviour) {
  // The first ellipse is drawn under the changed matrix and clips, the second after RestoreState.
  // The zeros printed first are what Matrix, DefaultColor and DefaultKind read as, and setting
  // Fill to nil raises nothing.
  EXPECT_EQ(Draw("var m: TzkwMatrix; s: TCanvasSaveState; r: TzkwRectF; b: TBrush;\n"
                 "begin m := TzkwMatrix.Create; m.m11 := 1; m.m22 := 1; m.m33 := 1; m.m31 := 7;\n"
                 "s := Bmp.Canvas.SaveState; Bmp.Canvas.SetMatrix(m); r := TzkwRectF.Create; r.Right := 5;\n"
                 "r.Bottom := 5; Bmp.Canvas.IntersectClipRect(r); Bmp.Canvas.ExcludeClipRect(r);\n"
                 "Bmp.Canvas.SetClipRects([r]); Bmp.Canvas.ResetClipRect; Bmp.Canvas.FillEllipse(r, 1);\n"
                 "Bmp.Canvas.RestoreState(s); Bmp.Canvas.FillEllipse(r, 1); ShowMessage(Bmp.Canvas.Matrix);\n"
                 "Bmp.Canvas.Fill := nil; b := TBrush.Create(bkSolid, claRed); ShowMessage(b.DefaultColor);\n"
                 "ShowMessage(b.DefaultKind); ShowMessage(b.Color = claRed); ShowMessage(b.Kind); b.Free;\n"
                 "b := TStrokeBrush.Create(bkNone, 0); ShowMessage(b.ClassName); b.Free; end."),
            "0\n0\n0\nTrue\n1\nTStrokeBrush\n");
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0].Matrix.m31, 7);
  // Two clips are still in force although ResetClipRect was called before the ellipse, so it is
  // RestoreState, not that call, that empties them for the second one.
  EXPECT_EQ(Calls()[0].Clips.size(), 2u);
  EXPECT_EQ(Calls()[1].Matrix, TMatrix::Identity());
  EXPECT_TRUE(Calls()[1].Clips.empty());
  // A state from SaveState is not the script's to free, unlike an object it made with Create.
  EXPECT_EQ(Draw("var s: TCanvasSaveState;\nbegin s := Bmp.Canvas.SaveState; s.Free; end."),
            "raised: Cannot free TCanvasSaveState: the script does not own it");
  EXPECT_EQ(Draw("var c: TCanvas;\nbegin c.FillEllipse(nil, 1); end."), "raised: Object is nil or freed");
}

TEST_F(GraphicsRTTI, BitmapsFontsAndPaths) {
  // Setting Width on the bitmap carries over to its canvas, and one side of 0 is enough to make it
  // empty. The style prints 3, the bits 1 and 2 joined, and the path data reads back just as it
  // was written.
  EXPECT_EQ(Pas("var b: TBitmap; f: TFont; p: TPathData;\n"
                "begin b := TBitmap.Create(10, 20); ShowMessage(b.Width); ShowMessage(b.Height);\n"
                "ShowMessage(b.IsEmpty); ShowMessage(b.ClassName); b.Width := 4; ShowMessage(b.Canvas.Width);\n"
                "b.SetSize(0, 3); ShowMessage(b.IsEmpty); b.Free;\n"
                "f := TFont.Create; f.Size := 20; f.Family := 'Liberation Serif'; f.Style := fsBold or fsItalic;\n"
                "ShowMessage(f.Style); ShowMessage(f.ClassName); f.Free;\n"
                "p := TPathData.Create; p.Data := 'M 0 0 L 10 0 L 10 10 Z'; ShowMessage(p.Data); p.Free; end."),
            "10\n20\nFalse\nTBitmap\n4\nTrue\n3\nTFont\nM 0 0 L 10 0 L 10 10 Z\n");
  EXPECT_EQ(Pas("var b: TBitmap;\nbegin b := TBitmap.Create(-1, 2); end."), "raised: Invalid bitmap size: -1x2");
  EXPECT_EQ(Pas("var p: TPathData;\nbegin p := TPathData.Create; p.Data := 'M 1'; end."),
            "raised: Invalid path data: M 1");
  // The path is the triangle below the diagonal from 0,0 to 10,10, on the side of the corner 10,0.
  // The point 8,2 lies inside it and 2,8 on the other side.
  EXPECT_EQ(Draw("var p: TPathData; q: TzkwPointF;\nbegin p := TPathData.Create; p.Data := 'M 0 0 L 10 0 L 10 10 Z';\n"
                 "q := TzkwPointF.Create; q.pX := 8; q.pY := 2; ShowMessage(Bmp.Canvas.PtInPath(q, p));\n"
                 "q.pX := 2; q.pY := 8; ShowMessage(Bmp.Canvas.PtInPath(q, p)); Bmp.Canvas.FillPath(p, 1); end."),
            "True\nFalse\n");
  // A move, two lines and the close.
  EXPECT_EQ(Calls().back().Path.Points().size(), 4u);
}

TEST_F(GraphicsRTTI, EveryDrawingCallReachesTheCanvas) {
  // At size 10 a letter is 5 wide, so in the 40 wide rectangle the text of 60 breaks after um
  // dois, which takes 35, and gives two FillText records. TextToPath turns ab into a box of 10 by
  // 12.5. Path data keeps the decimal point, while the plain number 12,5 has a comma.
  EXPECT_EQ(Draw(std::string("var r: TzkwRectF; c, d: TzkwPointF; b: TBitmap; l: TLineMetricInfo; p: TPathData;\n"
                             "m: TMemoryStream;\nbegin ") +
                 RectR +
                 "c := TzkwPointF.Create; c.pX := 50; c.pY := 50; d := TzkwPointF.Create; d.pX := 10; d.pY := 5;\n"
                 "Bmp.Canvas.ClearRect(r, claRed); Bmp.Canvas.ClearRect(r); Bmp.Canvas.Clear(claBlue);\n"
                 "Bmp.Canvas.FillArc(c, d, 0, 90, 0.25); Bmp.Canvas.DrawArc(c, d, 90, -45, 1);\n"
                 "Bmp.Canvas.DrawRectSides(r, 0, 0, 0, 1, 1 shl sdTop, ctRound); b := TBitmap.Create(4, 4);\n"
                 "Bmp.Canvas.DrawBitmap(b, r, r, 0.5, True); Bmp.Canvas.Font.Size := 10;\n"
                 "Bmp.Canvas.FillText(r, 'um dois tres', True, 1, 0, 1, 1); l := TLineMetricInfo.Create;\n"
                 "Bmp.Canvas.MeasureLines(l, r, 'a b c', False, 0, 0, 0); ShowMessage(l.Count);\n"
                 "p := TPathData.Create; ShowMessage(Bmp.Canvas.TextToPath(p, r, 'ab', False, 1, 1));\n"
                 "ShowMessage(p.Data); ShowMessage(Bmp.Canvas.TextHeight('x'));\n"
                 "m := TMemoryStream.Create; ShowMessage(Bmp.Canvas.LoadFontFromStream(m));\n"
                 "ShowMessage(Bmp.Canvas.BeginScene); Bmp.Canvas.EndScene; end."),
            "1\nTrue\nM 10 10 L 20 10 L 20 22.5 L 10 22.5 Z\n12,5\nFalse\nTrue\n");
  std::vector<std::string> ops;
  for (const TRecordedCall& call : Calls()) ops.push_back(call.Op);
  // Both forms of ClearRect and Clear itself are recorded as Clear, while measuring, TextToPath
  // and the scene calls leave no entry.
  EXPECT_EQ(ops, (std::vector<std::string>{"Clear", "Clear", "Clear", "FillPath", "StrokePath", "StrokePath",
                                           "DrawBitmap", "FillText", "FillText"}));
  EXPECT_EQ(Calls()[0].Color, 0xFFFF0000u);
  EXPECT_EQ(Calls()[1].Color, 0u);  // the default colour
  EXPECT_EQ(Calls()[1].Rect, (TRectF{10, 10, 50, 40}));
  // The recording bitmap also keeps pixels: this corner lies outside r, so it was the full Clear
  // that made it blue.
  EXPECT_EQ(Bitmap.Pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(Calls()[3].Opacity, 0.25f);
  // The arc starts at angle 0, to the right of the centre: 50 plus the horizontal radius of 10.
  EXPECT_EQ(Calls()[3].Path.Points().front().Point, (TPointF{60, 50}));
  EXPECT_EQ(Calls()[5].Path.Points().size(), 2u);  // the top side alone
  EXPECT_EQ(Calls()[6].Rect, (TRectF{10, 10, 50, 40}));
  EXPECT_TRUE(Calls()[6].HighSpeed);
  EXPECT_EQ(Calls()[7].Text, "um dois");
  EXPECT_EQ(Calls()[7].Origin, (TPointF{10, 10}));  // leading, top
  EXPECT_EQ(Calls()[8].Text, "tres");
  EXPECT_EQ(Draw("begin Bmp.Canvas.FillText(nil, 'x', False, 1, 0, 0, 0); end."), "raised: Object is nil or freed");
  EXPECT_EQ(
      Draw(std::string("var r: TzkwRectF;\nbegin ") + RectR + "Bmp.Canvas.FillText(r, 'x', False, 1, 0, 3, 0); end."),
      "raised: Invalid text alignment: 3");
}

TEST_F(GraphicsRTTI, AScriptDrawsIntoAQtBitmapAndSavesAPng) {
  // Recording bitmaps are replaced by real ones here, since this test needs a file with pixels in
  // it.
  SetBitmapFactory(&NewQtBitmap);
  test::TempDir dir;
  const std::string file = dir.File("desenho.png");
  // The last step clears the ellipse's rectangle to claNull after the scene has ended, so the half
  // transparent blue drawn there must be gone from the file.
  EXPECT_EQ(Pas("var b: TBitmap; r: TzkwRectF; c: TzkwPointF;\n"
                "begin b := TBitmap.Create(60, 40); b.Canvas.BeginScene; b.Canvas.Clear(claWhite);\n"
                "r := TzkwRectF.Create; r.Left := 5; r.Top := 5; r.Right := 35; r.Bottom := 35;\n"
                "b.Canvas.Fill.Color := claRed; b.Canvas.FillRect(r, 6, 6, 15, 1, ctRound);\n"
                "b.Canvas.Stroke.Color := claBlue; b.Canvas.StrokeThickness := 3; b.Canvas.DrawRect(r, 6, 6, 15, 1,"
                " ctRound);\n"
                "r.Left := 40; r.Right := 58; b.Canvas.Fill.Color := $800000FF; b.Canvas.FillEllipse(r, 1);\n"
                "b.Canvas.EndScene; b.ClearRect(r, claNull); b.SaveToFile('" +
                file + "'); ShowMessage(b.Width); b.Free; end."),
            "60\n");
  // The pixel 20,20 is inside the red fill and 2,2 is untouched white. The pixel 50,20 was
  // cleared, so it must be fully transparent. The stroke is 3 wide and centred on the edge at 5,
  // covering 3.5 to 6.5, so 20,5 is solid blue without blending.
  EXPECT_EQ(test::Lines(test::RunPython("from PIL import Image\nimport sys\n"
                                        "im = Image.open(sys.argv[1])\n"
                                        "print(im.format, im.size, im.mode)\n"
                                        "im = im.convert('RGBA')\n"
                                        "print(im.getpixel((20, 20)), im.getpixel((2, 2)), im.getpixel((50, 20)))\n"
                                        "print(im.getpixel((20, 5)))\n",
                                        {file})
                            .Output),
            (std::vector<std::string>{"PNG (60, 40) RGBA", "(255, 0, 0, 255) (255, 255, 255, 255) (0, 0, 0, 0)",
                                      "(0, 0, 255, 255)"}));
  // A quarter turn swaps the sides of the 60 by 40 picture, so the width becomes 40.
  EXPECT_EQ(Pas("var b: TBitmap;\nbegin b := TBitmap.CreateFromFile('" + file +
                "'); ShowMessage(b.Width); b.Rotate(90); ShowMessage(b.Width); b.Free; end."),
            "60\n40\n");
  // Writing leaves the position after the twelve bytes, so it is set back to 0 for the reader to
  // meet them.
  EXPECT_EQ(Pas("var m: TMemoryStream; b: TBitmap;\nbegin m := TMemoryStream.Create; m.Write('not an image', 12);\n"
                "m.Position := 0; b := TBitmap.CreateFromStream(m); end."),
            "raised: Cannot read the image from the stream");
  // Only the eight characters of the prefix are compared, which leaves the wording of the error
  // open.
  EXPECT_EQ(
      Pas("var b: TBitmap;\nbegin b := TBitmap.Create(1, 1); b.LoadFromFile('" + dir.File("nada.png") + "'); end.")
          .substr(0, 8),
      "raised: ");
}

}  // namespace
}  // namespace quil
