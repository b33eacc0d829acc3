/*
 * Publishes the properties of the test report objects so that the storage code can find the
 * classes by name and read and write their values. RegisterAll does this once, either during
 * static initialisation or from the first constructor that runs, whichever comes earlier. Pages
 * take the shared bounds, views add their own longer list to them, and bands and memo views name
 * the view as their parent instead of repeating it. The notes of a view are not a published
 * property and pass through DefineProperties.
 */
#include "tests/report/engine/model/TestObjects.h"

namespace quil::test {

// The argument has no name because its value is not used; its type alone selects this overload.
// The static local builds the type description once, so every call returns the same pointer.
PTypeInfo PublishedType(TqdzTestLineStyle) {
  static const PTypeInfo type = EnumType("TqdzTestLineStyle", {"lsSolid", "lsDash", "lsDot"});
  return type;
}

namespace {

// The bounds every test object publishes.
template <class C>
PublishedClass<C>& Bounds(PublishedClass<C>& Class) {
  // The getters and setters are wrapped in lambdas because the bounds are reached through methods,
  // not through data members. Returning the class lets a caller continue the same chain.
  return Class
      .Property(
          "Left", [](const C& c) { return c.Left(); }, [](C& c, double v) { c.SetLeft(v); })
      .Property(
          "Top", [](const C& c) { return c.Top(); }, [](C& c, double v) { c.SetTop(v); })
      .Property(
          "Width", [](const C& c) { return c.Width(); }, [](C& c, double v) { c.SetWidth(v); })
      .Property(
          "Height", [](const C& c) { return c.Height(); }, [](C& c, double v) { c.SetHeight(v); });
}

// Each Type, Default or Stored call applies to the Property just before it, so an entry must be
// moved together with the calls that follow it.
template <class C>
PublishedClass<C>& ViewProperties(PublishedClass<C>& Class) {
  // Frame and Lines have a getter only, returning the address of the member: the object inside the
  // view is filled in place and never replaced. Font has a setter, and IsFontStored decides
  // whether it is written.
  return Bounds(Class)
      .Property("Align", &C::Align)
      .Default(0)
      .Property(
          "Restrictions", [](const C& c) { return c.Restrictions(); }, [](C& c, unsigned v) { c.SetRestrictions(v); })
      .Type(qdzRestrictionsType())
      .Default(0)
      .Property(
          "Visible", [](const C& c) { return c.Visible(); }, [](C& c, bool v) { c.SetVisible(v); })
      .Default(true)
      .Property(
          "ParentFont", [](const C& c) { return c.ParentFont(); }, [](C& c, bool v) { c.SetParentFont(v); })
      .Default(true)
      .Property(
          "Font", [](const C& c) { return c.Font(); }, [](C& c, TqdzFont* f) { c.SetFont(f); })
      .Type(ClassType("TqdzFont"))
      .Stored(&C::IsFontStored)
      .Property("Frame", [](const C& c) { return &c.Frame; })
      .Type(ClassType("TqdzTestFrame"))
      .Property("Color", &C::Color)
      .Type(IntegerType("TAlphaColor"))
      .Default(0)
      .Property("Big", &C::Big)
      .Default(0)
      .Property("Ratio", &C::Ratio)
      .Property("Letter", &C::Letter)
      .Property("Data", &C::Data)
      .Property("Caption", &C::Caption)
      .Property("Lines", [](const C& c) { return &c.Lines; })
      .Type(ClassType("TStringList"))
      .Property("Link", &C::Link)
      .Type(ClassType("TqdzComponent"))
      .Property(
          "OnBeforePrint", [](const C& c) { return c.OnBeforePrint(); },
          [](C& c, std::string v) { c.SetOnBeforePrint(v); })
      .Type(qdzNotifyEventType());
}

bool RegisterAll() {
  // The initialiser of a static local runs once, so the many calls from constructors cost only a
  // check and cannot register a class twice.
  static const bool done = [] {
    // The constant 0xFF000000 is too large for a signed 32-bit integer, so it is cast to the
    // signed value with the same bits, -16777216, as the default.
    PublishedClass<TqdzTestFrameLine>("TqdzTestFrameLine", "TPersistent")
        .Property("Color", &TqdzTestFrameLine::Color)
        .Type(IntegerType("TAlphaColor"))
        .Default(static_cast<int32_t>(0xFF000000))
        .Property("Style", &TqdzTestFrameLine::Style)
        .Default(0);
    PublishedClass<TqdzTestFrame>("TqdzTestFrame", "TPersistent")
        .Property("Width", &TqdzTestFrame::Width)
        .Property("TopLine", [](const TqdzTestFrame& f) { return &f.TopLine; })
        .Type(ClassType("TqdzTestFrameLine"));
    PublishedClass<TqdzTestReport>("TqdzTestReport", "TqdzComponent").Property("Version", &TqdzTestReport::Version);
    // Needs a name, unlike the registrations above, because Bounds takes a non-const reference and
    // a temporary cannot bind to one.
    PublishedClass<TqdzTestPage> page("TqdzTestPage", "TqdzComponent");
    Bounds(page);
    PublishedClass<TqdzTestDialogPage> dialogPage("TqdzTestDialogPage", "TqdzComponent");
    Bounds(dialogPage);
    PublishedClass<TqdzTestView> view("TqdzTestView", "TqdzReportComponent");
    ViewProperties(view);
    // No properties are listed here or for the null band: the parent's name is what connects them
    // to those of the view.
    PublishedClass<TqdzTestBand>("TqdzTestBand", "TqdzTestView");
    PublishedClass<TqdzTestNullBand>("TqdzTestNullBand", "TqdzTestBand");
    PublishedClass<TqdzTestMemoView>("TqdzTestMemoView", "TqdzTestView")
        .Property("AutoWidth", &TqdzTestMemoView::AutoWidth)
        .Default(false);
    return true;
  }();
  return done;
}

// Published before any test asks for the classes by name.
const bool kRegistered = RegisterAll();

}  // namespace

// The call in the constructors covers an object built by another file's static initialiser before
// this file's own has run.
TqdzTestFrameLine::TqdzTestFrameLine() { RegisterAll(); }
TqdzTestFrame::TqdzTestFrame() { RegisterAll(); }
TqdzTestReport::TqdzTestReport(TComponent* AOwner) : TqdzComponent(AOwner) {
  RegisterAll();
  // Duplicates are ignored only in a sorted list, so both settings are needed. The same message
  // added twice counts as one error, and messages come out in sorted order, not in order of
  // arrival.
  Errors.SetSorted(true);
  Errors.SetDuplicates(dupIgnore);
}
TqdzTestPage::TqdzTestPage(TComponent* AOwner) : TqdzComponent(AOwner) { RegisterAll(); }
TqdzTestDialogPage::TqdzTestDialogPage(TComponent* AOwner) : TqdzComponent(AOwner) { RegisterAll(); }
TqdzTestView::TqdzTestView(TComponent* AOwner) : TqdzReportComponent(AOwner) { RegisterAll(); }
// The classes derived from the view need no call of their own, since the view's constructor runs
// first and makes it.
TqdzTestBand::TqdzTestBand(TComponent* AOwner) : TqdzTestView(AOwner) {}
TqdzTestNullBand::TqdzTestNullBand(TComponent* AOwner) : TqdzTestBand(AOwner) {}
TqdzTestMemoView::TqdzTestMemoView(TComponent* AOwner) : TqdzTestView(AOwner) {}

// Stores the notes as a list of strings. The last argument tells the filer whether there is
// anything to write, so a view without notes leaves no entry. Both lambdas use this view, which
// must therefore be alive while the filer calls them.
void TqdzTestView::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "Notes",
      [this](TReader& Reader) {
        // Clearing first makes a load replace the notes instead of adding to those already
        // present.
        Notes.clear();
        Reader.ReadListBegin();
        while (!Reader.EndOfList()) Notes.push_back(Reader.ReadString());
        Reader.ReadListEnd();
      },
      [this](TWriter& Writer) {
        // The calls mirror those of the reader. The closing mark is what ends the reader's loop,
        // as no count is written.
        Writer.WriteListBegin();
        for (const std::string& note : Notes) Writer.WriteString(note);
        Writer.WriteListEnd();
      },
      !Notes.empty());
}

}  // namespace quil::test
