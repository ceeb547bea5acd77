/*
 * Plays the selected lesson's movie in the movie panel and runs the playback controls around it.
 * Clicks, list selections and movie events mostly queue close, open, play and set-rate commands
 * rather than load movies themselves. A 50 ms timer or a zero-delay shot works these commands off
 * in order, and an open or play waits while its movie is still loading. When a load ends,
 * MovieOpened subscribes to the movie's events, fits the window and places the movie, and
 * fQTControlQTEvent turns rate and end events into FPlayState, a loop, or a move to the next
 * downloaded lesson. UpdateButtons maps FPlayState and FLoop onto the visible buttons, the time
 * timer and the screen saver. A notice label takes the movie's place when a file is missing or
 * will not load.
 */
#include "melPlaybackController.h"
#include "melFrameController.h"
#include "melWindowFitting.h"

#include "melApplications.h"
#include "melCatalog.h"
#include "melCatalogListView.h"
#include "melImageSlider32.h"
#include "melLogging.h"
#include "melMessages.h"
#include "melPaths.h"
#include "melQTControl.h"
#include "melScreenSaver.h"
#include "ui_melMain.h"

#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <array>
#include <cmath>

namespace {

// Rates for the rate slider's positions 0 to 4. Position 2, where the constructor puts the slider,
// is the normal rate of 1.0 that Start sets.
constexpr std::array<double, 5> cSpeeds = {0.6, 0.8, 1.0, 1.1, 1.2};
// The fast-forward and reverse buttons play at these fixed rates, whatever the slider shows.
constexpr double cFastRate = 2.0;
constexpr double cReverseRate = -2.0;

// Lays the widget and everything in it out now. A hidden window's nested
// layouts wait for their resize events until it is shown, and the fits read
// the panels' sizes before that.
void LayOut(QWidget &aWidget) {
  // A parent is laid out before its children, so each child's layout works from the size its
  // parent has just given it.
  if (QLayout *layout = aWidget.layout()) {
    // An activated layout does nothing more until it is invalidated.
    layout->invalidate();
    layout->activate();
  }
  for (QObject *child : aWidget.children())
    if (child->isWidgetType())
      LayOut(*static_cast<QWidget *>(child));
}

} // namespace

// Under an hour it gives two-digit minutes and seconds, so 125 gives 02:05. From an hour on the
// hours are unpadded, so 3725 gives 1:02:05.
QString PlayTimeText(qint64 aSeconds) {
  const qint64 minutes = aSeconds / 60;
  const qint64 seconds = aSeconds % 60;
  if (minutes < 60)
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QChar(u'0'))
        .arg(seconds, 2, 10, QChar(u'0'));
  return QStringLiteral("%1:%2:%3")
      .arg(minutes / 60)
      .arg(minutes % 60, 2, 10, QChar(u'0'))
      .arg(seconds, 2, 10, QChar(u'0'));
}

namespace {

// Returns null for a null item or a category, so callers need a single test for a file row. Every
// item that is not a category is treated as a tFileItemC.
tFileItemC *EpisodeOf(tCatalogItemC *aItem) {
  return aItem && !aItem->IsCategory() ? static_cast<tFileItemC *>(aItem) : nullptr;
}

// Loads a resource picture by base name for the transport buttons.
QPixmap Picture(const char *aName) {
  return QPixmap(QStringLiteral(":/assets/%1.png").arg(QLatin1String(aName)));
}

} // namespace

