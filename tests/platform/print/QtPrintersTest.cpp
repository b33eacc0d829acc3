// The printers over Qt: the PDF printer's papers and measures, documents
// read back by poppler (page sizes, title, text, embedded Unicode fonts),
// copies, files that cannot be written, raw documents, a private CUPS
// server whose raw queue receives what a child run of this program prints
// and whose queue with a driver tells its papers, margins and settings,
// print servers that do not answer, drip, never take the connection or
// answer slowly, on TCP and on a local socket, the PDF printer whatever
// the print server does, and a print server whose name never resolves.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/print/QtPrinters.h"
#include "platform/ui/Graphics.h"
#include "tests/common/Errors.h"
#include "tests/common/LoopbackPeer.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/PdfOracle.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/SilentNameServer.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

const std::string kText = "MARÇO/2021 Ação Ltda";

bool IsChild() { return std::getenv(test::PrintChildVariable) != nullptr; }

TPrintPageSetup PageSetup(int Paper, TPrinterOrientation Orientation, double Width = 0, double Height = 0,
                          int Copies = 1) {
  TPrintPageSetup s;
  s.Paper = Paper;
  s.Orientation = Orientation;
  s.PaperWidth = Width;
  s.PaperHeight = Height;
  s.Copies = Copies;
  return s;
}

// A line of text near the top-left corner of the page, and a frame.
void DrawPage(TPrintDevice& Device, const std::string& Text) {
  TCanvas& canvas = Device.Canvas();
  const float dpi = static_cast<float>(Device.Caps(TPrintPageSetup{}).DpiX);
  canvas.Font().SetFamily("Liberation Sans");
  canvas.Font().SetSize(12 * dpi / 72);
  canvas.Fill().SetColor(0xFF000000);
  canvas.FillText(TRectF{dpi / 2, dpi / 2, canvas.Width() - dpi / 2, dpi}, Text, false, 1, 0, TCanvasTextAlign::Leading,
                  TCanvasTextAlign::Leading);
  canvas.DrawRect(TRectF{dpi / 4, dpi / 4, canvas.Width() - dpi / 4, canvas.Height() - dpi / 4}, 0, 0, AllCorners, 1,
                  TCornerType::Round);
}

// A4 portrait, then 100 x 150 mm landscape.
void PrintTwoPages(TPrintDevice& Device, const std::string& File, const std::string& Title) {
  Device.BeginDoc(Title, File, PageSetup(9, poPortrait));
  Device.BeginPage(PageSetup(9, poPortrait));
  DrawPage(Device, kText);
  Device.EndPage();
  Device.BeginPage(PageSetup(256, poLandscape, 100, 150));
  DrawPage(Device, kText);
  Device.EndPage();
  Device.EndDoc();
}

void ExpectTwoPages(const std::string& File, const std::string& Title) {
  test::ExpectPrintedPdf(File, Title, {{595.276, 841.89}, {425.197, 283.465}}, kText);
}

class QtPrinters : public ::testing::Test {
protected:
  void SetUp() override {
    if (IsChild()) GTEST_SKIP() << "run against a private print server only";
  }
};

TEST_F(QtPrinters, PdfPrinterIsTheOnlyOneWithoutCups) {
  {
    test::ScopedPdfPrinter on(true);
    EXPECT_EQ(QtPrintSystem().PrinterNames(), std::vector<std::string>{"PDF"});
    EXPECT_EQ(QtPrintSystem().DefaultPrinter(), "");
  }
  test::ScopedPdfPrinter off(false);
  EXPECT_TRUE(QtPrintSystem().PrinterNames().empty());
  EXPECT_EQ(test::MessageOf<EPrinterError>([] { QtPrintSystem().Open("PDF"); }),
            "A impressora \"PDF\" não está instalada");
  EXPECT_EQ(test::MessageOf<EPrinterError>([] { QtPrintSystem().Open("Laser"); }),
            "A impressora \"Laser\" não está instalada");
}

TEST_F(QtPrinters, PdfPrinterPapersAndMeasures) {
  test::ScopedPdfPrinter on(true);
  const std::unique_ptr<TPrintDevice> pdf = QtPrintSystem().Open("PDF");
  EXPECT_EQ(pdf->Name(), "PDF");
  const std::vector<TPrintChoice> papers = pdf->Papers();
  ASSERT_EQ(papers.size(), StandardPapers().size());
  for (size_t i = 0; i < papers.size(); ++i) {
    EXPECT_EQ(papers[i].Code, StandardPapers()[i].Code);
    EXPECT_EQ(papers[i].Name, StandardPapers()[i].Name);
  }
  EXPECT_TRUE(pdf->Sources().empty());
  EXPECT_TRUE(pdf->NeedsOutputFile());
  const TPrintPageSetup defaults = pdf->Defaults();
  EXPECT_EQ(defaults.Paper, 9);
  EXPECT_EQ(defaults.Orientation, poPortrait);
  EXPECT_FALSE(pdf->Printing());

  struct Case {
    TPrintPageSetup Setup;
    int Width, Height;
  };
  // Pixels at 600 dpi of the whole sheet as it lies, with no margins.
  const Case cases[] = {{PageSetup(9, poPortrait), 4961, 7016},
                        {PageSetup(9, poLandscape), 7016, 4961},
                        {PageSetup(256, poLandscape, 100, 150), 3543, 2362},
                        {PageSetup(1, poPortrait), 5100, 6600},
                        {PageSetup(35, poPortrait), 4157, 2953}};
  for (const Case& c : cases) {
    const TPrintDeviceCaps caps = pdf->Caps(c.Setup);
    EXPECT_EQ(caps.DpiX, 600);
    EXPECT_EQ(caps.DpiY, 600);
    EXPECT_NEAR(caps.PhysicalWidth, c.Width, 1) << c.Setup.Paper;
    EXPECT_NEAR(caps.PhysicalHeight, c.Height, 1) << c.Setup.Paper;
    EXPECT_EQ(caps.PhysicalOffsetX, 0);
    EXPECT_EQ(caps.PhysicalOffsetY, 0);
    EXPECT_EQ(caps.PrintableWidth, caps.PhysicalWidth);
    EXPECT_EQ(caps.PrintableHeight, caps.PhysicalHeight);
  }
}

