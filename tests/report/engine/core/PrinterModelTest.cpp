// The printer model: the paper table against Qt's own table of Windows
// paper codes, the virtual printer of a machine without printers, the
// printer list with a stand-in list class, and the list of the program.
#include <gtest/gtest.h>

#include <QPageSize>
#include <QSizeF>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "report/engine/core/PrinterModel.h"
#include "tests/common/Errors.h"

namespace quil {
namespace {

// The list is made anew for every case.
class PrinterModel : public ::testing::Test {
protected:
  void SetUp() override {
    qdzRegisterPrintersClass(nullptr);
    qdzResetPrinters();
  }
  void TearDown() override {
    qdzRegisterPrintersClass(nullptr);
    qdzResetPrinters();
  }
};

TEST_F(PrinterModel, PaperTableAgreesWithQtsWindowsCodes) {
  const std::vector<TPaperInfo>& table = PaperInfo();
  ASSERT_EQ(table.size(), 66u);
  std::set<int> codes;
  std::set<std::string> names;
  int known = 0;
  for (const TPaperInfo& paper : table) {
    codes.insert(paper.Typ);
    names.insert(paper.Name);
    EXPECT_FALSE(paper.Name.empty()) << paper.Typ;
    const QPageSize::PageSizeId id = QPageSize::id(paper.Typ);
    // Qt stands some papers in for others it lacks (Letter for Letter
    // Transverse, 5.8 mm wider): only its own papers are compared.
    if (id == QPageSize::Custom || QPageSize::windowsId(id) != paper.Typ) continue;
    ++known;
    const QSizeF qt = QPageSize::size(id, QPageSize::Millimeter);
    const double w = paper.X / 10.0, h = paper.Y / 10.0;
    const bool same = std::abs(qt.width() - w) <= 0.5 && std::abs(qt.height() - h) <= 0.5;
    const bool turned = std::abs(qt.width() - h) <= 0.5 && std::abs(qt.height() - w) <= 0.5;
    // For a few codes Qt keeps a paper of its own under Windows' number:
    // JIS B4 (257 x 364) for Windows' 250 x 354 mm B4, a 10.83-inch Quarto,
    // the architectural 18 x 24 inch family for the C, D and E sheets, and
    // 9.5-inch Extra papers for Windows' 9.275-inch ones. Windows' sizes hold.
    static const std::set<int> qtsOwn = {12, 15, 24, 25, 26, 50, 51, 52};
    EXPECT_EQ(same || turned, qtsOwn.count(paper.Typ) == 0)
        << paper.Typ << ": " << w << " x " << h << " against " << qt.width() << " x " << qt.height();
  }
  EXPECT_GT(known, 45);
  EXPECT_EQ(codes.size(), 66u);
  EXPECT_EQ(names.size(), 66u);
  EXPECT_EQ(codes.count(48), 0u);
  EXPECT_EQ(codes.count(49), 0u);
  EXPECT_EQ(*codes.begin(), 1);
  EXPECT_EQ(*codes.rbegin(), 68);
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](auto& a, auto& b) { return a.Typ < b.Typ; }));
}

TEST_F(PrinterModel, PaperDimensions) {
  struct Case {
    int Paper;
    bool Found;
    double Width, Height;
  };
  const Case cases[] = {{9, true, 210, 297},  {1, true, 215.9, 279.4}, {35, true, 176, 125}, {68, true, 322, 445},
                        {256, false, -1, -1}, {48, false, -1, -1},     {49, false, -1, -1},  {0, false, -1, -1},
                        {69, false, -1, -1},  {-9, false, -1, -1}};
  for (const Case& c : cases) {
    double w = -1, h = -1;
    EXPECT_EQ(qdzGetPaperDimensions(c.Paper, w, h), c.Found) << c.Paper;
    EXPECT_DOUBLE_EQ(w, c.Width) << c.Paper;
    EXPECT_DOUBLE_EQ(h, c.Height) << c.Paper;
  }
}

