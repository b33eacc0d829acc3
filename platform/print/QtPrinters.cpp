#include "platform/print/QtPrinters.h"

#include <cups/cups.h>

#include <QFile>
#include <QPageLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/ScratchFile.h"
#include "platform/print/detail/CupsJob.h"
#include "platform/print/detail/PdfPages.h"
#include "platform/print/detail/PrintServer.h"

namespace quil {

const char* const PdfPrinterName = "PDF";

namespace print {

namespace {

std::atomic<int> gPrintServerTimeout{PrintServerTimeoutDefault};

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

// What a queue tells of itself: its papers (with the margins it cannot
// print on), its own settings and its resolution.
struct TCupsMedia {
  // Portrait, in tenths of a millimetre.
  int Width = 0;
  int Height = 0;
  // In millimetres.
  QMarginsF Margins;
};

struct TCupsQueue {
  std::string Name;
  // None: the queue names no papers.
  std::vector<TPrintChoice> Papers;
  std::vector<TCupsMedia> Media;
  TPrintPageSetup Defaults;
  int Resolution = 600;
};

// The standard paper of a size in tenths of a millimetre, within a
// millimetre; null when none is.
const TStandardPaper* StandardPaperOf(int Width, int Height) {
  const TStandardPaper* best = nullptr;
  int bestDistance = 11;
  for (const TStandardPaper& p : StandardPapers()) {
    const int distance = std::max(std::abs(p.Width - Width), std::abs(p.Height - Height));
    if (distance < bestDistance) {
      best = &p;
      bestDistance = distance;
    }
  }
  return best;
}

TCupsMedia MediaOf(const cups_size_t& Size) {
  // libcups measures in hundredths of a millimetre.
  const auto mm = [](int Hundredths) { return Hundredths / 100.0; };
  return {(Size.width + 5) / 10, (Size.length + 5) / 10,
          QMarginsF(mm(Size.left), mm(Size.top), mm(Size.right), mm(Size.bottom))};
}

// Queue names are told apart regardless of case, as the print server does.
bool SameQueueName(std::string_view A, std::string_view B) { return ToQ(A).compare(ToQ(B), Qt::CaseInsensitive) == 0; }

// A list of destinations libcups made, freed however the call ends.
struct TDests {
  cups_dest_t* List = nullptr;
  int Count = 0;
  TDests() = default;
  TDests(const TDests&) = delete;
  TDests& operator=(const TDests&) = delete;
  ~TDests() { cupsFreeDests(Count, List); }
};

// The queues of a print server, under its bound.
void ReadDests(TPrintServer& Server, TDests& Dests) {
  Server.Call([&](http_t* Http) { Dests.Count = cupsGetDests2(Http, &Dests.List); });
}

// What the last look at the print server's queues found of a queue named
// like the PDF printer, which then takes its place: -1 before any look, 0
// when there was none (or the server did not answer), 1 when there was.
std::atomic<int> gCupsPdfQueue{-1};

bool IsCupsName(const std::vector<std::string>& Names, std::string_view Name) {
  return std::any_of(Names.begin(), Names.end(), [Name](const std::string& n) { return SameQueueName(n, Name); });
}

// The print server's queues at one look: the queues themselves, not their
// instances (saved sets of options), and the default one; none when there
// is no server. Raises EPrinterError naming the server when it does not
// answer in time.
struct TCupsLook {
  std::vector<std::string> Names;
  std::string Default;
};

TCupsLook LookAtQueues() {
  TCupsLook look;
  try {
    AtPrintServer([&] {
      TPrintServer server(PrintServerTimeout());
      if (!server.Connected()) return;
      TDests dests;
      ReadDests(server, dests);
      for (int i = 0; i < dests.Count; ++i) {
        if (!dests.List[i].instance) look.Names.emplace_back(dests.List[i].name);
        if (dests.List[i].is_default && look.Default.empty()) look.Default = dests.List[i].name;
      }
    });
  } catch (const EPrinterError&) {
    gCupsPdfQueue = 0;
    throw;
  }
  gCupsPdfQueue = IsCupsName(look.Names, PdfPrinterName) ? 1 : 0;
  return look;
}

TCupsQueue ReadQueueOnServer(const std::string& Name) {
  const std::string missing = "A impressora \"" + Name + "\" não está instalada";
  TPrintServer server(PrintServerTimeout());
  if (!server.Connected()) throw EPrinterError(missing);
  // The queue from the server's list: libcups looks a single name up on a
  // connection of its own, out of reach of the bound, when the server does
  // not answer for it.
  TDests dests;
  ReadDests(server, dests);
  cups_dest_t* dest = nullptr;
  for (int i = 0; i < dests.Count && !dest; ++i)
    if (!dests.List[i].instance && SameQueueName(dests.List[i].name, Name)) dest = &dests.List[i];
  if (!dest) throw EPrinterError(missing);
  TCupsQueue queue;
  queue.Name = dest->name;
  std::unique_ptr<cups_dinfo_t, void (*)(cups_dinfo_t*)> info(nullptr, cupsFreeDestInfo);
  server.Call([&](http_t* Http) { info.reset(cupsCopyDestInfo(Http, dest)); });
  // A queue without a driver says nothing of its papers.
  if (!info) return queue;
  server.Call([&](http_t* Http) {
    const int count = cupsGetDestMediaCount(Http, dest, info.get(), 0);
    for (int i = 0; i < count; ++i) {
      cups_size_t size;
      if (!cupsGetDestMediaByIndex(Http, dest, info.get(), i, 0, &size)) continue;
      const TCupsMedia media = MediaOf(size);
      queue.Media.push_back(media);
      const TStandardPaper* paper = StandardPaperOf(media.Width, media.Height);
      if (paper && std::none_of(queue.Papers.begin(), queue.Papers.end(),
                                [paper](const TPrintChoice& c) { return c.Code == paper->Code; }))
        queue.Papers.push_back({paper->Code, paper->Name});
    }
    cups_size_t size;
    if (cupsGetDestMediaDefault(Http, dest, info.get(), 0, &size)) {
      const TCupsMedia media = MediaOf(size);
      if (const TStandardPaper* paper = StandardPaperOf(media.Width, media.Height)) {
        queue.Defaults.Paper = paper->Code;
      } else {
        queue.Defaults.Paper = PaperCustom;
        queue.Defaults.PaperWidth = media.Width / 10.0;
        queue.Defaults.PaperHeight = media.Height / 10.0;
      }
    }
    if (ipp_attribute_t* sides = cupsFindDestDefault(Http, dest, info.get(), CUPS_SIDES)) {
      const std::string_view value = ippGetString(sides, 0, nullptr) ? ippGetString(sides, 0, nullptr) : "";
      queue.Defaults.Duplex = value == CUPS_SIDES_TWO_SIDED_PORTRAIT    ? DuplexVertical
                              : value == CUPS_SIDES_TWO_SIDED_LANDSCAPE ? DuplexHorizontal
                                                                        : DuplexSimplex;
    }
    if (ipp_attribute_t* resolution = cupsFindDestDefault(Http, dest, info.get(), "printer-resolution")) {
      int vertical = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      const int horizontal = ippGetResolution(resolution, 0, &vertical, &units);
      const int dpi = units == IPP_RES_PER_CM ? static_cast<int>(std::lround(horizontal * 2.54)) : horizontal;
      if (dpi >= 72 && dpi <= 9600) queue.Resolution = dpi;
    }
  });
  return queue;
}

TCupsQueue ReadQueue(const std::string& Name) {
  TCupsQueue queue;
  AtPrintServer([&] { queue = ReadQueueOnServer(Name); });
  return queue;
}

class TCupsPrinter : public TQtPrintDevice {
public:
  explicit TCupsPrinter(TCupsQueue Queue) : TQtPrintDevice(Queue.Name, Queue.Resolution), FQueue(std::move(Queue)) {}

