#include "report/engine/model/Pages.h"

#include "report/engine/core/ReportResources.h"

namespace quil {

namespace {

// The data page's size on every side.
constexpr double kDataPageSize = 1000;

template <class C>
PublishedClass<C>& FontAndVisible(PublishedClass<C>& Class) {
  return Class
      .Property(
          "Font", [](const C& c) { return c.Font(); }, [](C& c, TqdzFont* f) { c.SetFont(f); })
      .Type(ClassType("TqdzFont"))
      .Stored(&C::IsFontStored)
      .Property(
          "Visible", [](const C& c) { return c.Visible(); }, [](C& c, bool v) { c.SetVisible(v); })
      .Default(true);
}

bool RegisterPages() {
  PublishedClass<TqdzPage> page("TqdzPage", "TqdzComponent");
  FontAndVisible(page);
  PublishedClass<TqdzDataPage> dataPage("TqdzDataPage", "TqdzPage");
  FontAndVisible(dataPage)
      .Property(
          "Height", [](const TqdzDataPage& p) { return p.Height(); }, [](TqdzDataPage& p, double v) { p.SetHeight(v); })
      .Property(
          "Left", [](const TqdzDataPage& p) { return p.Left(); }, [](TqdzDataPage& p, double v) { p.SetLeft(v); })
      .Property(
          "Top", [](const TqdzDataPage& p) { return p.Top(); }, [](TqdzDataPage& p, double v) { p.SetTop(v); })
      .Property(
          "Width", [](const TqdzDataPage& p) { return p.Width(); }, [](TqdzDataPage& p, double v) { p.SetWidth(v); });
  return true;
}

const bool kPagesPublished = RegisterPages();

}  // namespace

TqdzPage::TqdzPage(TComponent* AOwner) : TqdzComponent(AOwner) { (void)kPagesPublished; }

TqdzDataPage::TqdzDataPage(TComponent* AOwner) : TqdzPage(AOwner) {
  SetWidth(kDataPageSize);
  SetHeight(kDataPageSize);
}

std::string TqdzDataPage::GetDescription() { return qdzResources().Get("obDataPage"); }

}  // namespace quil