TPlaybackController::TPlaybackController(Ui::TMain &aForm,
                                         const std::unique_ptr<tCatalogC> &aCatalog,
                                         QObject *aParent)
    : QObject(aParent), ui(&aForm), FCatalog(aCatalog) {
  FScreenSaver = std::make_unique<tScreenSaverC>();

  tMovieOptionsC options;
  // Any non-empty value of this variable sets mHeadless in the movie options.
  options.mHeadless = !qEnvironmentVariableIsEmpty("MELODRA_NO_VIDEO_OUTPUT");
  fQTControl = new TQTControl(ui->fMoviePnl, options);
  // The control stays hidden until an episode opens. The notice label is created hidden, as plain
  // text, so paths show as written.
  fQTControl->hide();
  fMovieNoticeLbl = new QLabel(ui->fMoviePnl);
  fMovieNoticeLbl->setObjectName(QStringLiteral("fMovieNoticeLbl"));
  fMovieNoticeLbl->setTextFormat(Qt::PlainText);
  fMovieNoticeLbl->setWordWrap(true);
  fMovieNoticeLbl->setAlignment(Qt::AlignCenter);
  fMovieNoticeLbl->hide();
  connect(fQTControl, &TQTControl::MovieLoaded, this,
          [this] { Guarded([this] { MovieOpened(); }); });
  connect(fQTControl, &TQTControl::MovieLoadFailed, this,
          [this](const QString &aMessage) { Guarded([&] { MovieOpenFailed(aMessage); }); });
  connect(fQTControl, &TQTControl::OnQTEvent, this,
          [this](TQTControl *aSender, uint32_t aClass, uint32_t aID, int aPhase, tQTEventC *aEvent,
                 bool *aCancel) {
            Guarded([&] { fQTControlQTEvent(aSender, aClass, aID, aPhase, aEvent, aCancel); });
          });
  // Only resize events of these two panels are used, in eventFilter.
  ui->fMoviePnl->installEventFilter(this);
  ui->fControlPnl->installEventFilter(this);

  // Each on and off pair takes turns in one place. UpdateButtons shows exactly one button of each
  // pair, according to the state.
  const struct {
    TImageButton *mButton;
    const char *mUp;
    const char *mDown;
    void (TPlaybackController::*mClick)();
  } buttons[] = {
      {ui->fPlayBtn, "btn-play-up", "btn-play-down", &TPlaybackController::fPlayBtnClick},
      {ui->fPauseBtn, "btn-pause-up", "btn-pause-down", &TPlaybackController::fPauseBtnClick},
      {ui->fRewindOnBtn, "btn-reverse-up", "btn-reverse-down",
       &TPlaybackController::fRewindOnBtnClick},
      {ui->fRewindOffBtn, "btn-reverse-on-up", "btn-reverse-on-down",
       &TPlaybackController::fRewindOffBtnClick},
      {ui->fFastFwdOnBtn, "btn-fastfwd-up", "btn-fastfwd-down",
       &TPlaybackController::fFastFwdOnBtnClick},
      {ui->fFastFwdOffBtn, "btn-fastfwd-on-up", "btn-fastfwd-on-down",
       &TPlaybackController::fFastFwdOffBtnClick},
      {ui->fLoopOnBtn, "btn-loop-up", "btn-loop-down", &TPlaybackController::fLoopOnBtnClick},
      {ui->fLoopOffBtn, "btn-loop-on-up", "btn-loop-on-down",
       &TPlaybackController::fLoopOffBtnClick},
  };
  for (const auto &button : buttons) {
    button.mButton->SetPictures(Picture(button.mUp), Picture(button.mDown));
    connect(button.mButton, &QAbstractButton::clicked, this,
            [this, click = button.mClick] { Guarded([&] { (this->*click)(); }); });
  }

  // Positions 0 to 4 in steps of 1 match the indexes of cSpeeds.
  TImageSlider32 &slider = *ui->fRateSlider;
  QPen tickPen(QColor(115, 115, 115));
  slider.SetTickPen(tickPen);
  slider.SetStart(0);
  slider.SetStop(4);
  slider.SetTickSize(1);
  slider.SetPosition(2);
  slider.SetLeftImg(QImage(QStringLiteral(":/assets/slider-left.png")));
  slider.SetRightImg(QImage(QStringLiteral(":/assets/slider-right.png")));
  slider.SetCenterImg(QImage(QStringLiteral(":/assets/slider-center.png")));
  slider.SetNibImg(QImage(QStringLiteral(":/assets/slider-nib.png")));
  slider.SetNibSelectedImg(QImage(QStringLiteral(":/assets/slider-nib-selected.png")));
  connect(&slider, &TImageSlider32::OnChange, this, [this](TImageSlider32 *aSender, int aPosition) {
    Guarded([&] { fRateSliderChange(aSender, aPosition); });
  });

  fPlayTimer = new QTimer(this);
  // While the play state needs it, the time labels refresh every 250 ms. The queue timer runs for
  // the controller's whole life and works off commands every 50 ms.
  fPlayTimer->setInterval(250);
  connect(fPlayTimer, &QTimer::timeout, this, [this] { Guarded([this] { fPlayTimerTimer(); }); });
  fQueueTimer = new QTimer(this);
  fQueueTimer->setInterval(50);
  connect(fQueueTimer, &QTimer::timeout, this, [this] { Guarded([this] { fQueueTimerTimer(); }); });

  TCatalogListView &episodes = *ui->fContentLv;
  connect(&episodes, &QTreeWidget::itemDoubleClicked, this,
          [this] { Guarded([this] { fContentLvDblClick(); }); });
  connect(&episodes, &TCatalogListView::RowSelected, this,
          [this](TCatalogListView *, QTreeWidgetItem *aItem) {
            Guarded([&] { fContentLvSelectItem(aItem); });
          });
  // The label keeps its state.
  connect(&episodes, &TCatalogListView::RowDeselected, this,
          [this] { Guarded([this] { EnableExport(false, false); }); });
  // The queue timer starts last, after every handler is connected.
  fQueueTimer->start();
}