TEST_F(QtPrinters, PdfPrinterWritesPagesOfTheirOwnSizeWithEmbeddedUnicodeFonts) {
  test::ScopedPdfPrinter on(true);
  test::TempDir dir;
  const std::unique_ptr<TPrintDevice> pdf = QtPrintSystem().Open("PDF");
  const std::string file = dir.File("relatório.pdf");
  PrintTwoPages(*pdf, file, "Relatório de março");
  EXPECT_FALSE(pdf->Printing());
  ExpectTwoPages(file, "Relatório de março");
  // Outside a page the canvas draws nowhere, but measures.
  pdf->Canvas().Font().SetSize(100);
  EXPECT_GT(pdf->Canvas().TextWidth("Ação"), 100);
}

// The PDF printer keeps the texts it measures shaped for drawing; a width
// measured that way is the width a bitmap measures, whatever the script
// and however the last glyph leans out (tabs, whose stops depend on the
// device's resolution, apart).
TEST_F(QtPrinters, PdfPrinterMeasuresTextsAsABitmapDoes) {
  test::ScopedPdfPrinter on(true);
  const std::unique_ptr<TPrintDevice> pdf = QtPrintSystem().Open("PDF");
  const std::unique_ptr<TBitmap> bitmap = NewQtBitmap(1, 1);
  // Latin with marks, ligatures and leaning last letters; other scripts.
  const std::vector<std::string> texts = {kText,
                                          "Com\u00e9rcio de Alimentos S\u00e3o Jo\u00e3o Ltda",
                                          "1.234.567,89",
                                          "  espa\u00e7os  ",
                                          "office affluent fit",
                                          "\ufb01m",
                                          "e\u0301 dois",
                                          "W",
                                          "Wolf",
                                          " ",
                                          "(a) [b] {c}",
                                          "soft\u00adhyphen",
                                          "\u03a9\u03bc\u03ad\u03b3\u03b1 \u0429",
                                          "\u05e9\u05dc\u05d5\u05dd",
                                          "\u0645\u0631\u062d\u0628\u0627",
                                          "\u65e5\u672c\u8a9e"};
  struct Font {
    const char* family;
    TFontStyles style;
    float size;
  };
  const std::vector<Font> fonts = {{"Liberation Sans", 0, 13.333f},
                                   {"Liberation Sans", fsBoldBit, 10},
                                   {"DejaVu Serif", fsItalicBit, 21.5f},
                                   {"Liberation Mono", fsUnderlineBit, 12}};
  for (const Font& font : fonts) {
    for (TCanvas* canvas : {&pdf->Canvas(), &bitmap->Canvas()}) {
      canvas->Font().SetFamily(font.family);
      canvas->Font().SetStyle(font.style);
      canvas->Font().SetSize(font.size);
    }
    for (const std::string& text : texts)
      EXPECT_EQ(pdf->Canvas().TextWidth(text), bitmap->Canvas().TextWidth(text)) << font.family << ": " << text;
  }
}

TEST_F(QtPrinters, PdfPrinterRepeatsPagesForCopies) {
  test::ScopedPdfPrinter on(true);
  test::TempDir dir;
  const std::unique_ptr<TPrintDevice> pdf = QtPrintSystem().Open("PDF");
  const std::string file = dir.File("copias.pdf");
  pdf->BeginDoc("Cópias", file, PageSetup(9, poPortrait, 0, 0, 3));
  pdf->BeginPage(PageSetup(9, poPortrait, 0, 0, 3));
  DrawPage(*pdf, "Página um");
  pdf->EndPage();
  pdf->BeginPage(PageSetup(11, poLandscape, 0, 0, 1));
  DrawPage(*pdf, "Página dois");
  pdf->EndPage();
  pdf->EndDoc();
  const test::PdfInfo info = test::ReadPdfInfo(file);
  ASSERT_EQ(info.Pages, 4);
  for (int page = 1; page <= 4; ++page) {
    const std::string text =
        test::Run({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), file, "-"}).Output;
    EXPECT_NE(text.find(page < 4 ? "Página um" : "Página dois"), std::string::npos) << page << ": " << text;
  }
  EXPECT_NEAR(info.Sizes[3].Width, 595.276, 0.5);  // A5 landscape
  EXPECT_NEAR(info.Sizes[3].Height, 419.528, 0.5);
  for (const test::PdfFont& font : test::PdfFonts(file)) EXPECT_TRUE(font.Embedded && font.Unicode) << font.Name;
}

