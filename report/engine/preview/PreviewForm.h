#pragma once
// The window a prepared report is shown in when the report has no preview
// control of its own: a preview control (PreviewControl.h) under a tool
// bar, a status bar, a right-click menu, an export menu and a hint callout.
// Every command goes to the preview control. The host services make it
// (CreatePreviewWindow); it runs modally through the dialog seam, or
// modelessly, freeing itself when it closes.
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "report/engine/core/HostServices.h"
#include "report/engine/preview/PreviewControl.h"
#include "report/engine/preview/ReportForms.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace quil {

class TqdzToolButton;
class TqdzToolSeparator;

class TqdzPreviewForm : public TqdzForm, public TqdzPreviewWindow, public TqdzPreviewHost {
public:
  TqdzPreviewForm();
  ~TqdzPreviewForm() override;
  TqdzPreviewForm(const TqdzPreviewForm&) = delete;
  TqdzPreviewForm& operator=(const TqdzPreviewForm&) = delete;

  // --- The report's side ---------------------------------------------------

  TComponent* PreviewControl() override { return Preview->Component(); }
  void SetDoubleBuffered(bool Value) override { Preview->SetDoubleBuffered(Value); }
  // The preview's own start, then the options: window state, zoom,
  // buttons shown (the tool bar closing the gaps of hidden ones), export
  // menus, caption.
  void Init() override;
  void SetPosition(TqdzWindowPosition Value) override;
  int ShowModal() override { return TqdzForm::ShowModal(); }
  void ShowModeless() override;
  void Close() override { TForm::Close(); }
  void SetMessageText(const std::string& Value, bool IsHint) override;

  // --- The preview's side --------------------------------------------------

  void UpdateControls() override;
  void UpdateZoom() override;
  void SetOutlineDown(bool Value) override;
  void SetThumbnailDown(bool Value) override;
  void SetCancelCaption(const std::string& Value) override;
  void ClearMessage() override;
  void PreviewDblClick() override;

  void SwitchToFullScreen();
  // The page number and count in the status line and the page box.
  void OnPageChanged(int PageNo);
  // The zoom box's text as a zoom ("1 50 %" is 150 %); an empty box
  // changes nothing.
  void ZoomCBChange();
  // The page box's number as the page.
  void PageEEnter();
  // The close button, and Esc outside full screen (where Esc leaves full
  // screen): a preparation is cancelled, otherwise the window closes.
  void CancelBClick();
  void CollapseOrExpand(bool Expand);
  // The right-click menu at a point of the window's client area.
  void PopupRightMenu(double X, double Y);
  // The tool bar's children, in order.
  const std::vector<QWidget*>& ToolBarChildren() const { return FToolBarChildren; }

  TqdzPreviewControl* Preview;
  QWidget* ToolBar;
  TqdzToolButton* OpenB;
  TqdzToolButton* SaveB;
  TqdzToolButton* PrintB;
  TqdzToolButton* ExportB;
  TqdzToolButton* PageSettingsB;
  TqdzToolButton* FirstB;
  TqdzToolButton* PriorB;
  QLineEdit* PageE;
  TqdzToolButton* NextB;
  TqdzToolButton* LastB;
  QWidget* StatusBar;
  TqdzToolButton* DesignerB;
  QPushButton* CancelB;
  QMenu* ExportPopup;
  QMenu* HiddenMenu;
  QAction* Showtemplate1;
  QMenu* RightMenu;
  TqdzToolButton* FullScreenBtn;
  TqdzToolButton* OutlineB;
  TqdzToolButton* ThumbB;
  QAction* N1;
  QAction* ExpandMI;
  QAction* CollapseMI;
  TqdzToolSeparator* Line1;
  TqdzToolButton* PageWidthB;
  TqdzToolButton* WholePageB;
  TqdzToolSeparator* Line2;
  TqdzToolSeparator* Line3;
  QLabel* Panel0;
  QLabel* Panel1;
  QLabel* Panel2;
  QAction* OpenMI;
  QAction* SaveMI;
  QAction* PrintMI;
  QAction* ExportMI;
  QMenu* ExportMenu;
  QAction* ExportPDFMI;
  QAction* ExportMailMI;
  QAction* FindMI;
  QAction* FullScrMI;
  QAction* ZoomInMI;
  QAction* ZoomOutMI;
  QComboBox* ZoomCB;
  QLabel* HintPanel;

  uint32_t PopUpMItemsCount = 0;
  uint32_t PopUpExporttemsCount = 0;
  bool FreeOnClose = false;
  Qt::WindowStates OldState = Qt::WindowNoState;
  bool FullScreen = false;
  // Indexes of the registered export filters; -1 for none.
  int PDFExport = -1;
  int EmailExport = -1;

private:
  class TClient;
  TqdzToolButton* ToolButton(int X, const char* Hint, int Row, int Column);
  TqdzToolSeparator* Separator(int X);
  void ShowButtonHint(QWidget* Control, const std::string& Text);
  void CloseGaps();

  TClient* FClient;
  std::unique_ptr<TControl> FClientControl;
  std::vector<QWidget*> FToolBarChildren;
};

}  // namespace quil