TPlaybackController::~TPlaybackController() = default;

// Initializes the movie control and sets the rate to normal. The slider's position is not changed
// here.
void TPlaybackController::Start() {
  fQTControl->Initialize();
  FRate = 1.0;
}

void TPlaybackController::Stop() {
  fQTControl->Terminate();
}

// An empty URL is the same step that qkClose uses to close a movie.
void TPlaybackController::ReleaseMovie() {
  fQTControl->SetURL(QString());
}

// A movie panel resize places the movie again, and a control panel resize centres the middle
// controls again. Both events are still passed on.
bool TPlaybackController::eventFilter(QObject *aWatched, QEvent *aEvent) {
  if (aEvent->type() == QEvent::Resize && aWatched == ui->fMoviePnl)
    Guarded([this] { PlaceMovie(); });
  else if (aEvent->type() == QEvent::Resize && aWatched == ui->fControlPnl)
    Guarded([this] { CenterControlPanel(); });
  return QObject::eventFilter(aWatched, aEvent);
}

// A null episode does nothing. The path is recorded before the load, so end-of-movie and
// reselection compare against this episode.
void TPlaybackController::OpenEpisode(tFileItemC *aEpisode) {
  if (!aEpisode)
    return;
  HideMovieNotice();
  FMovieShown = true;
  // Under the store the control stays hidden, and SetCoveredByStore shows it again later.
  fQTControl->setVisible(!FCoveredByStore);
  ui->fLogoImg->hide();
  ShowTitle(*aEpisode);
  // The export button, its label and the menu action follow whether the episode has an export
  // file.
  EnableExport(!aEpisode->mIPodFile.isEmpty(), true);
  FCurrentPath = aEpisode->GetPath();
  // The load finishes in MovieOpened; a file the control cannot load leaves
  // no movie, and the rest still runs.
  try {
    // The empty URL closes whatever is open before the new load starts.
    fQTControl->SetURL(QString());
    fQTControl->SetURL(LocalPath(aEpisode->mFilename));
  } catch (const EMelError &e) {
    MovieOpenFailed(e.Message());
  }
}

// Runs when a load ends. Without a movie it does nothing.
void TPlaybackController::MovieOpened() {
  TQTMovie *movie = fQTControl->Movie();
  if (!movie)
    return;
  // Subscribes to the five class and ID pairs. fQTControlQTEvent acts on cQTRate, cQTCtim and
  // cQTMend, and the rest fall to its default.
  for (const auto &[eventClass, eventID] : {std::pair{cQTStat, cQTRate},
                                            {cQTAudi, cQTCvol},
                                            {cQTTime, cQTCtim},
                                            {cQTPrgs, cQTCtim},
                                            {cQTStat, cQTMend}})
    movie->AddEventListener(eventClass, eventID);
  UpdateTimeLabels();
  // The movie's size is known once it is loaded: the window follows it
  // until the user sizes or maximizes the window.
  if (!FMovieFitted || (FFrame && !FFrame->UserSized() && !FFrame->Maximized())) {
    // The first movie always fits. Later movies fit only while a frame exists and the window is
    // neither user-sized nor maximized, so without a frame only the first movie fits.
    FitWindowToMovie();
    FMovieFitted = true;
  }
  PlaceMovie();
  // The commands waiting behind the open run now instead of at the next queue tick.
  ProcessQueueSoon();
}

void TPlaybackController::MovieOpenFailed(const QString &aMessage) {
  // Said in the movie panel and the log, as a missing file is: a box on
  // every selection would be too much.
  WriteLog(aMessage);
  ShowMovieNotice(aMessage);
  // A play waiting for this movie is dropped with it.
  FPlayState = psStopped;
  UpdateButtons();
  // Works off the commands that were waiting behind this load.
  ProcessQueueSoon();
}