TEST_F(QtPrinters, FilesAreWrittenWholeOrNotAtAll) {
  test::ScopedPdfPrinter on(true);
  test::TempDir dir;
  const std::unique_ptr<TPrintDevice> pdf = QtPrintSystem().Open("PDF");
  // A folder that is a file cannot hold the document.
  test::WriteFile(dir.File("arquivo"), "x");
  const std::string bad = dir.File("arquivo") + "/saida.pdf";
  const std::string message =
      test::MessageOf<EPrinterError>([&] { pdf->BeginDoc("t", bad, PageSetup(9, poPortrait)); });
  EXPECT_EQ(message.rfind("Não foi possível gravar o arquivo \"" + bad + "\": ", 0), 0u) << message;
  EXPECT_FALSE(pdf->Printing());
  EXPECT_EQ(test::MessageOf<EPrinterError>([&] { pdf->BeginDoc("t", "", PageSetup(9, poPortrait)); }),
            "A impressora PDF precisa do nome do arquivo a gravar");

  // An aborted document leaves nothing, not even what was there before.
  const std::string kept = dir.File("mantido.pdf");
  test::WriteFile(kept, "anterior");
  pdf->BeginDoc("t", kept, PageSetup(9, poPortrait));
  pdf->BeginPage(PageSetup(9, poPortrait));
  DrawPage(*pdf, kText);
  EXPECT_TRUE(pdf->Printing());
  pdf->Abort();
  EXPECT_FALSE(pdf->Printing());
  EXPECT_EQ(test::ReadFile(kept), "anterior");
  // A document without pages writes no file.
  const std::string empty = dir.File("vazio.pdf");
  pdf->BeginDoc("t", empty, PageSetup(9, poPortrait));
  pdf->EndDoc();
  EXPECT_FALSE(std::filesystem::exists(empty));
  // Calls outside a document do nothing.
  pdf->BeginPage(PageSetup(9, poPortrait));
  pdf->EndPage();
  pdf->EndDoc();

  // The next document works.
  const std::string good = dir.File("bom.pdf");
  PrintTwoPages(*pdf, good, "Bom");
  ExpectTwoPages(good, "Bom");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);  // no leftovers

  // A link at the name is replaced by the document, never written through.
  test::TempDir elsewhere;
  test::WriteFile(elsewhere.File("alheio.pdf"), "de outro");
  const std::string linked = dir.File("ligado.pdf");
  std::filesystem::create_symlink(elsewhere.File("alheio.pdf"), linked);
  PrintTwoPages(*pdf, linked, "Ligado");
  EXPECT_FALSE(std::filesystem::is_symlink(linked));
  ExpectTwoPages(linked, "Ligado");
  EXPECT_EQ(test::ReadFile(elsewhere.File("alheio.pdf")), "de outro");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 4);
}

TEST_F(QtPrinters, PdfPrinterRefusesRawDocuments) {
  test::ScopedPdfPrinter on(true);
  test::TempDir dir;
  const std::unique_ptr<TPrintDevice> pdf = QtPrintSystem().Open("PDF");
  const std::string refusal = "A impressora PDF não aceita documentos em modo bruto (RAW)";
  EXPECT_EQ(test::MessageOf<EPrinterError>([&] { pdf->BeginRawDoc("t", dir.File("bruto.prn")); }), refusal);
  EXPECT_EQ(test::MessageOf<EPrinterError>([&] { pdf->WriteRawDoc("x"); }), refusal);
  EXPECT_EQ(test::MessageOf<EPrinterError>([&] { pdf->EndRawDoc(); }), refusal);
  EXPECT_FALSE(std::filesystem::exists(dir.File("bruto.prn")));
}

// --- A private CUPS server --------------------------------------------------------

// A driver of two papers with unprintable borders (A4 and Letter, Letter
// by default), two-sided on the long edge and 300 dpi by default; its one
// filter passes jobs untouched.
const char* const kDriver = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "QUILTEST.PPD"
*Manufacturer: "Quil"
*Product: "(Quil Test)"
*ModelName: "Quil Test"
*ShortNickName: "Quil Test"
*NickName: "Quil Test"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/vnd.cups-raw 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea A4/A4: "18 36 577 824"
*ImageableArea Letter/US Letter: "18 36 594 756"
*DefaultPaperDimension: Letter
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/US Letter: "612 792"
*OpenUI *Duplex/2-Sided Printing: PickOne
*OrderDependency: 10 AnySetup *Duplex
*DefaultDuplex: DuplexNoTumble
*Duplex None/Off: "<</Duplex false>>setpagedevice"
*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"
*Duplex DuplexTumble/Short Edge: "<</Duplex true/Tumble true>>setpagedevice"
*CloseUI: *Duplex
*OpenUI *Resolution/Resolution: PickOne
*OrderDependency: 10 AnySetup *Resolution
*DefaultResolution: 300dpi
*Resolution 300dpi/300 DPI: "<</HWResolution[300 300]>>setpagedevice"
*CloseUI: *Resolution
*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
)ppd";

// Millimetres in pixels at 300 dpi.
int At300(double Millimetres) { return static_cast<int>(Millimetres * 300 / 25.4 + 0.5); }

