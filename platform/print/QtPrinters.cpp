#include "platform/print/QtPrinters.h"

#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/ScratchFile.h"
#include "platform/print/detail/CupsJob.h"
#include "platform/print/detail/PdfPages.h"

namespace quil {

const char* const PdfPrinterName = "PDF";

namespace print {

namespace {

std::string FromQ(const QString& S) { return S.toStdString(); }

std::string CannotWrite(const std::string& File, const QString& Reason) {
  return "Não foi possível gravar o arquivo \"" + File + "\": " + FromQ(Reason);
}

std::string CannotWrite(const std::string& File, int Error) {
  return CannotWrite(File, QString::fromStdString(std::system_category().message(Error)));
}

// The file a document goes to, written in full or not at all: a scratch
// file beside it, renamed over its name once the document is whole, so that
// a link at the name is replaced and never followed. Dropped before that,
// it leaves the old file as it was.
class TOutputFile {
public:
  explicit TOutputFile(std::string File) : FFile(std::move(File)), FScratch(FFile) {
    if (FScratch.Error() != 0) throw EPrinterError(CannotWrite(FFile, FScratch.Error()));
    if (!FDevice.open(FScratch.Handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
      throw EPrinterError(CannotWrite(FFile, FDevice.errorString()));
  }

  QIODevice& Device() { return FDevice; }

  void Write(std::string_view Bytes) {
    if (FDevice.write(Bytes.data(), static_cast<qint64>(Bytes.size())) != static_cast<qint64>(Bytes.size()))
      throw EPrinterError(CannotWrite(FFile, FDevice.errorString()));
  }

  void Commit() {
    if (!FDevice.flush()) throw EPrinterError(CannotWrite(FFile, FDevice.errorString()));
    FDevice.close();
    if (const int error = FScratch.Commit(); error != 0) throw EPrinterError(CannotWrite(FFile, error));
  }

private:
  std::string FFile;
  TScratchFile FScratch;
  QFile FDevice;
};

std::vector<TPrintChoice> StandardChoices() {
  std::vector<TPrintChoice> papers;
  for (const TStandardPaper& p : StandardPapers()) papers.push_back({p.Code, p.Name});
  return papers;
}

int DuplexOf(QPrinter::DuplexMode Mode) {
  switch (Mode) {
    case QPrinter::DuplexLongSide:
      return DuplexVertical;
    case QPrinter::DuplexShortSide:
      return DuplexHorizontal;
    case QPrinter::DuplexNone:
    case QPrinter::DuplexAuto:
      break;
  }
  return DuplexSimplex;
}

// A printer drawing its documents as PDF; what becomes of a document
// without an output file is the printer's own.
class TQtPrintDevice : public TPrintDevice {
public:
  TQtPrintDevice(std::string AName, int AResolution) : FName(std::move(AName)), FResolution(AResolution) {}
  ~TQtPrintDevice() override { Drop(); }

  const std::string& Name() const override { return FName; }

  TPrintDeviceCaps Caps(const TPrintPageSetup& Setup) override {
    return CapsOf(PageLayoutOf(Setup, MinimumMargins(Setup)), FResolution);
  }

  void BeginDoc(const std::string& Title, const std::string& OutputFile, const TPrintPageSetup& First) override {
    Drop();
    QIODevice* target = nullptr;
    if (!OutputFile.empty()) {
      FFile = std::make_unique<TOutputFile>(OutputFile);
      target = &FFile->Device();
    } else {
      FSpool = OpenSpool();
      target = FSpool.get();
    }
    FOutputFile = OutputFile;
    FTitle = Title;
    FFirst = First;
    FPages = std::make_unique<TPdfPages>(*target, Title, FResolution, FCanvas);
  }

  void BeginPage(const TPrintPageSetup& Setup) override {
    if (!FPages) return;
    Guarded([&] { FPages->BeginPage(PageLayoutOf(Setup), FOutputFile.empty() ? 1 : Setup.Copies); });
  }

  void EndPage() override {
    if (FPages) Guarded([&] { FPages->EndPage(); });
  }

  void EndDoc() override {
    if (!FPages) return;
    Guarded([&] {
      const bool drawn = FPages->Finish();
      FPages.reset();
      if (FFile && drawn) FFile->Commit();
      if (FSpool && drawn) Send(*FSpool);
    });
    Drop();
  }

  void Abort() override { Drop(); }
  bool Printing() const override { return FPages != nullptr; }
  TCanvas& Canvas() override { return FCanvas; }

protected:
  // The margins the printer cannot print on, in millimetres.
  virtual QMarginsF MinimumMargins(const TPrintPageSetup& Setup) = 0;
  // Where a document without an output file is made; none when the
  // printer needs an output file.
  virtual std::unique_ptr<QFile> OpenSpool() = 0;
  // Sends the document made in Spool.
  virtual void Send(QFile& Spool) = 0;

  const std::string& Title() const { return FTitle; }
  const TPrintPageSetup& First() const { return FFirst; }

private:
  // A failing call ends the document: nothing of it is kept.
  template <class Fn>
  void Guarded(Fn&& Call) {
    try {
      Call();
    } catch (...) {
      Drop();
      throw;
    }
  }

  void Drop() {
    FPages.reset();
    FFile.reset();
    FSpool.reset();
  }

  std::string FName;
  int FResolution;
  TPageCanvas FCanvas{FResolution};
  std::string FOutputFile;
  std::string FTitle;
  TPrintPageSetup FFirst;
  std::unique_ptr<TOutputFile> FFile;
  std::unique_ptr<QFile> FSpool;
  std::unique_ptr<TPdfPages> FPages;
};

class TPdfPrinter : public TQtPrintDevice {
public:
  TPdfPrinter() : TQtPrintDevice(PdfPrinterName, 600) {}

  std::vector<TPrintChoice> Papers() override { return StandardChoices(); }
  bool NeedsOutputFile() const override { return true; }
  std::vector<TPrintChoice> Sources() override { return {}; }
  TPrintPageSetup Defaults() override { return {}; }

  void BeginRawDoc(const std::string&, const std::string&) override {
    throw EPrinterError("A impressora PDF não aceita documentos em modo bruto (RAW)");
  }
  void WriteRawDoc(std::string_view) override { BeginRawDoc({}, {}); }
  void EndRawDoc() override { BeginRawDoc({}, {}); }

protected:
  QMarginsF MinimumMargins(const TPrintPageSetup&) override { return {}; }
  std::unique_ptr<QFile> OpenSpool() override {
    throw EPrinterError("A impressora PDF precisa do nome do arquivo a gravar");
  }
  void Send(QFile&) override {}
};

class TCupsPrinter : public TQtPrintDevice {
public:
  explicit TCupsPrinter(const QPrinterInfo& Info)
      : TQtPrintDevice(FromQ(Info.printerName()), ResolutionOf(Info)), FInfo(Info) {}

  // A queue that names no papers (one without a driver passes documents
  // as they are) takes every standard paper.
  std::vector<TPrintChoice> Papers() override {
    std::vector<TPrintChoice> papers;
    for (const QPageSize& size : FInfo.supportedPageSizes()) {
      const int code = size.windowsId();
      if (code > 0 && code != PaperCustom) papers.push_back({code, FromQ(size.name())});
    }
    return papers.empty() ? StandardChoices() : papers;
  }

  bool NeedsOutputFile() const override { return false; }

  // Qt lists no paper sources outside Windows: the queue picks its own.
  std::vector<TPrintChoice> Sources() override { return {}; }

  TPrintPageSetup Defaults() override {
    TPrintPageSetup setup;
    const QPageSize size = FInfo.defaultPageSize();
    const int code = size.isValid() ? size.windowsId() : 9;
    setup.Paper = code > 0 ? code : PaperCustom;
    if (setup.Paper == PaperCustom && size.isValid()) {
      const QSizeF mm = size.size(QPageSize::Millimeter);
      setup.PaperWidth = mm.width();
      setup.PaperHeight = mm.height();
    }
    setup.Duplex = DuplexOf(FInfo.defaultDuplexMode());
    return setup;
  }

  void BeginRawDoc(const std::string& Title, const std::string& OutputFile) override {
    FRawFile.reset();
    FRawJob.reset();
    if (!OutputFile.empty()) {
      FRawFile = std::make_unique<TOutputFile>(OutputFile);
    } else {
      FRawJob = std::make_unique<TCupsJob>(Name(), Title, CupsFormatRaw, TCupsJob::TOptions{});
    }
  }

  void WriteRawDoc(std::string_view Bytes) override {
    try {
      if (FRawFile) {
        FRawFile->Write(Bytes);
      } else if (FRawJob) {
        FRawJob->Write(Bytes);
      } else {
        throw EPrinterError("Nenhum documento aberto em \"" + Name() + "\"");
      }
    } catch (...) {
      DropRaw();
      throw;
    }
  }

  void EndRawDoc() override {
    try {
      if (FRawFile) FRawFile->Commit();
      if (FRawJob) FRawJob->Finish();
    } catch (...) {
      DropRaw();
      throw;
    }
    DropRaw();
  }

protected:
  QMarginsF MinimumMargins(const TPrintPageSetup& Setup) override {
    QPrinter printer(FInfo, QPrinter::HighResolution);
    printer.setPageSize(PageSizeOf(Setup));
    printer.setPageOrientation(Setup.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    return layout.minimumMargins();
  }

  // A file without a name in the temporary folder: nothing of the
  // document stays there once it is sent or dropped, after a crash too.
  std::unique_ptr<QFile> OpenSpool() override {
    auto spool = std::make_unique<QFile>();
    try {
      // Qt takes any open handle: the file is the device's to close.
      if (!spool->open(OpenTemporaryFile(), QIODevice::ReadWrite, QFileDevice::AutoCloseHandle))
        throw EPrinterError(CannotWrite("(spool)", spool->errorString()));
    } catch (const EFCreateError& e) {
      throw EPrinterError(e.Message());
    }
    return spool;
  }

  void Send(QFile& Spool) override {
    const TPrintPageSetup& first = First();
    TCupsJob::TOptions options = {{"copies", std::to_string(std::max(first.Copies, 1))}};
    options.emplace_back("sides", first.Duplex == DuplexVertical     ? "two-sided-long-edge"
                                  : first.Duplex == DuplexHorizontal ? "two-sided-short-edge"
                                                                     : "one-sided");
    const QPageSize size = PageSizeOf(first);
    if (size.id() != QPageSize::Custom) options.emplace_back("media", FromQ(size.key()));
    TCupsJob job(Name(), Title(), CupsFormatPdf, options);
    if (!Spool.seek(0)) throw EPrinterError(CannotWrite("(spool)", Spool.errorString()));
    char buffer[65536];
    for (qint64 n; (n = Spool.read(buffer, sizeof buffer)) > 0;)
      job.Write(std::string_view(buffer, static_cast<size_t>(n)));
    job.Finish();
  }

private:
  static int ResolutionOf(const QPrinterInfo& Info) {
    const QPrinter printer(Info, QPrinter::HighResolution);
    return printer.resolution() > 0 ? printer.resolution() : 600;
  }

  void DropRaw() {
    FRawFile.reset();
    FRawJob.reset();
  }

  QPrinterInfo FInfo;
  std::unique_ptr<TOutputFile> FRawFile;
  std::unique_ptr<TCupsJob> FRawJob;
};

bool PdfPrinterOn() {
  const char* off = std::getenv("QUIL_NO_PDF_PRINTER");
  return !off || !*off;
}

bool IsCupsName(const std::vector<std::string>& Names, std::string_view Name) {
  return std::any_of(Names.begin(), Names.end(),
                     [Name](const std::string& n) { return ToQ(n).compare(ToQ(Name), Qt::CaseInsensitive) == 0; });
}

std::vector<std::string> CupsNames() {
  std::vector<std::string> names;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(FromQ(name));
  return names;
}

class TQtPrintSystem : public TPrintSystem {
public:
  std::vector<std::string> PrinterNames() override {
    std::vector<std::string> names = CupsNames();
    if (PdfPrinterOn() && !IsCupsName(names, PdfPrinterName)) names.emplace_back(PdfPrinterName);
    return names;
  }

  std::string DefaultPrinter() override { return FromQ(QPrinterInfo::defaultPrinterName()); }

  std::unique_ptr<TPrintDevice> Open(const std::string& Name) override {
    const std::vector<std::string> names = CupsNames();
    if (Name == PdfPrinterName && PdfPrinterOn() && !IsCupsName(names, PdfPrinterName))
      return std::make_unique<TPdfPrinter>();
    const QPrinterInfo info = QPrinterInfo::printerInfo(ToQ(Name));
    if (info.isNull()) throw EPrinterError("A impressora \"" + Name + "\" não está instalada");
    return std::make_unique<TCupsPrinter>(info);
  }
};

}  // namespace

}  // namespace print

TPrintSystem& QtPrintSystem() {
  static print::TQtPrintSystem system;
  return system;
}

}  // namespace quil
