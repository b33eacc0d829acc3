// The designer's registries: object classes with their categories, the
// lookup of property editors, export filters, and the editors' texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FormatSettings.h"
#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/core/ReportFont.h"
#include "report/engine/model/DesignRegistries.h"
#include "tests/common/Errors.h"
#include "tests/report/engine/model/TestObjects.h"

namespace quil::test {
namespace {

// Stand-ins published under the names the registry sorts by.
class TqdzTestDataSet : public TqdzComponent {};
class TqdzTestDialogControl : public TqdzComponent {};
// Several fields share one C++ type on purpose: three are int32_t and three are double. Only the
// type name published with each property lets the registry pick different editors for them.
class TqdzTestEditorTarget : public TPersistent {
public:
  int32_t Color = 0;
  int32_t ModalResult = 0;
  int32_t Cursor = 0;
  double When = 0;
  double Day = 0;
  double Hour = 0;
  std::string Caption;
};

// The initializer exists for its side effect: it runs during static initialization, so the classes
// can be found by name once the tests start. The second argument names the parent class, from
// which the registry derives the kind of an entry.
const bool kPublished = [] {
  PublishedClass<TqdzTestDataSet>("TqdzTestDataSet", "TqdzDataSet");
  PublishedClass<TqdzTestDialogControl>("TqdzTestDialogControl", "TqdzDialogControl");
  PublishedClass<TqdzTestEditorTarget>("TqdzTestEditorTarget", "TPersistent")
      .Property("Color", &TqdzTestEditorTarget::Color)
      .Type(IntegerType("TAlphaColor"))
      .Property("ModalResult", &TqdzTestEditorTarget::ModalResult)
      .Type(IntegerType("TModalResult"))
      .Property("Cursor", &TqdzTestEditorTarget::Cursor)
      .Type(IntegerType("TCursor"))
      .Property("When", &TqdzTestEditorTarget::When)
      .Type(DateTimeType())
      .Property("Day", &TqdzTestEditorTarget::Day)
      .Type(DateType())
      .Property("Hour", &TqdzTestEditorTarget::Hour)
      .Type(TimeType())
      .Property("Caption", &TqdzTestEditorTarget::Caption);
  return true;
}();

TEST(ObjectRegistry, AClassIsRegisteredOncePerFlags) {
  TqdzObjectCollection objects;
  const TClassInfo* memo = FindClassInfo("TqdzTestMemoView");
  ASSERT_NE(memo, nullptr);
  objects.RegisterObject(memo, nullptr);
  // Same class and same flags 0 as the entry before, so nothing is added and the count stays 1,
  // even though this call brings a hint.
  objects.RegisterObject1(memo, nullptr, "hint", "", 0);
  EXPECT_EQ(objects.Count(), 1);
  // Different flags make a second entry for the same class, with its own hint and image index.
  objects.RegisterObject1(memo, nullptr, "hint", "", 2, 7);
  ASSERT_EQ(objects.Count(), 2);
  EXPECT_EQ(objects.Items(1)->Flags, 2);
  EXPECT_EQ(objects.Items(1)->ButtonImageIndex, 7);
  EXPECT_EQ(objects.Items(1)->ButtonHint, "hint");
  // Category entries have no class, and are never taken for one another.
  objects.RegisterCategory("Other", nullptr, 3, "h");
  objects.RegisterCategory("Other", nullptr, 3, "h");
  EXPECT_EQ(objects.Count(), 4);
  EXPECT_EQ(objects.Items(2)->ClassRef, nullptr);
  EXPECT_TRUE(objects.Items(2)->Category.Empty());
  // Unregistering goes by class and removes both memo entries, whatever their flags. The two
  // category entries have no class and stay, so 4 becomes 2.
  objects.Unregister(memo);
  EXPECT_EQ(objects.Count(), 2);
}

TEST(ObjectRegistry, ClassesWithoutCategoryGetTheirKinds) {
  TqdzObjectCollection objects;
  // These three calls pass no category, so the kind follows from the ancestor: a dataset, a dialog
  // control, and anything else as a report object.
  objects.RegisterObject(FindClassInfo("TqdzTestDataSet"), nullptr);
  objects.RegisterObject(FindClassInfo("TqdzTestDialogControl"), nullptr);
  objects.RegisterObject(FindClassInfo("TqdzTestMemoView"), nullptr);
  // A category given explicitly is kept as it is; the ancestor is not consulted and ctReport is
  // not added.
  objects.RegisterObject1(FindClassInfo("TqdzTestView"), nullptr, "", "", 0, -1, {ctDMP});
  EXPECT_EQ(objects.Items(0)->Category, TqdzObjectCategories{ctData});
  EXPECT_EQ(objects.Items(1)->Category, TqdzObjectCategories{ctDialog});
  EXPECT_EQ(objects.Items(2)->Category, TqdzObjectCategories{ctReport});
  EXPECT_EQ(objects.Items(3)->Category, TqdzObjectCategories{ctDMP});
  // The global accessor returns one shared collection, so an entry registered through it is seen
  // by later callers.
  EXPECT_EQ(&qdzObjects(), &qdzObjects());
}

TEST(PropertyEditors, TheStartUpEditorsAreFound) {
  // This is the program's shared collection, already filled at start-up. The test only reads it,
  // since a change would carry over to other tests.
  TqdzPropertyEditorCollection& editors = qdzPropertyEditors();
  ASSERT_GE(editors.Count(), 8);
  TqdzTestView view;
  // An editor class is a pointer to a factory function, so editors are told apart by comparing
  // those addresses. A lookup that finds nothing gives -1, which becomes nullptr here.
  const auto editorOf = [&](const TObject& object, std::string_view name) {
    const TPropInfo* prop = GetPropInfo(object, name);
    EXPECT_NE(prop, nullptr) << name;
    const int index = editors.GetPropertyEditor(prop->PropType, &object, name);
    return index < 0 ? nullptr : editors.Items(index)->EditorClass;
  };
  EXPECT_EQ(editorOf(view, "Name"), qdzMakePropertyEditor<TqdzNameProperty>);
  EXPECT_EQ(editorOf(view, "Color"), qdzMakePropertyEditor<TqdzColorProperty>);
  TqdzTestFrameLine line;
  EXPECT_EQ(editorOf(line, "Color"), qdzMakePropertyEditor<TqdzColorProperty>);
  TqdzFont font;
  // Name of a font and Name of a view are looked up under the same property name but get different
  // editors, so the class of the object takes part in the choice.
  EXPECT_EQ(editorOf(font, "Name"), qdzMakePropertyEditor<TqdzFontNameProperty>);
  EXPECT_EQ(editorOf(font, "Color"), qdzMakePropertyEditor<TqdzColorProperty>);
  TqdzTestEditorTarget target;
  EXPECT_EQ(editorOf(target, "ModalResult"), qdzMakePropertyEditor<TqdzModalResultProperty>);
  EXPECT_EQ(editorOf(target, "Cursor"), qdzMakePropertyEditor<TqdzCursorProperty>);
  EXPECT_EQ(editorOf(target, "When"), qdzMakePropertyEditor<TqdzDateTimeProperty>);
  EXPECT_EQ(editorOf(target, "Day"), qdzMakePropertyEditor<TqdzDateProperty>);
  EXPECT_EQ(editorOf(target, "Hour"), qdzMakePropertyEditor<TqdzTimeProperty>);
  // A plain string property has no registered editor, and the lookup says so instead of falling
  // back to a string editor.
  EXPECT_EQ(editorOf(target, "Caption"), nullptr);
  // A string property named Name of any other class is no font name.
  EXPECT_EQ(editors.GetPropertyEditor(StringType(), &view, "Name"), -1);
}

TEST(PropertyEditors, LookupRules) {
  TqdzPropertyEditorCollection editors;
  // The editors are only markers here; none is created. Note that general2 and events are the same
  // factory and therefore the same pointer, which matters for the UnRegister at the end.
  const TqdzPropertyEditorClass general1 = qdzMakePropertyEditor<TqdzIntegerProperty>;
  const TqdzPropertyEditorClass general2 = qdzMakePropertyEditor<TqdzStringProperty>;
  const TqdzPropertyEditorClass named = qdzMakePropertyEditor<TqdzNameProperty>;
  const TqdzPropertyEditorClass byClass = qdzMakePropertyEditor<TqdzColorProperty>;
  const TqdzPropertyEditorClass events = qdzMakePropertyEditor<TqdzStringProperty>;
  // The indexes expected below are the order of these calls: 0 and 1 are general, 2 is bound to a
  // name, 3 to a class and a name.
  editors.Register(IntegerType("TWidth"), nullptr, general1, "");
  editors.Register(IntegerType("TWidth"), nullptr, general2, "");
  editors.Register(IntegerType("TWidth"), nullptr, named, "Special");
  editors.Register(StringType(), FindClassInfo("TqdzTestView"), byClass, "special");
  TqdzTestView view;
  TqdzTestMemoView memo;
  TqdzTestPage page;
  // The earliest general item of the type.
  EXPECT_EQ(editors.GetPropertyEditor(IntegerType("TWidth"), &page, "Other"), 0);
  // An item for the class (or an ancestor of it) and the name wins,
  // whatever the type; the latest registered first.
  EXPECT_EQ(editors.GetPropertyEditor(IntegerType("TWidth"), &memo, "SPECIAL"), 3);
  // The page is no TqdzTestView, so item 3 is out and the item for the name alone wins over the
  // general ones.
  EXPECT_EQ(editors.GetPropertyEditor(IntegerType("TWidth"), &page, "Special"), 2);
  // Without a class match the type has to agree as well, so the name by itself is not enough.
  EXPECT_EQ(editors.GetPropertyEditor(IntegerType("Other"), &page, "Special"), -1);
  // Script events take the event editor, -1 before there is one.
  EXPECT_EQ(editors.GetPropertyEditor(qdzNotifyEventType(), &view, "OnBeforePrint"), -1);
  // The event editor is an ordinary item at the end of the collection, index 4, whose position is
  // remembered separately.
  editors.RegisterEventEditor(events);
  EXPECT_EQ(editors.EventEditorItem(), 4);
  EXPECT_EQ(editors.GetPropertyEditor(qdzPreviewClickEventType(), &view, "OnPreviewClick"), 4);
  // "event" must end the name where it first appears.
  EXPECT_EQ(editors.GetPropertyEditor(StringType("TqdzEventOfEvent"), &view, "X"), -1);
  // This pointer matches two items, the general one at 1 and the event editor at 4, so five become
  // three. The remembered event index must be reset too, or it would point past the end.
  editors.UnRegister(general2);
  EXPECT_EQ(editors.Count(), 3);
  EXPECT_EQ(editors.EventEditorItem(), -1);
}

TEST(ExportFilters, RegisteredOnceUntilUnregistered) {
  TqdzExportFilterCollection filters;
  TComponent a;
  TComponent b;
  // A null filter is ignored and a filter already present is not added again, so four calls leave
  // two entries.
  filters.Register(nullptr);
  filters.Register(&a);
  filters.Register(&a);
  filters.Register(&b);
  EXPECT_EQ(filters.Count(), 2);
  filters.Unregister(&a);
  ASSERT_EQ(filters.Count(), 1);
  // The collection refers to the component that was registered; it makes no copy of it.
  EXPECT_EQ(filters.Items(0)->Filter, &b);
  EXPECT_EQ(&qdzExportFilters(), &qdzExportFilters());
}

// Builds an editor bound to a single property of one object. The editor works on that object
// directly, so the object must outlive it; the tests change a field and read it through the
// editor.
template <class E>
std::unique_ptr<TqdzPropertyEditor> EditorFor(TObject& Object, std::string_view Name) {
  auto editor = std::make_unique<E>(nullptr);
  editor->Add(&Object, GetPropInfo(Object, Name));
  return editor;
}

TEST(PropertyEditors, ModalResults) {
  TqdzTestEditorTarget target;
  auto editor = EditorFor<TqdzModalResultProperty>(target, "ModalResult");
  // Names exist for 0 to 14. Values on either side, 15 and -1, are shown as plain numbers so that
  // no value is lost from view.
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "mrNone"}, {1, "mrOk"}, {10, "mrTryAgain"}, {11, "mrContinue"}, {14, "mrYesToAll"}, {15, "15"}, {-1, "-1"}};
  for (const auto& [value, text] : cases) {
    target.ModalResult = value;
    EXPECT_EQ(editor->GetValue(), text);
  }
  // Input is tried as a name without regard to case, then as a number. Empty text means 0, 37 is
  // accepted although it has no name, and anything else raises.
  editor->SetValue("MROK");
  EXPECT_EQ(target.ModalResult, 1);
  editor->SetValue("mryestoall");
  EXPECT_EQ(target.ModalResult, 14);
  editor->SetValue("");
  EXPECT_EQ(target.ModalResult, 0);
  editor->SetValue("37");
  EXPECT_EQ(target.ModalResult, 37);
  EXPECT_EQ(MessageOf([&] { editor->SetValue("mrMaybe"); }), "'mrMaybe' is not a valid integer value");
  // One entry for each named value from 0 to 14.
  EXPECT_EQ(editor->Values().Count(), 15);
  EXPECT_EQ(editor->GetAttributes(), (TqdzPropertyAttributes{paValueList, paMultiSelect}));
  // Edit steps to the next value, the first after the last.
  target.ModalResult = 1;
  EXPECT_TRUE(editor->Edit());
  EXPECT_EQ(target.ModalResult, 2);
  // The last named value, so the step wraps round to 0.
  target.ModalResult = 14;
  EXPECT_TRUE(editor->Edit());
  EXPECT_EQ(target.ModalResult, 0);
}