  // A queue that names no papers (one without a driver passes documents
  // as they are) takes every standard paper.
  std::vector<TPrintChoice> Papers() override { return FQueue.Papers.empty() ? StandardChoices() : FQueue.Papers; }

  bool NeedsOutputFile() const override { return false; }

  // No paper sources are listed: the queue picks its own.
  std::vector<TPrintChoice> Sources() override { return {}; }

  TPrintPageSetup Defaults() override { return FQueue.Defaults; }

  // A raw document is kept whole, as a drawn one is, and goes to the queue
  // at its end.
  void BeginRawDoc(const std::string& Title, const std::string& OutputFile) override {
    DropRaw();
    if (!OutputFile.empty()) {
      FRawFile = std::make_unique<TOutputFile>(OutputFile);
    } else {
      FRawSpool = OpenSpool();
      FRawTitle = Title;
    }
  }

  void WriteRawDoc(std::string_view Bytes) override {
    try {
      if (FRawFile) {
        FRawFile->Write(Bytes);
      } else if (FRawSpool) {
        if (FRawSpool->write(Bytes.data(), static_cast<qint64>(Bytes.size())) != static_cast<qint64>(Bytes.size()))
          throw EPrinterError(CannotWrite("(spool)", FRawSpool->errorString()));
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
      if (FRawSpool) SendSpool(*FRawSpool, FRawTitle, CupsFormatRaw, {});
    } catch (...) {
      DropRaw();
      throw;
    }
    DropRaw();
  }

protected:
  // The margins of the queue's paper of that size, turned with the page; a
  // size the queue does not list keeps clear of the widest margins it has.
  QMarginsF MinimumMargins(const TPrintPageSetup& Setup) override {
    const QSizeF size = PageSizeOf(Setup).size(QPageSize::Millimeter);
    const int width = static_cast<int>(std::lround(size.width() * 10)),
              height = static_cast<int>(std::lround(size.height() * 10));
    QMarginsF margins;
    bool found = false;
    for (const TCupsMedia& media : FQueue.Media) {
      if (std::abs(media.Width - width) <= 10 && std::abs(media.Height - height) <= 10) {
        margins = media.Margins;
        found = true;
        break;
      }
    }
    if (!found) {
      for (const TCupsMedia& media : FQueue.Media)
        margins = QMarginsF(
            std::max(margins.left(), media.Margins.left()), std::max(margins.top(), media.Margins.top()),
            std::max(margins.right(), media.Margins.right()), std::max(margins.bottom(), media.Margins.bottom()));
    }
    // Landscape turns the sheet a quarter to the left: its top edge is the
    // left one.
    if (Setup.Orientation == poLandscape)
      margins = QMarginsF(margins.top(), margins.right(), margins.bottom(), margins.left());
    return margins;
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
    TCupsOptions options = {{"copies", std::to_string(std::max(first.Copies, 1))}};
    options.emplace_back("sides", first.Duplex == DuplexVertical     ? "two-sided-long-edge"
                                  : first.Duplex == DuplexHorizontal ? "two-sided-short-edge"
                                                                     : "one-sided");
    const QPageSize size = PageSizeOf(first);
    if (size.id() != QPageSize::Custom) options.emplace_back("media", FromQ(size.key()));
    SendSpool(Spool, Title(), CupsFormatPdf, options);
  }

private:
  void SendSpool(QFile& Spool, const std::string& Title, const char* Format, const TCupsOptions& Options) {
    const std::string file = "(spool)";
    if (!Spool.flush() || !Spool.seek(0)) throw EPrinterError(CannotWrite(file, Spool.errorString()));
    AtPrintServer([&] {
      SendCupsJob(
          Name(), Title, Format, Options,
          [&](char* Buffer, size_t Size) {
            const qint64 n = Spool.read(Buffer, static_cast<qint64>(Size));
            if (n < 0)
              throw EPrinterError("Não foi possível ler o arquivo \"" + file + "\": " + FromQ(Spool.errorString()));
            return static_cast<size_t>(n);
          },
          PrintServerTimeout());
    });
  }

  void DropRaw() {
    FRawFile.reset();
    FRawSpool.reset();
    FRawTitle.clear();
  }

  TCupsQueue FQueue;
  std::unique_ptr<TOutputFile> FRawFile;
  std::unique_ptr<QFile> FRawSpool;
  std::string FRawTitle;
};

bool PdfPrinterOn() {
  const char* off = std::getenv("QUIL_NO_PDF_PRINTER");
  return !off || !*off;
}

class TQtPrintSystem : public TPrintSystem {
public:
  std::vector<std::string> PrinterNames() override { return WithPdfPrinter(LookAtQueues().Names); }

