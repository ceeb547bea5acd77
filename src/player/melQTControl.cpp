/*
 * Wraps a tMovieEngineC in a widget that also serves as the TQTMovie interface: tImplC owns the
 * engine, the picture widget, the position bar and the set of registered listener pairs. Engine
 * signals move the bar and become events sent through OnQTEvent, but only for registered class and
 * ID pairs. Movie hands out the implementation only while a movie is loaded. Fullscreen lifts the
 * control out of its parent into a frameless top-level window, leaving a placeholder in the home
 * layout, and an idle timer hides the bar and pointer until the mouse moves.
 */
#include "melQTControl.h"

#include "melMoviePositionBar.h"
#include "melMovieView.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// Only the rate code is answered; any other code gives an empty QVariant.
QVariant tQTEventC::GetParam(uint32_t aCode) const {
  if (aCode == cQTRate)
    return mRate;
  return {};
}

namespace {
constexpr int cBarIdleTimeMs = 2000;

// Class in the upper 32 bits and ID in the lower, so each pair is one set key; registering a pair
// twice keeps one entry.
uint64_t ListenerKey(uint32_t aEventClass, uint32_t aEventID) {
  return (uint64_t(aEventClass) << 32) | aEventID;
}
} // namespace

// The movie object over the engine, and the events its listeners asked for.
class TQTControl::tImplC : public TQTMovie {
public:
  tImplC(TQTControl *aOwner, tMovieOptionsC aOptions)
      : mOwner(aOwner), mEngine(std::move(aOptions)) {}

  void AddEventListener(uint32_t aEventClass, uint32_t aEventID) override {
    mListeners.insert(ListenerKey(aEventClass, aEventID));
  }
  void RemoveAllEventListeners() override { mListeners.clear(); }
  void Play(double aRate) override { mEngine.SetRate(aRate); }
  // Stopping is pausing: rate 0 leaves the movie loaded at its time.
  void Stop() override { mEngine.SetRate(0); }
  void SetRate(float aRate) override { mEngine.SetRate(aRate); }
  float Rate() const override { return float(mEngine.Rate()); }
  int64_t Time() const override { return mEngine.Time(); }
  // Engine times are milliseconds, so 1000 units a second.
  int TimeScale() const override { return 1000; }
  int64_t Duration() const override { return mEngine.Duration(); }
  // Empty for a sound-only movie or without one, as PictureSize is.
  QRect Bounds() const override { return {QPoint(0, 0), mEngine.PictureSize()}; }
  // On means muted.
  void SetSwitch(bool aOn) override { mEngine.SetMuted(aOn); }
  void Rewind() override { mEngine.SetTime(0); }
  // The negative rate itself turns the engine round; nothing to prepare.
  void PreReverse() override {}
  // The engine pauses at the end by itself; this makes sure it stays so.
  void EndOfPlay() override { mEngine.SetRate(0); }
  void SetTime(int64_t aTime) override { mEngine.SetTime(aTime); }

  // Unregistered pairs return before any event is built; the event lives only for this call, so a
  // receiver reads it during the emit.
  void Raise(uint32_t aEventClass, uint32_t aEventID) {
    if (!mListeners.contains(ListenerKey(aEventClass, aEventID)))
      return;
    tQTEventC event;
    event.mEventID = aEventID;
    event.mRate = mEngine.Rate();
    bool cancel = false;
    emit mOwner->OnQTEvent(mOwner, aEventClass, aEventID, 0, &event, &cancel);
  }

  TQTControl *mOwner;
  tMovieEngineC mEngine;
  // The mouse moves over it: seen for the bar's idle time and double-clicks.
  void WatchPicture(QWidget *aPicture) {
    // The control filters the picture's events, so eventFilter sees its mouse moves and
    // double-clicks.
    mPicture = aPicture;
    aPicture->setMouseTracking(true);
    aPicture->installEventFilter(mOwner);
  }

