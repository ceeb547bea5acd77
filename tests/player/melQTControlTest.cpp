/*
 * Tests TQTControl, a widget that puts a movie object with listener-based events over the movie
 * engine. The first fixture builds a headless control without a window. It logs every OnQTEvent
 * for the class and ID pairs that Load registers, with the event's rate, guard and rate parameter.
 * Its tests cover loading, rate events raised inside the call, time reports, the end and silenced
 * listeners. The second fixture puts the control in a shown window, either in a layout or at a set
 * geometry. It checks the section shared with the position bar, and entering and leaving full
 * screen with the mouse, the keyboard and the bar's idle hiding.
 */
#include "melQTControl.h"
#include "melMovieEngine.h"
#include "melMoviePositionBar.h"
#include "melPlayerTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// One OnQTEvent as received. mRate is the event's field and mRateParam is its cQTRate parameter;
// both are kept so that tests can check that they agree.
struct tSeenC {
  uint32_t mClass;
  uint32_t mID;
  double mRate;
  int mGuard;
  QVariant mRateParam;
};

// The event class and ID pairs that Load registers, so that every event these tests look for is
// raised.
const std::vector<std::pair<uint32_t, uint32_t>> cAllPairs = {
    {cQTStat, cQTRate}, {cQTTime, cQTCtim}, {cQTPrgs, cQTCtim}, {cQTStat, cQTMend}};

// The control's movie object and events over the engine.
class TQTControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    QString error;
    mClip = TestClip(&error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    tMovieOptionsC options;
    options.mHeadless = true;
    mControl = std::make_unique<TQTControl>(nullptr, options);
    mControl->Initialize();
    // Each event handler also checks what every event must carry: this control as sender, phase 0,
    // a cancel flag and an ID matching the event's own.
    QObject::connect(
        mControl.get(), &TQTControl::OnQTEvent,
        [this](TQTControl *aSender, uint32_t aClass, uint32_t aID, int aPhase, tQTEventC *aEvent,
               bool *aCancel) {
          EXPECT_EQ(aSender, mControl.get());
          EXPECT_EQ(aPhase, 0);
          EXPECT_NE(aCancel, nullptr);
          EXPECT_EQ(aEvent->EventID(), aID);
          mSeen.push_back({aClass, aID, aEvent->mRate, aEvent->Guard(), aEvent->GetParam(cQTRate)});
        });
  }

  // Loads the clip through the control and registers every pair in cAllPairs. It returns the
  // movie, or null if the load did not finish in time.
  TQTMovie *Load() {
    bool loaded = false;
    auto connection =
        QObject::connect(mControl.get(), &TQTControl::MovieLoaded, [&] { loaded = true; });
    mControl->SetURL(mClip);
    EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, 15000)) << "the control's own signal";
    // loaded is a local, so the connection must go before this function returns or a later load
    // would write to a dead variable.
    QObject::disconnect(connection);
    TQTMovie *movie = mControl->Movie();
    if (movie)
      for (auto [eventClass, id] : cAllPairs)
        movie->AddEventListener(eventClass, id);
    return movie;
  }

  int Count(uint32_t aClass, uint32_t aID) const {
    return int(std::count_if(mSeen.begin(), mSeen.end(), [&](const tSeenC &aSeen) {
      return aSeen.mClass == aClass && aSeen.mID == aID;
    }));
  }

  QString mClip;
  std::unique_ptr<TQTControl> mControl;
  std::vector<tSeenC> mSeen;
};

TEST_F(TQTControlTest, LoadsPausedAndUnloads) {
  EXPECT_EQ(mControl->Movie(), nullptr);
  EXPECT_TRUE(mControl->findChildren<QOpenGLWidget *>().isEmpty()) << "headless draws nothing";

  TQTMovie *movie = Load();
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(mControl->URL(), mClip);
  // A time scale of 1000 means the movie's times and durations are milliseconds, as the clip
  // constants are.
  EXPECT_EQ(movie->TimeScale(), 1000);
  EXPECT_NEAR(double(movie->Duration()), double(cClipMs), 60);
  EXPECT_EQ(movie->Bounds(), QRect(0, 0, 320, 240));
  EXPECT_EQ(movie->Rate(), 0);
  EXPECT_EQ(mControl->PositionBar()->Duration(), movie->Duration());

  // An empty URL unloads; the bar's duration drops back to 0.
  mControl->SetURL(QString());
  EXPECT_EQ(mControl->Movie(), nullptr);
  EXPECT_TRUE(mControl->URL().isEmpty());
  EXPECT_EQ(mControl->PositionBar()->Duration(), 0);
  // Unlike the engine, which signals a failed load, the control throws for a file that is not
  // there.
  EXPECT_THROW(mControl->SetURL(mClip + QStringLiteral(".gone")), EMovieError);
}