  std::string DefaultPrinter() override { return LookAtQueues().Default; }

  // A print server that fails takes its queues away, never the PDF
  // printer.
  TPrinterListing Listing() override {
    TPrinterListing listing;
    try {
      TCupsLook look = LookAtQueues();
      listing.Names = std::move(look.Names);
      listing.Default = std::move(look.Default);
    } catch (const EPrinterError& e) {
      listing.Failure = e.Message();
    }
    listing.Names = WithPdfPrinter(std::move(listing.Names));
    return listing;
  }

  std::unique_ptr<TPrintDevice> Open(const std::string& Name) override {
    if (Name == PdfPrinterName && PdfPrinterOn()) {
      // Whether a queue takes its place is what the queues were found to
      // be when they were listed; the server is asked only when they were
      // never listed, and one that does not answer has no queue to put in
      // its place.
      if (gCupsPdfQueue < 0) {
        try {
          LookAtQueues();
        } catch (const EPrinterError&) {
        }
      }
      if (gCupsPdfQueue != 1) return std::make_unique<TPdfPrinter>();
    }
    return std::make_unique<TCupsPrinter>(ReadQueue(Name));
  }

private:
  static std::vector<std::string> WithPdfPrinter(std::vector<std::string> Names) {
    if (PdfPrinterOn() && !IsCupsName(Names, PdfPrinterName)) Names.emplace_back(PdfPrinterName);
    return Names;
  }
};

}  // namespace

}  // namespace print

int PrintServerTimeout() { return print::gPrintServerTimeout; }

void SetPrintServerTimeout(int Milliseconds) { print::gPrintServerTimeout = std::max(Milliseconds, 1); }

TPrintSystem& QtPrintSystem() {
  static print::TQtPrintSystem system;
  return system;
}

}  // namespace quil
