#pragma once
// The report classes as scripts see them: the unit constants, the report's
// enumerations and sets, the report classes with the members their
// published properties do not give (dataset navigation, the component tree,
// the memo's text and value, the report's Calc, variables and stop flag, the
// engine and outline calls), the global variables as "qdzGlobalVariables",
// DayOf/MonthOf/YearOf, and IIF and the aggregates declared for listings
// (the report's own macro functions, added later to its script, answer
// them).
//
// The module goes into the list every script instantiates after the base
// classes, graphics and forms, whose classes it names as ancestors: the
// report program hands zkwStartReportRTTI and zkwStopReportRTTI to the
// libraries' start-up; a program without the libraries adds it alone.
#include <string>

#include "foundation/runtime/Component.h"
#include "report/script/Script.h"
#include "report/script/ScriptItems.h"

namespace quil {

// Report units per millimetre, centimetre, tenth of an inch and inch, and
// the character cell of dot-matrix reports: 96 units an inch.
inline constexpr double qdy01cm = 3.77953;
inline constexpr double qdy1cm = 37.7953;
inline constexpr double qdy01in = 9.6;
inline constexpr double qdy1in = 96;
inline constexpr double qdy1CharX = 9.6;
inline constexpr double qdy1CharY = 17;

// The module's marker component.
class TqdzClassRTTI : public TComponent {
public:
  using TComponent::TComponent;
};

namespace zkw_qdzclassrtti {

class TFunctions : public TzkwRTTIModule {
public:
  explicit TFunctions(TzkwScript* AScript);

  Variant CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                     TzkwMethodHelper& Caller);
  Variant GetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName);
  void SetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName, const Variant& Value);

private:
  Variant CallWideStrings(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallDataSet(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallComponent(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallCollection(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                         TzkwMethodHelper& Caller);
  Variant CallReport(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallEngine(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                     TzkwMethodHelper& Caller);
  Variant CallGlobal(const std::string& MethodName, TzkwMethodHelper& Caller);

  const TClassInfo* FWideStrings = nullptr;
  const TClassInfo* FDataSet = nullptr;
  const TClassInfo* FComponent = nullptr;
  const TClassInfo* FDialogControl = nullptr;
  const TClassInfo* FView = nullptr;
  const TClassInfo* FStretcheable = nullptr;
  const TClassInfo* FCustomMemoView = nullptr;
  const TClassInfo* FPictureView = nullptr;
  const TClassInfo* FBand = nullptr;
  const TClassInfo* FDialogPage = nullptr;
  const TClassInfo* FEngineOptions = nullptr;
  const TClassInfo* FVariables = nullptr;
  const TClassInfo* FStyles = nullptr;
  const TClassInfo* FArray = nullptr;
  const TClassInfo* FReport = nullptr;
  const TClassInfo* FCustomEngine = nullptr;
  const TClassInfo* FCustomOutline = nullptr;
};

}  // namespace zkw_qdzclassrtti

void zkwStartReportRTTI();
void zkwStopReportRTTI();

}  // namespace quil