// Without a control or a movie there is nothing to place.
void TPlaybackController::PlaceMovie() {
  TQTMovie *movie = fQTControl ? fQTControl->Movie() : nullptr;
  if (!movie)
    return;
  const QRect bounds = movie->Bounds();
  const int areaWidth = ui->fMoviePnl->width();
  // The picture area is the panel minus the cMovieStrip band along its bottom.
  const int areaHeight = ui->fMoviePnl->height() - cMovieStrip;
  // A panel no taller than the strip, or a movie without a picture size, gets only the strip-high
  // bar.
  if (bounds.width() <= 0 || bounds.height() <= 0 || areaHeight <= 0) {
    // No picture (a sound-only file): the bar alone, along the bottom.
    fQTControl->setGeometry(0, ui->fMoviePnl->height() - cMovieStrip, areaWidth, cMovieStrip);
    return;
  }
  // ContainFit places the movie's size within the picture area and returns the control's geometry.
  fQTControl->setGeometry(ContainFit(bounds.size(), QSize(areaWidth, areaHeight)));
}

// Collects the window and panel measures that the fitting functions work from.
tWindowFrameC TPlaybackController::WindowFrame() const {
  const QWidget &window = *ui->fMoviePnl->window();
  tWindowFrameC frame;
  frame.mWindow = window.geometry();
  frame.mMoviePanel = ui->fMoviePnl->size();
  frame.mTopHeight = ui->fTopPnl->height();
  frame.mBottomHeight = ui->fBottomPnl->height();
  frame.mLeftWidth = ui->fLeftPnl->width();
  frame.mRightWidth = ui->fRightPnl->width();
  const QScreen *screen = window.screen();
  // Without a screen, the window's own geometry is used as the work area.
  frame.mWorkArea = screen ? screen->availableGeometry() : frame.mWindow;
  frame.mMinimumMovie = MinimumMovieArea();
  return frame;
}

// Equal bounds return early, so a fit that changes nothing starts no layout pass.
void TPlaybackController::SetWindowBounds(const QRect &aBounds) {
  QWidget &window = *ui->fMoviePnl->window();
  if (aBounds == window.geometry())
    return;
  window.setGeometry(aBounds);
  // The panels follow now, not at the next turn of the event loop, so that
  // the movie is placed in the panel's new size.
  LayOut(window);
}

// The window is laid out first, so the movie panel's size is current. Its size at the time of the
// call is what is kept.
void TPlaybackController::RememberMinimumMovieArea() {
  LayOut(*ui->fMoviePnl->window());
  FMinMovieWidth = ui->fMoviePnl->width();
  FMinMovieHeight = ui->fMoviePnl->height();
}

// The user-sized mark is cleared, so later loads fit the window again, and the window is then
// sized around the movie's picture.
void TPlaybackController::FitWindowToMovie() {
  TQTMovie *movie = fQTControl->Movie();
  if (!movie)
    return;
  if (FFrame)
    FFrame->SetUserSized(false);
  SetWindowBounds(FitWindowToPicture(movie->Bounds().size(), WindowFrame()));
}

// Unlike FitWindowToMovie, this leaves the user-sized mark as it is.
void TPlaybackController::FitWindowToMinimum() {
  TQTMovie *movie = fQTControl->Movie();
  if (!movie)
    return;
  SetWindowBounds(::FitWindowToMinimum(movie->Bounds().size(), WindowFrame()));
}

// Shows the logo in place of the movie and sizes the window around the logo's pixmap.
void TPlaybackController::FitWindowToLogo() {
  ui->fLogoImg->setAlignment(Qt::AlignCenter);
  ui->fLogoImg->show();
  fQTControl->hide();
  FMovieShown = false;
  if (FFrame)
    FFrame->SetUserSized(false);
  // No movie yet: a logo below the minimum area leaves the designed size.
  SetWindowBounds(FitWindowToPicture(ui->fLogoImg->pixmap().size(), WindowFrame(), false));
}

// A fit from the menu also drops the frame's maximized mark, so UpdateButtons can show maximize
// again.
void TPlaybackController::Fit1Click() {
  FitWindowToMovie();
  if (FFrame)
    FFrame->SetMaximized(false);
  UpdateButtons();
}

// The button and the menu action always follow aEnabled. The label follows it only when aLabelToo
// is set.
void TPlaybackController::EnableExport(bool aEnabled, bool aLabelToo) {
  ui->fiPodBtn->setEnabled(aEnabled);
  if (aLabelToo)
    ui->fiPodLbl->setEnabled(aEnabled);
  if (FFrame)
    FFrame->Export1()->setEnabled(aEnabled);
}