  // The bar and the mouse pointer go together: a pointer left over the
  // picture would hide a part of it as much as the bar.
  void ShowBar(bool aShow) {
    mBar->setVisible(aShow);
    if (aShow)
      mOwner->unsetCursor();
    else
      mOwner->setCursor(Qt::BlankCursor);
  }

  TMovieView *mView = nullptr;
  QWidget *mPicture = nullptr; // the view, or a black stand-in when headless
  TMoviePositionBar *mBar = nullptr;
  QSet<uint64_t> mListeners;

  // Fullscreen, and where the control goes back to.
  bool mFullScreen = false;
  QTimer *mIdleTimer = nullptr;
  // Guarded pointers: they turn null if the home parent or placeholder is destroyed elsewhere.
  QPointer<QWidget> mHomeParent;
  QMetaObject::Connection mHomeGone;
  QPointer<QWidget> mPlaceholder; // holds the control's place in its parent's layout
  QRect mHomeGeometry;
  Qt::WindowFlags mHomeFlags;
  Qt::WindowStates mHomeStates;
  bool mHomeVisible = false;
};

TQTControl::TQTControl(QWidget *aParent, tMovieOptionsC aOptions)
    : QWidget(aParent), mImpl(std::make_unique<tImplC>(this, std::move(aOptions))) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tMovieEngineC &engine = mImpl->mEngine;
  QWidget *picture = nullptr;
  // Headless, a black widget takes the view's place; either picture gets stretch 1, so the bar
  // keeps its own height below.
  if (engine.Options().mHeadless) {
    picture = new QWidget(this);
    picture->setAutoFillBackground(true);
    QPalette palette = picture->palette();
    palette.setColor(QPalette::Window, Qt::black);
    picture->setPalette(palette);
  } else {
    mImpl->mView = new TMovieView(this);
    mImpl->mView->SetEngine(&engine);
    picture = mImpl->mView;
  }
  picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  layout->addWidget(picture, 1);
  mImpl->WatchPicture(picture);
  TMoviePositionBar *bar = mImpl->mBar = new TMoviePositionBar(this);
  layout->addWidget(bar);
  bar->setMouseTracking(true);
  // The bar is filtered too, so moving over it in fullscreen keeps it shown.
  bar->installEventFilter(this);
  connect(bar, &TMoviePositionBar::SeekRequested, this,
          [this](int64_t aTime) { mImpl->mEngine.SetTime(aTime); });
  connect(bar, &TMoviePositionBar::SectionChangeRequested, this,
          [this](int64_t aStart, int64_t aEnd) { mImpl->mEngine.SetSection(aStart, aEnd); });
  // The bar's section requests come back only through SectionChanged, so it shows what the engine
  // accepted; a section whose end is not after its start changes nothing.
  connect(&engine, &tMovieEngineC::SectionChanged, this,
          [this] { mImpl->mBar->SetSection(mImpl->mEngine.Section()); });

  mImpl->mIdleTimer = new QTimer(this);
  mImpl->mIdleTimer->setSingleShot(true);
  mImpl->mIdleTimer->setInterval(cBarIdleTimeMs);
  // Outside fullscreen a timeout hides nothing; during a drag the timer restarts instead.
  connect(mImpl->mIdleTimer, &QTimer::timeout, this, [this] {
    TMoviePositionBar *bar = mImpl->mBar;
    // Not taken away from under a drag.
    if (bar->Dragging() || bar->DraggingMarker())
      mImpl->mIdleTimer->start();
    else if (mImpl->mFullScreen)
      mImpl->ShowBar(false);
  });

  connect(&engine, &tMovieEngineC::MovieLoaded, this, [this] {
    mImpl->mBar->SetPosition(0);
    emit MovieLoaded();
  });
  connect(&engine, &tMovieEngineC::MovieLoadFailed, this, &TQTControl::MovieLoadFailed);
  connect(&engine, &tMovieEngineC::DurationKnown, bar, &TMoviePositionBar::SetDuration);
  // The bar jumps to a seek's target at once, before the engine reports from there.
  connect(&engine, &tMovieEngineC::Sought, bar, &TMoviePositionBar::SetPosition);
  connect(&engine, &tMovieEngineC::TimeChanged, this, [this](int64_t aTime) {
    mImpl->mBar->SetPosition(aTime);
    mImpl->Raise(cQTTime, cQTCtim);
    mImpl->Raise(cQTPrgs, cQTCtim);
  });
  connect(&engine, &tMovieEngineC::RateChanged, this, [this] { mImpl->Raise(cQTStat, cQTRate); });
  connect(&engine, &tMovieEngineC::Ended, this, [this] { mImpl->Raise(cQTStat, cQTMend); });
}

