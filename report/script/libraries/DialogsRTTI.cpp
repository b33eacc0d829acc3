/*
 * Gives scripts the common dialogs and three prompt functions. Two registries are filled: the
 * published classes with their properties, set up once for the process, and the enumerations,
 * classes and method declarations that the module's constructor adds to one script. Publishing has
 * to come first, because the constructor looks the class infos up by name. Calls then arrive at a
 * single CallMethod, which tells a dialog's Execute from the free functions by the class it is
 * given.
 */
#include "report/script/libraries/DialogsRTTI.h"

#include <algorithm>
#include <vector>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/Properties.h"
#include "platform/ui/Dialogs.h"
#include "report/script/libraries/ScriptLibrary.h"

namespace quil {

namespace {

// The static's initializer runs once per process, so the start function and each module
// constructor can both call this without publishing twice. Base classes are published before the
// classes that name them as parent.
void PublishDialogsLibrary() {
  static const bool done = [] {
    PublishedClass<TCommonDialog>("TCommonDialog", "TComponent");
    PublishedClass<TOpenDialog>("TOpenDialog", "TCommonDialog")
        .Property("DefaultExt", &TOpenDialog::DefaultExt, [](TOpenDialog& d, std::string v) { d.SetDefaultExt(v); })
        .Property("FileName", &TOpenDialog::FileName, [](TOpenDialog& d, std::string v) { d.SetFileName(v); })
        .Property("Filter", &TOpenDialog::Filter, [](TOpenDialog& d, std::string v) { d.SetFilter(v); })
        .Property("InitialDir", &TOpenDialog::InitialDir, [](TOpenDialog& d, std::string v) { d.SetInitialDir(v); })
        .Property("Title", &TOpenDialog::Title, [](TOpenDialog& d, std::string v) { d.SetTitle(v); });
    PublishedClass<TSaveDialog>("TSaveDialog", "TOpenDialog");
    PublishedClass<TPrintDialog>("TPrintDialog", "TCommonDialog")
        .Property("Copies", &TPrintDialog::Copies, &TPrintDialog::SetCopies)
        .Property("FromPage", &TPrintDialog::FromPage, &TPrintDialog::SetFromPage)
        .Property("MaxPage", &TPrintDialog::MaxPage, &TPrintDialog::SetMaxPage)
        .Property("MinPage", &TPrintDialog::MinPage, &TPrintDialog::SetMinPage)
        .Property(
            "PrintRange", [](const TPrintDialog& d) { return static_cast<int32_t>(d.PrintRange()); },
            [](TPrintDialog& d, int32_t v) {
              // Checked before the cast, because a script can assign any integer and the cast
              // alone would let a value outside the enumeration through to the dialog.
              if (v < prAllPages || v > prPageNums)
                throw EArgumentOutOfRangeException(Format("Invalid print range: %d", {v}));
              d.SetPrintRange(static_cast<TPrintRange>(v));
            })
        .Property("ToPage", &TPrintDialog::ToPage, &TPrintDialog::SetToPage);
    PublishedClass<TPrinterSetupDialog>("TPrinterSetupDialog", "TCommonDialog");
    PublishedClass<TzkwDialogsRTTI>("TzkwDialogsRTTI", "TComponent").Factory([]() -> TObject* {
      return new TzkwDialogsRTTI(nullptr);
    });
    return true;
  }();
  (void)done;
}

// The script's dialog types, in the script's order, as the UI layer's.
constexpr TMsgDlgType kDialogTypes[] = {mtCustom, mtInformation, mtWarning, mtError, mtConfirmation};
// The script's buttons from bit 1 on, as the UI layer's (bit 0, mbNone, is none).
constexpr TMsgDlgBtn kButtons[] = {mbOK, mbCancel, mbYes, mbNo, mbAbort, mbRetry, mbIgnore};

}  // namespace

namespace zkw_idialogsrtti {

TFunctions::TFunctions(TzkwScript* AScript) : TzkwRTTIModule(AScript) {
  PublishDialogsLibrary();
  TzkwScript& s = *Script;
  s.AddEnumSet(
      "TOpenOptions",
      "ofReadOnly, ofOverwritePrompt, ofHideReadOnly,ofNoChangeDir, ofShowHelp, ofNoValidate, "
      "ofAllowMultiSelect,ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,ofShareAware, "
      "ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton,ofNoLongNames, ofOldStyleDialog, "
      "ofNoDereferenceLinks, ofEnableIncludeNotify,ofEnableSizing");
  s.AddEnum("TFileEditStyle", "fsEdit, fsComboBox");
  s.AddEnumSet("TColorDialogOptions", "cdFullOpen, cdPreventFullOpen, cdShowHelp,cdSolidColor, cdAnyColor");
  s.AddEnumSet("TFontDialogOptions",
               "fdAnsiOnly, fdTrueTypeOnly, fdEffects,fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel, fdNoOEMFonts,"
               "fdNoSimulations, fdNoSizeSel, fdNoStyleSel,  fdNoVectorFonts,fdShowHelp, fdWysiwyg, fdLimitSize, "
               "fdScalableOnly, fdApplyButton");
  s.AddEnum("TFontDialogDevice", "fdScreen, fdPrinter, fdBoth");
  s.AddEnum("TPrintRange", "prAllPages, prSelection, prPageNums");
  s.AddEnumSet("TPrintDialogOptions", "poPrintToFile, poPageNums, poSelection,poWarning, poHelp, poDisablePrintToFile");
  // A script passes DlgType as its position in this list, and CallMethod uses that number as an
  // index into kDialogTypes, so the two lists must keep the same order.
  s.AddEnum("TMsgDlgType", "mtCustom, mtInformation, mtWarning, mtError, mtConfirmation");
  // The position here is the bit a script's set carries: mbNone is bit 0, mbOk bit 1, mbYes bit 3.
  // kButtons starts at mbOk and must follow this order.
  s.AddEnumSet("TMsgDlgButtons", "mbNone, mbOk, mbCancel, mbYes, mbNo, mbAbort, mbRetry, mbIgnore");

  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  // Kept in a field because CallMethod compares ClassType with it to recognize a dialog call.
  // Execute is declared on this class alone, and the classes below are registered under it without
  // methods of their own.
  FCommonDialog = FindClassInfo("TCommonDialog");
  if (TzkwClassVariable* c = s.AddClass(FCommonDialog, "TComponent")) c->AddMethod("function Execute: Boolean", call);
  s.AddClass(FindClassInfo("TOpenDialog"), "TCommonDialog");
  s.AddClass(FindClassInfo("TSaveDialog"), "TCommonDialog");
  // Under TCommonDialog, so that they have Execute, Free and ClassName.
  s.AddClass(FindClassInfo("TPrintDialog"), "TCommonDialog");
  s.AddClass(FindClassInfo("TPrinterSetupDialog"), "TCommonDialog");
  // CallMethod reads the arguments by their position in these declarations, counted from 0, and
  // compares the names in upper case, so a renamed function or a moved parameter needs the same
  // change there.
  for (const char* declaration :
       {"function MessageDlg(Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; HelpCtx: Longint): Integer",
        "function InputBox(ACaption, APrompt, ADefault: string): string",
        "function InputQuery(ACaption, APrompt: string; var Value: string): Boolean"})
    s.AddMethod(declaration, call, "ctOther", "");
}

// Instance is used only in the dialog branch; the free functions work from Caller alone. A name
// that no branch knows gives 0 rather than an error.
Variant TFunctions::CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                               TzkwMethodHelper& Caller) {
  if (ClassType == FCommonDialog) {
    if (MethodName == "EXECUTE") return Variant(zkwInstance<TCommonDialog>(Instance).Execute());
    return Variant(0);
  }
  auto text = [&Caller](int i) { return Caller.GetVParam(i).AsString(); };
  if (MethodName == "INPUTBOX") return Variant(InputBox(text(0), text(1), text(2)));
  if (MethodName == "INPUTQUERY") {
    // The prompt edits a local copy, which then goes back into the script's var parameter, index
    // 2. This happens whether or not the user confirmed, so the result has to be tested before the
    // value is used.
    std::string value = text(2);
    const bool confirmed = InputQuery(text(0), text(1), value);
    Caller.SetVParam(2, Variant(value));
    return Variant(confirmed);
  }
  if (MethodName == "MESSAGEDLG") {
    const int type = Caller.GetVParam(1).AsInteger();
    // Guards the array index below: 4 is still mtConfirmation, while 5 or a negative number raises
    // before any dialog appears.
    if (type < 0 || type >= static_cast<int>(std::size(kDialogTypes)))
      throw EArgumentOutOfRangeException(Format("Invalid message dialog type: %d", {type}));
    const unsigned bits = static_cast<unsigned>(Caller.GetVParam(2).AsInteger());
    TMsgDlgButtons buttons;
    // The mask starts at 2 to step over mbNone. For [mbYes, mbNo] the script sends 8 + 16 = 24:
    // index 2 tests 8 and adds mbYes, index 3 tests 16 and adds mbNo. [mbNone] is 1, matches
    // nothing and leaves the set empty.
    for (size_t bit = 0; bit < std::size(kButtons); ++bit)
      if ((bits & (2u << bit)) != 0) buttons.Include(kButtons[bit]);
    // A dialog without buttons could not be closed: it gets OK.
    if (buttons.Empty()) buttons = {mbOK};
    return Variant(MessageDlg(text(0), kDialogTypes[type], buttons));
  }
  return Variant(0);
}

}  // namespace zkw_idialogsrtti

// Publishes at once, so the class infos exist even before a script makes its first module.
void zkwStartDialogsRTTI() {
  PublishDialogsLibrary();
  zkwStartModule(zkwModuleClass<zkw_idialogsrtti::TFunctions>);
}

// Takes out only the module. The published classes stay, and a later start finds them already in
// place.
void zkwStopDialogsRTTI() { zkwStopModule(zkwModuleClass<zkw_idialogsrtti::TFunctions>); }

}  // namespace quil