// What the child run does against the server: the queue "q" is the
// default, prints two pages, then a raw document, then one to a file; the
// queue "p" tells what its driver says.
TEST(QtPrintersChild, PrintsOnTheQueue) {
  if (!IsChild()) GTEST_SKIP() << "the child run of QtPrinters.CupsQueue";
  test::ScopedPdfPrinter on(true);
  EXPECT_EQ(QtPrintSystem().PrinterNames(), (std::vector<std::string>{"p", "q", "PDF"}));
  EXPECT_EQ(QtPrintSystem().DefaultPrinter(), "q");

  const std::unique_ptr<TPrintDevice> p = QtPrintSystem().Open("p");
  EXPECT_EQ(p->Papers(), (std::vector<TPrintChoice>{{9, "A4"}, {1, "Letter"}}));
  const TPrintPageSetup defaults = p->Defaults();
  EXPECT_EQ(defaults.Paper, 1);
  EXPECT_EQ(defaults.Duplex, DuplexVertical);
  struct Case {
    TPrintPageSetup Setup;
    // Millimetres: the sheet as it lies and the printable area's corner.
    double Width, Height, Left, Top;
  };
  // Letter's borders (6.35 mm at the sides, 12.7 mm at head and foot)
  // turn with the page; a size the queue does not have keeps clear of the
  // widest border on each side.
  const Case cases[] = {{PageSetup(9, poPortrait), 210, 297, 6.35, 6.35},
                        {PageSetup(1, poPortrait), 215.9, 279.4, 6.35, 12.7},
                        {PageSetup(1, poLandscape), 279.4, 215.9, 12.7, 6.35},
                        {PageSetup(256, poPortrait, 100, 150), 100, 150, 6.35, 12.7}};
  for (const Case& c : cases) {
    const TPrintDeviceCaps caps = p->Caps(c.Setup);
    EXPECT_EQ(caps.DpiX, 300);
    EXPECT_NEAR(caps.PhysicalWidth, At300(c.Width), 1) << c.Setup.Paper;
    EXPECT_NEAR(caps.PhysicalHeight, At300(c.Height), 1) << c.Setup.Paper;
    EXPECT_NEAR(caps.PhysicalOffsetX, At300(c.Left), 1) << c.Setup.Paper;
    EXPECT_NEAR(caps.PhysicalOffsetY, At300(c.Top), 1) << c.Setup.Paper;
    EXPECT_LT(caps.PrintableWidth, caps.PhysicalWidth - 2 * At300(6));
  }

  const std::unique_ptr<TPrintDevice> q = QtPrintSystem().Open("q");
  EXPECT_EQ(q->Name(), "q");
  EXPECT_FALSE(q->NeedsOutputFile());
  bool a4 = false;
  std::string listed;
  for (const TPrintChoice& paper : q->Papers()) {
    a4 = a4 || (paper.Code == 9 && paper.Name == "A4");
    listed += std::to_string(paper.Code) + " " + paper.Name + "; ";
  }
  EXPECT_TRUE(a4) << listed;
  const TPrintDeviceCaps caps = q->Caps(PageSetup(9, poPortrait));
  EXPECT_GT(caps.DpiX, 0);
  EXPECT_NEAR(caps.PhysicalWidth, caps.DpiX * 210 / 25.4, 1);
  {
    // The document waits in a spool without a name: nothing of it is ever
    // in the temporary folder for a crash to leave behind.
    test::ScopedTmpDir temporary;
    q->BeginDoc("Relatório de março", "", PageSetup(9, poPortrait));
    q->BeginPage(PageSetup(9, poPortrait));
    DrawPage(*q, kText);
    q->EndPage();
    EXPECT_TRUE(temporary.IsEmpty());
    q->BeginPage(PageSetup(256, poLandscape, 100, 150));
    DrawPage(*q, kText);
    q->EndPage();
    q->EndDoc();
    EXPECT_TRUE(temporary.IsEmpty());
  }
  q->BeginRawDoc("Bruto", "");
  q->WriteRawDoc(std::string("\x1B@Texto bruto\r\n\x0C", 16));
  q->EndRawDoc();
  const char* file = std::getenv("QUIL_PRINT_TEST_FILE");
  ASSERT_NE(file, nullptr);
  PrintTwoPages(*q, file, "Para arquivo");
}

TEST_F(QtPrinters, CupsQueue) {
  test::PrivateCups cups;
  // The set-up installs the server: one that is there and does not start is
  // a failure, not a reason to skip.
  if (!cups.Installed()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.Available()) << cups.Why();
  ASSERT_EQ(cups.AddRawQueue("q", true), "");
  ASSERT_EQ(cups.AddPpdQueue("p", kDriver), "");
  test::TempDir dir;
  const std::string file = dir.File("saida.prn");
  const test::RunResult child = test::RunChildTests(cups, "QtPrintersChild.*", {"QUIL_PRINT_TEST_FILE=" + file});
  ASSERT_EQ(child.ExitStatus, 0) << child.Output << cups.Log();
  const std::string job = cups.Job(1);
  ASSERT_EQ(job.rfind("%PDF-", 0), 0u) << cups.Log();
  test::WriteFile(dir.File("job-1.pdf"), job);
  ExpectTwoPages(dir.File("job-1.pdf"), "Relatório de março");
  EXPECT_EQ(cups.Job(2), std::string("\x1B@Texto bruto\r\n\x0C", 16));
  // Print to file: the queue gets nothing, the file holds PDF.
  ExpectTwoPages(file, "Para arquivo");
  EXPECT_FALSE(std::filesystem::exists(cups.JobsDir() + "/job-3"));
}

// --- Print servers that do not answer ---------------------------------------------

// The print server of the calling thread for the life of the object.
class ScopedPrintServer {
public:
  explicit ScopedPrintServer(const std::string& Server) { cupsSetServer(Server.c_str()); }
  ~ScopedPrintServer() { cupsSetServer(nullptr); }
  ScopedPrintServer(const ScopedPrintServer&) = delete;
  ScopedPrintServer& operator=(const ScopedPrintServer&) = delete;
};

class ScopedPrintServerTimeout {
public:
  explicit ScopedPrintServerTimeout(int Milliseconds) { SetPrintServerTimeout(Milliseconds); }
  ~ScopedPrintServerTimeout() { SetPrintServerTimeout(PrintServerTimeoutDefault); }
  ScopedPrintServerTimeout(const ScopedPrintServerTimeout&) = delete;
  ScopedPrintServerTimeout& operator=(const ScopedPrintServerTimeout&) = delete;
};

// Where a peer of print_server_peer.py is reached: on 127.0.0.1, or on
// its local socket (the way the machine's own server is).
enum class Transport { Tcp, Local };

const char* NameOf(Transport T) { return T == Transport::Tcp ? "TCP" : "local socket"; }

std::string ServerOf(const test::PythonPeer& Peer, Transport T) {
  return T == Transport::Tcp ? "127.0.0.1:" + std::to_string(Peer.Port) : (Peer.Dir.Path() / "cups.sock").string();
}

const std::string kPeerScript = QUIL_SOURCE_DIR "/tests/platform/print/print_server_peer.py";