TEST(PropertyEditors, ColoursCursorsAndTimes) {
  // Dates below are day first and depend on these settings; the scope puts the former ones back
  // when the test ends.
  const ScopedFormatSettings settings(TFormatSettings::PtBR());
  TqdzTestEditorTarget target;
  auto color = EditorFor<TqdzColorProperty>(target, "Color");
  // An opaque colour has its top bit set and exceeds the positive range of int32_t, hence the cast
  // to the published field's signed type.
  target.Color = static_cast<int32_t>(0xFFFF0000);
  EXPECT_EQ(color->GetValue(), "Red");
  // A colour without a name is shown as # and eight hex digits, alpha first.
  target.Color = 0x12345678;
  EXPECT_EQ(color->GetValue(), "#12345678");
  // Names are accepted with the "cla" prefix as well, though GetValue shows them without it, as in
  // "Red".
  color->SetValue("claBlue");
  EXPECT_EQ(target.Color, static_cast<int32_t>(0xFF0000FF));
  EXPECT_EQ(color->Values().Count(), static_cast<int>(NamedAlphaColors().size()));
  EXPECT_TRUE(color->GetAttributes().Contains(paOwnerDraw));

  auto cursor = EditorFor<TqdzCursorProperty>(target, "Cursor");
  target.Cursor = -22;
  EXPECT_EQ(cursor->GetValue(), "crSizeAll");
  target.Cursor = -99;
  EXPECT_EQ(cursor->GetValue(), "-99");
  cursor->SetValue("crhandpoint");
  EXPECT_EQ(target.Cursor, -21);
  // crSize is a second name for -22. It is understood on input, but reading back gives crSizeAll
  // and the value list does not offer it.
  cursor->SetValue("crSize");
  EXPECT_EQ(target.Cursor, -22);
  const TStringList& names = cursor->Values();
  EXPECT_EQ(names.Count(), 22);
  EXPECT_EQ(names[0], "crAppStart");  // sorted
  EXPECT_LT(names.IndexOf("crSize"), 0);

  auto when = EditorFor<TqdzDateTimeProperty>(target, "When");
  // Zero stands for no date and shows as empty text; setting empty text stores zero again.
  EXPECT_EQ(when->GetValue(), "");
  when->SetValue("25/12/2023 10:30:00");
  EXPECT_EQ(target.When, EncodeDateTime(2023, 12, 25, 10, 30, 0, 0));
  EXPECT_EQ(when->GetValue(), "25/12/2023 10:30:00");
  when->SetValue("");
  EXPECT_EQ(target.When, 0);
  auto day = EditorFor<TqdzDateProperty>(target, "Day");
  day->SetValue("01/02/2024");
  EXPECT_EQ(day->GetValue(), "01/02/2024");
  auto hour = EditorFor<TqdzTimeProperty>(target, "Hour");
  hour->SetValue("08:15:00");
  EXPECT_EQ(hour->GetValue(), "08:15:00");
}

