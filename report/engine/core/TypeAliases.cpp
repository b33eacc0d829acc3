/*
 * Holds two constant tables of enumerations with their older member names, builds a runtime type
 * for each entry, and adds or removes the older names as aliases of those types. The tables are
 * the single source: current names are cut from the older ones, so an alias and its member share a
 * position. The first lookup builds the types of both groups together, whichever group is asked
 * for, and keeps them. Registering goes through that same lookup, so the aliases land on the very
 * types that callers receive from it.
 */
#include "report/engine/core/TypeAliases.h"

#include <map>
#include <string>
#include <vector>

namespace quil {

namespace {

// Position carries the meaning: entry k of Aliases belongs to the member of ordinal k, and Newer
// counts on from there. Leaving out or moving an entry would make older names lead to other
// members.
struct TAliasedEnum {
  std::string_view Type;
  // The older names, member by member from the first.
  std::vector<std::string> Aliases;
  // Members after the last one with an older name.
  std::vector<std::string> Newer = {};
};

// A function-local static, made at the first call, so the table is ready even for a call during
// another unit's static initialisation.
const std::vector<TAliasedEnum>& BaseTypes() {
  static const std::vector<TAliasedEnum> types = {
      {"TCalloutPosition", {"cpTop", "cpLeft", "cpBottom", "cpRight"}},
      {"TCorner", {"crTopLeft", "crTopRight", "crBottomLeft", "crBottomRight"}},
      {"TCornerType", {"ctRound", "ctBevel", "ctInnerRound", "ctInnerLine"}},
      {"TSide", {"sdTop", "sdLeft", "sdBottom", "sdRight"}},
      {"TTextAlign", {"taCenter", "taLeading", "taTrailing"}},
      {"TTextTrimming", {"ttNone", "ttCharacter", "ttWord"}},
      {"TStyledSetting", {"ssFamily", "ssSize", "ssStyle", "ssFontColor", "ssOther"}},
      {"TMenuItemChange", {"mcEnabled", "mcVisible", "mcText", "mcShortcut", "mcChecked", "mcBitmap"}},
      {"TScreenOrientation", {"soPortrait", "soLandscape", "soInvertedPortrait", "soInvertedLandscape"}},
      {"TFormStyle", {"fsNormal", "fsPopup", "fsStayOnTop"}},
      {"TAlignLayout",
       {"alNone",       "alTop",       "alLeft",   "alRight",    "alBottom",  "alMostTop",    "alMostBottom",
        "alMostLeft",   "alMostRight", "alClient", "alContents", "alCenter",  "alVertCenter", "alHorzCenter",
        "alHorizontal", "alVertical",  "alScale",  "alFit",      "alFitLeft", "alFitRight"}},
      {"TGradientStyle", {"gsLinear", "gsRadial"}},
      // The sixth kind came after the prefixes went.
      {"TBrushKind", {"bkNone", "bkSolid", "bkGradient", "bkBitmap", "bkResource"}, {"Grab"}},
      {"TStrokeCap", {"scFlat", "scRound"}},
      {"TStrokeJoin", {"sjMiter", "sjRound", "sjBevel"}},
      {"TStrokeDash", {"sdSolid", "sdDash", "sdDot", "sdDashDot", "sdDashDotDot", "sdCustom"}},
      {"TMapAccess", {"maRead", "maWrite", "maReadWrite"}},
      {"TFillTextFlag", {"ftRightToLeft"}},
      {"TOrientation", {"orHorizontal", "orVertical"}},
      {"TPlacement",
       {"plBottom", "plTop", "plLeft", "plRight", "plCenter", "plBottomCenter", "plTopCenter", "plLeftCenter",
        "plRightCenter", "plAbsolute", "plMouse", "plMouseCenter"}},
      {"TVirtualKeyboardType",
       {"vktDefault", "vktNumbersAndPunctuation", "vktNumberPad", "vktPhonePad", "vktAlphabet", "vktURL",
        "vktNamePhonePad", "vktEmailAddress"}},
      {"TReturnKeyType", {"rktDefault", "rktDone", "rktGo", "rktNext", "rktSearch"}},
      {"TVirtualKeyboardState", {"vksAutoShow", "vksVisible", "vksError", "vksTransient"}},
      {"TFlowDirection", {"fdLeftToRight", "fdRightToLeft"}},
  };
  return types;
}

const std::vector<TAliasedEnum>& FormTypes() {
  static const std::vector<TAliasedEnum> types = {
      {"TFmxFormBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsToolWindow", "bsSizeToolWin"}},
      {"TFormPosition",
       {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter",
        "poMainFormCenter", "poOwnerFormCenter"}},
      {"TFmxFormState",
       {"fsRecreating", "fsModal", "fsReleased", "fsInDesigner", "fsWasNotShown", "fsShowing", "fsUpdateBorder",
        "fsActivation"}},
  };
  return types;
}

// The current name is the older one without its lower-case prefix.
std::string CurrentName(std::string_view Alias) {
  // For "vktURL" the scan skips v, k and t and leaves "URL". It stops at the first character
  // outside a to z, so an alias wholly in lower case would give an empty member name.
  size_t i = 0;
  while (i < Alias.size() && Alias[i] >= 'a' && Alias[i] <= 'z') ++i;
  return std::string(Alias.substr(i));
}

// Each enumeration's type, made once.
const std::map<std::string, PTypeInfo, std::less<>>& Types() {
  static const std::map<std::string, PTypeInfo, std::less<>> types = [] {
    std::map<std::string, PTypeInfo, std::less<>> made;
    for (const auto* group : {&BaseTypes(), &FormTypes()}) {
      for (const TAliasedEnum& e : *group) {
        std::vector<std::string> names;
        for (const std::string& alias : e.Aliases) names.push_back(CurrentName(alias));
        // TBrushKind's five older names give None to Resource at positions 0 to 4; Grab then lands
        // at 5.
        names.insert(names.end(), e.Newer.begin(), e.Newer.end());
        // Type names must be unique across both groups: emplace keeps the first entry under a name
        // and drops a later one with its member list.
        made.emplace(std::string(e.Type), EnumType(std::string(e.Type), std::move(names)));
      }
    }
    return made;
  }();
  return types;
}

void Register(const std::vector<TAliasedEnum>& Group) {
  // The lookup cannot give null here, because Types is built from the same tables. Newer is not
  // passed on, as those members have no older name.
  for (const TAliasedEnum& e : Group) AddEnumElementAliases(qdyFrameworkEnumType(e.Type), e.Aliases, 0);
}

void Unregister(const std::vector<TAliasedEnum>& Group) {
  for (const TAliasedEnum& e : Group) RemoveEnumElementAliases(qdyFrameworkEnumType(e.Type));
}

}  // namespace

PTypeInfo qdyFrameworkEnumType(std::string_view Name) {
  const auto& types = Types();
  // The map's std::less<> lets find take the view without building a string. The match is exact,
  // letter case included.
  const auto it = types.find(Name);
  return it == types.end() ? nullptr : it->second;
}

void qdyRegisterBaseTypeAliases() { Register(BaseTypes()); }
void qdyUnregisterBaseTypeAliases() { Unregister(BaseTypes()); }
void qdyRegisterFormTypeAliases() { Register(FormTypes()); }
void qdyUnregisterFormTypeAliases() { Unregister(FormTypes()); }

}  // namespace quil