// Example: a control panel of 600x40 with a middle panel of 300x30 moves the middle panel to (150,
// 5). It is raised so the panel's other children do not cover it.
void TPlaybackController::CenterControlPanel() {
  QWidget &middle = *ui->fMiddleControlPnl;
  middle.move((ui->fControlPnl->width() - middle.width()) / 2,
              (ui->fControlPnl->height() - middle.height()) / 2);
  middle.raise();
}

// Plays straight away, not through the queue, at the slider's rate, after hiding the store.
// FPlayState is left to the rate event in fQTControlQTEvent.
void TPlaybackController::fPlayBtnClick() {
  TQTMovie *movie = fQTControl->Movie();
  if (!movie)
    return;
  if (FHideStore)
    FHideStore();
  movie->Play(FRate);
  movie->SetSwitch(false);
}

void TPlaybackController::fPauseBtnClick() {
  StopMovie();
}

void TPlaybackController::StopMovie() {
  if (TQTMovie *movie = fQTControl->Movie())
    movie->Stop();
}

// Sets the state itself. A rate of -2 rounds to -2, so the rate event that follows leaves
// psReverse in place.
void TPlaybackController::fRewindOnBtnClick() {
  TQTMovie *movie = fQTControl->Movie();
  if (!movie)
    return;
  movie->PreReverse();
  movie->SetRate(float(cReverseRate));
  movie->SetSwitch(true);
  FPlayState = psReverse;
  UpdateButtons();
}

// Goes back to playing at the slider's rate.
void TPlaybackController::fRewindOffBtnClick() {
  TQTMovie *movie = fQTControl->Movie();
  if (!movie)
    return;
  movie->Play(FRate);
  FPlayState = psPlaying;
  movie->SetSwitch(false);
  UpdateButtons();
}

void TPlaybackController::fFastFwdOnBtnClick() {
  TQTMovie *movie = fQTControl->Movie();
  if (!movie)
    return;
  movie->Play(cFastRate);
  movie->SetRate(float(cFastRate));
  movie->SetSwitch(true);
  FPlayState = psFastForward;
  UpdateButtons();
}

// UpdateButtons runs even when there is no movie.
void TPlaybackController::fFastFwdOffBtnClick() {
  if (TQTMovie *movie = fQTControl->Movie()) {
    movie->Play(FRate);
    FPlayState = psPlaying;
    movie->SetSwitch(false);
  }
  UpdateButtons();
}

void TPlaybackController::fLoopOnBtnClick() {
  FLoop = true;
  UpdateButtons();
}

void TPlaybackController::fLoopOffBtnClick() {
  FLoop = false;
  UpdateButtons();
}

// A position outside 0 to 4 throws EMelError. Position 3, for example, gives 1.1.
void TPlaybackController::fRateSliderChange(TImageSlider32 *, int aNewPosition) {
  if (aNewPosition < 0 || aNewPosition >= int(cSpeeds.size()))
    throw EMelError(QStringLiteral("Range check error: speed position %1").arg(aNewPosition));
  FRate = cSpeeds[size_t(aNewPosition)];
  ApplyChosenRate();
}

// The rate changes at once only while playing at normal speed. In fast forward or reverse, the
// chosen rate takes effect when an off button calls Play(FRate).
void TPlaybackController::ApplyChosenRate() {
  if (FPlayState == psPlaying) {
    if (TQTMovie *movie = fQTControl->Movie())
      movie->SetRate(float(FRate));
  }
}

void TPlaybackController::fPlayTimerTimer() {
  UpdateTimeLabels();
}

// Without a movie, or while a notice shows, the labels keep what they show.
void TPlaybackController::UpdateTimeLabels() {
  TQTMovie *movie = fQTControl ? fQTControl->Movie() : nullptr;
  // A notice stands for the selected lesson: the movie still closing is not it.
  if (!movie || !MovieNotice().isEmpty())
    return;
  // Times are counted in the movie's time scale, and a scale of zero or less is taken as 1000.
  const double scale = movie->TimeScale() > 0 ? movie->TimeScale() : 1000;
  // Example: a time of 90600 at scale 1000 rounds to 91 seconds and shows 01:31.
  ui->fProgressLbl->setText(PlayTimeText(qint64(std::nearbyint(double(movie->Time()) / scale))));
  ui->fTotalLbl->setText(PlayTimeText(qint64(std::nearbyint(double(movie->Duration()) / scale))));
}