// Case run on both transports at once, each on a thread of its own with
// its own print server (libcups keeps the server a thread talks to as the
// thread's own); what it raises is a failure of its transport.
template <class Fn>
void OnBothTransports(Fn&& Case) {
  const auto run = [&](Transport T) {
    SCOPED_TRACE(NameOf(T));
    try {
      Case(T);
    } catch (const std::exception& e) {
      ADD_FAILURE() << NameOf(T) << ": " << e.what();
    }
  };
  std::thread local(run, Transport::Local);
  run(Transport::Tcp);
  local.join();
}

// Every call to a print server that takes the connection and then does not
// answer, or drips its answer, or stops at the document, or never completes
// the connection, ends after the bound (never before its idle time) with
// the server named, where libcups alone waited minutes or for ever; one
// that answers each piece slowly, but within the idle time, is waited for;
// on TCP and on a local socket alike.
TEST_F(QtPrinters, EveryWaitOnThePrintServerIsBounded) {
  test::PrivateCups cups;
  if (!cups.Installed()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.Available()) << cups.Why();
  ASSERT_EQ(cups.AddRawQueue("q", true), "");
  test::ScopedPdfPrinter on(true);
  constexpr int idle = 1500;
  const ScopedPrintServerTimeout timeout(idle);
  const std::string upstream = cups.Server.substr(cups.Server.rfind(':') + 1);

  struct Case {
    const char* Mode;
    // Relayed to the private server; the listing and the queue then answer.
    bool Relayed;
    // The document is given up.
    bool JobFails;
  };
  // The slow one first: the queue then holds no job that never came whole.
  const Case cases[] = {{"pause", true, false}, {"silent", false, true},    {"drip", false, true},
                        {"hung", false, true},  {"silent-doc", true, true}, {"drip-doc", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    test::PythonPeer peer(kPeerScript,
                          c.Relayed ? std::vector<std::string>{c.Mode, upstream} : std::vector<std::string>{c.Mode});
    ASSERT_NE(peer.Port, 0) << peer.Read("peer.log");
    OnBothTransports([&](Transport T) {
      const std::string server = ServerOf(peer, T);
      const ScopedPrintServer scoped(server);
      const std::string named = "\"" + server + "\"";
      // Given up: not before the idle time, and long before the minutes an
      // unbounded wait took.
      const auto expectGivenUp = [&](const std::string& What, auto&& Call) {
        std::string message;
        const auto took = test::Timed([&] { message = test::MessageOf<EPrinterError>(Call); });
        EXPECT_NE(message.find("servidor de impressão " + named), std::string::npos) << What << ": " << message;
        EXPECT_GE(took.count(), idle) << What;
        EXPECT_LT(took.count(), 60000) << What;
      };
      if (!c.Relayed) {
        expectGivenUp("PrinterNames", [] { QtPrintSystem().PrinterNames(); });
        expectGivenUp("DefaultPrinter", [] { QtPrintSystem().DefaultPrinter(); });
        expectGivenUp("Open", [] { QtPrintSystem().Open("q"); });
        // The PDF printer does not hang on the print server.
        EXPECT_EQ(QtPrintSystem().Open("PDF")->Name(), "PDF");
        return;
      }
      EXPECT_EQ(QtPrintSystem().PrinterNames(), (std::vector<std::string>{"q", "PDF"}));
      EXPECT_EQ(QtPrintSystem().DefaultPrinter(), "q");
      const std::unique_ptr<TPrintDevice> q = QtPrintSystem().Open("q");
      if (c.JobFails) {
        expectGivenUp("the document", [&] { PrintTwoPages(*q, "", "Relatório"); });
        EXPECT_FALSE(q->Printing());
        // The raw route goes the same way.
        expectGivenUp("the raw document", [&] {
          q->BeginRawDoc("Bruto", "");
          q->WriteRawDoc("Texto bruto\r\n");
          q->EndRawDoc();
        });
        return;
      }
      PrintTwoPages(*q, "", std::string("Relatório devagar, ") + NameOf(T));
    });
    if (!c.JobFails) {
      for (const int job : {1, 2}) {
        test::WriteFile(cups.JobsDir() + "/job.pdf", cups.Job(job));
        const std::string title = test::ReadPdfInfo(cups.JobsDir() + "/job.pdf").Title;
        EXPECT_TRUE(title == "Relatório devagar, TCP" || title == "Relatório devagar, local socket") << title;
      }
    }
  }
}

// A job whose bytes are Content came whole to the private server's queue.
bool JobArrived(const test::PrivateCups& Cups, const std::string& Content) {
  return test::WaitUntil([&] {
    for (const auto& entry : std::filesystem::directory_iterator(Cups.JobsDir())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("job-", 0) == 0 && name.find('.') == std::string::npos && test::ReadFile(entry.path()) == Content)
        return true;
    }
    return false;
  });
}

// Bytes no two documents share: the name over and over, numbered.
std::string Document(const std::string& Name, size_t Size) {
  std::string bytes;
  for (size_t line = 0; bytes.size() < Size; ++line) bytes += Name + " " + std::to_string(line) + "\r\n";
  bytes.resize(Size);
  return bytes;
}

