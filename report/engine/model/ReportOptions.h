#pragma once
// The four option objects every report has, stored with its template as
// nested properties ("PreviewOptions.Zoom"), and the report's styles: named
// sets of colour, font and frame that memos follow by name, kept with the
// template and as a file of their own (root "style", one "item" element a
// style).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Collection.h"
#include "foundation/runtime/StringList.h"
#include "platform/canvas/Canvas.h"
#include "report/engine/core/ReportFont.h"
#include "report/engine/core/ReportTypes.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/model/Frames.h"

namespace quil {

class TqdzReport;

PTypeInfo PublishedType(TqdzSilentMode);

class TqdzEngineOptions : public TPersistent {
public:
  TqdzEngineOptions();

  // ConvertNulls, DoublePass, MaxMemSize, PrintIfEmpty, the silent mode,
  // TempDir, UseFileCache and IgnoreDevByZero of another engine options.
  void Assign(const TPersistent* Source) override;
  // ConvertNulls on, IgnoreDevByZero and DoublePass off.
  void Clear();

  bool ConvertNulls() const { return FConvertNulls; }
  void SetConvertNulls(bool Value) { FConvertNulls = Value; }
  bool DestroyForms() const { return FDestroyForms; }
  void SetDestroyForms(bool Value) { FDestroyForms = Value; }
  bool DoublePass() const { return FDoublePass; }
  void SetDoublePass(bool Value) { FDoublePass = Value; }
  int32_t MaxMemSize() const { return FMaxMemSize; }
  void SetMaxMemSize(int32_t Value) { FMaxMemSize = Value; }
  bool PrintIfEmpty() const { return FPrintIfEmpty; }
  void SetPrintIfEmpty(bool Value) { FPrintIfEmpty = Value; }
  bool EnableThreadSafe() const { return FEnableThreadSafe; }
  void SetEnableThreadSafe(bool Value) { FEnableThreadSafe = Value; }
  TqdzSilentMode NewSilentMode() const { return FSilentMode; }
  void SetNewSilentMode(TqdzSilentMode Value) { FSilentMode = Value; }
  // True exactly for simSilent; False sets simMessageBoxes.
  bool SilentMode() const { return FSilentMode == simSilent; }
  void SetSilentMode(bool Value) { FSilentMode = Value ? simSilent : simMessageBoxes; }
  const std::string& TempDir() const { return FTempDir; }
  void SetTempDir(std::string_view Value) { FTempDir = Value; }
  bool UseFileCache() const { return FUseFileCache; }
  void SetUseFileCache(bool Value) { FUseFileCache = Value; }
  bool UseGlobalDataSetList() const { return FUseGlobalDataSetList; }
  void SetUseGlobalDataSetList(bool Value) { FUseGlobalDataSetList = Value; }
  bool IgnoreDevByZero() const { return FIgnoreDevByZero; }
  void SetIgnoreDevByZero(bool Value) { FIgnoreDevByZero = Value; }

private:
  bool FConvertNulls = true;
  bool FDestroyForms = true;
  bool FDoublePass = false;
  int32_t FMaxMemSize = 10;
  bool FPrintIfEmpty = true;
  bool FEnableThreadSafe = false;
  TqdzSilentMode FSilentMode = simMessageBoxes;
  std::string FTempDir;
  bool FUseFileCache = false;
  bool FUseGlobalDataSetList = true;
  bool FIgnoreDevByZero = false;
};

// The preview's buttons: bit n is the button of position n.
enum TqdzPreviewButton {
  pbPrint,
  pbLoad,
  pbSave,
  pbExport,
  pbZoom,
  pbFullScreen,
  pbOutline,
  pbThumbnails,
  pbPageSetup,
  pbEdit,
  pbNavigator,
  pbClose
};
using TqdzPreviewButtons = uint16_t;
constexpr TqdzPreviewButtons qdzPreviewButton(TqdzPreviewButton B) { return static_cast<TqdzPreviewButtons>(1u << B); }
inline constexpr TqdzPreviewButtons qdzAllPreviewButtons = 4095;
PTypeInfo qdzPreviewButtonsType();

enum TqdzZoomMode { zmDefault, zmWholePage, zmPageWidth, zmManyPages };
PTypeInfo PublishedType(TqdzZoomMode);

class TqdzPreviewOptions : public TPersistent {
public:
  TqdzPreviewOptions();

  // Everything but the picture cache's page count and page picture size.
  void Assign(const TPersistent* Source) override;
  // Outline expanded and hidden, 120 wide; 50 pages in cache; no
  // thumbnails.
  void Clear();

  bool AllowEdit = true;
  TqdzPreviewButtons Buttons = qdzAllPreviewButtons;
  bool DoubleBuffered = true;
  bool Maximized = true;
  bool MDIChild = false;
  bool Modal = true;
  bool OutlineExpand = true;
  bool OutlineVisible = false;
  int32_t OutlineWidth = 120;
  int32_t PagesInCache = 50;
  bool ShowCaptions = false;
  bool ThumbnailVisible = false;
  double Zoom = 1;
  TqdzZoomMode ZoomMode = zmDefault;
  bool PictureCacheInFile = false;
  uint8_t PagesInPictureCache = 0;
  int32_t MaxPagePictureWidth = 1600;
  int32_t MaxPagePictureHeight = 1200;
};

enum TqdzPrintMode { pmDefault, pmSplit, pmJoin, pmScale };
enum TqdzPrintPages { ppAll, ppOdd, ppEven };
enum TqdzDuplexMode { dmNone, dmVertical, dmHorizontal, dmSimplex };
PTypeInfo PublishedType(TqdzPrintMode);
PTypeInfo PublishedType(TqdzPrintPages);
PTypeInfo PublishedType(TqdzDuplexMode);

class TqdzPrintOptions : public TPersistent {
public:
  TqdzPrintOptions();

