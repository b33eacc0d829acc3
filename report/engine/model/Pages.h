#pragma once
// Pages: the direct children of a report. A report page lays bands out on
// paper, a dialog page is a window, and the data page holds the report's
// non-visual data components.
#include <string>

#include "report/engine/model/ComponentTree.h"

namespace quil {

class TqdzPage : public TqdzComponent {
public:
  explicit TqdzPage(TComponent* AOwner = nullptr);
  bool IsPage() const override { return true; }
};

class TqdzDataPage : public TqdzPage {
public:
  // 1000 x 1000 units.
  explicit TqdzDataPage(TComponent* AOwner = nullptr);
  std::string GetDescription() override;
};

}  // namespace quil
