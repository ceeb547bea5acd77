/*
 * Draws the main window's own frame in place of the system border and gives it the border's
 * behaviour. The constructor loads the frame pictures and the title buttons, connects the buttons
 * and menu buttons to handlers, and filters events from the title bar, the grip and the side
 * panels; it then builds the menus, sets the palette and shows the right frame buttons.
 * eventFilter sends mouse presses, moves and releases to the drag or grip handlers, and sends
 * panel resizes to control placement. FormResize, called after each size change, repaints the
 * tiled background and rebuilds the window mask. The FMaximized flag decides which buttons show
 * and whether a drag or a grip sizing may start, and the owner's tActionsC callbacks, when set,
 * take over button updates and panel placement.
 */
#include "melFrameController.h"

#include "melImageButton.h"
#include "melMessages.h"
#include "melWindowRegion.h"
#include "ui_melMain.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <initializer_list>

namespace {

// The width the title bar's right-anchored buttons were placed for.
constexpr int cDesignWidth = 580;
// The step, in pixels, at which the background tile repeats from the top left. A window 1100 wide
// takes tiles at x = 0, 512 and 1024, and the buffer's edge cuts the last one off.
constexpr int cTileSize = 512;
// Highlight opacity on a 0 to 255 scale. PaintBackground divides it by 255, so 96 draws the
// highlight at about 0.38 opacity.
constexpr int cHighlightOpacity = 96;

// Loads a resource picture by base name. A missing resource gives a null image, which FramePicture
// and PaintBackground test with isNull before they use it.
QImage Asset(const char *aName) {
  return QImage(QStringLiteral(":/assets/%1.png").arg(QLatin1String(aName)));
}

QPixmap Picture(const char *aName) {
  return QPixmap::fromImage(Asset(aName));
}

// A frame picture as it draws: the transparent colour lets the background
// through; the key colour stays, for the window's shape.
QPixmap FramePicture(const char *aName) {
  const QImage picture = Asset(aName);
  // A null picture returns an empty pixmap and skips the colour step.
  if (picture.isNull())
    return QPixmap();
  return QPixmap::fromImage(WithTransparentColor(picture, cFrameTransparentColor));
}

// Text colours for labels that sit on the skin. The title's colour is the lighter of the two in
// every channel.
const QColor cSkinText(0xdc, 0xd6, 0xf7);
const QColor cSkinTitle(0xee, 0xeb, 0xfb);

// At rest the background and border are transparent, so the menu buttons show the title bar's
// pictures through them. The border is transparent rather than absent, so a hover that colours it
// does not change the button's size.
const char *const cMenuButtonStyle =
    "QToolButton { color: #d8d2f5; background: transparent; border: 1px solid transparent;"
    " border-radius: 3px; padding: 0px; }"
    "QToolButton:hover { color: #ffffff; background: rgba(255, 255, 255, 26);"
    " border-color: rgba(255, 255, 255, 36); }"
    "QToolButton:pressed { color: #f2a33a; background: rgba(0, 0, 0, 70); }";

// CreateMenus gives this sheet to all three menus, so the File, Help and Practice menus look
// alike.
const char *const cMenuStyle =
    "QMenu { background: #1f1b45; color: #e8e5f6; border: 1px solid #08071a; padding: 4px 0px; }"
    "QMenu::item { padding: 4px 24px 4px 18px; }"
    "QMenu::item:selected { background: #f2a33a; color: #1d194d; }"
    "QMenu::item:disabled { color: #6f6a98; background: transparent; }"
    "QMenu::separator { height: 1px; background: #3a3478; margin: 4px 8px; }";

// The light search field on the dark skin, with a 1-pixel dark border.
const char *const cSearchStyle = "QLineEdit { background: #f4f2fc; color: #1d194d;"
                                 " border: 1px solid #08071a; border-radius: 3px;"
                                 " padding: 0px 4px; }";

} // namespace

