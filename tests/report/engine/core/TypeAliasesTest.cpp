// The older member names of the framework's enumerations: found while
// registered, never given back as names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/Properties.h"
#include "report/engine/core/TypeAliases.h"

namespace quil {
namespace {

// Checks the runtime type lookup for the framework's enumerations, by type name, by member name
// and by value. The first test registers two groups of aliases, tries samples from both, then
// takes the groups away one after the other to show which names stop resolving. The registrations
// outlive a single call, so it ends with both groups unregistered. The second test registers
// nothing and asks only that the listed types exist and have member names.
TEST(TypeAliases, OlderNamesFindTheMembers) {
  struct Case {
    std::string Type, Alias;
    int Value;
    std::string Name;
  };
  const std::vector<Case> cases = {
      {"TAlignLayout", "alClient", 9, "Client"},
      {"TAlignLayout", "alFitRight", 19, "FitRight"},
      {"TTextAlign", "taLeading", 1, "Leading"},
      {"TBrushKind", "bkResource", 4, "Resource"},
      {"TStrokeDash", "sdDashDotDot", 4, "DashDotDot"},
      {"TFillTextFlag", "ftRightToLeft", 0, "RightToLeft"},
      {"TVirtualKeyboardType", "vktURL", 5, "URL"},
      {"TPlacement", "plMouseCenter", 11, "MouseCenter"},
      {"TFmxFormBorderStyle", "bsSizeToolWin", 4, "SizeToolWin"},
      {"TFormPosition", "poOwnerFormCenter", 7, "OwnerFormCenter"},
      {"TFmxFormState", "fsActivation", 7, "Activation"},
  };
  // Aliases resolve only between these calls and the matching unregister calls below; without them
  // the alias lookups would give -1.
  qdyRegisterBaseTypeAliases();
  qdyRegisterFormTypeAliases();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Alias);
    const PTypeInfo type = qdyFrameworkEnumType(c.Type);
    // A fatal check, because the pointer is dereferenced on the next lines.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Name, c.Type);
    EXPECT_EQ(GetEnumValue(*type, c.Alias), c.Value);
    EXPECT_EQ(GetEnumValue(*type, c.Name), c.Value);
    // The way back gives the current name only: 9 in TAlignLayout yields "Client", though
    // "alClient" also finds 9.
    EXPECT_EQ(GetEnumName(*type, c.Value), c.Name);
  }
  // Names of one enumeration do not find members of another.
  EXPECT_EQ(GetEnumValue(*qdyFrameworkEnumType("TSide"), "crTopLeft"), -1);
  // The sixth brush kind has no older name.
  EXPECT_EQ(GetEnumName(*qdyFrameworkEnumType("TBrushKind"), 5), "Grab");
  // An unknown type name gives a null pointer, whereas an unknown member name gives -1.
  EXPECT_EQ(qdyFrameworkEnumType("TAlign"), nullptr);

  // The groups are independent: dropping the base one loses "alClient", while "poScreenCenter"
  // still finds 4 until the form group goes too.
  qdyUnregisterBaseTypeAliases();
  EXPECT_EQ(GetEnumValue(*qdyFrameworkEnumType("TAlignLayout"), "alClient"), -1);
  EXPECT_EQ(GetEnumValue(*qdyFrameworkEnumType("TFormPosition"), "poScreenCenter"), 4);
  qdyUnregisterFormTypeAliases();
  EXPECT_EQ(GetEnumValue(*qdyFrameworkEnumType("TFormPosition"), "poScreenCenter"), -1);
}

TEST(TypeAliases, EveryEnumerationOfBothGroups) {
  const std::vector<std::string> names = {
      "TCalloutPosition",     "TCorner",        "TCornerType",           "TSide",
      "TTextAlign",           "TTextTrimming",  "TStyledSetting",        "TMenuItemChange",
      "TScreenOrientation",   "TFormStyle",     "TAlignLayout",          "TGradientStyle",
      "TBrushKind",           "TStrokeCap",     "TStrokeJoin",           "TStrokeDash",
      "TMapAccess",           "TFillTextFlag",  "TOrientation",          "TPlacement",
      "TVirtualKeyboardType", "TReturnKeyType", "TVirtualKeyboardState", "TFlowDirection",
      "TFmxFormBorderStyle",  "TFormPosition",  "TFmxFormState"};
  EXPECT_EQ(names.size(), 27u);
  for (const std::string& name : names) {
    const PTypeInfo type = qdyFrameworkEnumType(name);
    ASSERT_NE(type, nullptr) << name;
    EXPECT_EQ(type->Kind, tkEnumeration) << name;
    EXPECT_FALSE(type->Names.empty()) << name;
  }
}

}  // namespace
}  // namespace quil