TEST(PropertyEditors, TheBaseEditorAndItsDrawing) {
  TqdzTestEditorTarget a;
  TqdzTestEditorTarget b;
  TqdzStringProperty editor(nullptr);
  editor.Add(&a, GetPropInfo(a, "Caption"));
  // One editor can serve several objects: SetValue writes to both, while GetComponent answers with
  // the first one added.
  editor.Add(&b, GetPropInfo(b, "Caption"));
  editor.SetValue("both");
  EXPECT_EQ(a.Caption, "both");
  EXPECT_EQ(b.Caption, "both");
  EXPECT_EQ(editor.GetName(), "Caption");
  EXPECT_EQ(editor.GetComponent(), &a);
  // The target derives from TPersistent, not from TqdzComponent, so there is no component of that
  // kind to return.
  EXPECT_EQ(editor.GetfrComponent(), nullptr);
  EXPECT_FALSE(editor.Edit());
  EXPECT_EQ(editor.GetExtraLBSize(), 18);
  // No property was added to this editor, so it has nothing to read and answers with a fixed text.
  TqdzPropertyEditor plain(nullptr);
  EXPECT_EQ(plain.GetValue(), "(Unknown)");
  EXPECT_EQ(plain.GetAttributes(), TqdzPropertyAttributes{paMultiSelect});

  // A colour list item: white, the swatch of the named colour, the text.
  TqdzTestEditorTarget target;
  auto color = EditorFor<TqdzColorProperty>(target, "Color");
  const TStringList& values = color->Values();
  const int red = values.IndexOf("Red");
  ASSERT_GE(red, 0);
  // The canvas records the calls made on it instead of drawing, so the order and colours of the
  // painting can be compared.
  TRecordingCanvas canvas(200, 20);
  color->OnDrawLBItem(canvas, red, TRectF{0, 0, 200, 20});
  std::vector<std::pair<std::string, TAlphaColor>> calls;
  // Only operation, text and colour are kept, which leaves the comparison independent of
  // coordinates. The order counts: the white background comes first, since painted later it would
  // cover the text.
  for (const TRecordedCall& call : canvas.Calls) calls.emplace_back(call.Op + ":" + call.Text, call.Color);
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, TAlphaColor>>{{"FillPath:", 0xFFFFFFFF},
                                                                     {"FillText:Red", 0xFF000000},
                                                                     {"FillPath:", 0xFFFF0000},
                                                                     {"StrokePath:", 0xFF696969}}));
  // The text starts ItemHeight + 4 units in, one below the top.
  EXPECT_EQ(canvas.Calls[1].Origin.X, 20);
}

TEST(PropertyEditors, FontNamesAreTheInstalledFamilies) {
  TqdzFont font;
  auto editor = EditorFor<TqdzFontNameProperty>(font, "Name");
  TStringList families;
  FillFontsList(families);
  // The expected list comes from the same system at run time, so the test does not depend on which
  // fonts are installed.
  EXPECT_EQ(editor->Values().ToVector(), families.ToVector());
  EXPECT_EQ(editor->GetValue(), "Arial");
  editor->SetValue("Courier New");
  EXPECT_EQ(font.Name(), "Courier New");
}

}  // namespace
}  // namespace quil::test
