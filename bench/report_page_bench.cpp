// Prepared pages read back and drawn: a month of 10,000 rows (a page
// header, 40 rows of date, number, client and value a page, a page footer:
// 250 full pages) filled into the store by the engine's calls, then one page
// rebuilt from the store's document (GetPage) and drawn (DrawPage) into a
// bitmap at 96 dots per inch. Both sides are ours.
// - last page against page 1: the store finds a page without reading the
//   pages before it (about 1);
// - rebuilt against alone: rebuilding the page and drawing it, against
//   drawing the same page's objects by themselves, without the store.
// "rebuilt" clears the store's page cache before each call, "cached" finds
// the page there. The store is filled, and the first page drawn once,
// before the clock runs.
#include <memory>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "bench/ReportBenchPlatform.h"
#include "platform/canvas/Canvas.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/Outline.h"
#include "report/engine/run/PreviewPages.h"

namespace {

using namespace quil;
using namespace quil::bench;

constexpr int kRows = 10000;
constexpr int kRowsPerPage = 40;

// The engine as far as the store asks it: where the band goes.
class TFillingEngine : public TqdzCustomEngine {
public:
  using TqdzCustomEngine::TqdzCustomEngine;
  void EndPage() override {}
  void NewColumn() override {}
  void NewPage() override {}
  void ShowBand(TqdzComponent*) override {}
  void ShowBand(const TClassInfo*) override {}
  double HeaderHeight() override { return 0; }
  double FooterHeight() override { return 0; }
  double FreeSpace() override { return 0; }
  Variant GetAggregateValue(const std::string&, const std::string&, TqdzComponent*, int) override { return {}; }
  bool Run() override { return true; }
};

TqdzMemoView* Memo(TqdzComponent* Band, const char* Name, double Left, double Width) {
  auto* memo = new TqdzMemoView(Band);
  memo->SetName(Name);
  memo->SetBounds(Left, 0, Width, 18);
  return memo;
}

// The month's report with its store filled.
struct TMonth {
  std::unique_ptr<TqdzReport> Report;
  TqdzPreviewPages* Pages = nullptr;
  std::unique_ptr<TBitmap> Bitmap;

  TMonth() {
    StartReportPlatform();
    qdzRegisterEngineClasses([](TqdzReport* R) { return std::make_unique<TFillingEngine>(R); },
                             [](TqdzReport* R) { return std::make_unique<TqdzPreviewPages>(R); },
                             [](TqdzCustomPreviewPages* P) { return std::make_unique<TqdzOutline>(P); });
    Report = std::make_unique<TqdzReport>();
    Report->SetName("Mes");
    Pages = dynamic_cast<TqdzPreviewPages*>(Report->PreviewPages());
    auto* page = new TqdzReportPage(Report.get());
    page->SetName("Page1");
    auto* header = new TqdzPageHeader(page);
    header->SetName("PageHeader1");
    header->SetHeight(30);
    Memo(header, "Titulo", 0, 400)->SetMemoText("Notas fiscais do mês de março de 2021");
    auto* master = new TqdzMasterData(page);
    master->SetName("MasterData1");
    master->SetHeight(20);
    TqdzMemoView* date = Memo(master, "Data", 0, 80);
    TqdzMemoView* number = Memo(master, "Numero", 90, 80);
    TqdzMemoView* client = Memo(master, "Cliente", 180, 320);
    TqdzMemoView* value = Memo(master, "Valor", 510, 100);
    value->SetHAlign(haRight);
    auto* footer = new TqdzPageFooter(page);
    footer->SetName("PageFooter1");
    footer->SetHeight(20);
    TqdzMemoView* folio = Memo(footer, "Folha", 0, 200);
    page->AlignChildren();

    TqdzCustomEngine& engine = *Report->Engine();
    const auto show = [&](TqdzBand* Band, double Top) {
      Band->SetTop(Top);
      engine.CurY = Top;
      Pages->AddObject(Band);
    };
    Pages->Clear();
    Pages->Initialize();
    Pages->AddSourcePage(page);
    Pages->BeginPass();
    engine.Running = true;
    for (int row = 0; row < kRows; ++row) {
      const int line = row % kRowsPerPage;
      if (line == 0) {
        if (row > 0) show(footer, 1000);
        Pages->AddPage(page);
        folio->SetMemoText("Folha " + std::to_string(row / kRowsPerPage + 1));
        show(header, 0);
      }
      date->SetMemoText(std::to_string(1 + row % 28) + "/03/2021");
      number->SetMemoText(std::to_string(100000 + row));
      client->SetMemoText("Cliente " + std::to_string(row % 97) + " Comércio de Alimentos Ltda");
      value->SetMemoText(std::to_string(row * 37 % 100000) + "," + std::to_string(10 + row % 90));
      show(master, 30 + 20.0 * line);
    }
    show(footer, 1000);
    engine.Running = false;
    Pages->Finish();
    // A4 at 96 dots per inch.
    Bitmap = NewBitmap(794, 1123);
    Draw(0);
  }

