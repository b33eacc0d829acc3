/*
 * Teaches the script engine the report model: it publishes a few classes by name, then declares
 * constants, enums, classes and functions to each script and carries out what the script does with
 * them. The constructor of TFunctions makes the declarations and ties them to three handlers. From
 * then on a method call or indexed access arrives at CallMethod, a plain property read at GetProp
 * and a write at SetProp. These pick a branch by comparing the class with pointers the constructor
 * saved, then by the member's name in upper case. A declaration and its branch are joined only by
 * that name, so both must change together.
 */
#include "report/engine/bindings/ReportRTTI.h"

#include <cmath>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/List.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Streams.h"
#include "report/engine/core/WideStrings.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DataSets.h"
#include "report/engine/model/LinePicture.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Pages.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportBases.h"
#include "report/engine/model/ReportOptions.h"
#include "report/engine/model/Variables.h"
#include "report/engine/model/Views.h"
#include "report/script/ScriptModules.h"

namespace quil {

namespace {

// The classes scripts name that the model itself never creates by name.
void PublishModuleClasses() {
  // The static's initializer runs once per process, even when several threads come here together,
  // so both the module start and every TFunctions constructor can call this without publishing
  // twice. The value itself has no use beyond triggering that.
  static const bool done = [] {
    // The script-side name differs from the C++ type: lookups must ask for "TWideStrings", which
    // is what the constructor below does.
    PublishedClass<TqdzWideStrings>("TWideStrings", "TStrings");
    PublishedClass<TqdzVariables>("TqdzVariables", "TCollection");
    PublishedClass<TqdzArray>("TqdzArray", "TCollection");
    PublishedClass<TqdzStyles>("TqdzStyles", "TCollection");
    PublishedClass<TqdzCustomEngine>("TqdzCustomEngine", "TPersistent");
    PublishedClass<TqdzCustomOutline>("TqdzCustomOutline", "TPersistent");
    // The one entry given a factory, so that the class can also be created from its name; the
    // others are published with name and ancestor alone.
    PublishedClass<TqdzClassRTTI>("TqdzClassRTTI", "TComponent").Factory([]() -> TObject* {
      return new TqdzClassRTTI(nullptr);
    });
    return true;
  }();
  (void)done;
}

// A list of components for the script, which frees it.
Variant ComponentList(TzkwScript& Script, const std::vector<TqdzComponent*>& Objects) {
  // A new list is built on each read, holding the same component pointers. A script that adds to
  // or clears it changes its own copy, not the children of the component it came from.
  auto* list = new TList();
  for (TqdzComponent* object : Objects) list->Add(object);
  return zkwAdopted(Script, list);
}

// A part of a date through its display picture, as the text it formats to.
Variant DatePart(std::string_view Picture, const Variant& Date) {
  // The number takes a detour through text: for 5 March 2024 the picture "d" gives "5", "m" gives
  // "3" and "yyyy" gives "2024", and StrToInt turns that back into an integer. Only pictures that
  // format to bare digits can be used here.
  return Variant(StrToInt(FormatDateTime(Picture, Date.AsDateTime())));
}

}  // namespace

namespace zkw_qdzclassrtti {

// Declares everything to one script. Order matters: the classes must be published before addClass
// looks them up by name, and each class of this module is declared before those that name it as
// their ancestor.
TFunctions::TFunctions(TzkwScript* AScript) : TzkwRTTIModule(AScript) {
  PublishModuleClasses();
  TzkwScript& s = *Script;
  // The three handlers are bound to this module object, so whatever is declared with call, get or
  // set below ends in its CallMethod, GetProp or SetProp.
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  const TzkwGetValueEvent get = zkwGetHandler(this);
  const TzkwSetValueEvent set = zkwSetHandler(this);

  s.AddConst("qdy01cm", "Extended", Variant(qdy01cm));
  s.AddConst("qdy1cm", "Extended", Variant(qdy1cm));
  s.AddConst("qdy01in", "Extended", Variant(qdy01in));
  s.AddConst("qdy1in", "Extended", Variant(qdy1in));
  s.AddConst("qdy1CharX", "Extended", Variant(qdy1CharX));
  s.AddConst("qdy1CharY", "Extended", Variant(qdy1CharY));
  s.AddConst("clTransparent", "Integer", Variant(0));

  // Only names are passed, without values, so a name's place in the list is what identifies it.
  // Inserting or reordering names shifts the ones after them away from the C++ enum's values.
  s.AddEnum("TqdzStretchMode", "smDontStretch, smActualHeight, smMaxHeight");
  s.AddEnum("TqdzShiftMode", "smDontShift, smAlways, smWhenOverlapped");
  s.AddEnum("TqdzDuplexMode", "dmNone, dmVertical, dmHorizontal, dmSimplex");
  s.AddEnum("TqdzAlign", "baNone, baLeft, baRight, baCenter, baWidth, baBottom");
  s.AddEnum("TqdzFrameStyle", "fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble");
  // In a set the place stands for a bit: ftLeft is 1, ftRight 2, ftTop 4 and ftBottom 8, so left
  // plus top is 5. New names belong at the end.
  s.AddEnumSet("TqdzFrameTypes", "ftLeft, ftRight, ftTop, ftBottom");
  s.AddEnum("TqdzHAlign", "haLeft, haRight, haCenter, haBlock");
  s.AddEnum("TqdzVAlign", "vaTop, vaBottom, vaCenter");
  s.AddEnumSet("TqdzRestrictions", "rfDontModify, rfDontSize, rfDontMove, rfDontDelete");
  s.AddEnum("TqdzShapeKind",
            "skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2");
  // The preview's twelve buttons, each at the bit the preview options give
  // it.
  s.AddEnumSet("TqdzPreviewButtons",
               "pbPrint, pbLoad, pbSave, pbExport, pbZoom, pbFullScreen, pbOutline, pbThumbnails, pbPageSetup, "
               "pbEdit, pbNavigator, pbClose");
  s.AddEnum("TqdzZoomMode", "zmDefault, zmWholePage, zmPageWidth, zmManyPages");
  s.AddEnum("TqdzPrintPages", "ppAll, ppOdd, ppEven");
  s.AddEnumSet("TqdzDMPFontStyles",
               "fsxBold, fsxItalic, fsxUnderline, fsxSuperScript, fsxSubScript, fsxCondensed, fsxWide, fsx12cpi, "
               "fsx15cpi");
  s.AddEnum("TqdzRangeBegin", "rbFirst, rbCurrent");
  s.AddEnum("TqdzRangeEnd", "reLast, reCurrent, reCount");
  // CallDataSet returns a field's type as the plain integer of the C++ enum, so this order has to
  // be that enum's order, or scripts comparing with fftString would match another type.
  s.AddEnum("TqdzFieldType", "fftNumeric, fftString, fftBoolean");
  s.AddEnum("TqdzFormatKind", "fkText, fkNumeric, fkDateTime, fkBoolean");

  // Info, when given, receives the class pointer that the dispatchers later compare with
  // ClassType; pass it for every class that declares members of its own. The result can be tested
  // for null, which is why members are added inside an if.
  const auto addClass = [&s](const char* Name, const char* Ancestor, const TClassInfo** Info = nullptr) {
    const TClassInfo* info = FindClassInfo(Name);
    if (Info) *Info = info;
    return s.AddClass(info, Ancestor);
  };
  // The wide list stands on the base classes' persistent objects.
  if (s.Find("TPersistent")) {
    // FWideStrings is filled only when this block runs. Without TPersistent in the script, the
    // class and its members are simply not declared.
    if (TzkwClassVariable* c = addClass("TWideStrings", "TPersistent", &FWideStrings)) {
      c->AddConstructor("constructor Create", call);
      for (const char* declaration : {
               "function Add(const S: string): Integer",
               "function AddObject(const S: string; AObject: TObject): Integer",
               "procedure Clear",
               "procedure Delete(Index: Integer)",
               "function IndexOf(const S: string): Integer",
               "procedure Insert(Index: Integer; const S: string)",
               "procedure LoadFromFile(const FileName: string)",
               "procedure LoadFromStream(Stream: TStream)",
               "procedure SaveToFile(const FileName: string)",
               "procedure SaveToStream(Stream: TStream)",
           })
        c->AddMethod(declaration, call);
      c->AddProperty("Count", "Integer", get);
      // Indexed properties take the call handler rather than get and set: an access comes to
      // CallMethod as a method named OBJECTS.GET or OBJECTS.SET, with the index as the first
      // parameter.
      c->AddIndexProperty("Objects", "Integer", "TObject", call);
      c->AddDefaultProperty("Strings", "Integer", "string", call);
      // Passing set as well makes the property writable and calls for a branch in SetProp. Count
      // above has get alone and therefore a branch in GetProp only.
      c->AddProperty("Text", "string", get, set);
    }
  }
  if (TzkwClassVariable* c = addClass("TqdzDataSet", "TComponent", &FDataSet)) {
    for (const char* declaration : {
             "procedure Open",
             "procedure Close",
             "procedure First",
             "procedure Next",
             "procedure Prior",
             "function Eof: Boolean",
             "function FieldsCount: Integer",
             "function HasField(const fName: String): Boolean",
             "function IsBlobField(const fName: String): Boolean",
             "function RecordCount: Integer",
             "procedure GetFieldList(List: TStrings)",
         })
      c->AddMethod(declaration, call);
    c->AddProperty("RecNo", "Integer", get);
    // These four indexed properties pass true at the end and have only .GET branches in
    // CallDataSet. Making one writable takes a .SET branch there too.
    c->AddIndexProperty("DisplayText", "String", "String", call, true);
    c->AddIndexProperty("DisplayWidth", "String", "Integer", call, true);
    c->AddIndexProperty("FieldType", "String", "TqdzFieldType", call, true);
    c->AddIndexProperty("Value", "String", "Variant", call, true);
  }
  // A class declared without Info adds no members of its own here. Members it inherits are
  // dispatched under the class that declares them, so RecNo of a user data set is handled in the
  // FDataSet branch.
  addClass("TqdzUserDataSet", "TqdzDataSet");
  addClass("TqdzCustomDBDataSet", "TqdzDataSet");
  addClass("TqdzFont", "TPersistent");
  if (TzkwClassVariable* c = addClass("TqdzComponent", "TComponent", &FComponent)) {
    for (const char* declaration : {
             "procedure Clear",
             "function FindObject(s: String): TqdzComponent",
             "procedure LoadFromStream(Stream: TStream)",
             "procedure SaveToStream(Stream: TStream; SaveChildren: Boolean = True)",
             "procedure SetBounds(ALeft, ATop, AWidth, AHeight: Double)",
         })
      c->AddMethod(declaration, call);
    // Both lists are made anew by ComponentList at each read. A script looping over AllObjects
    // does better to keep the list in a variable than to read the property on every pass.
    c->AddProperty("Objects", "TList", get);
    c->AddProperty("AllObjects", "TList", get);
    c->AddProperty("Parent", "TqdzComponent", get, set);
    c->AddProperty("Page", "TqdzPage", get);
    c->AddProperty("AbsLeft", "Double", get);
    c->AddProperty("AbsTop", "Double", get);
  }
  addClass("TqdzReportComponent", "TqdzComponent");
  addClass("TqdzDialogComponent", "TqdzReportComponent");
  if (TzkwClassVariable* c = addClass("TqdzDialogControl", "TqdzReportComponent", &FDialogControl))
    c->AddMethod("procedure SetFocus", call);
  addClass("TqdzFrameLine", "TPersistent");
  addClass("TqdzFrame", "TPersistent");
  if (TzkwClassVariable* c = addClass("TqdzView", "TqdzReportComponent", &FView))
    c->AddProperty("TagStr", "String", get, set);
  addClass("TqdzShapeView", "TqdzView");
  // CalcHeight is declared once at this level and serves memo and line views alike, since they
  // descend from it; CallMethod then lets the C++ object work out its own height.
  if (TzkwClassVariable* c = addClass("TqdzStretcheable", "TqdzView", &FStretcheable))
    c->AddMethod("function CalcHeight: Double", call);
  addClass("TqdzHighlight", "TPersistent");
  addClass("TqdzFormat", "TPersistent");
  if (TzkwClassVariable* c = addClass("TqdzCustomMemoView", "TqdzStretcheable", &FCustomMemoView)) {
    c->AddMethod("function CalcWidth: Double", call);
    c->AddProperty("Text", "String", get, set);
    // Text and Lines are both writable and both have branches in GetProp and SetProp, but Text
    // goes over as a string while Lines goes over as an object.
    c->AddProperty("Lines", "TWideStrings", get, set);
    c->AddProperty("Value", "Variant", get);
  }
  for (const char* name : {"TqdzMemoView", "TqdzSysMemoView", "TqdzDMPMemoView"}) addClass(name, "TqdzCustomMemoView");
  addClass("TqdzCustomLineView", "TqdzStretcheable");
  addClass("TqdzLineView", "TqdzCustomLineView");
  addClass("TqdzDMPLineView", "TqdzCustomLineView");
  addClass("TqdzDMPCommand", "TqdzView");
  if (TzkwClassVariable* c = addClass("TqdzPictureView", "TqdzView", &FPictureView))
    c->AddMethod("procedure LoadFromFile(filename: String)", call);
  addClass("TqdzSubreport", "TqdzView");
  if (TzkwClassVariable* c = addClass("TqdzBand", "TqdzReportComponent", &FBand))
    c->AddProperty("Overflow", "Boolean", get);
  for (const char* name : {"TqdzDataBand", "TqdzHeader", "TqdzFooter"}) addClass(name, "TqdzBand");
  for (const char* name :
       {"TqdzMasterData", "TqdzDetailData", "TqdzSubdetailData", "TqdzDataBand4", "TqdzDataBand5", "TqdzDataBand6"})
    addClass(name, "TqdzDataBand");
  for (const char* name :
       {"TqdzPageHeader", "TqdzPageFooter", "TqdzColumnHeader", "TqdzColumnFooter", "TqdzGroupHeader",
        "TqdzGroupFooter", "TqdzReportTitle", "TqdzReportSummary", "TqdzChild", "TqdzOverlay"})
    addClass(name, "TqdzBand");
  addClass("TqdzPage", "TqdzComponent");
  addClass("TqdzReportPage", "TqdzPage");
  if (TzkwClassVariable* c = addClass("TqdzDialogPage", "TqdzPage", &FDialogPage)) {
    c->AddMethod("function ShowModal: Integer", call);
    c->AddProperty("ModalResult", "Integer", get, set);
  }
  addClass("TqdzDMPPage", "TqdzReportPage");
  addClass("TqdzDataPage", "TqdzPage");
  if (TzkwClassVariable* c = addClass("TqdzEngineOptions", "TPersistent", &FEngineOptions))
    c->AddProperty("DestroyForms", "Boolean", get, set);
  addClass("TqdzPrintOptions", "TPersistent");
  addClass("TqdzPreviewOptions", "TPersistent");
  addClass("TqdzReportOptions", "TPersistent");
  addClass("TqdzVariable", "TCollectionItem");
  // Indexed by name here, whereas TqdzArray below is indexed by a Variant. Both use the property
  // name Variables, so both produce VARIABLES.GET and VARIABLES.SET, and CallCollection has to
  // tell them apart by class.
  if (TzkwClassVariable* c = addClass("TqdzVariables", "TCollection", &FVariables)) {
    c->AddConstructor("constructor Create", call);
    c->AddDefaultProperty("Variables", "String", "Variant", call);
  }
  addClass("TqdzStyleItem", "TCollectionItem");
  if (TzkwClassVariable* c = addClass("TqdzStyles", "TCollection", &FStyles)) {
    // The only constructor in this module with a parameter, which is why CallCollection builds
    // styles in a way of its own.
    c->AddConstructor("constructor Create(AReport: TqdzReport)", call);
    for (const char* declaration : {
             "function Add: TqdzStyleItem",
             "function Find(const Name: String): TqdzStyleItem",
             "procedure Apply",
             "procedure GetList(List: TStrings)",
             "procedure LoadFromFile(const FileName: String)",
             "procedure LoadFromStream(Stream: TStream)",
             "procedure SaveToFile(const FileName: String)",
             "procedure SaveToStream(Stream: TStream)",
         })
      c->AddMethod(declaration, call);
    c->AddDefaultProperty("Items", "Integer", "TqdzStyleItem", call);
  }
  if (TzkwClassVariable* c = addClass("TqdzArray", "TCollection", &FArray)) {
    c->AddConstructor("constructor Create", call);
    c->AddDefaultProperty("Variables", "Variant", "Variant", call);
  }
  if (TzkwClassVariable* c = addClass("TqdzReport", "TqdzComponent", &FReport)) {
    for (const char* declaration : {
             "function Calc(const Expr: String): Variant",
             "function GetDataset(const Alias: String): TqdzDataset",
             "function LoadFromFile(const FileName: String): Boolean",
             "procedure SaveToFile(const FileName: String)",
             "procedure ShowReport",
         })
      c->AddMethod(declaration, call);
    // Writable, but not a plain flag: SetProp treats True as a request to end the report and False
    // as a reset.
    c->AddProperty("Terminated", "Boolean", get, set);
    c->AddProperty("Variables", "TqdzVariables", get);
    c->AddProperty("Styles", "TqdzStyles", get);
  }
  if (TzkwClassVariable* c = addClass("TqdzCustomEngine", "TPersistent", &FCustomEngine)) {
    for (const char* declaration : {
             "procedure AddAnchor(const Text: String)",
             "procedure NewPage",
             "procedure NewColumn",
             "procedure ShowBand(Band: TqdzBand)",
             "procedure StopReport",
             "function FreeSpace: Double",
             "function GetAnchorPage(const Text: String): Integer",
         })
      c->AddMethod(declaration, call);
  }
  // The run layer's engine and outline, once it has published them: their
  // members are the bases'.
  const auto addRunClass = [&s](const char* Name, const char* Ancestor) {
    // Unlike addClass, a name that is not published yet is left out rather than handed to AddClass
    // as null. Nothing is saved for the dispatchers, because calls on these classes arrive under
    // FCustomEngine or FCustomOutline.
    if (const TClassInfo* info = FindClassInfo(Name)) s.AddClass(info, Ancestor);
  };
  addRunClass("TqdzEngine", "TqdzCustomEngine");
  if (TzkwClassVariable* c = addClass("TqdzCustomOutline", "TPersistent", &FCustomOutline)) {
    for (const char* declaration :
         {"procedure AddItem(const Text: String)", "procedure LevelRoot", "procedure LevelUp"})
      c->AddMethod(declaration, call);
  }
  addRunClass("TqdzOutline", "TqdzCustomOutline");

  // The script is given the address of the object qdzGlobalVariables returns, not a copy, so what
  // it assigns there is seen by whoever else uses that object.
  s.AddObject("qdzGlobalVariables", &qdzGlobalVariables());

  // Functions declared on the script itself have no class, so CallMethod gets a null ClassType for
  // them and passes them to CallGlobal. The last argument is the category they are listed under.
  s.AddMethod("function DayOf(Date: TDateTime): Integer", call, "ctDate");
  s.AddMethod("function MonthOf(Date: TDateTime): Integer", call, "ctDate");
  s.AddMethod("function YearOf(Date: TDateTime): Integer", call, "ctDate");
  s.AddMethod("function IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant", call, "ctOther");
  // The four share one signature and differ in name only. Band and Flags default to 0, so SUM can
  // be called with the expression alone.
  for (const char* name : {"SUM", "AVG", "MIN", "MAX"})
    s.AddMethod(std::string("function ") + name + "(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant",
                call, "ctAggregate");
  // Declared apart from the loop because it takes no expression: its first parameter is the band,
  // which is the second one in SUM.
  s.AddMethod("function COUNT(Band: Variant = 0; Flags: Integer = 0): Variant", call, "ctAggregate");
}

// Routes a call by the class that declares the member, and hands classes with several members to a
// method of their own. Names come in upper case, so a new branch must compare with "SETFOCUS", not
// "SetFocus". Procedures, and names that match nothing, yield 0.
Variant TFunctions::CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                               TzkwMethodHelper& Caller) {
  if (!ClassType) return CallGlobal(MethodName, Caller);
  if (ClassType == FWideStrings) return CallWideStrings(Instance, MethodName, Caller);
  if (ClassType == FDataSet) return CallDataSet(Instance, MethodName, Caller);
  if (ClassType == FComponent) return CallComponent(Instance, MethodName, Caller);
  if (ClassType == FVariables || ClassType == FArray || ClassType == FStyles)
    return CallCollection(Instance, ClassType, MethodName, Caller);
  if (ClassType == FReport) return CallReport(Instance, MethodName, Caller);
  if (ClassType == FCustomEngine || ClassType == FCustomOutline)
    return CallEngine(Instance, ClassType, MethodName, Caller);
  if (ClassType == FDialogControl && MethodName == "SETFOCUS") {
    // A dialog control may have no underlying control at this moment; the call then does nothing
    // and still returns 0.
    if (TqdzControl* control = zkwInstance<TqdzDialogControl>(Instance).Control()) control->SetFocus();
  } else if (ClassType == FStretcheable && MethodName == "CALCHEIGHT") {
    return Variant(zkwInstance<TqdzStretcheable>(Instance).CalcHeight());
  } else if (ClassType == FCustomMemoView && MethodName == "CALCWIDTH") {
    return Variant(zkwInstance<TqdzCustomMemoView>(Instance).CalcWidth());
  } else if (ClassType == FPictureView && MethodName == "LOADFROMFILE") {
    // The file is loaded into the picture the view already holds, so the view keeps the same
    // picture object.
    zkwInstance<TqdzPictureView>(Instance).Picture()->LoadFromFile(Caller.GetVParam(0).AsString());
  } else if (ClassType == FDialogPage && MethodName == "SHOWMODAL") {
    return Variant(zkwInstance<TqdzDialogPage>(Instance).ShowModal());
  }
  return Variant(0);
}

// Answers the date functions; every other global name falls through to 0, so a newly declared
// function that lacks a branch here returns 0 without any error.
Variant TFunctions::CallGlobal(const std::string& MethodName, TzkwMethodHelper& Caller) {
  if (MethodName == "DAYOF") return DatePart("d", Caller.GetVParam(0));
  if (MethodName == "MONTHOF") return DatePart("m", Caller.GetVParam(0));
  if (MethodName == "YEAROF") return DatePart("yyyy", Caller.GetVParam(0));
  // IIF and the aggregates: the report's macro functions do the work.
  return Variant(0);
}

Variant TFunctions::CallWideStrings(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  const std::string& m = MethodName;
  // A fresh list, not the instance the class item offers.
  if (m == "CREATE") return zkwAdopted(*Script, new TqdzWideStrings());
  // Must stay below CREATE: while a list is being constructed, Instance is not a list yet and
  // could not be taken as one.
  auto& list = zkwInstance<TqdzWideStrings>(Instance);
  auto text = [&Caller](int i) { return Caller.GetVParam(i).AsString(); };
  auto index = [&Caller](int i) { return Caller.GetVParam(i).AsInteger(); };
  if (m == "ADD") return Variant(list.Add(text(0)));
  // The object may be nil, hence the optional form, which yields a pointer. The stream parameters
  // below use the other form, since the list cannot load or save without one.
  if (m == "ADDOBJECT") return Variant(list.AddObject(text(0), zkwOptionalObjectParam<TObject>(Caller, 1)));
  // Branches for procedures do not return; control runs on to the final 0. As the names exclude
  // each other, no second branch can match on the way.
  if (m == "CLEAR") list.Clear();
  if (m == "DELETE") list.Delete(index(0));
  if (m == "INDEXOF") return Variant(list.IndexOf(text(0)));
  if (m == "INSERT") list.Insert(index(0), text(1));
  if (m == "LOADFROMFILE") list.LoadFromFile(text(0));
  if (m == "LOADFROMSTREAM") list.LoadFromStream(zkwObjectParam<TStream>(Caller, 0));
  if (m == "SAVETOFILE") list.SaveToFile(text(0));
  if (m == "SAVETOSTREAM") list.SaveToStream(zkwObjectParam<TStream>(Caller, 0));
  if (m == "OBJECTS.GET") return Variant::FromObject(list.GetObject(index(0)));
  // On a .SET the index comes first and the new value second: Objects[2] := X arrives with 2 as
  // parameter 0 and X as parameter 1.
  if (m == "OBJECTS.SET") list.PutObject(index(0), zkwOptionalObjectParam<TObject>(Caller, 1));
  if (m == "STRINGS.GET") return Variant(list.Get(index(0)));
  if (m == "STRINGS.SET") list.Put(index(0), text(1));
  return Variant(0);
}

Variant TFunctions::CallDataSet(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  // Taken before any name is examined, so every branch below works on a data set of the right
  // type.
  auto& dataSet = zkwInstance<TqdzDataSet>(Instance);
  const std::string& m = MethodName;
  // Each member that takes a field name has it as its first parameter. Reading it in a lambda
  // leaves the parameters untouched for members such as Eof that have none.
  auto field = [&Caller] { return Caller.GetVParam(0).AsString(); };
  if (m == "OPEN") dataSet.Open();
  if (m == "CLOSE") dataSet.Close();
  if (m == "FIRST") dataSet.First();
  if (m == "NEXT") dataSet.Next();
  if (m == "PRIOR") dataSet.Prior();
  if (m == "EOF") return Variant(dataSet.Eof());
  if (m == "FIELDSCOUNT") return Variant(dataSet.FieldsCount());
  if (m == "RECORDCOUNT") return Variant(dataSet.RecordCount());
  if (m == "HASFIELD") return Variant(dataSet.HasField(field()));
  if (m == "ISBLOBFIELD") return Variant(dataSet.IsBlobField(field()));
  if (m == "GETFIELDLIST") dataSet.GetFieldList(zkwObjectParam<TStrings>(Caller, 0));
  if (m == "DISPLAYTEXT.GET") return Variant(dataSet.GetDisplayText(field()));
  if (m == "DISPLAYWIDTH.GET") return Variant(dataSet.GetDisplayWidth(field()));
  // The script knows this enum by its integers, hence the cast; the names declared in the
  // constructor must follow the same order.
  if (m == "FIELDTYPE.GET") return Variant(static_cast<int>(dataSet.GetFieldType(field())));
  if (m == "VALUE.GET") return dataSet.GetValue(field());
  return Variant(0);
}

Variant TFunctions::CallComponent(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& component = zkwInstance<TqdzComponent>(Instance);
  const std::string& m = MethodName;
  if (m == "CLEAR") component.Clear();
  // FromObject passes the component on without adopting it, so the script gets a reference while
  // the component stays with its present owner. zkwAdopted is for objects made just for the
  // script.
  if (m == "FINDOBJECT") return Variant::FromObject(component.FindObject(Caller.GetVParam(0).AsString()));
  if (m == "LOADFROMSTREAM") component.LoadFromStream(zkwObjectParam<TStream>(Caller, 0));
  // The second parameter is read unconditionally. This relies on the declaration's default: a
  // script calling SaveToStream(S) gets True, and the children are saved as well.
  if (m == "SAVETOSTREAM") component.SaveToStream(zkwObjectParam<TStream>(Caller, 0), Caller.GetVParam(1).AsBoolean());
  // The parameters follow the declaration: left, top, width, height. The last two are sizes, not
  // the right and bottom edges.
  if (m == "SETBOUNDS")
    component.SetBounds(Caller.GetVParam(0).AsDouble(), Caller.GetVParam(1).AsDouble(), Caller.GetVParam(2).AsDouble(),
                        Caller.GetVParam(3).AsDouble());
  return Variant(0);
}

// Serves variables, arrays and styles together because their constructors share the first branch.
// After that the class decides, since equal names such as VARIABLES.GET take different key types.
Variant TFunctions::CallCollection(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                                   TzkwMethodHelper& Caller) {
  const std::string& m = MethodName;
  if (m == "CREATE") {
    // During construction Instance is a TzkwNewInstance, a token for the object to be made. If the
    // cast fails, Create was called on an object that already exists, and that same object is
    // returned unchanged.
    auto* token = dynamic_cast<TzkwNewInstance*>(Instance);
    if (!token) return Variant::FromObject(Instance);
    // Styles need the report passed to the constructor, which may be nil, so they are created
    // directly and adopted by the script. The other two classes take no argument and are built by
    // the token.
    if (ClassType == FStyles) return zkwAdopted(*Script, new TqdzStyles(zkwOptionalObjectParam<TqdzReport>(Caller, 0)));
    return Variant::FromObject(token->Construct<TCollection>());
  }
  if (ClassType == FVariables) {
    auto& variables = zkwInstance<TqdzVariables>(Instance);
    if (m == "VARIABLES.GET") return variables.Variables(Caller.GetVParam(0).AsString());
    if (m == "VARIABLES.SET") variables.SetVariable(Caller.GetVParam(0).AsString(), Caller.GetVParam(1));
    return Variant(0);
  }
  if (ClassType == FArray) {
    auto& array = zkwInstance<TqdzArray>(Instance);
    if (m == "VARIABLES.GET") return array.Variables(Caller.GetVParam(0));
    if (m == "VARIABLES.SET") array.SetVariable(Caller.GetVParam(0), Caller.GetVParam(1));
    return Variant(0);
  }
  // Only styles reach this point: CallMethod sends three classes here, and the two others have
  // returned above.
  auto& styles = zkwInstance<TqdzStyles>(Instance);
  auto text = [&Caller] { return Caller.GetVParam(0).AsString(); };
  // Items, Add and Find return style objects by reference without handing them to the script to
  // free; they belong to the collection.
  if (m == "ITEMS.GET") return Variant::FromObject(styles.Items(Caller.GetVParam(0).AsInteger()));
  if (m == "ADD") return Variant::FromObject(styles.Add());
  if (m == "FIND") return Variant::FromObject(styles.Find(text()));
  if (m == "APPLY") styles.Apply();
  if (m == "GETLIST") styles.GetList(zkwObjectParam<TStrings>(Caller, 0));
  if (m == "LOADFROMFILE") styles.LoadFromFile(text());
  if (m == "LOADFROMSTREAM") styles.LoadFromStream(zkwObjectParam<TStream>(Caller, 0));
  if (m == "SAVETOFILE") styles.SaveToFile(text());
  if (m == "SAVETOSTREAM") styles.SaveToStream(zkwObjectParam<TStream>(Caller, 0));
  return Variant(0);
}

Variant TFunctions::CallReport(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  // The report reached here is the Instance of the call, which need not be the report whose script
  // is running.
  auto& report = zkwInstance<TqdzReport>(Instance);
  const std::string& m = MethodName;
  auto text = [&Caller] { return Caller.GetVParam(0).AsString(); };
  if (m == "CALC") return report.Calc(text(), nullptr, true);
  if (m == "GETDATASET") return Variant::FromObject(report.GetDataset(text()));
  // The outcome of loading goes back to the script as a Boolean. SaveToFile has no result to test,
  // as its declaration is a procedure.
  if (m == "LOADFROMFILE") return Variant(report.LoadFromFile(text(), false));
  if (m == "SAVETOFILE") report.SaveToFile(text());
  if (m == "SHOWREPORT") report.ShowReport(true);
  return Variant(0);
}

// Handles the engine and the outline. Outline calls return inside the first block, so the engine
// cast further down never sees an outline.
Variant TFunctions::CallEngine(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                               TzkwMethodHelper& Caller) {
  const std::string& m = MethodName;
  if (ClassType == FCustomOutline) {
    auto& outline = zkwInstance<TqdzCustomOutline>(Instance);
    if (m == "ADDITEM") {
      // An item is recorded with the engine's current vertical position, rounded to a whole
      // number: a CurY of 120.4 gives 120 and 120.5 gives 121. With no engine attached the
      // position is 0.
      const TqdzCustomEngine* engine = outline.Engine();
      outline.AddItem(Caller.GetVParam(0).AsString(), engine ? static_cast<int>(std::lround(engine->CurY)) : 0);
    }
    if (m == "LEVELROOT") outline.LevelRoot();
    if (m == "LEVELUP") outline.LevelUp();
    return Variant(0);
  }
  auto& engine = zkwInstance<TqdzCustomEngine>(Instance);
  if (m == "ADDANCHOR" || m == "GETANCHORPAGE") {
    // The anchors are kept by the prepared pages the engine fills.
    TqdzCustomPreviewPages* pages = engine.PreviewPages();
    // pages is used right after this check, so zkwObjectNil has to leave by raising the script's
    // error and must not return.
    if (!pages) zkwObjectNil();
    const std::string text = Caller.GetVParam(0).AsString();
    // Both anchor calls share the page lookup and the text. The query returns here; AddAnchor goes
    // on to store the text and ends with 0.
    if (m == "GETANCHORPAGE") return Variant(pages->GetAnchorPage(text));
    pages->AddAnchor(text);
  }
  if (m == "NEWPAGE") engine.NewPage();
  if (m == "NEWCOLUMN") engine.NewColumn();
  // The declaration asks for a TqdzBand, but the parameter is taken as the more general
  // TqdzComponent and may be nil, so ShowBand itself has to cope with both.
  if (m == "SHOWBAND") engine.ShowBand(zkwOptionalObjectParam<TqdzComponent>(Caller, 0));
  // The template's own end of its report, not a cancel.
  if (m == "STOPREPORT") engine.Report()->EndAsTheTemplateAsks();
  if (m == "FREESPACE") return Variant(engine.FreeSpace());
  return Variant(0);
}

// Answers reads of plain properties; indexed ones go through CallMethod instead. Each class block
// tests its names and, when none fits, control drops to the 0 at the end, so a property declared
// with get but lacking a branch reads as 0.
Variant TFunctions::GetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName) {
  const std::string& p = PropName;
  if (ClassType == FWideStrings) {
    auto& list = zkwInstance<TqdzWideStrings>(Instance);
    if (p == "COUNT") return Variant(list.Count());
    if (p == "TEXT") return Variant(list.Text());
  } else if (ClassType == FDataSet) {
    if (p == "RECNO") return Variant(zkwInstance<TqdzDataSet>(Instance).RecNo());
  } else if (ClassType == FComponent) {
    auto& component = zkwInstance<TqdzComponent>(Instance);
    // The list belongs to the script, while the components in it still belong to the report. Once
    // a component is freed, a list read earlier holds a dangling pointer to it.
    if (p == "OBJECTS") return ComponentList(*Script, component.Objects());
    if (p == "ALLOBJECTS") return ComponentList(*Script, component.GetAllObjects());
    // Parent and Page are handed over as references, without adoption; reading them gives the
    // script nothing to free.
    if (p == "PARENT") return Variant::FromObject(component.Parent());
    if (p == "PAGE") return Variant::FromObject(component.GetPage());
    if (p == "ABSLEFT") return Variant(component.AbsLeft());
    if (p == "ABSTOP") return Variant(component.AbsTop());
  } else if (ClassType == FView) {
    if (p == "TAGSTR") return Variant(zkwInstance<TqdzView>(Instance).TagStr());
  } else if (ClassType == FCustomMemoView) {
    auto& memo = zkwInstance<TqdzCustomMemoView>(Instance);
    if (p == "TEXT") return Variant(memo.Text());
    // Hands over the object the memo returns for its lines, not a copy made here, in contrast to
    // Text, which is passed as a string.
    if (p == "LINES") return Variant::FromObject(memo.Memo());
    if (p == "VALUE") return memo.Value();
  } else if (ClassType == FBand) {
    if (p == "OVERFLOW") return Variant(zkwInstance<TqdzBand>(Instance).Overflow());
  } else if (ClassType == FDialogPage) {
    if (p == "MODALRESULT") return Variant(zkwInstance<TqdzDialogPage>(Instance).ModalResult());
  } else if (ClassType == FReport) {
    auto& report = zkwInstance<TqdzReport>(Instance);
    if (p == "TERMINATED") return Variant(report.Terminated());
    if (p == "VARIABLES") return Variant::FromObject(report.Variables());
    if (p == "STYLES") return Variant::FromObject(report.Styles());
  } else if (ClassType == FEngineOptions) {
    if (p == "DESTROYFORMS") return Variant(zkwInstance<TqdzEngineOptions>(Instance).DestroyForms());
  }
  return Variant(0);
}