TFrameController::TFrameController(Ui::TMain &aForm, QWidget &aWindow, QObject *aParent)
    : QObject(aParent), ui(&aForm), FWindow(aWindow) {
  // From here on, moving, sizing and the window buttons all come from this class, since the system
  // frame is gone.
  FWindow.setWindowFlags(FWindow.windowFlags() | Qt::FramelessWindowHint);

  // Converted once to the premultiplied format of the back buffer that PaintBackground draws them
  // into, so no conversion happens on each resize.
  FBackTile = Asset("backtile").convertToFormat(QImage::Format_ARGB32_Premultiplied);
  FHighlight = Asset("highlight").convertToFormat(QImage::Format_ARGB32_Premultiplied);

  // Each frame label and the picture it shows. Several labels share the left and right edge
  // pictures.
  const struct {
    QLabel *mImage;
    const char *mPicture;
  } frame[] = {
      {ui->fTopLeftImg, "frame-top-left"},           {ui->fTopMiddleImg, "frame-top-middle"},
      {ui->fTopRightImg, "frame-top-right"},         {ui->fBottomLeftImg, "frame-bottom-left"},
      {ui->fBottomMiddleImg, "frame-bottom-middle"}, {ui->fBottomRightImg, "frame-bottom-right"},
      {ui->fSearchLeftImg, "frame-edge-left"},       {ui->fSearchRightImg, "frame-edge-right"},
      {ui->fLeftEdgeImg, "frame-edge-left"},         {ui->fRightEdgeImg, "frame-edge-right"},
      {ui->fTopBottomLeftImg, "frame-edge-left"},    {ui->fTopBottomRightImg, "frame-edge-right"},
      {ui->fMidBottomLeftImg, "frame-edge-left"},    {ui->fMidBottomRightImg, "frame-edge-right"},
  };
  // AddImageRegion later reads these same pixmaps back to build the window mask, so they must be
  // set before the first UpdateWindowRegion.
  for (const auto &image : frame)
    image.mImage->setPixmap(FramePicture(image.mPicture));
  // The grip takes its picture without the transparent-colour step, and UpdateWindowRegion does
  // not add it to the window's outline.
  ui->fResize->setPixmap(Picture("frame-grip"));
  // Hiding the grip while maximized leaves the status bar's labels in place.
  QSizePolicy gripPolicy = ui->fResize->sizePolicy();
  // Together with the line below, this keeps the grip's space in the layout when
  // UpdateFrameButtons hides it.
  gripPolicy.setRetainSizeWhenHidden(true);
  ui->fResize->setSizePolicy(gripPolicy);

  // Each title button with its up and down pictures and the member handler that its click runs.
  const struct {
    TImageButton *mButton;
    const char *mUp;
    const char *mDown;
    void (TFrameController::*mClick)();
  } buttons[] = {
      {ui->fMinimizeBtn, "btn-minimize-up", "btn-minimize-down",
       &TFrameController::fMinimizeBtnClick},
      {ui->fMaximizeBtn, "btn-maximize-up", "btn-maximize-down",
       &TFrameController::fMaximizeBtnClick},
      {ui->fRestoreBtn, "btn-restore-up", "btn-restore-down", &TFrameController::fRestoreBtnClick},
      {ui->fCloseBtn, "btn-close-up", "btn-close-down", &TFrameController::fCloseBtnClick},
  };
  for (const auto &button : buttons) {
    button.mButton->SetPictures(Picture(button.mUp), Picture(button.mDown));
    // The member pointer is captured by value, so each lambda keeps its own handler after the
    // local table goes out of scope at the end of the constructor.
    connect(button.mButton, &QAbstractButton::clicked, this,
            [this, click = button.mClick] { Guarded([&] { (this->*click)(); }); });
  }
  // Here the export button only gets its pictures. EnableExport in the playback controller
  // switches it on and off.
  ui->fiPodBtn->SetPictures(Picture("btn-export-up"), Picture("btn-export-down"));
  connect(ui->fFileMnuBtn, &QAbstractButton::clicked, this,
          [this] { Guarded([this] { fFileMnuBtnClick(); }); });
  connect(ui->fHelpMnuBtn, &QAbstractButton::clicked, this,
          [this] { Guarded([this] { fHelpMnuBtnClick(); }); });
  connect(ui->fPracticeMnuBtn, &QAbstractButton::clicked, this,
          [this] { Guarded([this] { fPracticeMnuBtnClick(); }); });

  // The title bar's own controls lie over its pictures.
  for (QWidget *control : std::initializer_list<QWidget *>{
           ui->ProgBarPnl, ui->fFileMnuBtn, ui->fHelpMnuBtn, ui->fPracticeMnuBtn, ui->fMinimizeBtn,
           ui->fMaximizeBtn, ui->fRestoreBtn, ui->fCloseBtn})
    control->raise();

  // The title-bar areas that start a window drag. eventFilter tells them apart from the grip and
  // the side panels by comparing pointers.
  for (QWidget *source :
       std::initializer_list<QWidget *>{ui->fTopPnl, ui->fTopMiddleImg, ui->fTitleLbl})
    source->installEventFilter(this);
  // The grip's presses start a system resize, or a resize that this class does by hand.
  ui->fResize->installEventFilter(this);
  // Only the resize events of these panels are used: they keep the 2-pixel edge labels the full
  // height of their panels.
  for (QWidget *panel : std::initializer_list<QWidget *>{ui->fLeftPnl, ui->fRightPnl,
                                                         ui->fTopBottomPnl, ui->fMidBottomPnl})
    panel->installEventFilter(this);

  // FActions is still empty during construction, so the frame buttons are set directly with
  // UpdateFrameButtons rather than through UpdateButtons.
  CreateMenus();
  ApplySkin();
  UpdateFrameButtons();
}