TEST_F(TQTControlTest, RateEventsComeOnceInsideTheCall) {
  TQTMovie *movie = Load();
  ASSERT_NE(movie, nullptr);
  movie->SetTime(2000);
  QTest::qWait(250);
  struct tStepC {
    const char *mName;
    std::function<void(TQTMovie *)> mCall;
    double mRate;
    int mEvents;
  };
  // Each step gives a call, the rate it leaves and the number of rate events expected; setting 0.8
  // twice gives a second event of none.
  const tStepC steps[] = {
      {"Play(1)", [](TQTMovie *aMovie) { aMovie->Play(1); }, 1.0, 1},
      {"SetRate(0.8)", [](TQTMovie *aMovie) { aMovie->SetRate(0.8f); }, 0.8, 1},
      {"SetRate(0.8) again", [](TQTMovie *aMovie) { aMovie->SetRate(0.8f); }, 0.8, 0},
      {"Stop", [](TQTMovie *aMovie) { aMovie->Stop(); }, 0.0, 1},
      {"SetRate(-2)", [](TQTMovie *aMovie) { aMovie->SetRate(-2.0f); }, -2.0, 1},
      {"Play(1) after reverse", [](TQTMovie *aMovie) { aMovie->Play(1); }, 1.0, 1},
      {"Stop again", [](TQTMovie *aMovie) { aMovie->Stop(); }, 0.0, 1},
  };
  for (const tStepC &step : steps) {
    SCOPED_TRACE(step.mName);
    mSeen.clear();
    step.mCall(movie);
    ASSERT_EQ(Count(cQTStat, cQTRate), step.mEvents) << "raised inside the call";
    EXPECT_FLOAT_EQ(movie->Rate(), float(step.mRate));
    if (step.mEvents) {
      const tSeenC &seen = mSeen.front();
      EXPECT_FLOAT_EQ(float(seen.mRate), float(step.mRate));
      EXPECT_FLOAT_EQ(seen.mRateParam.toFloat(), float(step.mRate));
      // The guard is above 0 while the event is being handled.
      EXPECT_GT(seen.mGuard, 0);
    }
    QTest::qWait(300);
    EXPECT_EQ(Count(cQTStat, cQTRate), step.mEvents) << "no engine echo";
  }
}

TEST_F(TQTControlTest, PlayingReportsTimeAndTheBarFollows) {
  TQTMovie *movie = Load();
  ASSERT_NE(movie, nullptr);
  movie->Play(1);
  QTest::qWait(600);
  const int64_t played = movie->Time();
  EXPECT_GT(played, 300);
  EXPECT_GT(Count(cQTTime, cQTCtim), 3);
  EXPECT_GT(Count(cQTPrgs, cQTCtim), 3);
  EXPECT_NEAR(double(mControl->PositionBar()->Position()), double(played), 150);
  movie->Stop();

  // A seek shows on the bar at once, without a time event of its own.
  mSeen.clear();
  // The bar shows the target straight away, and the seek raises no time event.
  movie->SetTime(1000);
  EXPECT_EQ(mControl->PositionBar()->Position(), 1000);
  EXPECT_EQ(Count(cQTTime, cQTCtim), 0);
}