  int Index(const std::string& Which) const { return Which == "last" ? Pages->GetCount() - 1 : 0; }

  // The page fetched and drawn as the preview does.
  void Draw(int Index) {
    TCanvas& canvas = Bitmap->Canvas();
    canvas.BeginScene();
    canvas.Clear(0xFFFFFFFF);
    Pages->DrawPage(Index, canvas, 1, 1, 0, 0, TRectF{});
    canvas.EndScene();
  }

  // The same page's objects drawn by themselves.
  void DrawAlone(TqdzReportPage& Page) {
    TCanvas& canvas = Bitmap->Canvas();
    canvas.BeginScene();
    canvas.Clear(0xFFFFFFFF);
    Page.Draw(canvas, 1, 1, 0, 0);
    const long double left = Page.LeftMargin() * qdzUnitsPerMM;
    const long double top = Page.TopMargin() * qdzUnitsPerMM;
    for (TqdzComponent* c : Page.GetAllObjects())
      if (auto* view = dynamic_cast<TqdzView*>(c)) view->Draw(canvas, 1, 1, left, top);
    canvas.EndScene();
  }
};

// Page "first" or "last" fetched and drawn; "rebuilt" or "cached".
std::function<TSetUpCall(const std::string&)> FetchAndDraw(const std::string& Which) {
  return [Which](const std::string& Case) {
    auto month = std::make_shared<TMonth>();
    const int index = month->Index(Which);
    TSetUpCall call;
    if (Case == "cached")
      call.Setup = [month, index] { month->Pages->GetPage(index); };
    else
      call.Setup = [month] { month->Pages->ClearPageCache(); };
    call.Call = [month, index] { month->Draw(index); };
    return call;
  };
}

// Page "first" or "last", rebuilt once, its objects drawn by themselves.
TCall DrawAlone(const std::string& Which) {
  auto month = std::make_shared<TMonth>();
  const int index = month->Index(Which);
  auto* page = dynamic_cast<TqdzReportPage*>(month->Pages->GetPage(index));
  return [month, page] { month->DrawAlone(*page); };
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* which : {"first", "last"}) {
    RegisterSetUp(std::string("page ") + which, FetchAndDraw(which));
    Register(std::string("alone ") + which, [which](const std::string&) { return DrawAlone(which); });
  }
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);

  TComparison last;
  last.Title = "Prepared pages: the last of 250 pages against page 1, fetched and drawn at 96 dpi";
  last.Cases = {"rebuilt", "cached"};
  last.Ours = {"last page", {Ours("page last")}};
  last.Peers = {{{"page 1 (ours too)", {Ours("page first")}}, 1.5, 1.5}};

  TComparison alone;
  alone.Title = "Prepared pages: a page rebuilt by the store and drawn, against its objects drawn alone";
  alone.Cases = {"rebuilt"};
  alone.Ours = {"rebuilt and drawn (page 1)", {Ours("page first")}};
  alone.Peers = {{{"drawn alone (ours too)", {Ours("alone first")}}, 3.0, 3.0}};

  TComparison aloneLast = alone;
  aloneLast.Title = "Prepared pages: the last page rebuilt by the store and drawn, against its objects drawn alone";
  aloneLast.Ours = {"rebuilt and drawn (last page)", {Ours("page last")}};
  aloneLast.Peers = {{{"drawn alone (ours too)", {Ours("alone last")}}, 3.0, 3.0}};
  return Compare({last, alone, aloneLast});
}
