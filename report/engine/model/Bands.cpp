/*
 * Registers the report band classes with their published properties, then implements the band
 * behaviour that is more than a plain getter or setter. Registration runs as a static initializer;
 * qdzBands later looks the classes up by name into one fixed list, and BandNumber turns a place in
 * that list into a number. Positions pass through setters that round to cells on a dot-matrix
 * page, and a child is checked for loops before it is linked. A data band keeps its dataset both
 * as a link and as a name, and Notification drops a link when its target is removed.
 */
#include "report/engine/model/Bands.h"

#include <functional>
#include <string_view>

#include "report/engine/core/ReportResources.h"
#include "report/engine/model/DataSets.h"
#include "report/engine/model/DotMatrix.h"
#include "report/engine/model/XMLSerializer.h"

namespace quil {

namespace {

// Get and Set point at TqdzBand members, while the lambdas take C, so one helper serves each band
// class that publishes an inherited flag. Default should match the field's initial value in the
// class.
template <class C>
void BoolProperty(PublishedClass<C>& Class, std::string Name, bool (TqdzBand::*Get)() const,
                  void (TqdzBand::*Set)(bool), bool Default = false) {
  Class
      .Property(
          std::move(Name), [Get](const C& c) { return (c.*Get)(); }, [Set](C& c, bool v) { (c.*Set)(v); })
      .Default(Default);
}

// The getter lambda has no declared return type, so it returns a copy of the string, not the
// reference that Get gives.
template <class C>
void StringProperty(PublishedClass<C>& Class, std::string Name, const std::string& (TqdzBand::*Get)() const,
                    void (TqdzBand::*Set)(std::string_view), PTypeInfo Type = nullptr) {
  Class.Property(
      std::move(Name), [Get](const C& c) { return (c.*Get)(); }, [Set](C& c, std::string v) { (c.*Set)(v); });
  // Type applies to the property added just above, so it has to come before another Property call.
  if (Type) Class.Type(Type);
}

// The properties a band class publishes beyond every band's, by name.
template <class C>
PublishedClass<C>& Publish(PublishedClass<C>& Class, std::initializer_list<std::string_view> Names) {
  // Properties are added in the order of Names, and a name without a branch below adds nothing. A
  // new shared property therefore needs its branch here as well as its name in the callers' lists.
  for (std::string_view name : Names) {
    if (name == "AllowSplit")
      BoolProperty(Class, "AllowSplit", &TqdzBand::AllowSplit, &TqdzBand::SetAllowSplit);
    else if (name == "Child")
      Class
          .Property(
              "Child", [](const C& c) { return c.Child(); }, [](C& c, TqdzChild* v) { c.SetChild(v); })
          .Type(ClassType("TqdzChild"));
    else if (name == "KeepChild")
      BoolProperty(Class, "KeepChild", &TqdzBand::KeepChild, &TqdzBand::SetKeepChild);
    else if (name == "OutlineText")
      StringProperty(Class, "OutlineText", &TqdzBand::OutlineText, &TqdzBand::SetOutlineText);
    else if (name == "PrintChildIfInvisible")
      BoolProperty(Class, "PrintChildIfInvisible", &TqdzBand::PrintChildIfInvisible,
                   &TqdzBand::SetPrintChildIfInvisible);
    else if (name == "StartNewPage")
      BoolProperty(Class, "StartNewPage", &TqdzBand::StartNewPage, &TqdzBand::SetStartNewPage);
    else if (name == "Stretched")
      BoolProperty(Class, "Stretched", &TqdzBand::Stretched, &TqdzBand::SetStretched);
  }
  // Returning Class lets a caller chain the class's own properties straight after the shared ones.
  return Class;
}

// TqdzBand comes first, since the other classes name it, or TqdzDataBand, as their parent. Calls
// to Publish are split where a class's own properties fall between shared ones: for TqdzDataBand,
// KeepChild lands after FooterAfterEach and before KeepFooter.
bool RegisterBands() {
  using B = TqdzBand;
  PublishedClass<B> band("TqdzBand", "TqdzReportComponent");
  band.Property(
          "Font", [](const B& b) { return b.Font(); }, [](B& b, TqdzFont* f) { b.SetFont(f); })
      .Type(ClassType("TqdzFont"))
      .Stored(&B::IsFontStored)
      .Property(
          "Height", [](const B& b) { return b.Height(); }, [](B& b, double v) { b.SetHeight(v); })
      .Property(
          "Left", [](const B& b) { return b.Left(); }, [](B& b, double v) { b.SetLeft(v); })
      .Property(
          "ParentFont", [](const B& b) { return b.ParentFont(); }, [](B& b, bool v) { b.SetParentFont(v); })
      .Default(true)
      .Property(
          "Restrictions", [](const B& b) { return b.Restrictions(); }, [](B& b, unsigned v) { b.SetRestrictions(v); })
      .Type(qdzRestrictionsType())
      .Default(0)
      .Property(
          "Top", [](const B& b) { return b.Top(); }, [](B& b, double v) { b.SetTop(v); });
  // The property can be assigned, but SetVertical discards the value, so it reads back as false.
  BoolProperty(band, "Vertical", &B::Vertical, &B::SetVertical);
  band.Property(
          "Visible", [](const B& b) { return b.Visible(); }, [](B& b, bool v) { b.SetVisible(v); })
      .Default(true)
      .Property(
          "Width", [](const B& b) { return b.Width(); }, [](B& b, double v) { b.SetWidth(v); });
  StringProperty(band, "OnAfterCalcHeight", &B::OnAfterCalcHeight, &B::SetOnAfterCalcHeight, qdzNotifyEventType());
  band.Property(
          "OnAfterPrint", [](const B& b) { return b.OnAfterPrint(); },
          [](B& b, std::string v) { b.SetOnAfterPrint(v); })
      .Type(qdzNotifyEventType())
      .Property(
          "OnBeforePrint", [](const B& b) { return b.OnBeforePrint(); },
          [](B& b, std::string v) { b.SetOnBeforePrint(v); })
      .Type(qdzNotifyEventType());

  using D = TqdzDataBand;
  PublishedClass<D> data("TqdzDataBand", "TqdzBand");
  Publish(data, {"AllowSplit", "Child"});
  data.Property("Columns", &D::Columns, &D::SetColumns)
      .Default(0)
      .Property("ColumnWidth", &D::ColumnWidth, &D::SetColumnWidth)
      .Property("ColumnGap", &D::ColumnGap, &D::SetColumnGap)
      .Property("DataSet", &D::DataSet, &D::SetDataSet)
      .Type(ClassType("TqdzDataSet"))
      .Property(
          "DataSetName", [](const D& d) { return d.DataSetName(); }, [](D& d, std::string v) { d.SetDataSetName(v); })
      .Property("FooterAfterEach", &D::FooterAfterEach, &D::SetFooterAfterEach)
      .Default(false);
  Publish(data, {"KeepChild"});
  data.Property("KeepFooter", &D::KeepFooter, &D::SetKeepFooter)
      .Default(false)
      .Property("KeepHeader", &D::KeepHeader, &D::SetKeepHeader)
      .Default(false)
      .Property("KeepTogether", &D::KeepTogether, &D::SetKeepTogether)
      .Default(false);
  Publish(data, {"OutlineText", "PrintChildIfInvisible"});
  data.Property("PrintIfDetailEmpty", &D::PrintIfDetailEmpty, &D::SetPrintIfDetailEmpty)
      .Default(false)
      .Property("RowCount", &D::RowCount, &D::SetRowCount);
  Publish(data, {"StartNewPage", "Stretched"});
  data.Property(
          "OnMasterDetail", [](const D& d) { return d.OnMasterDetail(); },
          [](D& d, std::string v) { d.SetOnMasterDetail(v); })
      .Type(qdzNotifyEventType());

  PublishedClass<TqdzHeader> header("TqdzHeader", "TqdzBand");
  Publish(header, {"AllowSplit", "Child", "KeepChild", "PrintChildIfInvisible"})
      .Property("ReprintOnNewPage", &TqdzHeader::ReprintOnNewPage, &TqdzHeader::SetReprintOnNewPage)
      .Default(false);
  Publish(header, {"StartNewPage", "Stretched"});

  PublishedClass<TqdzFooter> footer("TqdzFooter", "TqdzBand");
  Publish(footer, {"AllowSplit", "Child", "KeepChild", "PrintChildIfInvisible", "Stretched"});

  // These classes add no properties to those of TqdzDataBand, so a temporary is enough. They still
  // have to be registered, because qdzBands looks them up by name.
  PublishedClass<TqdzMasterData>("TqdzMasterData", "TqdzDataBand");
  PublishedClass<TqdzDetailData>("TqdzDetailData", "TqdzDataBand");
  PublishedClass<TqdzSubdetailData>("TqdzSubdetailData", "TqdzDataBand");
  PublishedClass<TqdzDataBand4>("TqdzDataBand4", "TqdzDataBand");
  PublishedClass<TqdzDataBand5>("TqdzDataBand5", "TqdzDataBand");
  PublishedClass<TqdzDataBand6>("TqdzDataBand6", "TqdzDataBand");

  PublishedClass<TqdzPageHeader> pageHeader("TqdzPageHeader", "TqdzBand");
  Publish(pageHeader, {"Child", "PrintChildIfInvisible"})
      .Property("PrintOnFirstPage", &TqdzPageHeader::PrintOnFirstPage, &TqdzPageHeader::SetPrintOnFirstPage)
      .Default(true);
  Publish(pageHeader, {"Stretched"});

  PublishedClass<TqdzPageFooter> pageFooter("TqdzPageFooter", "TqdzBand");
  // Unlike the page header, the page footer publishes neither Child nor Stretched, though it
  // inherits both accessors from TqdzBand.
  pageFooter.Property("PrintOnFirstPage", &TqdzPageFooter::PrintOnFirstPage, &TqdzPageFooter::SetPrintOnFirstPage)
      .Default(true)
      .Property("PrintOnLastPage", &TqdzPageFooter::PrintOnLastPage, &TqdzPageFooter::SetPrintOnLastPage)
      .Default(true);

  PublishedClass<TqdzColumnHeader> columnHeader("TqdzColumnHeader", "TqdzBand");
  Publish(columnHeader, {"Child", "Stretched"});
  PublishedClass<TqdzColumnFooter>("TqdzColumnFooter", "TqdzBand");
  // Registered like the others but absent from the list in qdzBands, so it has no number of its
  // own.
  PublishedClass<TqdzNullBand>("TqdzNullBand", "TqdzBand");

  using G = TqdzGroupHeader;
  PublishedClass<G> groupHeader("TqdzGroupHeader", "TqdzBand");
  Publish(groupHeader, {"AllowSplit", "Child"})
      .Property(
          "Condition", [](const G& g) { return g.Condition(); }, [](G& g, std::string v) { g.SetCondition(v); })
      .Property("DrillDown", &G::DrillDown, &G::SetDrillDown)
      .Default(false)
      .Property("ExpandDrillDown", &G::ExpandDrillDown, &G::SetExpandDrillDown)
      .Default(false);
  Publish(groupHeader, {"KeepChild"})
      .Property("KeepTogether", &G::KeepTogether, &G::SetKeepTogether)
      .Default(false)
      .Property("ReprintOnNewPage", &G::ReprintOnNewPage, &G::SetReprintOnNewPage)
      .Default(false);
  Publish(groupHeader, {"OutlineText", "PrintChildIfInvisible"})
      .Property("ResetPageNumbers", &G::ResetPageNumbers, &G::SetResetPageNumbers)
      .Default(false)
      .Property("ShowFooterIfDrillDown", &G::ShowFooterIfDrillDown, &G::SetShowFooterIfDrillDown)
      .Default(false)
      .Property("ShowChildIfDrillDown", &G::ShowChildIfDrillDown, &G::SetShowChildIfDrillDown)
      .Default(false);
  Publish(groupHeader, {"StartNewPage", "Stretched"})
      .Property(
          "DrillName", [](const G& g) { return g.DrillName(); }, [](G& g, std::string v) { g.SetDrillName(v); });

  PublishedClass<TqdzGroupFooter> groupFooter("TqdzGroupFooter", "TqdzBand");
  Publish(groupFooter, {"AllowSplit", "Child"})
      .Property("HideIfSingleDataRecord", &TqdzGroupFooter::HideIfSingleDataRecord,
                &TqdzGroupFooter::SetHideIfSingleDataRecord)
      .Default(false);
  Publish(groupFooter, {"KeepChild", "PrintChildIfInvisible", "Stretched"});

  // The array behind an initializer_list that is initialized directly from braces lives as long as
  // the list itself, so the three Publish calls below can share it.
  const std::initializer_list<std::string_view> once = {
      "AllowSplit", "Child", "KeepChild", "PrintChildIfInvisible", "StartNewPage", "Stretched"};
  PublishedClass<TqdzReportTitle> title("TqdzReportTitle", "TqdzBand");
  Publish(title, once);
  PublishedClass<TqdzReportSummary> summary("TqdzReportSummary", "TqdzBand");
  Publish(summary, once);
  PublishedClass<TqdzChild> child("TqdzChild", "TqdzBand");
  Publish(child, once);

  PublishedClass<TqdzOverlay>("TqdzOverlay", "TqdzBand")
      .Property("PrintOnTop", &TqdzOverlay::PrintOnTop, &TqdzOverlay::SetPrintOnTop)
      .Default(false);
  return true;
}

// Runs the registration once, during static initialization. RegisterBands returns true just to
// give this constant a value.
const bool kBandsPublished = RegisterBands();

}  // namespace

const std::vector<const TClassInfo*>& qdzBands() {
  (void)kBandsPublished;
  // Built on the first call and kept from then on, so whatever FindClassInfo returns at that
  // moment stays in the list. The classes must be registered before that call.
  static const std::vector<const TClassInfo*> bands = [] {
    std::vector<const TClassInfo*> result;
    // The order is the numbering that BandNumber returns: TqdzReportTitle is 0, TqdzMasterData 6,
    // TqdzGroupHeader 12 and TqdzOverlay 17. Inserting or moving a name renumbers the classes
    // after it.
    for (const char* name :
         {"TqdzReportTitle", "TqdzReportSummary", "TqdzPageHeader", "TqdzPageFooter", "TqdzHeader", "TqdzFooter",
          "TqdzMasterData", "TqdzDetailData", "TqdzSubdetailData", "TqdzDataBand4", "TqdzDataBand5", "TqdzDataBand6",
          "TqdzGroupHeader", "TqdzGroupFooter", "TqdzChild", "TqdzColumnHeader", "TqdzColumnFooter", "TqdzOverlay"})
      result.push_back(FindClassInfo(name));
    return result;
  }();
  return bands;
}

// TqdzBand

TqdzBand::TqdzBand(TComponent* AOwner) : TqdzReportComponent(AOwner) { (void)kBandsPublished; }

// For a data band this is the second call, as its own destructor has already made one.
TqdzBand::~TqdzBand() { TellRunsFreed("band"); }

std::string TqdzBand::GetDescription() { return qdzResources().Get("obBand"); }

void TqdzBand::Draw(TCanvas&, long double, long double, long double, long double) {}

// TqdzMasterData gives "MasterData", TqdzDataBand4 gives "Data4", and TqdzBand itself gives an
// empty string.
std::string TqdzBand::GetBandName() const {
  std::string name = ClassName();
  for (std::string_view part : {"Tqdz", "Band"})
    if (const size_t at = name.find(part); at != std::string::npos) name.erase(at, part.size());
  return name;
}

// The loop runs to the end, so a later match replaces an earlier one. A result of 0 means either
// TqdzReportTitle or no match, and a caller that must tell them apart has to check the class.
int TqdzBand::BandNumber() const {
  const auto& bands = qdzBands();
  int result = 0;
  for (size_t i = 0; i < bands.size(); ++i)
    if (bands[i] && bands[i]->IsInstance(*this)) result = static_cast<int>(i);
  return result;
}

// The cast gives null for a missing parent or one of another class, so a band without a parent is
// not on a dot-matrix page. The setters ask at each call: a value set before the band gets its
// page is not rounded.
bool TqdzBand::OnDotMatrixPage() const {
  const auto* page = dynamic_cast<const TqdzReportPage*>(Parent());
  return page && page->IsDotMatrix();
}

// Columns are rounded by the cell width, while SetTop and SetHeight use the cell height.
// SetCurColumn moves the band through this setter too, so its columns also land on whole cells.
void TqdzBand::SetLeft(double Value) {
  TqdzReportComponent::SetLeft(OnDotMatrixPage() ? SnapToCells(Value, qdzDMPCellWidth) : Value);
}

void TqdzBand::SetTop(double Value) {
  TqdzReportComponent::SetTop(OnDotMatrixPage() ? SnapToCells(Value, qdzDMPCellHeight) : Value);
}

void TqdzBand::SetHeight(double Value) {
  TqdzReportComponent::SetHeight(OnDotMatrixPage() ? SnapToCells(Value, qdzDMPCellHeight) : Value);
}

void TqdzBand::SetVertical(bool) { FVertical = false; }

// The check comes before the link changes, which is why a refused Value leaves the old child in
// place. A null Value skips the walk and removes the child.
void TqdzBand::SetChild(TqdzChild* Value) {
  // A bounded walk: a chain built around this setter could still loop.
  size_t steps = 0;
  // If A has child B and B has child C, then C.SetChild(A) visits A, B and C, meets itself and
  // throws. The step limit ends a loop that does not pass through this band.
  for (TqdzBand* band = Value; band; band = band->FChild) {
    if (band == this || ++steps > 1000000) throw Exception(qdzResources().Get("clCirRefNotAllow"));
  }
  SetLink(FChild, Value);
}

void TqdzBand::Notification(TComponent* AComponent, TOperation Operation) {
  TqdzReportComponent::Notification(AComponent, Operation);
  // AComponent is tested for null first, because a band without a child would otherwise match a
  // null component.
  if (Operation == opRemove && AComponent && AComponent == static_cast<TComponent*>(FChild)) ClearLink(FChild);
}

// TqdzDataBand

TqdzDataBand::TqdzDataBand(TComponent* AOwner) : TqdzBand(AOwner) {}

// The runs are told here while the data band's own members still exist; by the time the base
// destructor runs they are gone.
TqdzDataBand::~TqdzDataBand() {
  TellRunsFreed("band");
  // Its own rows go before the band: the link to them first.
  ClearLink(FDataSet);
}

// The band owns the result, so callers must not delete it. The member is mutable because this
// const getter fills it on first use, taking the RowCount of that moment; SetRowCount passes on
// later changes.
TqdzUserDataSet* TqdzDataBand::VirtualDataSet() const {
  if (!FVirtualDataSet) {
    FVirtualDataSet = std::make_unique<TqdzUserDataSet>();
    FVirtualDataSet->SetRangeEnd(reCount);
    FVirtualDataSet->SetRangeEndCount(FRowCount);
  }
  return FVirtualDataSet.get();
}

std::string TqdzDataBand::GetDescription() { return qdzResources().Get("obDataBand"); }

// Columns count from 1. With 3 columns of width 50 and gap 5, Value 3 puts Left at 110, and Value
// 4 wraps to column 1 at Left 0. With Columns at 0, Value 1 is past the last column and becomes 1
// again.
void TqdzDataBand::SetCurColumn(int32_t Value) {
  if (Value > FColumns) Value = 1;
  FCurColumn = Value;
  // Returning to the first column starts a new line of columns, so the maximum gathered for the
  // previous line is dropped.
  if (FCurColumn == 1) FMaxY = 0;
  SetLeft((FCurColumn - 1) * (FColumnWidth + FColumnGap));
}

void TqdzDataBand::SetDataSet(TqdzDataSet* Value) {
  SetLink(FDataSet, Value);
  // The name is recorded along with the link, so DataSetName still has an answer after
  // Notification clears the link. Setting null empties both.
  FDataSetName = Value ? Value->UserName() : std::string();
}

std::string TqdzDataBand::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

// The name is stored whatever the lookup finds, so a dataset that cannot be found yet is still
// remembered by name.
void TqdzDataBand::SetDataSetName(std::string_view Value) {
  FDataSetName = Value;
  SetLink(FDataSet, FindDataSet(FDataSet, Value));
}

void TqdzDataBand::SetRowCount(int32_t Value) {
  FRowCount = Value;
  // If the virtual dataset has not been made yet there is nothing to update, as VirtualDataSet
  // reads FRowCount when it creates it.
  if (FVirtualDataSet) FVirtualDataSet->SetRangeEndCount(Value);
}

// The base call handles a removed child; this override adds the dataset. FDataSetName is left
// alone.
void TqdzDataBand::Notification(TComponent* AComponent, TOperation Operation) {
  TqdzBand::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && AComponent == static_cast<TComponent*>(FDataSet)) ClearLink(FDataSet);
}

// TqdzGroupHeader

std::string TqdzGroupHeader::Diff(TqdzComponent* AComponent) {
  std::string result = TqdzBand::Diff(AComponent);
  // DrillName is added whenever FDrillDown is set, without comparing it to AComponent's.
  if (FDrillDown) result += qdzAttributeText("DrillName", FDrillName);
  return result;
}

}  // namespace quil