  // Everything but SwapPageSize, PrnOutFileName and Duplex.
  void Assign(const TPersistent* Source) override;
  // The initial values; the printer named by the message table's "prDefault".
  void Clear();

  int32_t Copies = 1;
  bool Collate = true;
  std::string PageNumbers;
  std::string Printer;
  TqdzPrintMode PrintMode = pmDefault;
  uint32_t PrintOnSheet = 0;
  TqdzPrintPages PrintPages = ppAll;
  bool Reverse = false;
  bool ShowDialog = true;
  bool SwapPageSize = false;
  std::string PrnOutFileName;
  TqdzDuplexMode Duplex = dmNone;
  int32_t SplicingLine = 3;
};

class TqdzReportOptions : public TPersistent {
public:
  // Created and last changed now.
  explicit TqdzReportOptions(TqdzReport* AReport = nullptr);
  ~TqdzReportOptions() override;
  TqdzReportOptions(const TqdzReportOptions&) = delete;
  TqdzReportOptions& operator=(const TqdzReportOptions&) = delete;

  // The descriptive data, the name and the password of another report
  // options (not ConnectionName, the other passwords, Info, IsFMXReport).
  void Assign(const TPersistent* Source) override;
  // Without Info the descriptive data too; always the connection, the
  // start-up string, the name and both passwords.
  void Clear();
  // True for no password, the one accepted last or the program's hidden
  // one, or when the user types it exactly; else "Invalid password" ends
  // in the report's error summary.
  bool CheckPassword();

  TqdzReport* Report() const { return FReport; }
  void SetReport(TqdzReport* Value) { FReport = Value; }
  TStringList& Description() const { return *FDescription; }
  void SetDescription(const TStrings& Value) { FDescription->Assign(Value); }
  TBitmap* Picture() const { return FPicture.get(); }
  // A copy of the image.
  void SetPicture(const TBitmap* Value);

  std::string Author;
  bool Compressed = false;
  std::string ConnectionName;
  TDateTime CreateDate = 0;
  std::string InitString;
  std::string Name;
  TDateTime LastChange = 0;
  std::string Password;
  std::string VersionBuild;
  std::string VersionMajor;
  std::string VersionMinor;
  std::string VersionRelease;
  std::string PrevPassword;
  std::string HiddenPassword;
  bool Info = false;
  bool IsFMXReport = true;

private:
  std::unique_ptr<TStringList> FDescription;
  std::unique_ptr<TBitmap> FPicture;
  TqdzReport* FReport;
};

class TqdzStyles;

class TqdzStyleItem : public TCollectionItem {
public:
  // Colour 0, Arial 10, a frame of its own.
  explicit TqdzStyleItem(TCollection* ACollection = nullptr);
  ~TqdzStyleItem() override;

  // Name, colour, font and frame of another style.
  void Assign(const TPersistent* Source) override;

  const std::string& Name() const { return FName; }
  // "clDupName" when another style of the list has the name (any case).
  void SetName(std::string_view Value);
  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor Value) { FColor = Value; }
  TqdzFont* Font() const { return FFont.get(); }
  void SetFont(const TqdzFont* Value) { FFont->Assign(Value); }
  TqdzFrame* Frame() const { return FFrame.get(); }
  void SetFrame(const TqdzFrame* Value) { FFrame->Assign(Value); }
  // The first of Style1, Style2... that no style of the list has.
  void CreateUniqueName();

private:
  std::string FName;
  TAlphaColor FColor = 0;
  std::unique_ptr<TqdzFont> FFont;
  std::unique_ptr<TqdzFrame> FFrame;
};

class TqdzStyles : public TCollection {
public:
  explicit TqdzStyles(TqdzReport* AReport = nullptr);

  TqdzStyleItem* Add();
  TqdzStyleItem* Items(int Index) const;
  // The first style of that name (any case), or null.
  TqdzStyleItem* Find(std::string_view Name) const;
  // The names, in order, into List (cleared first).
  void GetList(TStrings& List) const;
  // Every memo of the report follows its style again, or none when its
  // style is gone.
  void Apply();

  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
  // Cleared, then the styles of a document whose root is "style"; any
  // other root leaves the list empty.
  void LoadFromStream(TStream& Stream);
  void LoadFromXMLItem(TqdzXMLItem& Item, bool OldXMLFormat = false);
  void SaveToStream(TStream& Stream);
  void SaveToXMLItem(TqdzXMLItem& Item);

  const std::string& Name() const { return FName; }
  void SetName(std::string_view Value) { FName = Value; }
  TqdzReport* Report() const { return FReport; }

private:
  std::string FName;
  TqdzReport* FReport;
};

}  // namespace quil