TFrameController::~TFrameController() = default;

// The menus are parented to the window, so Qt deletes them with it. They open at positions worked
// out from their menu buttons.
void TFrameController::CreateMenus() {
  fFilePm = new QMenu(&FWindow);
  fFilePm->setObjectName(QStringLiteral("fFilePm"));
  // The object names let the actions and menus be found with findChild.
  FExport1 = fFilePm->addAction(QStringLiteral("Export..."));
  FExport1->setObjectName(QStringLiteral("Export1"));
  // Only a selected episode can be exported.
  FExport1->setEnabled(false);
  FFit1 = fFilePm->addAction(QStringLiteral("Fit Window"));
  FFit1->setObjectName(QStringLiteral("Fit1"));
  fFilePm->addSeparator();
  // Exit runs the same handler as the close button.
  FExit1 = fFilePm->addAction(QStringLiteral("Exit"));
  FExit1->setObjectName(QStringLiteral("Exit1"));
  connect(FExit1, &QAction::triggered, this, [this] { Guarded([this] { fCloseBtnClick(); }); });

  fHelpPm = new QMenu(&FWindow);
  fHelpPm->setObjectName(QStringLiteral("fHelpPm"));
  // Exit is the only menu action that this class connects. The other actions are handed out
  // through the accessors.
  FSupportPage1 = fHelpPm->addAction(QStringLiteral("Support Page"));
  FSupportPage1->setObjectName(QStringLiteral("SupportPage1"));
  FCheckVersion1 = fHelpPm->addAction(QStringLiteral("Check For Updates"));
  FCheckVersion1->setObjectName(QStringLiteral("CheckVersion1"));
  fHelpPm->addSeparator();
  FAbout1 = fHelpPm->addAction(QStringLiteral("About..."));
  FAbout1->setObjectName(QStringLiteral("About1"));

  // Filled by the practice tools.
  fPracticePm = new QMenu(&FWindow);
  fPracticePm->setObjectName(QStringLiteral("fPracticePm"));

  for (QMenu *menu : std::initializer_list<QMenu *>{fFilePm, fHelpPm, fPracticePm})
    menu->setStyleSheet(QLatin1String(cMenuStyle));
}