TEST_F(TQTControlTest, TheEndRaisesMendThenTheStop) {
  TQTMovie *movie = Load();
  ASSERT_NE(movie, nullptr);
  movie->SetTime(cClipMs - 400);
  QTest::qWait(250);
  mSeen.clear();
  movie->Play(1);
  // Two rate events: the play and the stop at the end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Count(cQTStat, cQTRate) == 2; }, 3000));
  EXPECT_EQ(Count(cQTStat, cQTMend), 1);
  const auto mend = std::find_if(mSeen.begin(), mSeen.end(),
                                 [](const tSeenC &aSeen) { return aSeen.mID == cQTMend; });
  EXPECT_EQ(mSeen.back().mID, cQTRate) << "the stop follows the end";
  // The end event must come before the final rate event, that is, before the stop.
  EXPECT_LT(mend - mSeen.begin(), int(mSeen.size()) - 1);
  EXPECT_EQ(mSeen.back().mRate, 0);
}

TEST_F(TQTControlTest, RemovingAllListenersSilencesEvents) {
  TQTMovie *movie = Load();
  ASSERT_NE(movie, nullptr);
  // With no listeners left, nothing the movie does may reach OnQTEvent.
  movie->RemoveAllEventListeners();
  movie->SetTime(cClipMs - 400);
  QTest::qWait(250);
  movie->Play(1);
  QTest::qWait(800);
  movie->Stop();
  EXPECT_TRUE(mSeen.empty()) << mSeen.size() << " events";
}

TEST_F(TQTControlTest, TerminateIsSafeTwice) {
  ASSERT_NE(Load(), nullptr);
  // Terminate drops the movie; a second Terminate must do nothing, and Initialize makes the
  // control usable again.
  mControl->Terminate();
  EXPECT_EQ(mControl->Movie(), nullptr);
  mControl->Terminate();
  mControl->Initialize();
  EXPECT_NE(Load(), nullptr);
}

// A window holding a headless control, in its layout or placed by hand.
class TQTControlWindowTest : public ::testing::Test {
protected:
  // The control is owned by the window: it is deleted with mWindow. In a layout it sits between
  // two labels and takes the spare height.
  void Build(bool aInLayout) {
    mWindow = std::make_unique<QWidget>();
    mWindow->resize(400, 300);
    tMovieOptionsC options;
    options.mHeadless = true;
    mControl = new TQTControl(mWindow.get(), options);
    if (aInLayout) {
      auto *layout = new QVBoxLayout(mWindow.get());
      layout->addWidget(new QLabel(QStringLiteral("above")));
      layout->addWidget(mControl, 1);
      layout->addWidget(new QLabel(QStringLiteral("below")));
    } else {
      mControl->setGeometry(20, 30, 240, 180);
    }
    mWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mWindow.get()));
  }

  // The first item of the control's own layout is the widget that shows the picture.
  QWidget *Picture() const { return mControl->layout()->itemAt(0)->widget(); }

  // A synthetic mouse event at (10, 10) of aTo. A move carries no buttons, a press or double-click
  // the left button.
  void Send(QWidget *aTo, QEvent::Type aType) {
    const QPointF at(10, 10);
    QMouseEvent event(aType, at, aTo->mapToGlobal(at),
                      aType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      aType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(aTo, &event);
  }

  void PressEscape() {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(mControl, &event);
  }

  std::unique_ptr<QWidget> mWindow;
  TQTControl *mControl = nullptr;
};

TEST_F(TQTControlWindowTest, TheBarShowsTheEnginesSectionAndMovesIt) {
  Build(true);
  TMoviePositionBar *bar = mControl->PositionBar();
  tMovieEngineC &engine = mControl->Engine();
  ASSERT_TRUE(engine.SetSection(1000, 3000));
  EXPECT_EQ(bar->Section(), (tMovieSectionC{1000, 3000}));
  emit bar->SectionChangeRequested(1500, 3000);
  EXPECT_EQ(engine.Section(), (tMovieSectionC{1500, 3000}));
  EXPECT_EQ(bar->Section(), engine.Section());
  engine.ClearSection();
  EXPECT_EQ(bar->Section(), std::nullopt);
}

