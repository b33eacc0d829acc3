#pragma once
// A report of prepared pages for the preview's tests, made where the
// model's declarations are seen (the user interface's name the mouse
// buttons alike, so the window's tests see the report only through this):
// the real engine and store, a given number of A4 pages of one band each,
// every page an outline item of its own.
#include <functional>
#include <memory>
#include <string>

namespace quil {
class TComponent;
class TqdzPreviewOptions;
class TqdzPreviewWindow;
class TqdzReport;
}  // namespace quil

namespace quil::test {

class PreviewReport {
public:
  explicit PreviewReport(int Pages);
  ~PreviewReport();
  PreviewReport(const PreviewReport&) = delete;
  PreviewReport& operator=(const PreviewReport&) = delete;

  TqdzReport& Report();
  TqdzPreviewOptions& Options();
  // Prepares the pages now, or (Modal) shows them: from a timer of the
  // host services, in a window of its own unless a preview control is
  // attached.
  bool Prepare();
  void ShowReport();
  // Connects a preview control (a TqdzCustomPreview) to the report.
  void Attach(TComponent* Preview);
  int StorePages();
  // The window the report shows its pages in; none after it is gone.
  TqdzPreviewWindow* Window();
  // Printing goes to that file, without a print dialog.
  void SetPrintFile(const std::string& FileName);
  bool Terminated();
  // Called at every page the engine makes while it runs (the page's
  // number from 1), before the preview hears of it.
  std::function<void(int Page)> OnPage;

private:
  struct Parts;
  std::unique_ptr<Parts> FParts;
};

}  // namespace quil::test