TQTControl::~TQTControl() {
  // Disconnected first so the home's destruction cannot hide and delete this control while it is
  // already being destroyed.
  disconnect(mImpl->mHomeGone);
  // A null guarded pointer makes this a no-op; otherwise the placeholder is removed from the home
  // layout.
  delete mImpl->mPlaceholder.data();
  // Stopping lets the view free its renderer while the handle still exists, before the view is
  // detached from the engine.
  Terminate();
  if (mImpl->mView)
    mImpl->mView->SetEngine(nullptr);
}

void TQTControl::Initialize() {
  mImpl->mEngine.Start();
}

void TQTControl::Terminate() {
  mImpl->mEngine.Stop();
}

void TQTControl::SetURL(const QString &aPath) {
  // An empty path unloads rather than loading.
  if (aPath.isEmpty())
    mImpl->mEngine.Unload();
  else
    mImpl->mEngine.Load(aPath);
}

QString TQTControl::URL() const {
  return mImpl->mEngine.Path();
}

bool TQTControl::Loading() const {
  return mImpl->mEngine.Loading();
}

TQTMovie *TQTControl::Movie() const {
  // Null while a load is under way or no movie is loaded.
  return mImpl->mEngine.Loaded() ? mImpl.get() : nullptr;
}

tMovieEngineC &TQTControl::Engine() const {
  return mImpl->mEngine;
}

TMovieView *TQTControl::View() const {
  return mImpl->mView;
}

TMoviePositionBar *TQTControl::PositionBar() const {
  return mImpl->mBar;
}

void TQTControl::WithoutNativeView(const std::function<void()> &aAction) {
  TMovieView *view = mImpl->mView;
  if (!view) {
    aAction();
    return;
  }
  // The constructor set a QVBoxLayout, so the cast holds.
  auto *layout = static_cast<QVBoxLayout *>(this->layout());
  // The engine's drawing outlives the view, so the movie plays on.
  struct tRemakeC {
    TQTControl *mControl;
    QVBoxLayout *mLayout;
    tMovieDrawingC mDrawing;
    ~tRemakeC() {
      auto *view = new TMovieView(mControl);
      view->GiveDrawing(std::move(mDrawing));
      view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      mLayout->insertWidget(0, view, 1);
      mControl->mImpl->mView = view;
      mControl->mImpl->WatchPicture(view);
    }
  } remake{this, layout, view->TakeDrawing()};
  delete view;
  mImpl->mView = nullptr;
  // Cleared so double-clicks during the action match no picture.
  mImpl->mPicture = nullptr;
  aAction();
}

bool TQTControl::FullScreen() const {
  return mImpl->mFullScreen;
}

void TQTControl::SetBarIdleTime(int aTime) {
  // Negative times become 0.
  mImpl->mIdleTimer->setInterval(std::max(aTime, 0));
}

int TQTControl::BarIdleTime() const {
  return mImpl->mIdleTimer->interval();
}