void TFrameController::ApplySkin() {
  // Light text wherever it stands on the skin rather than on a list.
  for (QWidget *area : std::initializer_list<QWidget *>{ui->fTopPnl, ui->fTopBottomPnl,
                                                        ui->fSearchPnl, ui->fBottomMiddlePnl}) {
    // The colour is set on each container, so child labels that do not set their own WindowText
    // inherit it.
    QPalette palette = area->palette();
    palette.setColor(QPalette::WindowText, cSkinText);
    area->setPalette(palette);
  }
  QPalette title = ui->fTitleLbl->palette();
  title.setColor(QPalette::WindowText, cSkinTitle);
  ui->fTitleLbl->setPalette(title);
  // The title is bold as well as in the lighter colour.
  QFont titleFont = ui->fTitleLbl->font();
  titleFont.setBold(true);
  ui->fTitleLbl->setFont(titleFont);

  // The control bar is a well a shade darker than the background, its bevel
  // in the skin's own light and shadow.
  QPalette well = ui->fControlPnl->palette();
  // With alpha 56 and auto fill, the panel darkens whatever background lies beneath it instead of
  // covering it with a solid colour.
  well.setColor(QPalette::Window, QColor(0, 0, 0, 56));
  well.setColor(QPalette::Light, QColor(0x4a, 0x42, 0x90));
  well.setColor(QPalette::Dark, QColor(0x08, 0x07, 0x16));
  ui->fControlPnl->setPalette(well);
  ui->fControlPnl->setAutoFillBackground(true);

  for (QWidget *button :
       std::initializer_list<QWidget *>{ui->fFileMnuBtn, ui->fHelpMnuBtn, ui->fPracticeMnuBtn})
    button->setStyleSheet(QLatin1String(cMenuButtonStyle));
  ui->fSearchEdt->setStyleSheet(QLatin1String(cSearchStyle));

  // Behind and between the category columns.
  QPalette columns = ui->fCategoryScroll->palette();
  // The scroll area, its viewport and its content widget each draw their own background, so all
  // three get this colour, and the content fills itself.
  columns.setColor(QPalette::Window, QColor(0x12, 0x10, 0x28));
  ui->fCategoryScroll->setPalette(columns);
  ui->fCategoryScroll->viewport()->setPalette(columns);
  ui->fCategoryScrollContent->setPalette(columns);
  ui->fCategoryScrollContent->setAutoFillBackground(true);
}

// Uses the primary screen when the window has no screen yet, and does nothing if there is no
// screen at all.
void TFrameController::CenterOnScreen() {
  QScreen *screen = FWindow.screen() ? FWindow.screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect area = screen->availableGeometry();
  // Example: a work area of 1920x1040 at (0, 0) and a window of 800x600 give (560, 220). A window
  // wider than the work area gets a negative offset, such as -40 for a width of 2000.
  FWindow.move(area.left() + (area.width() - FWindow.width()) / 2,
               area.top() + (area.height() - FWindow.height()) / 2);
}

// Rebuilds the whole background at the window's current size and gives it to the background panel
// as its Window brush. A zero width or height returns early and leaves the old buffer and brush in
// place.
void TFrameController::PaintBackground() {
  const QSize size = FWindow.size();
  if (size.isEmpty())
    return;
  FBackBuffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
  // Shown only where a missing tile leaves a gap.
  FBackBuffer.fill(QColor(0x17, 0x15, 0x31));
  {
    // The painter lives in this block so that it ends before the buffer is turned into a pixmap
    // below.
    QPainter painter(&FBackBuffer);
    // Tiles start at multiples of cTileSize, and the buffer clips the last row and column.
    if (!FBackTile.isNull())
      for (int y = 0; y < size.height(); y += cTileSize)
        for (int x = 0; x < size.width(); x += cTileSize)
          painter.drawImage(QPoint(x, y), FBackTile);
    if (!FHighlight.isNull()) {
      painter.setOpacity(cHighlightOpacity / 255.0);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      // The highlight is stretched over the whole buffer, so it scales with the window instead of
      // repeating like the tile.
      painter.drawImage(QRect(QPoint(0, 0), size), FHighlight);
    }
  }
  QPalette palette = ui->fBackgroundPanel->palette();
  // The brush holds a pixmap made from the buffer. Each repaint replaces the whole Window brush.
  palette.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(FBackBuffer)));
  ui->fBackgroundPanel->setPalette(palette);
  ui->fBackgroundPanel->setAutoFillBackground(true);
}

// aControl must be a descendant of FWindow, as mapTo requires.
QPoint TFrameController::ControlOrigin(const QWidget &aControl) const {
  return aControl.mapTo(&FWindow, QPoint(0, 0));
}

// The first part becomes the region as it is, and later parts are added by union, so the order in
// which parts arrive does not change the result.
void TFrameController::UniteRegion(const QRegion &aRegion) {
  if (FNewRegion)
    FNewRegion = FNewRegion->united(aRegion);
  else
    FNewRegion = aRegion;
}