// Servers that keep moving, however slowly, are waited for as long as they
// take, far longer than the idle time: a job read at 20 KB/s, one read at
// 100 KB/s and answered half the idle time after its last byte, and a
// long list of queues sent at 40 KB/s; on TCP and on a local socket.
TEST_F(QtPrinters, SteadySlowServersAreWaitedFor) {
  test::PrivateCups cups;
  if (!cups.Installed()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.Available()) << cups.Why();
  ASSERT_EQ(cups.AddRawQueue("q", true), "");
  test::ScopedPdfPrinter on(true);
  // 64 KiB in twice the idle time is 5.5 KB/s: every rate below is well
  // above it.
  constexpr int idle = 6000;
  const ScopedPrintServerTimeout timeout(idle);
  const std::string upstream = cups.Server.substr(cups.Server.rfind(':') + 1);

  struct Job {
    const char* Rate;
    const char* Hold;
    size_t Size;
  };
  for (const Job& job : {Job{"20000", "0", 200000}, Job{"100000", "3", 500000}}) {
    SCOPED_TRACE(job.Rate);
    test::PythonPeer peer(kPeerScript, {"slow-doc", upstream, job.Rate, job.Hold});
    ASSERT_NE(peer.Port, 0) << peer.Read("peer.log");
    OnBothTransports([&](Transport T) {
      const ScopedPrintServer scoped(ServerOf(peer, T));
      const std::string document = Document(std::string(NameOf(T)) + " " + job.Rate, job.Size);
      const std::unique_ptr<TPrintDevice> q = QtPrintSystem().Open("q");
      const auto took = test::Timed([&] {
        q->BeginRawDoc("Devagar", "");
        q->WriteRawDoc(document);
        q->EndRawDoc();
      });
      // Longer than the idle time: a fixed span would have cut it.
      EXPECT_GT(took.count(), idle);
      EXPECT_TRUE(JobArrived(cups, document));
    });
  }

  // About 368 KB of queues: over 9 s.
  test::PythonPeer listing(kPeerScript, {"listing", "1600", "40000"});
  ASSERT_NE(listing.Port, 0) << listing.Read("peer.log");
  OnBothTransports([&](Transport T) {
    const ScopedPrintServer scoped(ServerOf(listing, T));
    std::vector<std::string> names;
    const auto took = test::Timed([&] { names = QtPrintSystem().PrinterNames(); });
    EXPECT_GT(took.count(), idle);
    ASSERT_EQ(names.size(), 1601u);
    EXPECT_EQ(names.front(), "fila00000");
    EXPECT_EQ(names[1599], "fila01599");
    EXPECT_EQ(names.back(), "PDF");
  });
}