// The table's rows follow FPlayState: stopped, playing, fast forward, reverse.
void TPlaybackController::UpdateButtons() {
  struct tStateC {
    bool mPlay, mTimer, mRewindOn, mFastFwdOn;
  };
  static const tStateC cStates[] = {
      {true, false, true, true},  // stopped
      {false, true, true, true},  // playing
      {false, true, true, false}, // fast forward
      {false, true, false, true}, // reverse
  };
  // A state past the table leaves the transport buttons as they are. The loop buttons, the frame
  // buttons and the screen saver are still updated.
  if (FPlayState < std::size(cStates)) {
    const tStateC &state = cStates[FPlayState];
    ui->fPlayBtn->setVisible(state.mPlay);
    ui->fPauseBtn->setVisible(!state.mPlay);
    // The timer is started only when it is not already running, since starting it again would
    // restart its interval.
    if (state.mTimer && !fPlayTimer->isActive())
      fPlayTimer->start();
    else if (!state.mTimer)
      fPlayTimer->stop();
    ui->fRewindOnBtn->setVisible(state.mRewindOn);
    ui->fRewindOffBtn->setVisible(!state.mRewindOn);
    ui->fFastFwdOnBtn->setVisible(state.mFastFwdOn);
    ui->fFastFwdOffBtn->setVisible(!state.mFastFwdOn);
  }
  // The off button shows while looping is on, and the on button while it is off.
  ui->fLoopOffBtn->setVisible(FLoop);
  ui->fLoopOnBtn->setVisible(!FLoop);
  if (FUpdateFrameButtons)
    FUpdateFrameButtons();
  // The screen saver stays off only while a movie plays at normal speed.
  FScreenSaver->SetInhibited(FPlayState == psPlaying);
}

// Handles the subscribed events and then always refreshes the buttons.
void TPlaybackController::fQTControlQTEvent(TQTControl *, uint32_t, uint32_t, int,
                                            tQTEventC *aEvent, bool *) {
  TQTMovie *movie = fQTControl->Movie();
  switch (aEvent->EventID()) {
  case cQTRate:
    if (aEvent->Guard() > 0) {
      const double rate = aEvent->GetParam(cQTRate).toDouble();
      const long rounded = std::lrint(rate); // halves to even
      // Example: 0.8 rounds to 1 and counts as playing. 0.4 and 0.5 both round to 0 and count as
      // stopped. A rate of -2 leaves the state unchanged.
      if (rounded >= 1) {
        // A rate of exactly 1 while the slider asks for another queues a set-rate command, which
        // brings the movie back to the chosen rate.
        if (rate == 1.0 && FRate != 1.0)
          EnqueueCommand(qkSetRate, nullptr);
        FPlayState = psPlaying;
      } else if (rounded == 0) {
        FPlayState = psStopped;
      }
    }
    if (movie)
      movie->SetSwitch(false);
    break;
  case cQTCtim:
    // While the play timer runs it refreshes the labels itself, so time events only refresh them
    // when it is stopped.
    if (!fPlayTimer->isActive())
      UpdateTimeLabels();
    break;
  case cQTMend:
    // With looping on, the movie rewinds and a queued play starts it again.
    if (FLoop) {
      if (movie)
        movie->Rewind();
      EnqueueCommand(qkPlay, nullptr);
    } else if (tFileItemC *next = NextPlayableEpisode(FCurrentPath)) {
      // The next lesson is closed, opened and played through the queue, and it counts as playing
      // from now on.
      EnqueueCommand(qkClose, next);
      EnqueueCommand(qkOpen, next);
      EnqueueCommand(qkPlay, nullptr);
      FPlayState = psPlaying;
      TCatalogListView &episodes = *ui->fContentLv;
      // Rows are matched by caption and parent, not by pointer. The loop does not stop at the
      // first match.
      for (int i = 0; i < episodes.RowCount(); ++i) {
        const tFileItemC *row = EpisodeOf(episodes.RowData(i));
        if (row && episodes.RowCaption(i) == next->mName && row->mParent == next->mParent) {
          episodes.SelectRow(i);
          episodes.scrollToItem(episodes.topLevelItem(i));
        }
      }
    } else {
      // At the end of the list playback stops.
      FPlayState = psStopped;
      if (movie)
        movie->EndOfPlay();
    }
    break;
  default: break;
  }
  UpdateButtons();
}