TEST_F(PrinterModel, WithoutPrintersTheListHoldsTheVirtualPrinter) {
  TqdzCustomPrinters& list = qdzPrinters();
  EXPECT_EQ(&list, &qdzPrinters());
  EXPECT_FALSE(list.HasPhysicalPrinters());
  EXPECT_TRUE(list.Printers().empty());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.PrinterIndex(), 0);
  TqdzCustomPrinter* printer = list.GetCurrentPrinter();
  ASSERT_NE(printer, nullptr);
  EXPECT_NE(dynamic_cast<TqdzVirtualPrinter*>(printer), nullptr);
  EXPECT_EQ(printer->Name(), "Virtual");
  EXPECT_EQ(printer->Port(), "");
  EXPECT_TRUE(printer->Initialized());
  EXPECT_EQ(printer->DPI(), (TPoint{600, 600}));
  EXPECT_EQ(printer->DefPaper(), 9);
  EXPECT_EQ(printer->DefOrientation(), poPortrait);
  EXPECT_EQ(printer->DefPaperWidth(), 210);
  EXPECT_EQ(printer->DefPaperHeight(), 297);
  EXPECT_EQ(printer->Bin(), -1);
  EXPECT_EQ(printer->Duplex(), -1);
  EXPECT_EQ(printer->Canvas(), nullptr);
  EXPECT_FALSE(printer->ShowPrintDialog());

  // "Custom" first, then the table in its order, named.
  const TqdzNumberedNames& papers = printer->Papers();
  ASSERT_EQ(papers.Count(), 67);
  EXPECT_EQ(papers.Names(0), "Custom");
  EXPECT_EQ(papers.Numbers(0), 256);
  for (int i = 1; i < papers.Count(); ++i) {
    EXPECT_EQ(papers.Numbers(i), PaperInfo()[i - 1].Typ);
    EXPECT_EQ(papers.Names(i), PaperInfo()[i - 1].Name);
  }
  EXPECT_EQ(printer->Bins().Count(), 1);
  EXPECT_EQ(printer->Bins().Names(0), "Default");
  EXPECT_EQ(printer->Bins().Numbers(0), 7);

  EXPECT_EQ(list.GetItem(-1), nullptr);
  EXPECT_EQ(list.GetItem(1), nullptr);
  EXPECT_EQ(list.IndexOf("Virtual"), -1);  // not among the names shown
}

TEST_F(PrinterModel, VirtualPrinterPapersAndViewParams) {
  TqdzCustomPrinter& printer = *qdzPrinters().GetCurrentPrinter();
  EXPECT_EQ(printer.PaperNameToNumber("A4"), 9);
  EXPECT_EQ(printer.PaperNameToNumber("Letter"), 1);
  EXPECT_EQ(printer.PaperNameToNumber("A4 Transverse"), 55);
  EXPECT_EQ(printer.PaperNameToNumber("a4"), 256);  // exact names only
  EXPECT_EQ(printer.PaperNameToNumber("No such paper"), 256);
  EXPECT_EQ(printer.BinNameToNumber("Default"), 7);
  EXPECT_EQ(printer.BinNameToNumber("Tray 9"), 7);
  EXPECT_EQ(printer.PaperIndex(9), 9);
  EXPECT_EQ(printer.PaperIndex(50), 48);
  EXPECT_EQ(printer.PaperIndex(48), -1);
  EXPECT_EQ(printer.BinIndex(7), 0);
  EXPECT_EQ(printer.BinIndex(1), -1);

  struct Case {
    int Paper;
    double Width, Height;
    TPrinterOrientation Orientation;
    int ExpectPaper;
    double ExpectWidth, ExpectHeight;
  };
  const Case cases[] = {
      {9, 0, 0, poLandscape, 9, 297, 210},         {9, 0, 0, poPortrait, 9, 210, 297},
      {11, 1, 2, poPortrait, 11, 148, 210},        {256, 100, 150, poPortrait, 256, 100, 150},
      {256, 100, 150, poLandscape, 256, 100, 150}, {48, 80, 90, poPortrait, 256, 80, 90},
  };
  for (const Case& c : cases) {
    printer.SetViewParams(c.Paper, c.Width, c.Height, c.Orientation);
    EXPECT_EQ(printer.Paper(), c.ExpectPaper) << c.Paper;
    EXPECT_DOUBLE_EQ(printer.PaperWidth(), c.ExpectWidth) << c.Paper;
    EXPECT_DOUBLE_EQ(printer.PaperHeight(), c.ExpectHeight) << c.Paper;
    EXPECT_EQ(printer.Orientation(), c.Orientation);
    EXPECT_EQ(printer.LeftMargin(), 5);
    EXPECT_EQ(printer.TopMargin(), 5);
    EXPECT_EQ(printer.RightMargin(), 5);
    EXPECT_EQ(printer.BottomMargin(), 5);
  }
  printer.SetPrintParams(9, 0, 0, poLandscape, 3, 2, 4);
  EXPECT_EQ(printer.Bin(), 3);
  EXPECT_EQ(printer.PaperWidth(), 297);
  EXPECT_EQ(printer.Duplex(), -1);
  // Documents go nowhere, and a second Init changes nothing.
  printer.BeginDoc();
  printer.BeginPage();
  printer.EndPage();
  printer.EndDoc();
  printer.Init();
  EXPECT_EQ(printer.Papers().Count(), 67);
}