// Once the server has taken a document whole, its answer is waited for the
// time-out after the last byte plus a credit for what its buffers may hold,
// which never grows past its ceiling: at the default time-out a server that
// takes a 1 MB document and never answers is given up well within 90 s
// (libcups alone, and a credit without ceiling, held it for minutes), with
// the server named; beside it, a 1 MB job read at 20 KB/s and one answered
// 20 s after its last byte still print. The credit is TCP's, whose kernel
// takes bytes out of sight; on a local socket what the server took is what
// it read, and the time-out alone is waited.
TEST_F(QtPrinters, ATakenDocumentIsAnsweredWithinTheTimeOutAndABoundedCredit) {
  test::PrivateCups cups;
  if (!cups.Installed()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.Available()) << cups.Why();
  ASSERT_EQ(cups.AddRawQueue("q", true), "");
  constexpr int idle = PrintServerTimeoutDefault;
  const std::string upstream = cups.Server.substr(cups.Server.rfind(':') + 1);
  constexpr size_t size = 1000000;

  struct Case {
    std::vector<std::string> Peer;
    Transport Via;
    // The job prints; otherwise it is given up, within Within.
    bool Prints;
    int Within;
  };
  const Case cases[] = {
      {{"silent-doc", upstream}, Transport::Tcp, false, 90000},
      {{"silent-doc", upstream}, Transport::Local, false, 90000},
      {{"slow-doc", upstream, "20000", "0"}, Transport::Tcp, true, 0},
      {{"slow-doc", upstream, "10000000", "20"}, Transport::Tcp, true, 0},
  };
  // All at once, each on a thread of its own with its own print server.
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(cases); ++i) {
    threads.emplace_back([&, i] {
      const Case& c = cases[i];
      const std::string what =
          c.Peer[0] + " " + (c.Peer.size() > 2 ? c.Peer[2] + " " + c.Peer[3] + " " : "") + NameOf(c.Via);
      SCOPED_TRACE(what);
      test::PythonPeer peer(kPeerScript, c.Peer);
      ASSERT_NE(peer.Port, 0) << peer.Read("peer.log");
      const std::string server = ServerOf(peer, c.Via);
      const ScopedPrintServer scoped(server);
      const std::string document = Document(what, size);
      try {
        const std::unique_ptr<TPrintDevice> q = QtPrintSystem().Open("q");
        const auto send = [&] {
          q->BeginRawDoc("Um mega", "");
          q->WriteRawDoc(document);
          q->EndRawDoc();
        };
        if (c.Prints) {
          send();
          EXPECT_TRUE(JobArrived(cups, document));
          return;
        }
        std::string message;
        const auto took = test::Timed([&] { message = test::MessageOf<EPrinterError>(send); });
        EXPECT_NE(message.find("O servidor de impressão \"" + server + "\" não respondeu no tempo limite de " +
                               std::to_string(idle) + " ms"),
                  std::string::npos)
            << message;
        EXPECT_GE(took.count(), idle);
        EXPECT_LT(took.count(), c.Within);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

// The user stops a wait on the print server from any thread (the window's
// stop, on the thread of the user interface): the call under way ends at
// once with an error that says so, however long its time-out; on a server
// that never answers the listing and a document that it takes, on TCP and
// on a local socket (libcups asks a listing of the server again on a
// connection it makes anew once the first is shut down: that one ends at
// once too). The stop is the wait's: the PDF printer still opens, and a
// server that answers is listed afterwards as before.
TEST_F(QtPrinters, TheUserStopsAWaitOnThePrintServerAtOnce) {
  test::PrivateCups cups;
  if (!cups.Installed()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.Available()) << cups.Why();
  ASSERT_EQ(cups.AddRawQueue("q", true), "");
  test::ScopedPdfPrinter on(true);
  constexpr int idle = 30000;
  const ScopedPrintServerTimeout timeout(idle);
  const std::string upstream = cups.Server.substr(cups.Server.rfind(':') + 1);
  test::PythonPeer silent(kPeerScript, {"silent"});
  ASSERT_NE(silent.Port, 0) << silent.Read("peer.log");
  test::PythonPeer document(kPeerScript, {"silent-doc", upstream});
  ASSERT_NE(document.Port, 0) << document.Read("peer.log");
  for (const Transport T : {Transport::Tcp, Transport::Local}) {
    SCOPED_TRACE(NameOf(T));
    // Stopped 2 s after the call began, from a thread of its own, and
    // ended within Within.
    const auto expectStopped = [&](const std::string& Server, int Within, auto&& Call) {
      std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        StopPrintServerWaits();
      });
      std::string message;
      const auto took = test::Timed([&] { message = test::MessageOf<EPrinterError>(Call); });
      stopper.join();
      EXPECT_NE(message.find("A espera pelo servidor de impressão \"" + Server + "\" foi interrompida"),
                std::string::npos)
          << message;
      EXPECT_LT(took.count(), Within);
    };
    {
      const std::string server = ServerOf(silent, T);
      const ScopedPrintServer scoped(server);
      expectStopped(server, idle / 2, [] { QtPrintSystem().PrinterNames(); });
      EXPECT_EQ(QtPrintSystem().Open("PDF")->Name(), "PDF");
    }
    const std::string server = ServerOf(document, T);
    const ScopedPrintServer scoped(server);
    const std::unique_ptr<TPrintDevice> q = QtPrintSystem().Open("q");
    expectStopped(server, idle / 2, [&] {
      q->BeginRawDoc("Parado", "");
      q->WriteRawDoc(Document("Parado", 300000));
      q->EndRawDoc();
    });
    EXPECT_FALSE(q->Printing());
    EXPECT_EQ(QtPrintSystem().PrinterNames(), (std::vector<std::string>{"q", "PDF"}));
  }
}

// A wait on the print server from the thread of the user interface (a
// print from a window) is stopped by the user at once: from the keyboard
// (Escape), by the window's close, and by the "Cancelar" button shown over
// the window meanwhile. The job ends with an error that says so; a key
// typed meanwhile goes to the window once the wait is over, as it would
// have then, and a close goes to its window then too.
TEST_F(QtPrinters, TheWindowStopsAWaitOnThePrintServer) {
  test::PrivateCups cups;
  if (!cups.Installed()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.Available()) << cups.Why();
  ASSERT_EQ(cups.AddRawQueue("q", true), "");
  // Far longer than a stop takes.
  constexpr int idle = 60000;
  const ScopedPrintServerTimeout timeout(idle);
  test::PythonPeer peer(kPeerScript, {"silent-doc", cups.Server.substr(cups.Server.rfind(':') + 1)});
  ASSERT_NE(peer.Port, 0) << peer.Read("peer.log");

  enum class Stop { Escape, Close, Button };
  struct Case {
    const char* What;
    Stop How;
    Transport Via;
  };
  const Case cases[] = {{"Escape", Stop::Escape, Transport::Tcp},
                        {"Escape", Stop::Escape, Transport::Local},
                        {"the window's close", Stop::Close, Transport::Tcp},
                        {"the button", Stop::Button, Transport::Tcp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.What) + ", " + NameOf(c.Via));
    const std::string server = ServerOf(peer, c.Via);
    const ScopedPrintServer scoped(server);
    const std::unique_ptr<TPrintDevice> q = QtPrintSystem().Open("q");
    QWidget window;
    window.resize(400, 300);
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(10, 10, 200, 28);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    bool buttonSeen = false;
    // Once the document has gone and its answer is waited for: a key, then
    // the stop.
    QTimer::singleShot(2000, [&] {
      QTest::keyClick(handle, 'x');
      switch (c.How) {
        case Stop::Escape:
          QTest::keyClick(handle, Qt::Key_Escape);
          break;
        case Stop::Close:
          handle->close();
          break;
        case Stop::Button:
          for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->text() != "Cancelar" || !button->isVisible()) continue;
            buttonSeen = true;
            QTest::mouseClick(handle, Qt::LeftButton, {}, button->mapTo(&window, button->rect().center()));
          }
          break;
      }
    });
    std::string message;
    const auto took = test::Timed([&] {
      message = test::MessageOf<EPrinterError>([&] {
        q->BeginRawDoc("Parado", "");
        q->WriteRawDoc(Document("Parado na janela", 100000));
        q->EndRawDoc();
      });
    });
    EXPECT_NE(message.find("A espera pelo servidor de impressão \"" + server + "\" foi interrompida"),
              std::string::npos)
        << message;
    EXPECT_LT(took.count(), idle / 2);
    if (c.How == Stop::Button) {
      EXPECT_TRUE(buttonSeen);
    }
    // Nothing else is left over the window.
    QApplication::processEvents();
    QApplication::processEvents();
    for (QPushButton* button : window.findChildren<QPushButton*>()) EXPECT_NE(button->text(), "Cancelar");
    // The key typed meanwhile went where the focus was; the close closed.
    EXPECT_EQ(edit->text(), "x");
    EXPECT_EQ(window.isVisible(), c.How != Stop::Close);
  }
}