void TFrameController::AddImageRegion(const QLabel &aImage) {
  const QPoint origin = ControlOrigin(aImage);
  // A label that scales its contents is passed its own width and height, so the region follows the
  // picture as it is stretched. Other labels pass -1 for both.
  const bool stretched = aImage.hasScaledContents();
  // The label's position in the window is passed as the offset, so every part shares the window's
  // coordinates.
  const std::optional<QRegion> region =
      BitmapToRegion(aImage.pixmap().toImage(), cFrameKeyColor, origin.x(), origin.y(), 0,
                     stretched ? aImage.width() : -1, stretched ? aImage.height() : -1);
  // A missing picture adds nothing; the rest still shapes the window.
  if (region)
    UniteRegion(*region);
}

// A panel counts whole, as a rectangle at its place in the window.
void TFrameController::AddPanelRegion(const QWidget &aPanel) {
  UniteRegion(QRegion(QRect(ControlOrigin(aPanel), aPanel.size())));
}

// Builds the shape again from nothing on each call. The frame pictures add their key-coloured
// shapes and the panels add their full rectangles.
void TFrameController::UpdateWindowRegion() {
  FNewRegion.reset();
  for (const QLabel *image : std::initializer_list<const QLabel *>{
           ui->fTopRightImg, ui->fTopLeftImg, ui->fTopMiddleImg, ui->fBottomRightImg,
           ui->fBottomLeftImg, ui->fSearchRightImg, ui->fSearchLeftImg})
    AddImageRegion(*image);
  // The panels, the movie panel among them, cover the inside of the window. The pictures around
  // them add the shaped corners and edges.
  for (const QWidget *panel : std::initializer_list<QWidget *>{
           ui->fMoviePnl, ui->fLeftPnl, ui->fRightPnl, ui->fTopBottomPnl, ui->fMidBottomPnl,
           ui->fBottomMiddlePnl, ui->fSearchPnl})
    AddPanelRegion(*panel);
  // If no part was added, both regions stay empty, and the mask set below is an empty QRegion,
  // which leaves the window unmasked.
  FWindowRegion = FNewRegion;
  // Where the window system cannot shape a window it stays a rectangle, and
  // the cut corners show the background.
  FWindow.setMask(FNewRegion.value_or(QRegion()));
  FWindow.update();
}

// The order matters: the background and the mask follow the new size first, and then the owner's
// callback centres the control bar, if it is set.
void TFrameController::FormResize() {
  PaintBackground();
  UpdateWindowRegion();
  if (FActions.mCenterControlPanel)
    FActions.mCenterControlPanel();
  FWindow.update();
}

// Only the x of each button changes; its y stays as laid out.
void TFrameController::PlaceAnchoredControls() {
  // Each keeps its design distance from the title bar's right edge.
  const struct {
    TImageButton *mButton;
    int mDesignLeft;
  } anchored[] = {
      {ui->fMinimizeBtn, 524},
      {ui->fMaximizeBtn, 542},
      {ui->fRestoreBtn, 542},
      {ui->fCloseBtn, 560},
  };
  // Example: with a title bar 800 wide, the close button (design left 560) goes to 800 - (580 -
  // 560) = 780, which keeps it 20 pixels from the right edge, as in the 580-wide design. Maximize
  // and restore share 542 because only one of them shows at a time.
  for (const auto &button : anchored)
    button.mButton->move(ui->fTopPnl->width() - (cDesignWidth - button.mDesignLeft),
                         button.mButton->y());
  const struct {
    QLabel *mEdge;
    QWidget *mPanel;
    bool mRight;
  } edges[] = {
      {ui->fLeftEdgeImg, ui->fLeftPnl, false},
      {ui->fRightEdgeImg, ui->fRightPnl, true},
      {ui->fTopBottomLeftImg, ui->fTopBottomPnl, false},
      {ui->fTopBottomRightImg, ui->fTopBottomPnl, true},
      {ui->fMidBottomLeftImg, ui->fMidBottomPnl, false},
      {ui->fMidBottomRightImg, ui->fMidBottomPnl, true},
  };
  // Each edge label is 2 pixels wide and as tall as its panel, set at the panel's left (x 0) or at
  // its width minus 2, and it is raised so the panel's other children do not cover it.
  for (const auto &edge : edges) {
    const int edgeWidth = 2;
    edge.mEdge->setGeometry(edge.mRight ? edge.mPanel->width() - edgeWidth : 0, 0, edgeWidth,
                            edge.mPanel->height());
    edge.mEdge->raise();
  }
}

