// Loading and saving a report's template.
//
// What the program set for showing and running survives a load: the
// engine options (but for ConvertNulls, IgnoreDevByZero and DoublePass,
// which come from the template), the preview options (but for the outline,
// the pages kept in memory and the thumbnails), the configuration file, the
// preview control, the progress settings and StoreInDFM.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/ObjectRegistry.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/model/Pages.h"
#include "report/engine/model/Report.h"

namespace quil {

namespace {

// How far a stored password's code units are shifted.
constexpr char16_t kPasswordShift = 10;

// UTF-8 to code units, where a three-byte sequence of a lone surrogate
// stands for that unit (as EncodePwd writes one).
std::u16string CodeUnits(std::string_view Text) {
  std::u16string units;
  for (size_t i = 0; i < Text.size();) {
    const auto b0 = static_cast<unsigned char>(Text[i]);
    if (b0 == 0xED && i + 2 < Text.size()) {
      const auto b1 = static_cast<unsigned char>(Text[i + 1]);
      const auto b2 = static_cast<unsigned char>(Text[i + 2]);
      if (b1 >= 0xA0 && b1 <= 0xBF && (b2 & 0xC0) == 0x80) {
        units.push_back(static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F)));
        i += 3;
        continue;
      }
    }
    const size_t start = i;
    const char32_t c = NextChar(Text, i);
    if (i == start) ++i;
    if (c >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return units;
}

// Code units to UTF-8; a unit that pairs up into no character is written
// as its own three-byte sequence, so that nothing is lost.
std::string FromCodeUnits(std::u16string_view Units) {
  std::string text;
  for (size_t i = 0; i < Units.size(); ++i) {
    const char16_t unit = Units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < Units.size() && Units[i + 1] >= 0xDC00 && Units[i + 1] < 0xE000) {
      AppendUtf8(text, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (Units[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit < 0xE000) {
      text += static_cast<char>(0xED);
      text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      AppendUtf8(text, unit);
    }
  }
  return text;
}

std::string ShiftPwd(std::string_view Text, int Direction) {
  std::u16string units = CodeUnits(Text);
  for (char16_t& unit : units) unit = static_cast<char16_t>(unit + Direction * kPasswordShift);
  return FromCodeUnits(units);
}

}  // namespace

std::string EncodePwd(std::string_view Password) { return ShiftPwd(Password, -1); }

std::string DecodePwd(std::string_view Stored) { return ShiftPwd(Stored, 1); }

TqdzConverterEvents& qdzConverter() {
  static TqdzConverterEvents events;
  return events;
}

bool TqdzReportOptions::CheckPassword() {
  if (Password.empty()) return true;
  if (Password == PrevPassword || Password == HiddenPassword) return true;
  std::string typed;
  if (qdzHostServices().AskPassword(typed) && typed == Password) {
    PrevPassword = Password;
    return true;
  }
  if (FReport) {
    FReport->Errors().Add(qdzResources().Get("Invalid password"));
    FReport->ShowErrors();
  }
  return false;
}

void TqdzReport::SaveToStream(TStream& Stream, bool SaveChildren, bool SaveDefaultValues, bool) {
  std::unique_ptr<TqdzCustomCompressor> compressor;
  std::unique_ptr<TqdzCustomCrypter> crypter;
  TStream* target = &Stream;
  if (FReportOptions->Compressed && qdzCompressorClass()) {
    compressor.reset(qdzCompressorClass()(nullptr));
    compressor->Report = this;
    compressor->IsQDY3File = true;
    compressor->CreateStream();
    target = compressor->Stream();
  }
  if (!FReportOptions->Password.empty() && qdzCrypterClass()) {
    crypter.reset(qdzCrypterClass()(nullptr));
    crypter->CreateStream();
    target = crypter->Stream();
  }

  FReportOptions->PrevPassword = FReportOptions->Password;
  const std::string password = FReportOptions->Password;
  if (!crypter) FReportOptions->Password = EncodePwd(password);
  TqdzCustomPreview* preview = FPreview;
  FPreview = nullptr;
  try {
    TqdzComponent::SaveToStream(*target, SaveChildren, SaveDefaultValues, false);
  } catch (...) {
    FPreview = preview;
    FReportOptions->Password = password;
    throw;
  }
  FPreview = preview;
  FReportOptions->Password = password;

  if (crypter) {
    crypter->Stream()->SetPosition(0);
    crypter->Crypt(compressor ? *compressor->Stream() : Stream, password);
    crypter.reset();
  }
  if (compressor) {
    compressor->Stream()->SetPosition(0);
    compressor->Compress(Stream);
  }
}

void TqdzReport::LoadFromStream(TStream& Stream) {
  FErrors.Clear();
  std::unique_ptr<TqdzCustomCompressor> compressor;
  std::unique_ptr<TqdzCustomCrypter> crypter;
  TStream* source = &Stream;

  if (qdzCompressorClass()) {
    compressor.reset(qdzCompressorClass()(nullptr));
    compressor->Report = this;
    compressor->IsQDY3File = true;
    compressor->CreateStream();
    try {
      if (compressor->Decompress(Stream)) {
        source = compressor->Stream();
        source->SetPosition(0);
      }
    } catch (const Exception&) {
      compressor.reset();
      FLoadRefusal = {qdzResources().Get("clDecompressError")};
      FErrors.Add(FLoadRefusal.front());
      ShowErrors();
      return;
    }
  }

  FReportOptions->Password = FReportOptions->HiddenPassword;
  bool decrypted = false;
  if (qdzCrypterClass()) {
    crypter.reset(qdzCrypterClass()(nullptr));
    crypter->CreateStream();
    try {
      if (crypter->Decrypt(*source, Utf8ToCp1252(FReportOptions->Password))) {
        source = crypter->Stream();
        source->SetPosition(0);
        decrypted = true;
      }
    } catch (const Exception&) {
      crypter.reset();
      compressor.reset();
      FLoadRefusal = {qdzResources().Get("clDecryptError")};
      FErrors.Add(FLoadRefusal.front());
      ShowErrors();
      return;
    }
  }

  TqdzEngineOptions engineOptions;
  engineOptions.Assign(FEngineOptions.get());
  TqdzPreviewOptions previewOptions;
  previewOptions.Assign(FPreviewOptions.get());
  const std::string iniFile = FIniFile;
  // By a checked reference: the read may free the preview, when one of the
  // pages it replaces owns it.
  const ObjectRef preview(FPreview);
  const bool oldStyleProgress = FOldStyleProgress;
  const bool showProgress = FShowProgress;
  const bool storeInDFM = FStoreInDFM;
  FLoadStream = source;

  // What the read could not take refuses the template: run, it would print
  // something other than what it says.
  std::vector<std::string> refusal;
  std::vector<std::string>* outerReadErrors = std::exchange(FReadErrors, &refusal);
  try {
    DoLoadFromStream();
  } catch (const TqdzInvalidXMLException& e) {
    refusal.insert(refusal.begin(), decrypted ? qdzResources().Get("Invalid password") : e.Message());
    FErrors.Add(refusal.front());
  } catch (const Exception& e) {
    refusal.insert(refusal.begin(), e.Message());
    FErrors.Add(refusal.front());
  } catch (...) {
    FReadErrors = outerReadErrors;
    throw;
  }
  FReadErrors = outerReadErrors;

  FLoadStream = nullptr;
  // The dataset list is read with the report's own attributes, before the
  // datasets of the template exist: their names are resolved now.
  for (int i = 0; i < FDataSets->Count(); ++i) {
    TqdzDataSetItem* item = FDataSets->Items(i);
    if (!item->DataSet() && !item->DataSetName().empty()) item->SetDataSetName(item->DataSetName());
  }
  crypter.reset();
  compressor.reset();
  CheckDataPage();
  const bool convertNulls = FEngineOptions->ConvertNulls();
  const bool ignoreDevByZero = FEngineOptions->IgnoreDevByZero();
  const bool doublePass = FEngineOptions->DoublePass();
  FEngineOptions->Assign(&engineOptions);
  FEngineOptions->SetConvertNulls(convertNulls);
  FEngineOptions->SetIgnoreDevByZero(ignoreDevByZero);
  FEngineOptions->SetDoublePass(doublePass);
  const bool outlineVisible = FPreviewOptions->OutlineVisible;
  const int32_t outlineWidth = FPreviewOptions->OutlineWidth;
  const bool outlineExpand = FPreviewOptions->OutlineExpand;
  const int32_t pagesInCache = FPreviewOptions->PagesInCache;
  const bool thumbnailVisible = FPreviewOptions->ThumbnailVisible;
  FPreviewOptions->Assign(&previewOptions);
  FPreviewOptions->OutlineVisible = outlineVisible;
  FPreviewOptions->OutlineWidth = outlineWidth;
  FPreviewOptions->OutlineExpand = outlineExpand;
  FPreviewOptions->PagesInCache = pagesInCache;
  FPreviewOptions->ThumbnailVisible = thumbnailVisible;
  FIniFile = iniFile;
  BindPreview(preview.As<TqdzCustomPreview>());
  FOldStyleProgress = oldStyleProgress;
  FShowProgress = showProgress;
  FStoreInDFM = storeInDFM;
  if (!decrypted) FReportOptions->Password = DecodePwd(FReportOptions->Password);

  if (FReportOptions->Info) {
    Clear();
    return;
  }
  if (FReloading || FEngineOptions->EnableThreadSafe() || decrypted || FReportOptions->CheckPassword()) {
    // Set after the read, which cleared the report (and any refusal).
    FLoadRefusal = std::move(refusal);
    if (FErrors.Count() > 0) ShowErrors();
  } else {
    Clear();
    FLoadRefusal = {qdzResources().Get("Invalid password")};
  }
}

void TqdzReport::AddLoadErrors(const TStrings& E) {
  FErrors.AddStrings(E);
  if (FReadErrors)
    for (int i = 0; i < E.Count(); ++i) FReadErrors->push_back(E[i]);
}

void TqdzReport::DoLoadFromStream() {
  if (!FLoadStream) return;
  if (qdzConverter().OnLoad && qdzConverter().OnLoad(this, *FLoadStream)) {
    // The hook has read the template.
  } else {
    TqdzComponent::LoadFromStream(*FLoadStream);
  }
  if (qdzConverter().OnAfterLoad) qdzConverter().OnAfterLoad(this);
}

bool TqdzReport::LoadFromFile(const std::string& AFileName, bool ExceptionIfNotFound) {
  Clear();
  FFileName.clear();
  // A template that is not there is no error unless asked; any other that
  // cannot be read is told, by the one look its opening takes.
  std::unique_ptr<TFileStream> stream;
  try {
    stream = std::make_unique<TFileStream>(AFileName, fmOpenRead | fmShareDenyWrite);
  } catch (const EFNotFound&) {
    if (ExceptionIfNotFound) throw;
    return false;
  }
  FFileName = AFileName;
  LoadFromStream(*stream);
  return FLoadRefusal.empty();
}

void TqdzReport::SaveToFile(const std::string& AFileName) {
  if (FParentReport.size() >= 2 && FParentReport[1] == ':') {
    const std::filesystem::path folder = std::filesystem::path(AFileName).parent_path();
    FParentReport = std::filesystem::path(FParentReport).lexically_relative(folder).generic_string();
  }
  // The user's file: saved where a link at its name leads, as it was read,
  // the link kept.
  TWriteOptions options;
  options.ThroughLink = true;
  WriteFileReplacing(
      AFileName, [this](TStream& Stream) { SaveToStream(Stream, true); }, options);
}

void TqdzReport::CheckDataPage() {
  for (TqdzComponent* object : GetAllObjects())
    if (dynamic_cast<TqdzDataPage*>(object)) return;
  auto* page = new TqdzDataPage(this);
  if (FindObject("Data"))
    page->CreateUniqueName();
  else
    page->SetName("Data");
  page->SetIndex(0);

  std::vector<TqdzDialogComponent*> components;
  for (TqdzComponent* object : GetAllObjects())
    if (auto* component = dynamic_cast<TqdzDialogComponent*>(object)) components.push_back(component);
  double left = 60;
  for (TqdzDialogComponent* component : components) {
    component->SetParent(page);
    component->SetLeft(left);
    component->SetTop(20);
    left += 64;
  }
}

}  // namespace quil
