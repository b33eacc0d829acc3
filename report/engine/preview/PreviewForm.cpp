/*
 * Builds the preview window around a preview control: tool bar on top, the control in the middle,
 * status line below, plus a right-button menu, an export menu and a hint callout. The constructor
 * creates the widgets and binds buttons, menu entries and edit boxes to calls on the control; Init
 * then fits the window to the report's options and to the registered export filters. Commands run
 * downward into the control, which reports back through the host interface and the handlers set
 * here, and those update captions, zoom text and enabled states. Both sides share the control's
 * running state: it decides which commands are enabled, whether the window may close and what the
 * cancel button does.
 */
#include "report/engine/preview/PreviewForm.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "platform/ui/Graphics.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/preview/PreviewWidgets.h"

namespace quil {

namespace {

constexpr int kToolBarHeight = 31;
constexpr int kStatusBarHeight = 24;
// The hint callout's pointer.
constexpr int kCalloutLength = 11;

std::string Msg(const char* Name) { return qdzResources().Get(Name); }

QString QText(const std::string& Text) { return QString::fromStdString(Text); }

// The bitmap's pixels come as one row-major array, so the pixel at x 3, y 2 of a 16 wide image is
// element 2 * 16 + 3 = 35. They are copied one by one into a 32-bit image with alpha, which keeps
// transparent parts transparent in the menus.
QIcon IconOf(const TBitmap& Bitmap) {
  QImage image(Bitmap.Width(), Bitmap.Height(), QImage::Format_ARGB32);
  const std::vector<TAlphaColor> pixels = Bitmap.Pixels();
  for (int y = 0; y < Bitmap.Height(); ++y)
    for (int x = 0; x < Bitmap.Width(); ++x) image.setPixel(x, y, pixels[static_cast<size_t>(y * Bitmap.Width() + x)]);
  return QIcon(QPixmap::fromImage(image));
}

// A control of the UI layer over a widget made elsewhere: it places the
// widget among the form's aligned children and frees it with itself.
class TWidgetControl : public TControl {
public:
  TWidgetControl(TControl& Parent, QWidget* Widget) : TControl(&Parent, Widget) {}
};

}  // namespace

// The window's client area: it takes the keys nothing inside wanted and
// the right button released over the window.
class TqdzPreviewForm::TClient : public QWidget {
public:
  explicit TClient(TqdzPreviewForm& Form) : FForm(Form) {}

protected:
  void keyPressEvent(QKeyEvent* Event) override {
    switch (Event->key()) {
      case Qt::Key_Escape:
        // Full screen is left first, as a double click leaves it: the
        // window's tool bar, with its close button, comes back.
        CallHandler([this] {
          if (FForm.FullScreen)
            FForm.SwitchToFullScreen();
          else
            FForm.CancelBClick();
        });
        return;
      case Qt::Key_F11:
        CallHandler([this] { FForm.SwitchToFullScreen(); });
        return;
      case Qt::Key_F1:
        (void)qdzResources().Help(static_cast<TForm&>(FForm));
        return;
      default:
        // The base class ignores the event, so that Qt can offer the key to the parent widget.
        QWidget::keyPressEvent(Event);
    }
  }