// When the owner has set mUpdateButtons, only that runs. Otherwise only the frame's own buttons
// are updated.
void TFrameController::UpdateButtons() {
  if (FActions.mUpdateButtons)
    FActions.mUpdateButtons();
  else
    UpdateFrameButtons();
}

// FMaximized shows exactly one of maximize and restore. While maximized, the grip is hidden and
// its cursor goes back to an arrow.
void TFrameController::UpdateFrameButtons() {
  ui->fMaximizeBtn->setVisible(!FMaximized);
  ui->fRestoreBtn->setVisible(FMaximized);
  ui->fResize->setVisible(!FMaximized);
  ui->fResize->setCursor(FMaximized ? Qt::ArrowCursor : Qt::SizeAllCursor);
}

// Records where the window was and where the press was, in global coordinates. A maximized window
// does not start a drag.
void TFrameController::fMoveMouseDown(QWidget &aSender, QMouseEvent &aEvent) {
  if (FMaximized)
    return;
  FDragWindowOrigin = FWindow.pos();
  FDragMouseOrigin = aSender.mapToGlobal(aEvent.position().toPoint());
  FDragging = true;
}

// Moves only between a press and a release. Mouse moves without a press do not set FDragging.
void TFrameController::fMoveMouseMove(QWidget &aSender, QMouseEvent &aEvent) {
  if (!FDragging)
    return;
  const QPoint mouse = aSender.mapToGlobal(aEvent.position().toPoint());
  // Example: with the window at (100, 50), a press at global (300, 60) and the mouse now at (340,
  // 90), the window moves to (140, 80).
  FWindow.move(mouse.x() + FDragWindowOrigin.x() - FDragMouseOrigin.x(),
               mouse.y() + FDragWindowOrigin.y() - FDragMouseOrigin.y());
}

void TFrameController::fMoveMouseUp() {
  FDragging = false;
}

void TFrameController::fResizeMouseDown(QMouseEvent &aEvent) {
  if (FMaximized)
    return;
  ui->fResize->releaseMouse();
  QWindow *handle = FWindow.windowHandle();
  // startSystemResize asks the window system to size the window from the bottom-right corner and
  // returns false where it cannot. A window with no native handle is treated the same way.
  const bool bySystem = handle && handle->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
  if (!bySystem) {
    // No window manager to size it (or one that cannot): follow the mouse
    // ourselves until the button is released.
    FGripSizing = true;
    FGripSizeOrigin = FWindow.size();
    FGripMouseOrigin = ui->fResize->mapToGlobal(aEvent.position().toPoint());
  }
  // This is set whichever way the sizing runs, so MovieOpened no longer fits the window to each
  // new movie.
  FUserSized = true;
}

// Runs only for the sizing done by hand that starts when the system cannot resize the window.
void TFrameController::fResizeMouseMove(QMouseEvent &aEvent) {
  if (!FGripSizing)
    return;
  const QPoint delta = ui->fResize->mapToGlobal(aEvent.position().toPoint()) - FGripMouseOrigin;
  // Example: a start size of 800x600 with the mouse moved by (+30, -20) resizes the window to
  // 830x580.
  FWindow.resize(FGripSizeOrigin + QSize(delta.x(), delta.y()));
}

void TFrameController::fResizeMouseUp() {
  FGripSizing = false;
}

// Maximizes by covering the screen's work area and saving the old geometry for restore. The window
// state stays as it is, and the flag is set even when there is no screen.
void TFrameController::fMaximizeBtnClick() {
  FRestoreBounds = FWindow.geometry();
  QScreen *screen = FWindow.screen() ? FWindow.screen() : QGuiApplication::primaryScreen();
  if (screen)
    FWindow.setGeometry(screen->availableGeometry());
  FMaximized = true;
  UpdateButtons();
}