// A server that does not know the queue of a job answers so, and that is
// the end of it: libcups is sent to no other connection (its own job call
// looks for the queue elsewhere, and waited minutes, or for ever, on a
// server that then did not answer).
TEST_F(QtPrinters, AQueueTheServerDoesNotKnowIsItsAnswer) {
  test::PrivateCups cups;
  if (!cups.Installed()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.Available()) << cups.Why();
  ASSERT_EQ(cups.AddRawQueue("q", true), "");
  constexpr int idle = 10000;
  const ScopedPrintServerTimeout timeout(idle);
  std::unique_ptr<TPrintDevice> q;
  {
    const ScopedPrintServer direct(cups.Server);
    q = QtPrintSystem().Open("q");
  }
  ASSERT_EQ(cups.RemoveQueue("q"), "");
  // The first connection reaches the server; any other would wait for ever.
  test::PythonPeer peer(kPeerScript, {"first-only", cups.Server.substr(cups.Server.rfind(':') + 1)});
  ASSERT_NE(peer.Port, 0) << peer.Read("peer.log");
  const ScopedPrintServer scoped(ServerOf(peer, Transport::Tcp));
  std::string message;
  const auto took = test::Timed([&] {
    message = test::MessageOf<EPrinterError>([&] {
      q->BeginRawDoc("Sem fila", "");
      q->WriteRawDoc("Texto\r\n");
      q->EndRawDoc();
    });
  });
  EXPECT_EQ(message.rfind("Erro ao imprimir em \"q\": ", 0), 0u) << message;
  // At once: the server's answer, not a wait.
  EXPECT_LT(took.count(), idle);
  EXPECT_EQ(peer.Read("connections"), "1");
}

// The print server's name is looked up within the idle time: a name
// server that never answers ends the call with the name said, and the PDF
// printer is still offered.
TEST_F(QtPrinters, AServerNameThatNeverResolvesEndsWithinTheBound) {
  test::ScopedPdfPrinter on(true);
  constexpr int idle = 1500;
  const ScopedPrintServerTimeout timeout(idle);
  const test::SilentNameServer dns(30, 2);
  const std::string server = "impressoras.quil-nowhere.invalid.";
  const ScopedPrintServer scoped(server + ":631");
  std::string message;
  const auto took =
      test::Timed([&] { message = test::MessageOf<EPrinterError>([] { QtPrintSystem().PrinterNames(); }); });
  EXPECT_NE(message.find("\"" + server + ":631\""), std::string::npos) << message;
  EXPECT_GE(took.count(), idle);
  EXPECT_LT(took.count(), 30000);
  EXPECT_GE(dns.Queries(), 1);
  const TPrinterListing listing = QtPrintSystem().Listing();
  EXPECT_EQ(listing.Names, std::vector<std::string>{"PDF"});
  EXPECT_NE(listing.Failure.find("\"" + server + ":631\""), std::string::npos) << listing.Failure;
}

// The PDF printer is there whatever the print server does: one that never
// completes the connection, one that refuses it, one that does not answer;
// the listing says why the server's queues are missing (a server nobody
// runs has none to miss), and the PDF printer prints without waiting on
// the server again.
TEST_F(QtPrinters, PdfPrinterWhateverThePrintServerDoes) {
  test::ScopedPdfPrinter on(true);
  constexpr int idle = 3000;
  const ScopedPrintServerTimeout timeout(idle);
  test::TempDir dir;
  const test::RefusingPort refusing;
  struct Case {
    const char* Mode;
    bool Failure;
  };
  for (const Case& c : {Case{"hung", true}, Case{"refusing", false}, Case{"silent", true}}) {
    SCOPED_TRACE(c.Mode);
    const bool refuses = std::string(c.Mode) == "refusing";
    test::PythonPeer peer(kPeerScript, {refuses ? "silent" : c.Mode});
    ASSERT_NE(peer.Port, 0) << peer.Read("peer.log");
    OnBothTransports([&](Transport T) {
      const std::string server = !refuses                ? ServerOf(peer, T)
                                 : T == Transport::Local ? (peer.Dir.Path() / "ninguem.sock").string()
                                                         : "127.0.0.1:" + std::to_string(refusing.Port);
      const ScopedPrintServer scoped(server);
      const TPrinterListing listing = QtPrintSystem().Listing();
      EXPECT_EQ(listing.Names, std::vector<std::string>{"PDF"});
      EXPECT_EQ(listing.Default, "");
      if (c.Failure)
        EXPECT_NE(listing.Failure.find("servidor de impressão \"" + server + "\""), std::string::npos)
            << listing.Failure;
      else
        EXPECT_EQ(listing.Failure, "");
      std::unique_ptr<TPrintDevice> pdf;
      const auto took = test::Timed([&] { pdf = QtPrintSystem().Open("PDF"); });
      EXPECT_LT(took.count(), idle);
      const std::string file = dir.File(std::string(c.Mode) + " " + NameOf(T) + ".pdf");
      PrintTwoPages(*pdf, file, "Sem servidor");
      ExpectTwoPages(file, "Sem servidor");
    });
  }
}

// Waiting on the print server, the thread of the user interface goes on
// handling its messages: its timers fire (and its windows draw) while a
// server that does not answer is given up on.
TEST_F(QtPrinters, TheWindowKeepsGoingWhileThePrintServerIsWaitedFor) {
  test::ScopedPdfPrinter on(true);
  constexpr int idle = 1500;
  const ScopedPrintServerTimeout timeout(idle);
  test::PythonPeer peer(kPeerScript, {"silent"});
  ASSERT_NE(peer.Port, 0) << peer.Read("peer.log");
  const ScopedPrintServer scoped(ServerOf(peer, Transport::Tcp));
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  timer.start(50);
  const TPrinterListing listing = QtPrintSystem().Listing();
  timer.stop();
  EXPECT_EQ(listing.Names, std::vector<std::string>{"PDF"});
  EXPECT_FALSE(listing.Failure.empty());
  // 30 ticks in the idle time; a third of them on a busy machine.
  EXPECT_GE(ticks, 10);
}

}  // namespace
}  // namespace quil