// Without a catalog the result is null.
tFileItemC *TPlaybackController::NextPlayableEpisode(const QString &aPath) const {
  // Sheets and episodes not on disk in between are passed over: queueing
  // them would leave a play pending for ever.
  tFileItemC *next = FCatalog ? EpisodeOf(FCatalog->FindNextFile(aPath)) : nullptr;
  // A null, a category or the end of the catalog ends the search, since EpisodeOf returns null for
  // each of them.
  while (next && !(next->mStatus == esDownloaded && next->mFileType == QLatin1String("Movie") &&
                   LocalFileExists(next->mFilename)))
    next = EpisodeOf(FCatalog->FindNextFile(next->GetPath()));
  return next;
}

// Without a selected file row nothing happens.
void TPlaybackController::fContentLvDblClick() {
  const int row = ui->fContentLv->SelectedRow();
  tFileItemC *episode = row < 0 ? nullptr : EpisodeOf(ui->fContentLv->RowData(row));
  if (!episode)
    return;
  // Downloads that are not done, have failed or are paused are resumed, and a download in progress
  // is paused. Neither touches playback.
  if (episode->mStatus == esNotDownloaded || episode->mStatus == esError ||
      episode->mStatus == esPaused) {
    if (FResumeDownload)
      FResumeDownload();
    return;
  }
  if (episode->mStatus == esDownloading) {
    if (FPauseDownload)
      FPauseDownload();
    return;
  }
  if (FHideStore)
    FHideStore();
  // A movie on disk plays through the queue. The play timer stays stopped until UpdateButtons
  // starts it again for a playing state.
  if (episode->mFileType == QLatin1String("Movie") && LocalFileExists(episode->mFilename)) {
    fPlayTimer->stop();
    EnqueueCommand(qkClose, episode);
    EnqueueCommand(qkOpen, episode);
    EnqueueCommand(qkPlay, nullptr);
    ProcessQueueSoon();
  } else if (episode->mFileType == QLatin1String("Movie")) {
    ShowMissingFile(*episode);
  } else if (episode->mFileType == QLatin1String("PDF") && LocalFileExists(episode->mFilename)) {
    // A PDF on disk opens through the desktop. Other types only refresh the buttons.
    OpenThroughDesktop(QUrl::fromLocalFile(LocalPath(episode->mFilename)));
  }
  UpdateButtons();
}

// Only a downloaded movie selected while stopped is previewed. A selection during playback leaves
// the current movie alone.
void TPlaybackController::fContentLvSelectItem(QTreeWidgetItem *aItem) {
  tFileItemC *episode = EpisodeOf(TCatalogListView::ItemData(aItem));
  if (episode && episode->mStatus == esDownloaded && episode->mFileType == QLatin1String("Movie") &&
      FPlayState == psStopped) {
    // The lesson shown already, selected again after a reload: its preview
    // keeps its place.
    if (fQTControl->Movie() && episode->GetPath() == FCurrentPath)
      return;
    // A file missing from disk is reported instead of being queued.
    if (!LocalFileExists(episode->mFilename)) {
      ShowMissingFile(*episode);
      return;
    }
    // The movie is loaded paused, as a preview.
    EnqueueCommand(qkClose, episode);
    EnqueueCommand(qkOpen, episode);
  }
}

void TPlaybackController::ShowMissingFile(const tFileItemC &aEpisode) {
  const QString path = LocalPath(aEpisode.mFilename);
  WriteLog(QStringLiteral("Lesson file missing: ") + path);
  // Whatever is open or loading is closed first.
  EnqueueCommand(qkClose, nullptr);
  // An open of a lesson selected just before would take the notice away
  // again; an open of nothing drops it.
  EnqueueCommand(qkOpen, nullptr);
  FPlayState = psStopped;
  // The path is set so that later end-of-movie and reselection compare against this lesson.
  FCurrentPath = aEpisode.GetPath();
  // The title names this lesson, as when its movie cannot be loaded.
  ShowTitle(aEpisode);
  ShowMovieNotice(QStringLiteral("The lesson's file is missing:\n") + path);
  UpdateButtons();
}

void TPlaybackController::ShowTitle(const tFileItemC &aEpisode) {
  ui->fTitleLbl->setText(CurrentApplication().mName + QStringLiteral(" (") + aEpisode.mName + u')');
}