// Goes back to the bounds saved by the last maximize and clears the flag, which lets drags and
// grip sizing start again.
void TFrameController::fRestoreBtnClick() {
  FWindow.setGeometry(FRestoreBounds);
  FMaximized = false;
  UpdateButtons();
}

// FMaximized is kept, so the same buttons show when the window comes back.
void TFrameController::fMinimizeBtnClick() {
  FWindow.showMinimized();
  UpdateButtons();
}

void TFrameController::fCloseBtnClick() {
  FWindow.close();
}

// Toggles the system's maximized state, which is separate from FMaximized and the maximize and
// restore buttons. A minimized window is left alone.
void TFrameController::fTitleLblDblClick() {
  const Qt::WindowStates state = FWindow.windowState();
  if (state & Qt::WindowMinimized)
    return;
  if (state & Qt::WindowMaximized)
    FWindow.showNormal();
  else
    FWindow.showMaximized();
}

// Each menu opens at its button's bottom-left corner, mapped to global coordinates.
void TFrameController::fFileMnuBtnClick() {
  fFilePm->popup(ui->fFileMnuBtn->mapToGlobal(QPoint(0, ui->fFileMnuBtn->height())));
}

void TFrameController::fHelpMnuBtnClick() {
  fHelpPm->popup(ui->fHelpMnuBtn->mapToGlobal(QPoint(0, ui->fHelpMnuBtn->height())));
}

void TFrameController::fPracticeMnuBtnClick() {
  fPracticePm->popup(ui->fPracticeMnuBtn->mapToGlobal(QPoint(0, ui->fPracticeMnuBtn->height())));
}

// The progress panel is placed first, then the anchored buttons, both from the title bar's new
// width.
void TFrameController::fTopPnlResize() {
  if (FActions.mPlaceProgressPanel)
    FActions.mPlaceProgressPanel();
  PlaceAnchoredControls();
}

// Objects that are not widgets pass straight through. Mouse events on the title-bar pieces drive
// the drag, and on the grip they drive the sizing. Resizes are acted on and then still passed on.
bool TFrameController::eventFilter(QObject *aWatched, QEvent *aEvent) {
  QWidget *widget = qobject_cast<QWidget *>(aWatched);
  if (!widget)
    return QObject::eventFilter(aWatched, aEvent);
  // The title bar counts as three widgets: the panel, its middle picture and the title label.
  const bool titleBar =
      widget == ui->fTopPnl || widget == ui->fTopMiddleImg || widget == ui->fTitleLbl;
  const bool grip = widget == ui->fResize;
  switch (aEvent->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
  case QEvent::MouseButtonRelease: {
    // Mouse events on the side panels are not handled here and go on to the base filter.
    if (!titleBar && !grip)
      break;
    auto &mouse = static_cast<QMouseEvent &>(*aEvent);
    Guarded([&] {
      switch (aEvent->type()) {
      case QEvent::MouseButtonPress:
        if (titleBar)
          fMoveMouseDown(*widget, mouse);
        else
          fResizeMouseDown(mouse);
        break;
      // The second press of a double-click comes as MouseButtonDblClick instead of
      // MouseButtonPress, so it starts a drag too. Only the title label toggles maximizing.
      case QEvent::MouseButtonDblClick:
        if (titleBar)
          fMoveMouseDown(*widget, mouse);
        if (widget == ui->fTitleLbl)
          fTitleLblDblClick();
        break;
      case QEvent::MouseMove:
        if (titleBar)
          fMoveMouseMove(*widget, mouse);
        else
          fResizeMouseMove(mouse);
        break;
      // Only MouseButtonRelease reaches this branch.
      default:
        if (titleBar)
          fMoveMouseUp();
        else
          fResizeMouseUp();
        break;
      }
    });
    // Handled here once, not again by the parents it would pass to.
    return true;
  }
  // The resize is handled and then passed on to the base filter.
  case QEvent::Resize:
    if (widget == ui->fTopPnl)
      Guarded([this] { fTopPnlResize(); });
    else if (widget == ui->fLeftPnl || widget == ui->fRightPnl || widget == ui->fTopBottomPnl ||
             widget == ui->fMidBottomPnl)
      Guarded([this] { PlaceAnchoredControls(); });
    break;
  default: break;
  }
  return QObject::eventFilter(aWatched, aEvent);
}