// Has a branch for each property declared with set, and for those alone. There is no result and no
// error for an unknown name: the assignment is dropped.
void TFunctions::SetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName,
                         const Variant& Value) {
  const std::string& p = PropName;
  if (ClassType == FWideStrings && p == "TEXT") {
    zkwInstance<TqdzWideStrings>(Instance).SetText(Value.AsString());
  } else if (ClassType == FComponent && p == "PARENT") {
    // The optional form yields a pointer that may be null, so a script can assign nil to Parent.
    zkwInstance<TqdzComponent>(Instance).SetParent(zkwOptionalObject<TqdzComponent>(Value));
  } else if (ClassType == FView && p == "TAGSTR") {
    zkwInstance<TqdzView>(Instance).SetTagStr(Value.AsString());
  } else if (ClassType == FCustomMemoView) {
    auto& memo = zkwInstance<TqdzCustomMemoView>(Instance);
    if (p == "TEXT") memo.SetText(Value.AsString());
    // The value must be a string list object, not text: zkwObject gives a reference, whose address
    // goes to SetMemo. A plain string is to be assigned to Text.
    if (p == "LINES") memo.SetMemo(&zkwObject<TStrings>(Value));
  } else if (ClassType == FDialogPage && p == "MODALRESULT") {
    zkwInstance<TqdzDialogPage>(Instance).SetModalResult(Value.AsInteger());
  } else if (ClassType == FReport && p == "TERMINATED") {
    // A script's stop is its template's own end of the report, as
    // Engine.StopReport is, not its user's.
    auto& report = zkwInstance<TqdzReport>(Instance);
    // True takes the same path as StopReport. False only clears the flag, so that Terminated reads
    // as False again.
    if (Value.AsBoolean())
      report.EndAsTheTemplateAsks();
    else
      report.SetTerminated(false);
  } else if (ClassType == FEngineOptions && p == "DESTROYFORMS") {
    zkwInstance<TqdzEngineOptions>(Instance).SetDestroyForms(Value.AsBoolean());
  }
}

}  // namespace zkw_qdzclassrtti

// Publishing happens here as well as in the constructor, so the names can be found as soon as the
// module is started, before a script has built its TFunctions. The second call is then a no-op.
void zkwStartReportRTTI() {
  PublishModuleClasses();
  zkwStartModule(zkwModuleClass<zkw_qdzclassrtti::TFunctions>);
}

// Must name the same module class as the start call, as that is what identifies the module. The
// class names published at start stay published, so starting again needs no new publication.
void zkwStopReportRTTI() { zkwStopModule(zkwModuleClass<zkw_qdzclassrtti::TFunctions>); }

}  // namespace quil