TEST_F(TQTControlWindowTest, FullScreenAndBackPutsTheControlWhereItWas) {
  for (bool inLayout : {true, false}) {
    SCOPED_TRACE(inLayout ? "in a layout" : "placed by hand");
    Build(inLayout);
    const QRect geometry = mControl->geometry();
    // The place in the window's layout, or -1 when the control was placed by hand.
    const int index = mWindow->layout() ? mWindow->layout()->indexOf(mControl) : -1;
    QSignalSpy changes(mControl, &TQTControl::FullScreenChanged);

    mControl->SetFullScreen(true);
    EXPECT_TRUE(mControl->FullScreen());
    EXPECT_TRUE(mControl->isWindow());
    EXPECT_EQ(mControl->parentWidget(), nullptr);
    EXPECT_EQ(mControl->geometry().size(), mWindow->screen()->geometry().size());
    // A second SetFullScreen(true) must not emit; the count of two changes below shows it.
    mControl->SetFullScreen(true); // already on: nothing happens

    mControl->SetFullScreen(false);
    EXPECT_FALSE(mControl->FullScreen());
    EXPECT_EQ(mControl->parentWidget(), mWindow.get());
    EXPECT_FALSE(mControl->isWindow());
    // The layout may only settle on a later pass of the event loop, so the geometry is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mControl->geometry() == geometry; }, 2000))
        << "at " << mControl->geometry().x() << "," << mControl->geometry().y() << " "
        << mControl->width() << "x" << mControl->height();
    EXPECT_TRUE(mControl->isVisible());
    if (mWindow->layout()) {
      EXPECT_EQ(mWindow->layout()->indexOf(mControl), index);
    }
    // One signal for entering and one for leaving, in that order.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_FALSE(changes.at(1).at(0).toBool());
  }
}

TEST_F(TQTControlWindowTest, AFullScreenControlGoesWithItsWindow) {
  Build(true);
  mControl->SetFullScreen(true);
  // In full screen the control has no parent, yet deleting its window must delete the control too.
  QPointer<TQTControl> control = mControl;
  mWindow.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return control.isNull(); }, 2000)) << "no orphan window";

  Build(true);
  mControl->SetFullScreen(true);
  // Deleting the control while it is in full screen must also remove it from the window's layout,
  // leaving the two labels.
  delete mControl;
  ASSERT_EQ(mWindow->layout()->count(), 2) << "nothing left in its place";
}

TEST_F(TQTControlWindowTest, FullScreenBarAndPointerHideWhenTheMouseRestsAndShowWhenItMoves) {
  Build(true);
  TMoviePositionBar *bar = mControl->PositionBar();
  const auto pointerShown = [this] { return Picture()->cursor().shape() != Qt::BlankCursor; };
  // A short idle time keeps the waits below brief.
  mControl->SetBarIdleTime(50);
  mControl->SetFullScreen(true);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(pointerShown());
  // Resting the mouse hides the bar and blanks the pointer, but not the picture.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 3000));
  EXPECT_FALSE(pointerShown());
  EXPECT_TRUE(Picture()->isVisible()) << "the picture stays";
  Send(Picture(), QEvent::MouseMove);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(pointerShown());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 3000)) << "and hides again";
  EXPECT_FALSE(pointerShown());

  mControl->SetFullScreen(false);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(pointerShown()) << "back in the window with the pointer";
  // Three times the idle time, which would have been enough to hide the bar in full screen.
  QTest::qWait(150);
  EXPECT_TRUE(bar->isVisible()) << "only fullscreen hides it";
}

TEST_F(TQTControlWindowTest, DoubleClickTogglesAndEscapeLeaves) {
  Build(true);
  // Outside full screen, Escape must leave the control as it is.
  PressEscape();
  QTest::qWait(20);
  EXPECT_FALSE(mControl->FullScreen()) << "Escape alone does nothing";

  Send(Picture(), QEvent::MouseButtonDblClick);
  ASSERT_TRUE(QTest::qWaitFor([&] { return mControl->FullScreen(); }, 2000));
  Send(Picture(), QEvent::MouseButtonDblClick);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !mControl->FullScreen(); }, 2000));

  mControl->SetFullScreen(true);
  PressEscape();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !mControl->FullScreen(); }, 2000));
  EXPECT_EQ(mControl->parentWidget(), mWindow.get());

  mControl->SetFullScreen(true);
  // A double-click on the bar must not leave full screen; only the picture toggles it.
  Send(mControl->PositionBar(), QEvent::MouseButtonDblClick);
  QTest::qWait(20);
  EXPECT_TRUE(mControl->FullScreen()) << "a double-click on the bar is not on the picture";
  mControl->SetFullScreen(false);
}

} // namespace