void TQTControl::SetFullScreen(bool aOn) {
  tImplC &impl = *mImpl;
  if (aOn == impl.mFullScreen)
    return;
  if (aOn) {
    // Taken before reparenting, while window() is still the home window.
    QScreen *screen = window()->screen();
    impl.mHomeParent = parentWidget();
    impl.mHomeGeometry = geometry();
    impl.mHomeFlags = windowFlags();
    impl.mHomeStates = windowState();
    impl.mHomeVisible = !isHidden();
    if (QWidget *home = impl.mHomeParent) {
      if (QLayout *layout = home->layout()) {
        // The placeholder copies size policy and minimum size so the home layout keeps the gap.
        // When replaceWidget finds no item for this control, the placeholder is deleted and
        // leaving fullscreen restores the saved geometry instead.
        impl.mPlaceholder = new QWidget(home);
        impl.mPlaceholder->setSizePolicy(sizePolicy());
        impl.mPlaceholder->setMinimumSize(minimumSize());
        if (QLayoutItem *item = layout->replaceWidget(this, impl.mPlaceholder))
          delete item;
        else
          delete impl.mPlaceholder.data();
      }
      // Gone with its window, as it would have been as a child.
      impl.mHomeGone = connect(home, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
      });
      // Without a home parent the control is already a window and only goes fullscreen.
      setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    }
    if (screen) {
      setScreen(screen);
      setGeometry(screen->geometry());
    }
    impl.mFullScreen = true;
    showFullScreen();
    activateWindow();
    // Focus lets Escape reach keyPressEvent.
    setFocus(Qt::OtherFocusReason);
    impl.ShowBar(true);
    impl.mIdleTimer->start();
  } else {
    impl.mFullScreen = false;
    impl.mIdleTimer->stop();
    // The bar and pointer come back even if the idle timer had hidden them.
    impl.ShowBar(true);
    disconnect(impl.mHomeGone);
    if (QWidget *home = impl.mHomeParent) {
      setParent(home, impl.mHomeFlags);
      if (impl.mPlaceholder) {
        QLayout *layout = home->layout();
        // The home layout may be gone by now; the placeholder is deleted either way.
        if (QLayoutItem *item = layout ? layout->replaceWidget(impl.mPlaceholder, this) : nullptr)
          delete item;
        delete impl.mPlaceholder.data();
        if (layout)
          layout->activate();
      } else {
        setGeometry(impl.mHomeGeometry);
      }
      // Reparenting hides a widget, so its earlier visibility is restored explicitly.
      setVisible(impl.mHomeVisible);
      home->window()->activateWindow();
    } else {
      // A control that was already a window gets its window state and geometry back.
      setWindowState(impl.mHomeStates);
      setGeometry(impl.mHomeGeometry);
    }
    // Cleared so a later fullscreen records its home afresh.
    impl.mHomeParent = nullptr;
  }
  emit FullScreenChanged(aOn);
}

void TQTControl::keyPressEvent(QKeyEvent *aEvent) {
  if (mImpl->mFullScreen && aEvent->key() == Qt::Key_Escape) {
    // Queued: the key may come from the picture's native window, which moves.
    QMetaObject::invokeMethod(
        this, [this] { SetFullScreen(false); }, Qt::QueuedConnection);
    aEvent->accept();
    return;
  }
  QWidget::keyPressEvent(aEvent);
}

bool TQTControl::eventFilter(QObject *aWatched, QEvent *aEvent) {
  tImplC &impl = *mImpl;
  switch (aEvent->type()) {
  // Any filtered move in fullscreen shows the bar and restarts the idle time.
  case QEvent::MouseMove:
    if (impl.mFullScreen) {
      impl.ShowBar(true);
      impl.mIdleTimer->start();
    }
    break;
  case QEvent::MouseButtonDblClick:
    // Only the picture toggles fullscreen; the double-click is consumed and the toggle queued,
    // since the picture's window moves with it.
    if (aWatched == impl.mPicture) {
      QMetaObject::invokeMethod(
          this, [this] { SetFullScreen(!FullScreen()); }, Qt::QueuedConnection);
      return true;
    }
    break;
  default: break;
  }
  return QWidget::eventFilter(aWatched, aEvent);
}