  void mouseReleaseEvent(QMouseEvent* Event) override {
    if (Event->button() == Qt::RightButton)
      CallHandler([&] { FForm.PopupRightMenu(Event->position().x(), Event->position().y()); });
    // The base class gets the release as well, whichever button it was.
    QWidget::mouseReleaseEvent(Event);
  }

private:
  TqdzPreviewForm& FForm;
};

// Creates every widget first and binds the commands afterwards, since the bindings need the
// buttons, the menu entries and the control. Nothing here depends on a report; what does is left
// to Init.
TqdzPreviewForm::TqdzPreviewForm() {
  SetCaption(qdzGet(100));
  TForm::SetPosition(TFormPosition::ScreenCenter);
  SetClientWidth(803);
  SetClientHeight(584);

  FClient = new TClient(*this);
  // Takes over the client widget, so FClient itself is a plain pointer that nothing here deletes.
  // The widgets parented to it go with it.
  FClientControl = std::make_unique<TWidgetControl>(*this, FClient);
  FClientControl->SetAlign(TAlignLayout::Client);
  auto* layout = new QVBoxLayout(FClient);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  ToolBar = new QWidget(FClient);
  ToolBar->setFixedHeight(kToolBarHeight);
  layout->addWidget(ToolBar);

  // In the order the window's controls are declared: the gaps of hidden
  // ones close in that order.
  OpenB = ToolButton(31, "104", 0, 1);
  SaveB = ToolButton(57, "106", 0, 2);
  PrintB = ToolButton(5, "102", 19, 5);
  ExportB = ToolButton(83, "108", 17, 9);
  PageSettingsB = ToolButton(330, "121", 19, 4);
  FirstB = ToolButton(390, "135", 18, 5);
  PriorB = ToolButton(416, "137", 18, 6);
  PageE = new QLineEdit(ToolBar);
  PageE->setGeometry(443, 4, 49, 22);
  // ToolButton and Separator enter their widgets in this list themselves; a widget made by hand
  // has to be added here, or CloseGaps would neither move it nor close the gap it leaves.
  FToolBarChildren.push_back(PageE);
  NextB = ToolButton(494, "139", 18, 7);
  LastB = ToolButton(520, "141", 18, 8);
  DesignerB = ToolButton(356, "133", 19, 8);
  CancelB = new QPushButton(QText(Msg("clClose")), ToolBar);
  CancelB->setFlat(true);
  CancelB->setGeometry(568, 4, 68, 23);
  FToolBarChildren.push_back(CancelB);
  FullScreenBtn = ToolButton(244, "150", 19, 9);
  OutlineB = ToolButton(278, "129", 19, 6);
  ThumbB = ToolButton(304, "131", 7, 8);
  Line1 = Separator(111);
  PageWidthB = ToolButton(192, "zmPageWidth", 23, 5);
  WholePageB = ToolButton(218, "zmWholePage", 23, 6);
  Line2 = Separator(272);
  Line3 = Separator(384);
  ZoomCB = new QComboBox(ToolBar);
  ZoomCB->setEditable(true);
  ZoomCB->setGeometry(116, 4, 69, 22);
  // Filled before editTextChanged is connected further down: the first item of an empty box
  // becomes its text, which would otherwise set a zoom of 25% at once.
  ZoomCB->addItems({"25%", "50%", "75%", "100%", "150%", "200%", "300%"});
  FToolBarChildren.push_back(ZoomCB);

  StatusBar = new QWidget(FClient);
  StatusBar->setFixedHeight(kStatusBarHeight);
  Panel0 = new QLabel(StatusBar);
  Panel0->setGeometry(0, 0, 249, kStatusBarHeight);
  Panel1 = new QLabel(StatusBar);
  Panel1->setGeometry(249, 0, 265, kStatusBarHeight);
  Panel2 = new QLabel(StatusBar);
  // The three panels stand edge to edge: 0 to 249, 249 to 514 and 514 to 787.
  Panel2->setGeometry(249 + 265, 0, 273, kStatusBarHeight);

  ExportPopup = new QMenu(FClient);
  HiddenMenu = new QMenu(FClient);
  Showtemplate1 = HiddenMenu->addAction(QString());
  RightMenu = new QMenu(FClient);
  CollapseMI = RightMenu->addAction(QText(qdzGet(601)));
  ExpandMI = RightMenu->addAction(QText(qdzGet(600)));
  N1 = RightMenu->addSeparator();
  // Makes the menu entry for a tool button from the button's own hint and picture, so the button
  // must exist already. Only text and icon are taken over; the command is bound separately below.
  const auto twin = [this](TqdzToolButton* Button) {
    QAction* action = RightMenu->addAction(QText(Button->Hint));
    action->setIcon(IconOf(Button->Bitmap()));
    return action;
  };
  OpenMI = twin(OpenB);
  SaveMI = twin(SaveB);
  PrintMI = twin(PrintB);
  // The export filters are listed twice, in this submenu of the right-button menu and in
  // ExportPopup under the tool button. Init fills both.
  ExportMenu = new QMenu(QText(ExportB->Hint), FClient);
  ExportMenu->setIcon(IconOf(ExportB->Bitmap()));
  ExportMI = RightMenu->addMenu(ExportMenu);
  ExportPDFMI = RightMenu->addAction(QText(qdzGet(151)));
  ExportMailMI = RightMenu->addAction(QText(qdzGet(152)));
  ExportMailMI->setVisible(false);
  FindMI = RightMenu->addAction(QText(qdzGet(110)));
  FullScrMI = twin(FullScreenBtn);
  ZoomInMI = RightMenu->addAction(QText(qdzGet(125)));
  ZoomOutMI = RightMenu->addAction(QText(qdzGet(127)));

  // Not part of the layout: it floats over the other children at the place ShowButtonHint works
  // out, and has to be raised to be seen above them.
  HintPanel = new QLabel(FClient);
  HintPanel->setFrameShape(QFrame::Box);
  HintPanel->setAutoFillBackground(true);
  HintPanel->setAlignment(Qt::AlignCenter);
  HintPanel->setWordWrap(true);
  HintPanel->resize(97, 45);
  HintPanel->setVisible(false);

  std::unique_ptr<TqdzPreviewControl> preview = qdzNewPreviewControl();
  // The smart pointer gives the control up, because its widget gets a Qt parent on the next line
  // and the destructor deletes it explicitly.
  Preview = preview.release();
  Preview->Widget()->setParent(FClient);
  // Position 1 is just below the tool bar, and the stretch of 1 gives the control all the height
  // that the two fixed-height bars leave.
  layout->insertWidget(1, Preview->Widget(), 1);
  layout->addWidget(StatusBar);
  // From here on the control can call back into the window, and those calls use the tool buttons,
  // the zoom box, the panels and Preview itself, so all of these have to be set before.
  Preview->SetHost(this);
  Preview->OnPageChangedHandler = [this](int PageNo) { OnPageChanged(PageNo); };
  Preview->OnDblClickHandler = [this] { PreviewDblClick(); };
  Preview->OnWorkspaceMouseUp = [this](bool Right, double X, double Y) {
    if (!Right) return;
    // The point arrives relative to the control, while PopupRightMenu expects one relative to the
    // client area.
    const QPointF p = Preview->Widget()->mapTo(FClient, QPointF(X, Y));
    PopupRightMenu(p.x(), p.y());
  };
  // The window takes the wheel over the pages: scrolling, or zooming with
  // Ctrl held.
  Preview->OnMouseWheelHandler = [this](int Delta, bool Horizontal, bool Ctrl) {
    CallHandler([&] { Preview->MouseWheelScroll(Delta, Horizontal, Ctrl); });
  };

  // Commands, each kept from letting an error out of its Qt handler.
  const auto onClick = [](TqdzToolButton* Button, std::function<void()> Command) {
    Button->OnClick = [Command] { CallHandler(Command); };
  };
  const auto onAction = [this](QAction* Action, std::function<void()> Command) {
    // FClient is the context object, so Qt drops the connection when the client area is destroyed
    // and no command runs on a dead window.
    QObject::connect(Action, &QAction::triggered, FClient, [Command] { CallHandler(Command); });
  };
  const auto print = [this] { Preview->Print(); };
  const auto open = [this] {
    Preview->LoadFromFile();
    const std::string name = Preview->ReportName();
    // The caption is read after loading, so it follows the report now shown and falls back to the
    // general title when the name is empty.
    SetCaption(name.empty() ? qdzGet(100) : name);
  };
  const auto save = [this] { Preview->SaveToFile(); };
  const auto fullScreen = [this] { SwitchToFullScreen(); };
  onClick(PrintB, print);
  onAction(PrintMI, print);
  onClick(OpenB, open);
  onAction(OpenMI, open);
  onClick(SaveB, save);
  onAction(SaveMI, save);
  onClick(FullScreenBtn, fullScreen);
  onAction(FullScrMI, fullScreen);
  // Steps of a quarter: from 100% to 125% or 75%. The control keeps the result in its own range,
  // so zooming out at 25% asks for 0 and stays at 25%.
  onAction(ZoomInMI, [this] { Preview->SetZoom(Preview->Zoom() + 0.25); });
  onAction(ZoomOutMI, [this] { Preview->SetZoom(Preview->Zoom() - 0.25); });
  onClick(PageWidthB, [this] { Preview->SetZoomMode(zmPageWidth); });
  onClick(WholePageB, [this] { Preview->SetZoomMode(zmWholePage); });
  onClick(FirstB, [this] { Preview->First(); });
  onClick(PriorB, [this] { Preview->Prior(); });
  onClick(NextB, [this] { Preview->Next(); });
  onClick(LastB, [this] { Preview->Last(); });
  onClick(PageSettingsB, [this] { Preview->PageSetupDlg(); });
  onClick(DesignerB, [this] { Preview->Edit(); });
  onClick(OutlineB, [this] { Preview->SetOutlineVisible(!Preview->OutlineVisible()); });
  onClick(ThumbB, [this] { Preview->SetThumbnailVisible(!Preview->ThumbnailVisible()); });
  onClick(ExportB, [this] {
    // Opens only while the menu holds exactly as many entries as Init counted, with its corner at
    // the button's lower left.
    if (static_cast<uint32_t>(ExportPopup->actions().size()) == PopUpExporttemsCount)
      ExportPopup->popup(ExportB->mapToGlobal(QPoint(0, ExportB->height())));
  });
  onAction(ExportPDFMI, [this] {
    // A negative index stands for no such filter, and the entry then does nothing.
    if (PDFExport >= 0) Preview->ExportByIndex(PDFExport);
  });
  onAction(ExportMailMI, [this] {
    if (EmailExport >= 0) Preview->ExportByIndex(EmailExport);
  });
  onAction(CollapseMI, [this] { CollapseOrExpand(false); });
  onAction(ExpandMI, [this] { CollapseOrExpand(true); });
  QObject::connect(CancelB, &QPushButton::clicked, FClient, [this] { CallHandler([this] { CancelBClick(); }); });
  // Fires on every change of the text, typed or picked, so the zoom follows without Enter.
  QObject::connect(ZoomCB, &QComboBox::editTextChanged, FClient, [this] { CallHandler([this] { ZoomCBChange(); }); });
  // Picking an entry or pressing Enter also hands the keyboard back to the pages.
  QObject::connect(ZoomCB, &QComboBox::activated, FClient, [this] {
    CallHandler([this] {
      ZoomCBChange();
      Preview->Widget()->setFocus();
    });
  });
  QObject::connect(PageE, &QLineEdit::returnPressed, FClient, [this] { CallHandler([this] { PageEEnter(); }); });

  // The window refuses to close while the report is being prepared, since the control is still in
  // use by the run. It has to be cancelled first.
  OnCloseQuery = [this](TObject*, bool& CanClose) { CanClose = !Preview->Running(); };
  OnClose = [this](TObject*, TCloseAction&) {
    // The report's close event comes before the release, while window and control both still
    // exist.
    Preview->ClosePreviewEvent(static_cast<TForm*>(this));
    if (FreeOnClose) Release();
  };
  Preview->Widget()->setFocus();
}

TqdzPreviewForm::~TqdzPreviewForm() {
  // The preview goes first, detaching itself from its report while the
  // window it tells is still whole.
  Preview->SetHost(nullptr);
  // Deletes the whole control, of which Widget is a part. Qt takes a deleted child off its
  // parent's list, so the client area does not free it a second time.
  delete Preview->Widget();
}

TqdzToolButton* TqdzPreviewForm::ToolButton(int X, const char* Hint, int Row, int Column) {
  auto* button = new TqdzToolButton(ToolBar);
  button->setGeometry(X, 3, 25, 25);
  // A hint made of digits only is a resource number, any other a resource name: "104" goes through
  // qdzGet(104), "zmPageWidth" through Msg.
  const char* end = Hint;
  while (*end >= '0' && *end <= '9') ++end;
  button->Hint = *end == 0 ? qdzGet(std::stoi(Hint)) : Msg(Hint);
  std::unique_ptr<TBitmap> image = NewQtBitmap(16, 16);
  qdzImageResources().LoadImageFromResouce(*image, Row, Column);
  button->SetBitmap(*image);
  button->OnMouseEnter = [this, button] { ShowButtonHint(button, button->Hint); };
  button->OnMouseLeave = [this] { HintPanel->setVisible(false); };
  // The order of this list is the order in which CloseGaps works, so the order of the calls in the
  // constructor matters.
  FToolBarChildren.push_back(button);
  return button;
}

TqdzToolSeparator* TqdzPreviewForm::Separator(int X) {
  auto* line = new TqdzToolSeparator(ToolBar);
  line->setGeometry(X, 7, 5, 16);
  FToolBarChildren.push_back(line);
  return line;
}

// Sizes the callout to its text, wrapped at 300 pixels, and places it by the button's position in
// the client area. A text of 61 by 14 gives w = 73 and h = 14 + 11 + 10 = 35.
void TqdzPreviewForm::ShowButtonHint(QWidget* Control, const std::string& Text) {
  const QFontMetrics metrics(HintPanel->font());
  const QRect text = metrics.boundingRect(QRect(0, 0, 300, 1000), Qt::TextWordWrap | Qt::AlignLeft, QText(Text));
  int w = text.width() + 12;
  const int h = text.height() + kCalloutLength + 10;
  const QPoint origin = Control->mapTo(FClient, QPoint(0, 0));
  HintPanel->setText(QText(Text));
  QRect at;
  // Centred only if half the callout fits to the left of the button's middle. With w = 73, the
  // button at x 31, 25 wide, has its middle at 43.5, more than 36.5, so the callout starts at x 7.
  // At x 5 the middle is 17.5, so it goes beside the button, at x 30 and 84 wide.
  if (Control->width() / 2.0 + origin.x() > w / 2.0) {
    // Pointing up, centred under the control.
    HintPanel->setContentsMargins(0, 0, 0, 0);
    at = QRect(static_cast<int>(std::lrint(origin.x() + Control->width() / 2.0 - w / 2.0)),
               origin.y() + Control->height(), w, h);
  } else {
    // Pointing left, beside the control.
    w += kCalloutLength;
    HintPanel->setContentsMargins(kCalloutLength / 2, kCalloutLength / 2, 0, 0);
    at = QRect(origin.x() + Control->width(),
               static_cast<int>(std::lrint(origin.y() + Control->height() / 2.0 - h / 2.0)), w, h);
  }
  // Whole inside the window: a button at its edge would push it out.
  at.moveLeft(std::max(0, std::min(at.left(), FClient->width() - at.width())));
  // The outer max wins when the callout is taller than the window, so its top stays visible. In
  // the beside case, a button at y 3 and a callout 35 high give a top of -2, which becomes 0.
  at.moveTop(std::max(0, std::min(at.top(), FClient->height() - at.height())));
  HintPanel->setGeometry(at);
  HintPanel->raise();
  HintPanel->setVisible(true);
}

// --- The report's side ---------------------------------------------------------

void TqdzPreviewForm::Init() {
  // Must come first: the control knows its report, and with it the options read below, only from
  // here on. Without options the rest of the setup is skipped.
  Preview->Init();
  HintPanel->raise();
  TqdzPreviewOptions* options = Preview->ReportPreviewOptions();
  if (!options) return;
  if (options->Maximized) Widget()->setWindowState(Widget()->windowState() | Qt::WindowMaximized);
  Preview->SetZoom(options->Zoom);
  // Has to follow SetZoom, which resets the mode to zmDefault; the other way round, a fitting mode
  // from the options would be lost.
  Preview->SetZoomMode(options->ZoomMode);
  DesignerB->setEnabled(options->AllowEdit);

  // Buttons is a set of bits, one for each kind of button; a control is shown when its bit is set.
  const auto has = [&](TqdzPreviewButton B) { return (options->Buttons & qdzPreviewButton(B)) != 0; };
  PrintB->setVisible(has(pbPrint));
  OpenB->setVisible(has(pbLoad));
  SaveB->setVisible(has(pbSave));
  ExportB->setVisible(has(pbExport));
  for (QWidget* w : std::initializer_list<QWidget*>{PageWidthB, WholePageB, ZoomCB}) w->setVisible(has(pbZoom));
  FullScreenBtn->setVisible(has(pbFullScreen));
  OutlineB->setVisible(has(pbOutline));
  ThumbB->setVisible(has(pbThumbnails));
  PageSettingsB->setVisible(has(pbPageSetup));
  DesignerB->setVisible(has(pbEdit));
  for (QWidget* w : std::initializer_list<QWidget*>{FirstB, PriorB, PageE, NextB, LastB})
    w->setVisible(has(pbNavigator));
  CancelB->setVisible(has(pbClose));
  const auto anyShown = [](std::initializer_list<QWidget*> Controls) {
    // Asks isHidden, not isVisible: before the window is shown, isVisible is false for every
    // child, while isHidden tells only whether the child itself was hidden.
    return std::any_of(Controls.begin(), Controls.end(), [](QWidget* w) { return !w->isHidden(); });
  };
  // Each separator shows only if something in the group to its right does, so no line is left
  // standing alone. This reads the states set above and must come after them.
  Line1->setVisible(anyShown({ZoomCB, PageWidthB, WholePageB, FullScreenBtn}));
  Line2->setVisible(anyShown({OutlineB, ThumbB, PageSettingsB, DesignerB}));
  Line3->setVisible(anyShown({FirstB, PriorB, PageE, NextB, LastB, CancelB}));
  // Works from the hidden states, separators included, so it follows the settings above.
  CloseGaps();

  // The export filters: none of their own kind for dot-matrix reports.
  bool anyFilter = false;
  for (const TqdzExportFilterInfo& filter : Preview->ExportFilters()) {
    if (filter.ClassName == "TqdzDotMatrixExport") continue;
    anyFilter = true;
    const QString text = QText(filter.Description + "...");
    // Copied out because the handlers run long after the loop variable is gone.
    const int index = filter.Index;
    const auto exportThrough = [this, index] { CallHandler([this, index] { Preview->ExportByIndex(index); }); };
    QAction* item = ExportMenu->addAction(text);
    item->setData(index);
    QObject::connect(item, &QAction::triggered, FClient, exportThrough);
    QAction* popupItem = ExportPopup->addAction(text);
    popupItem->setData(index);
    QObject::connect(popupItem, &QAction::triggered, FClient, exportThrough);
    // Remembered for the menu's separate PDF entry, which exports through this index.
    if (filter.ClassName == "TqdzPDFExport") PDFExport = index;
  }
  if (!anyFilter) ExportB->setVisible(false);

  // Both counts are taken after the last entry was added, because the menus refuse to open when
  // their size differs. Hidden entries count too, so showing or hiding the drill entries later
  // does not change the number.
  PopUpMItemsCount = static_cast<uint32_t>(RightMenu->actions().size());
  PopUpExporttemsCount = static_cast<uint32_t>(ExportPopup->actions().size());
  const std::string name = Preview->ReportName();
  if (!name.empty()) SetCaption(name);
  UpdateControls();
}

// Moves everything to the right of a hidden control left by its width plus the gap of 1. With
// SaveB hidden (x 57, width 25, right edge 82), ExportB moves from 83 to 57 and the first
// separator from 111 to 85. Hidden controls are moved as well, so their own edges are right when
// their turn comes. The moves add up: a second call would shift the controls again.
void TqdzPreviewForm::CloseGaps() {
  for (QWidget* hidden : FToolBarChildren) {
    if (!hidden->isHidden()) continue;
    const int right = hidden->x() + hidden->width();
    for (QWidget* other : FToolBarChildren)
      if (other->x() > right) other->move(other->x() - hidden->width() - 1, other->y());
  }
}

void TqdzPreviewForm::SetPosition(TqdzWindowPosition Value) { TForm::SetPosition(qdzFormPosition(Value)); }

void TqdzPreviewForm::ShowModeless() {
  // Makes the OnClose handler release the window, so a caller who shows it this way must not free
  // it or rely on it after it closes.
  FreeOnClose = true;
  Show();
}

// Messages go to the middle panel, where an empty text clears it; hints go to the right one, which
// is cleared only if it holds something.
void TqdzPreviewForm::SetMessageText(const std::string& Value, bool IsHint) {
  if (!IsHint)
    Panel1->setText(QText(Value));
  else if (!Value.empty())
    Panel2->setText(QText(Value));
  else if (!Panel2->text().isEmpty())
    Panel2->clear();
}

// --- The preview's side --------------------------------------------------------

void TqdzPreviewForm::UpdateControls() {
  const bool running = Preview->Running();
  const bool pages = Preview->PageCount() > 0;
  const auto enable = [](TqdzToolButton* Button, bool Value) {
    Button->setEnabled(Value);
    // Every refresh also raises the button, so none is left looking pressed.
    Button->SetDown(false);
  };
  for (TqdzToolButton* b : {PrintB, OpenB, SaveB, ExportB, PageSettingsB}) enable(b, !running && pages);
  // Overrides the loop above for this one button: loading a file needs no pages, only that no
  // report is running.
  enable(OpenB, !running);
  const TqdzPreviewOptions* options = Preview->ReportPreviewOptions();
  enable(DesignerB, !running && options && options->AllowEdit);
  // The control is asked about drill-down only when it is idle; during a run both entries and
  // their separator are hidden.
  const bool drill = !running && Preview->HasDrillDown();
  ExpandMI->setVisible(drill);
  CollapseMI->setVisible(drill);
  N1->setVisible(drill);
}

void TqdzPreviewForm::UpdateZoom() {
  // Without the block, the new text would come back through ZoomCBChange as a user's choice. A
  // fitted zoom of 0.873 shows as 87%, and would then be set to 0.87 with the fitting mode
  // dropped.
  ZoomCB->blockSignals(true);
  ZoomCB->setEditText(QString::number(std::lrint(Preview->Zoom() * 100)) + "%");
  ZoomCB->blockSignals(false);
}

void TqdzPreviewForm::SetOutlineDown(bool Value) { OutlineB->SetDown(Value); }

void TqdzPreviewForm::SetThumbnailDown(bool Value) { ThumbB->SetDown(Value); }

void TqdzPreviewForm::SetCancelCaption(const std::string& Value) { CancelB->setText(QText(Value)); }

void TqdzPreviewForm::ClearMessage() { Panel1->clear(); }

void TqdzPreviewForm::PreviewDblClick() {
  if (FullScreen) SwitchToFullScreen();
}

// Full screen here means a maximized window without tool bar and status line. The former state is
// saved before it is replaced, so leaving brings back a normal or a maximized window as it was.
void TqdzPreviewForm::SwitchToFullScreen() {
  if (!FullScreen) {
    StatusBar->setVisible(false);
    ToolBar->setVisible(false);
    OldState = Widget()->windowState();
    Widget()->setWindowState(Qt::WindowMaximized);
    FullScreen = true;
  } else {
    Widget()->setWindowState(OldState);
    FullScreen = false;
    StatusBar->setVisible(true);
    ToolBar->setVisible(true);
  }
}

void TqdzPreviewForm::OnPageChanged(int PageNo) {
  const int count = Preview->PageCount();
  std::string text;
  // Before the final pass, the text shows only how many pages have been made so far, not a
  // position among a total.
  if (Preview->Running() && !Preview->EngineFinalPass())
    text = Msg("clFirstPass") + " " + std::to_string(count);
  else
    text = Format(Msg("clPageOf"), {PageNo, count});
  Panel0->setText(QText(text));
  // Draws at once instead of waiting for the event loop, so the counter advances while a report is
  // being prepared.
  Panel0->repaint();
  // Setting the text does not raise returnPressed, so this does not lead back into PageEEnter.
  PageE->setText(QString::number(PageNo));
}

// Accepts the number with or without percent sign and spaces: "150 %" becomes "150" and sets a
// zoom of 1.5. An empty box, as when the user clears it to type anew, leaves the zoom alone.
void TqdzPreviewForm::ZoomCBChange() {
  std::string text = ZoomCB->currentText().toStdString();
  if (const size_t percent = text.find('%'); percent != std::string::npos) text[percent] = ' ';
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  if (text.empty()) return;
  Preview->SetZoom(qdzStrToFloat(text) / 100);
}

void TqdzPreviewForm::PageEEnter() {
  Preview->SetPageNo(StrToInt(PageE->text().toStdString()));
  // Gives the keyboard back to the pages after the jump.
  Preview->Widget()->setFocus();
}

// One button with two meanings: during a run it only cancels, as closing would be refused then,
// and a further click once the run has ended closes the window.
void TqdzPreviewForm::CancelBClick() {
  if (Preview->Running())
    Preview->Cancel();
  else
    Close();
}

void TqdzPreviewForm::CollapseOrExpand(bool Expand) { Preview->SetDrillDown(Expand); }

void TqdzPreviewForm::PopupRightMenu(double X, double Y) {
  // The menu stays shut unless it has exactly the entries Init counted.
  if (static_cast<uint32_t>(RightMenu->actions().size()) != PopUpMItemsCount) return;
  // X and Y are relative to the client area; the menu wants screen coordinates.
  RightMenu->popup(FClient->mapToGlobal(QPointF(X, Y)).toPoint());
}

}  // namespace quil