void TPlaybackController::ShowMovieNotice(const QString &aText) {
  // The times of a movie shown before would pass for this lesson's.
  ui->fProgressLbl->setText(PlayTimeText(0));
  ui->fTotalLbl->setText(PlayTimeText(0));
  FMovieShown = false;
  fQTControl->hide();
  ui->fLogoImg->hide();
  FNoticeShown = true;
  fMovieNoticeLbl->setText(aText);
  // The notice is inset 20 pixels on each side of the movie panel at the size the panel has when
  // it is shown.
  fMovieNoticeLbl->setGeometry(ui->fMoviePnl->rect().adjusted(20, 20, -20, -20));
  // Under the store it stays hidden until SetCoveredByStore shows it.
  fMovieNoticeLbl->setVisible(!FCoveredByStore);
  fMovieNoticeLbl->raise();
}

void TPlaybackController::HideMovieNotice() {
  FNoticeShown = false;
  fMovieNoticeLbl->hide();
}

// Empty while no notice shows. UpdateTimeLabels uses this to keep the zeroed times in place.
QString TPlaybackController::MovieNotice() const {
  return fMovieNoticeLbl && FNoticeShown ? fMovieNoticeLbl->text() : QString();
}

// Visibility is worked out again from FMovieShown and FNoticeShown, so uncovering shows again what
// was showing before.
void TPlaybackController::SetCoveredByStore(bool aCovered) {
  FCoveredByStore = aCovered;
  fQTControl->setVisible(FMovieShown && !aCovered);
  fMovieNoticeLbl->setVisible(FNoticeShown && !aCovered);
}

// The catalog's tree goes with each command, or null when there is no catalog.
void TPlaybackController::EnqueueCommand(uint8_t aKind, tFileItemC *aEpisode) {
  FCommandQueue.Enqueue(aKind, aEpisode, FCatalog ? FCatalog->Tree() : nullptr);
}

// Returns false when the queue is empty or the head has to wait for a load, and the head then
// stays queued. Otherwise the head is marked done, even if it threw.
bool TPlaybackController::ProcessNextCommand() {
  if (FCommandQueue.Empty())
    return false;
  // A copy: commands queued meanwhile may drop the head, and its episode
  // lives on through the copy's tree.
  const tQueueItemC command = FCommandQueue.Head();
  try {
    switch (command.mKind) {
    // A loaded movie loses its listeners before it closes. A load still running is cut short with
    // the same empty URL.
    case qkClose:
      if (TQTMovie *movie = fQTControl->Movie()) {
        movie->RemoveAllEventListeners();
        fQTControl->SetURL(QString());
      } else if (fQTControl->Loading()) {
        fQTControl->SetURL(QString());
      }
      break;
    case qkOpen:
    case qkPlay:
      if (command.mData) {
        // Opened once: the retries below wait for that load.
        FCommandQueue.ForgetEpisode(command.mSerial);
        OpenEpisode(command.mData);
      }
      // An open waits while its load runs, whichever way the load later ends.
      if (command.mKind == qkOpen) {
        // The commands behind the open wait for its load to end, whichever
        // way it ends.
        if (fQTControl->Loading())
          return false;
        break;
      }
      // Without a movie, a play waits for a running load, or is dropped when nothing is loading.
      if (!fQTControl->Movie()) {
        // Pending while the movie loads, tried again at the next tick; a
        // load that failed leaves nothing to play.
        if (fQTControl->Loading())
          return false;
        break;
      }
      // A loaded movie plays at the slider's rate, and the state is set at once.
      fQTControl->Movie()->Play(FRate);
      FPlayState = psPlaying;
      UpdateButtons();
      break;
    case qkSetRate:
      if (TQTMovie *movie = fQTControl->Movie())
        movie->SetRate(float(FRate));
      break;
    default: break;
    }
  } catch (...) {
    // A failing command counts as done.
  }
  // Done with the head's serial.
  FCommandQueue.Done(command.mSerial);
  return true;
}

// Several calls before the event loop runs schedule only one pass.
void TPlaybackController::ProcessQueueSoon() {
  if (FQueueSoon)
    return;
  FQueueSoon = true;
  // The flag is cleared before the pass, so a call made during the pass schedules another.
  QTimer::singleShot(0, this, [this] {
    FQueueSoon = false;
    Guarded([this] { fQueueTimerTimer(); });
  });
}

// Works off commands until the queue is empty or a command has to wait.
void TPlaybackController::fQueueTimerTimer() {
  while (!FCommandQueue.Empty() && ProcessNextCommand()) {
  }
}
