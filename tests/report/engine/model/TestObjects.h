#pragma once
// Report objects for the tree and serializer tests: a report, pages, bands
// and views that tell the tree what they are through its hooks, and a view
// that publishes a property of every kind the serializer knows (nested
// objects three deep, a string list, a set, enumerations, a colour, a
// 64-bit number, a float, a character, a variant, a reference and data of
// its own in "PropData").
#include <optional>
#include <string>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "report/engine/model/ComponentTree.h"
#include "report/engine/model/XMLSerializer.h"

namespace quil::test {

enum TqdzTestLineStyle { lsSolid, lsDash, lsDot };

class TqdzTestFrameLine : public TPersistent {
public:
  TqdzTestFrameLine();
  int32_t Color = static_cast<int32_t>(0xFF000000);
  TqdzTestLineStyle Style = lsSolid;
};

class TqdzTestFrame : public TPersistent {
public:
  TqdzTestFrame();
  double Width = 1;
  TqdzTestFrameLine TopLine;
};

class TqdzTestReport : public TqdzComponent {
public:
  explicit TqdzTestReport(TComponent* AOwner = nullptr);
  bool IsReport() const override { return true; }
  bool StoresChildren() const override { return StoreInDFM; }
  void SetCurrentSerializer(TqdzXMLSerializer* Serializer) override { Serializers.push_back(Serializer); }
  void AddLoadErrors(const TStrings& E) override { Errors.AddStrings(E); }
  TqdzGetAncestorEvent AncestorLookup() override { return Ancestors; }

  std::string Version = "1";
  bool StoreInDFM = true;
  std::vector<TqdzXMLSerializer*> Serializers;
  TStringList Errors;
  TqdzGetAncestorEvent Ancestors;
  int LoadedCalls = 0;
  void Loaded() override { ++LoadedCalls; }
};

class TqdzTestPage : public TqdzComponent {
public:
  explicit TqdzTestPage(TComponent* AOwner = nullptr);
  bool IsPage() const override { return true; }
};

class TqdzTestDialogPage : public TqdzComponent {
public:
  explicit TqdzTestDialogPage(TComponent* AOwner = nullptr);
  bool IsPage() const override { return true; }
  bool IsAbsoluteRoot() const override { return true; }
};

class TqdzTestView : public TqdzReportComponent {
public:
  explicit TqdzTestView(TComponent* AOwner = nullptr);
  void Draw(TCanvas&, long double, long double, long double, long double) override {}
  std::optional<TqdzAlign> ViewAlign() const override { return Align; }
  void DefineProperties(TFiler& Filer) override;
  void Loaded() override { ++LoadedCalls; }

  TqdzAlign Align = baNone;
  int32_t Color = 0;
  int64_t Big = 0;
  double Ratio = 0;
  char Letter = 'A';
  Variant Data;
  std::string Caption;
  TStringList Lines;
  TqdzTestFrame Frame;
  TqdzComponent* Link = nullptr;
  // Kept in "PropData".
  std::vector<std::string> Notes;
  int LoadedCalls = 0;
};

class TqdzTestBand : public TqdzTestView {
public:
  explicit TqdzTestBand(TComponent* AOwner = nullptr);
  bool DiffsTopAlways() const override { return true; }
};

class TqdzTestNullBand : public TqdzTestBand {
public:
  explicit TqdzTestNullBand(TComponent* AOwner = nullptr);
  bool AllDiffAddsPosition() const override { return true; }
};

class TqdzTestMemoView : public TqdzTestView {
public:
  explicit TqdzTestMemoView(TComponent* AOwner = nullptr);
  const std::string* MemoText() const override { return &Text; }
  void SetMemoText(std::string_view Value) override { Text = Value; }
  bool DiffsWidth() const override { return !AutoWidth; }

  std::string Text;
  bool AutoWidth = false;
};

}  // namespace quil::test