// A list class as a platform's: printers that count their Init calls.
class CountingPrinter : public TqdzVirtualPrinter {
public:
  using TqdzVirtualPrinter::TqdzVirtualPrinter;
  void Init() override {
    ++Inits;
    TqdzVirtualPrinter::Init();
  }
  int Inits = 0;
};

struct Machine {
  static inline std::vector<std::string> Names;
  static inline std::string Default;
  static inline bool FailAfterFirst = false;
};

class MachinePrinters : public TqdzCustomPrinters {
public:
  std::string GetDefaultPrinter() override { return Machine::Default; }
  void FillPrinters() override {
    for (const std::string& name : Machine::Names) {
      AddPrinter(std::make_unique<CountingPrinter>(name, "port-" + name));
      if (Machine::FailAfterFirst) throw Exception("the printing system went away");
    }
  }
};

CountingPrinter& At(int Index) { return dynamic_cast<CountingPrinter&>(*qdzPrinters().GetItem(Index)); }

TEST_F(PrinterModel, RegisteredListClassFindsTheMachinesPrinters) {
  struct Case {
    std::vector<std::string> Names;
    std::string Default;
    bool Fail;
    int Current;
    int Count;
  };
  const Case cases[] = {
      {{"Laser", "Fiscal", "Etiquetas"}, "fiscal", false, 1, 3},
      {{"Laser", "Fiscal"}, "", false, 0, 2},  // no default: the first
      {{"Laser", "Fiscal"}, "Gone", false, 0, 2},
      {{"Laser", "Fiscal"}, "Fiscal", true, 0, 1},  // a failing system leaves what it found
  };
  for (const Case& c : cases) {
    Machine::Names = c.Names;
    Machine::Default = c.Default;
    Machine::FailAfterFirst = c.Fail;
    qdzRegisterPrintersClass(&TqdzCustomPrinters::Create<MachinePrinters>);
    qdzResetPrinters();
    TqdzCustomPrinters& list = qdzPrinters();
    EXPECT_TRUE(list.HasPhysicalPrinters());
    EXPECT_EQ(list.Count(), c.Count);
    EXPECT_EQ(list.PrinterIndex(), c.Current);
    EXPECT_EQ(list.Printers().size(), static_cast<size_t>(c.Count));
    // The failure is kept, to be said.
    EXPECT_EQ(list.Failure(), c.Fail ? "the printing system went away" : "");
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(list.Printers()[i], c.Names[i]);
      EXPECT_EQ(At(i).Port(), "port-" + c.Names[i]);
      EXPECT_EQ(At(i).Inits, i == c.Current ? 1 : 0) << i;
    }
  }
}

TEST_F(PrinterModel, PrinterIndex) {
  Machine::Names = {"Laser", "Fiscal", "Etiquetas"};
  Machine::Default = "ETIQUETAS";
  Machine::FailAfterFirst = false;
  qdzRegisterPrintersClass(&TqdzCustomPrinters::Create<MachinePrinters>);
  qdzResetPrinters();
  TqdzCustomPrinters& list = qdzPrinters();
  EXPECT_EQ(list.PrinterIndex(), 2);
  EXPECT_EQ(list.IndexOf("laser"), 0);
  EXPECT_EQ(list.IndexOf("FISCAL"), 1);
  EXPECT_EQ(list.IndexOf("Fisca"), -1);

  list.SetPrinterIndex(0);
  EXPECT_EQ(list.GetCurrentPrinter()->Name(), "Laser");
  list.SetPrinterIndex(0);
  list.SetPrinterIndex(2);
  EXPECT_EQ(At(0).Inits, 2);  // selection asks; the printer reads its device once
  EXPECT_TRUE(At(0).Initialized());
  EXPECT_EQ(At(1).Inits, 0);
  EXPECT_FALSE(At(1).Initialized());

  list.SetPrinterIndex(-1);  // the default
  EXPECT_EQ(list.PrinterIndex(), 2);
  Machine::Default = "Gone";
  list.SetPrinterIndex(-1);
  EXPECT_EQ(list.PrinterIndex(), -1);
  EXPECT_EQ(list.GetCurrentPrinter(), nullptr);

  list.SetPrinterIndex(1);
  EXPECT_EQ(test::MessageOf<EListError>([&] { list.SetPrinterIndex(3); }), "List index out of bounds (3)");
  EXPECT_EQ(test::MessageOf<EListError>([&] { list.SetPrinterIndex(-2); }), "List index out of bounds (-2)");
  EXPECT_EQ(list.PrinterIndex(), 1);

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.Printers().empty());
  EXPECT_EQ(list.GetCurrentPrinter(), nullptr);

  // Back to the base list: the virtual printer again.
  qdzRegisterPrintersClass(nullptr);
  qdzResetPrinters();
  EXPECT_FALSE(qdzPrinters().HasPhysicalPrinters());
}

}  // namespace
}  // namespace quil
