#include "melApplications.h"
#include "melCatalog.h"
#include "melCatalogListView.h"
#include "melFrameController.h"
#include "melImageButton.h"
#include "melImageSlider32.h"
#include "melMain.h"
#include "melMovieEngine.h"
#include "melPracticeController.h"
#include "melPracticeState.h"
#include "melQTControl.h"
#include "melSpeedTrainerDlg.h"
#include "melTestClip.h"
#include "melTestEnv.h"
#include "melUiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <optional>

namespace {

// A clip long enough for the 5 s steps and for a kept position to count
// (more than 5 s from either end); made once per test program.
QString gClipError;
const QString &LongClip() {
  static QTemporaryDir folder;
  static const QString path = [] {
    const QString file = folder.filePath(QStringLiteral("long.mp4"));
    gClipError = MakeTestClip(file, {.mSize = QSize(64, 48), .mFrameRate = 10, .mSeconds = 20});
    return gClipError.isEmpty() ? file : QString();
  }();
  return path;
}

const QString cLong = QStringLiteral("\\Guitar\\Blues\\Basics\\Long");
const QString cOther = QStringLiteral("\\Guitar\\Blues\\Basics\\Other");

// What the keys change, as the window shows it.
struct tSnapshotC {
  int64_t mTime = 0;
  int mSpeed = 0;
  bool mPlaying = false;
  bool mLoop = false;
  bool mMuted = false;
  int mVolume = 0;
  bool mMirrored = false;
  std::optional<tMovieSectionC> mSection;
  std::optional<int64_t> mPendingStart;
  int mRow = 0;
  bool mSearchFocused = false;
};

class PracticeTest : public TStoreApplicationTest {
protected:
  void SetUp() override {
    TStoreApplicationTest::SetUp();
    ASSERT_FALSE(LongClip().isEmpty()) << gClipError.toStdString();
    // Copies in the home: removing an episode sends its file to the trash.
    ASSERT_TRUE(QFile::copy(LongClip(), HomeFile(QStringLiteral("long.mp4"))));
    ASSERT_TRUE(QFile::copy(LongClip(), HomeFile(QStringLiteral("other.mp4"))));
    WriteFile(HomeFile(QStringLiteral("Catalog.xml")),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Catalog version=\"1.0\">"
              "<Category name=\"Guitar\"><Category name=\"Blues\"><Category name=\"Basics\">"
              "<File name=\"Long\"><Filename>long.mp4</Filename><FileType>Movie</FileType></File>"
              "<File name=\"Other\"><Filename>other.mp4</Filename><FileType>Movie</FileType>"
              "</File></Category></Category></Category></Catalog>");
    OpenWindow();
  }
  void OpenWindow() {
    mWindow = std::make_unique<TMain>();
    mWindow->show();
    ASSERT_TRUE(WaitFor([this] { return mWindow->DeferredStartDone(); }));
    mWindow->activateWindow();
    Rows().SelectRow(-1);
    TCatalogListView &genres = *mWindow->CategoryColumn(0);
    for (int i = 0; i < genres.RowCount(); ++i)
      if (genres.RowCaption(i) == QStringLiteral("Guitar"))
        genres.SelectRow(i);
  }
  TCatalogListView &Rows() {
    return *mWindow->findChild<TCatalogListView *>(QStringLiteral("fContentLv"));
  }
  QLineEdit &Search() { return *mWindow->findChild<QLineEdit *>(QStringLiteral("fSearchEdt")); }
  TImageSlider32 &Slider() {
    return *mWindow->findChild<TImageSlider32 *>(QStringLiteral("fRateSlider"));
  }
  tMovieEngineC &Engine() { return mWindow->MovieControl()->Engine(); }
  // Opens the lesson as a selection does, paused.
  void Open(const QString &aPath) {
    for (int i = 0; i < Rows().RowCount(); ++i)
      if (static_cast<tFileItemC *>(Rows().RowData(i))->GetPath() == aPath)
        Rows().SelectRow(i);
    ASSERT_TRUE(WaitFor([&] {
      return mWindow->CurrentPath() == aPath && mWindow->MovieControl()->Movie() &&
             mWindow->Playback().CommandQueue().Empty();
    }));
  }
  void SeekTo(int64_t aTime) {
    Engine().SetTime(aTime);
    ASSERT_TRUE(WaitFor([&] { return Engine().Time() == aTime; }));
  }
  void Press(QWidget &aFocus, int aKey, Qt::KeyboardModifiers aModifiers = Qt::NoModifier) {
    aFocus.setFocus();
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(!focus || focus == &aFocus);
    QTest::keyClick(&aFocus, Qt::Key(aKey), aModifiers);
  }
  QLabel &SpeedLabel() { return *mWindow->findChild<QLabel *>(QStringLiteral("fSpeedLbl")); }
  TPracticeController &Practice() { return mWindow->Practice(); }
  void Pause() {
    if (mWindow->PlayState() == TMain::psPlaying)
      mWindow->findChild<TImageButton *>(QStringLiteral("fPauseBtn"))->click();
  }
  // The practice that MakePractice leaves on the long lesson, as the window
  // shows it when the lesson opens again.
  void ExpectPracticeRestored(const char *aWhen) {
    EXPECT_DOUBLE_EQ(mWindow->ChosenRate(), 1.1) << aWhen;
    EXPECT_EQ(Engine().Section(), (tMovieSectionC{6000, 14000})) << aWhen;
    ASSERT_TRUE(Engine().SpeedTrainer().has_value()) << aWhen;
    EXPECT_DOUBLE_EQ(Engine().SpeedTrainer()->Settings().mStart, 0.8) << aWhen;
    EXPECT_DOUBLE_EQ(Engine().SpeedTrainer()->Settings().mTarget, 1.1) << aWhen;
    // The slider and the speed beside it follow the trainer.
    EXPECT_EQ(Slider().Position(), 1) << aWhen;
    EXPECT_EQ(SpeedLabel().text(), QStringLiteral("80%")) << aWhen;
    EXPECT_TRUE(Engine().Mirrored()) << aWhen;
    EXPECT_TRUE(WaitFor([this] { return std::abs(Engine().Time() - 12000) <= 100; }))
        << aWhen << " at " << Engine().Time() << " of " << Engine().Duration();
  }
  // Runs the speed trainer's dialog from the Practice menu, setting its
  // fields (percent, step, passes, target) and pressing aButton.
  void RunTrainerDialog(int aStart, int aStep, int aPasses, int aTarget,
                        QDialogButtonBox::StandardButton aButton = QDialogButtonBox::Ok) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto *dialog = qobject_cast<TSpeedTrainerDlg *>(QApplication::activeModalWidget());
      if (!dialog)
        return;
      seen = true;
      dialog->StartEdt()->setValue(aStart);
      dialog->StepEdt()->setValue(aStep);
      dialog->PassesEdt()->setValue(aPasses);
      dialog->TargetEdt()->setValue(aTarget);
      dialog->findChild<QDialogButtonBox *>()->button(aButton)->click();
    });
    Practice().SpeedTrainer1()->trigger();
    ASSERT_TRUE(seen) << "no dialog";
  }
  tSnapshotC Snapshot() {
    tSnapshotC s;
    s.mTime = Engine().Time();
    s.mSpeed = Slider().Position();
    s.mPlaying = mWindow->PlayState() == TMain::psPlaying;
    s.mLoop = mWindow->Looping();
    s.mMuted = Engine().Muted();
    s.mVolume = Engine().Volume();
    s.mMirrored = Engine().Mirrored();
    s.mSection = Engine().Section();
    s.mPendingStart = mWindow->Practice().PendingSectionStart();
    s.mRow = Rows().SelectedRow();
    s.mSearchFocused = Search().hasFocus() || QApplication::focusWidget() == &Search();
    return s;
  }
};

void ExpectSame(const tSnapshotC &aActual, const tSnapshotC &aExpected, const char *aKey) {
  // Times within one frame: the engine lands on frames.
  EXPECT_LE(std::abs(aActual.mTime - aExpected.mTime), 100) << aKey;
  EXPECT_EQ(aActual.mSpeed, aExpected.mSpeed) << aKey;
  EXPECT_EQ(aActual.mPlaying, aExpected.mPlaying) << aKey;
  EXPECT_EQ(aActual.mLoop, aExpected.mLoop) << aKey;
  EXPECT_EQ(aActual.mMuted, aExpected.mMuted) << aKey;
  EXPECT_EQ(aActual.mVolume, aExpected.mVolume) << aKey;
  EXPECT_EQ(aActual.mMirrored, aExpected.mMirrored) << aKey;
  EXPECT_EQ(aActual.mSection, aExpected.mSection) << aKey;
  EXPECT_EQ(aActual.mPendingStart, aExpected.mPendingStart) << aKey;
  EXPECT_EQ(aActual.mRow, aExpected.mRow) << aKey;
  EXPECT_EQ(aActual.mSearchFocused, aExpected.mSearchFocused) << aKey;
}

struct tKeyCaseC {
  const char *mName;
  int mKey;
  Qt::KeyboardModifiers mModifiers;
  void (*mChange)(tSnapshotC &);
};

const tKeyCaseC cKeyCases[] = {
    {"Right", Qt::Key_Right, Qt::NoModifier, [](tSnapshotC &s) { s.mTime = 15000; }},
    {"Left", Qt::Key_Left, Qt::NoModifier, [](tSnapshotC &s) { s.mTime = 5000; }},
    {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, [](tSnapshotC &s) { s.mTime = 11000; }},
    {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, [](tSnapshotC &s) { s.mTime = 9000; }},
    {"Home", Qt::Key_Home, Qt::NoModifier, [](tSnapshotC &s) { s.mTime = 0; }},
    {"[", Qt::Key_BracketLeft, Qt::NoModifier, [](tSnapshotC &s) { s.mSpeed = 1; }},
    {"]", Qt::Key_BracketRight, Qt::NoModifier, [](tSnapshotC &s) { s.mSpeed = 3; }},
    {"L", Qt::Key_L, Qt::NoModifier, [](tSnapshotC &s) { s.mLoop = true; }},
    {"M", Qt::Key_M, Qt::NoModifier, [](tSnapshotC &s) { s.mMuted = true; }},
    {"Ctrl+Up", Qt::Key_Up, Qt::ControlModifier, [](tSnapshotC &s) { s.mVolume = 55; }},
    {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier, [](tSnapshotC &s) { s.mVolume = 45; }},
    {"I", Qt::Key_I, Qt::NoModifier, [](tSnapshotC &s) { s.mMirrored = true; }},
    // No end yet: the start waits for one.
    {"A", Qt::Key_A, Qt::NoModifier, [](tSnapshotC &s) { s.mPendingStart = 10000; }},
    // No start yet: from the movie's start.
    {"B", Qt::Key_B, Qt::NoModifier,
     [](tSnapshotC &s) {
       s.mSection = tMovieSectionC{0, 10000};
     }},
    {"Esc", Qt::Key_Escape, Qt::NoModifier, [](tSnapshotC &s) { s.mSection.reset(); }},
    {"Space", Qt::Key_Space, Qt::NoModifier, [](tSnapshotC &s) { s.mPlaying = true; }},
    {"Ctrl+F", Qt::Key_F, Qt::ControlModifier, [](tSnapshotC &s) { s.mSearchFocused = true; }},
    // The list's own keys stay the list's: the next lesson, from its start.
    {"Down", Qt::Key_Down, Qt::NoModifier,
     [](tSnapshotC &s) {
       s.mRow = 1;
       s.mTime = 0;
     }},
};

TEST_F(PracticeTest, KeysActWithTheFocusInTheListAndNotInTheSearchBox) {
  for (const bool inSearch : {false, true}) {
    for (const tKeyCaseC &c : cKeyCases) {
      SCOPED_TRACE(inSearch ? "search box" : "list");
      Open(cLong);
      // Each key from the same start: the first lesson paused at 10 s, normal
      // speed, half volume, no loop, no section but for Escape to clear.
      if (mWindow->PlayState() == TMain::psPlaying)
        mWindow->findChild<TImageButton *>(QStringLiteral("fPauseBtn"))->click();
      if (mWindow->Looping())
        mWindow->findChild<TImageButton *>(QStringLiteral("fLoopOffBtn"))->click();
      Slider().SetPosition(2);
      emit Slider().OnChange(&Slider(), 2);
      Search().clear();
      Engine().SetVolume(50);
      Engine().SetMuted(false);
      Engine().SetMirrored(false);
      Press(Rows(), Qt::Key_Escape);
      if (c.mKey == Qt::Key_Escape)
        Engine().SetSection(2000, 4000);
      SeekTo(10000);
      tSnapshotC expected = Snapshot();
      QWidget &focus = inSearch ? static_cast<QWidget &>(Search()) : Rows();
      if (inSearch)
        expected.mSearchFocused = true;
      else
        c.mChange(expected);
      Press(focus, c.mKey, c.mModifiers);
      if (c.mKey == Qt::Key_Space && !inSearch) {
        ASSERT_TRUE(WaitFor([this] { return mWindow->PlayState() == TMain::psPlaying; }, 8000));
      }
      QTest::qWait(50);
      tSnapshotC actual = Snapshot();
      if (expected.mPlaying) {
        actual.mTime = expected.mTime; // playing on
        mWindow->findChild<TImageButton *>(QStringLiteral("fPauseBtn"))->click();
      }
      if (inSearch) // typing in the search box may filter the list
        actual.mRow = expected.mRow;
      else
        ASSERT_TRUE(WaitFor([&] { return std::abs(Engine().Time() - expected.mTime) <= 100; }))
            << c.mName << " at " << Engine().Time();
      ExpectSame(actual, expected, c.mName);
      // The list's Down opened the next lesson's preview: back to the first.
      Rows().SelectRow(-1);
    }
  }
}

TEST_F(PracticeTest, SectionMarksInEitherOrder) {
  struct tStepC {
    int64_t mAt;
    int mKey;
  };
  const struct {
    const char *mName;
    std::vector<tStepC> mSteps;
    std::optional<tMovieSectionC> mSection;
    std::optional<int64_t> mPending;
  } cases[] = {
      {"A then B", {{4000, Qt::Key_A}, {8000, Qt::Key_B}}, tMovieSectionC{4000, 8000}, {}},
      {"B before A's mark", {{8000, Qt::Key_A}, {4000, Qt::Key_B}}, tMovieSectionC{0, 4000}, {}},
      {"A moves the start",
       {{4000, Qt::Key_A}, {8000, Qt::Key_B}, {6000, Qt::Key_A}},
       tMovieSectionC{6000, 8000},
       {}},
      {"A after B waits for a new end",
       {{4000, Qt::Key_A}, {8000, Qt::Key_B}, {12000, Qt::Key_A}},
       std::nullopt,
       12000},
      {"B moves the end",
       {{4000, Qt::Key_A}, {8000, Qt::Key_B}, {14000, Qt::Key_B}},
       tMovieSectionC{4000, 14000},
       {}},
  };
  Open(cLong);
  for (const auto &c : cases) {
    Press(Rows(), Qt::Key_Escape);
    for (const tStepC &step : c.mSteps) {
      SeekTo(step.mAt);
      Press(Rows(), step.mKey);
    }
    EXPECT_EQ(Engine().Section(), c.mSection) << c.mName;
    EXPECT_EQ(mWindow->Practice().PendingSectionStart(), c.mPending) << c.mName;
  }
}

TEST_F(PracticeTest, ALessonsPracticeIsBackWhenReopenedAfterARestartAndGoneWithTheEpisode) {
  Open(cLong);
  Press(Rows(), Qt::Key_BracketRight);
  tSpeedTrainerSettingsC trainer;
  trainer.mStart = 0.8;
  trainer.mTarget = 1.1;
  Engine().SetSpeedTrainer(trainer);
  SeekTo(6000);
  Press(Rows(), Qt::Key_A);
  SeekTo(14000);
  Press(Rows(), Qt::Key_B);
  Press(Rows(), Qt::Key_I);
  SeekTo(12000);

  Open(cOther);
  EXPECT_EQ(Slider().Position(), 2);
  EXPECT_EQ(SpeedLabel().text(), QStringLiteral("100%"));
  EXPECT_EQ(Engine().Section(), std::nullopt);
  EXPECT_FALSE(Engine().SpeedTrainer().has_value());
  EXPECT_FALSE(Engine().Mirrored());
  EXPECT_EQ(Engine().Time(), 0);
  Open(cLong);
  ExpectPracticeRestored("reopened");

  mWindow.reset();
  OpenWindow();
  Open(cLong);
  ExpectPracticeRestored("after a restart");

  mWindow->RemoveEpisode(*static_cast<tFileItemC *>(mWindow->Catalog()->FindItem(cLong)));
  mWindow.reset();
  EXPECT_EQ(ReadPracticeState(CurrentApplication().mName, cLong), tPracticeStateC{});
}

// Each change is saved as it is made: a program killed without closing its
// window has left the practice on disk.
TEST_F(PracticeTest, APracticeSavedAsItChangesSurvivesTheProgramsKill) {
  mWindow.reset();
  QProcess child;
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QStringLiteral(PRACTICE_WINDOW_CHILD), {cLong});
  ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
  QByteArray said;
  while (!said.contains('\n') && child.waitForReadyRead(60000))
    said += child.readAllStandardOutput();
  ASSERT_EQ(said, "saved\n") << child.readAllStandardError().constData();
  child.kill();
  ASSERT_TRUE(child.waitForFinished());
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  OpenWindow();
  Open(cLong);
  ExpectPracticeRestored("after the kill");
}

TEST_F(PracticeTest, ThePracticeMenuMarksTheSectionAndMirrorsWhileALessonIsOpen) {
  const std::vector<QAction *> movieItems = {Practice().SectionStart1(), Practice().SectionEnd1(),
                                             Practice().SpeedTrainer1(), Practice().Mirror1(),
                                             Practice().FullScreen1()};
  emit mWindow->Frame().PracticePm()->aboutToShow();
  for (QAction *item : movieItems)
    EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString() << " without a lesson";
  EXPECT_FALSE(Practice().ClearSection1()->isEnabled());
  EXPECT_FALSE(Practice().StopTrainer1()->isEnabled());

  Open(cLong);
  Pause();
  emit mWindow->Frame().PracticePm()->aboutToShow();
  for (QAction *item : movieItems)
    EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
  const struct {
    int64_t mAt;
    QAction *mItem;
    std::optional<tMovieSectionC> mSection;
    bool mClearable;
  } steps[] = {
      {4000, Practice().SectionStart1(), std::nullopt, true}, // waits for its end
      {8000, Practice().SectionEnd1(), tMovieSectionC{4000, 8000}, true},
      {6000, Practice().SectionStart1(), tMovieSectionC{6000, 8000}, true},
      {9000, Practice().ClearSection1(), std::nullopt, false},
  };
  for (const auto &step : steps) {
    SeekTo(step.mAt);
    step.mItem->trigger();
    EXPECT_EQ(Engine().Section(), step.mSection) << step.mItem->objectName().toStdString();
    EXPECT_EQ(Practice().ClearSection1()->isEnabled(), step.mClearable)
        << step.mItem->objectName().toStdString();
  }
  Practice().Mirror1()->trigger();
  EXPECT_TRUE(Engine().Mirrored());
  EXPECT_TRUE(Practice().Mirror1()->isChecked());
  Practice().FullScreen1()->trigger();
  EXPECT_TRUE(mWindow->MovieControl()->FullScreen());
  mWindow->MovieControl()->SetFullScreen(false);

  // The sound as the keys change it, kept for all lessons.
  Engine().SetVolume(95);
  Engine().SetMuted(false);
  Practice().Softer1()->trigger();
  EXPECT_EQ(Engine().Volume(), 90);
  Practice().Louder1()->trigger();
  Practice().Louder1()->trigger();
  EXPECT_EQ(Engine().Volume(), 100);
  EXPECT_FALSE(Practice().Louder1()->isEnabled()) << "at full volume";
  Practice().Mute1()->trigger();
  EXPECT_TRUE(Engine().Muted());
  EXPECT_TRUE(Practice().Mute1()->isChecked());
  EXPECT_EQ(ReadPlayerSound(), (tPlayerSoundC{100, true}));
}

TEST_F(PracticeTest, ThePauseBeforeARepeatIsChosenOnceForEveryLesson) {
  EXPECT_EQ(Engine().RepeatPause(), 0);
  ASSERT_NE(Practice().RepeatPause1(0), nullptr);
  EXPECT_TRUE(Practice().RepeatPause1(0)->isChecked());
  ASSERT_NE(Practice().RepeatPause1(1500), nullptr);
  Practice().RepeatPause1(1500)->trigger();
  EXPECT_EQ(Engine().RepeatPause(), 1500);
  EXPECT_FALSE(Practice().RepeatPause1(0)->isChecked());
  Open(cOther);
  EXPECT_EQ(Engine().RepeatPause(), 1500) << "not a lesson's own";

  mWindow.reset();
  OpenWindow();
  EXPECT_EQ(Engine().RepeatPause(), 1500);
  EXPECT_TRUE(Practice().RepeatPause1(1500)->isChecked());
}

TEST_F(PracticeTest, TheSpeedTrainerWorksTheSectionUpToItsTargetWithTheSliderFollowing) {
  Open(cLong);
  Pause();
  // From the dialog: 80 % raised by 10 % after every pass, up to 100 %.
  RunTrainerDialog(80, 10, 1, 100);
  ASSERT_TRUE(Engine().SpeedTrainer().has_value());
  EXPECT_DOUBLE_EQ(Engine().SpeedTrainer()->Settings().mStart, 0.8);
  EXPECT_EQ(Engine().SpeedTrainer()->Settings().mStepPercent, 10);
  EXPECT_EQ(Engine().SpeedTrainer()->Settings().mPassesPerStep, 1);
  EXPECT_DOUBLE_EQ(Engine().SpeedTrainer()->Settings().mTarget, 1.0);
  EXPECT_EQ(SpeedLabel().text(), QStringLiteral("80%"));
  EXPECT_EQ(Slider().Position(), 1);
  EXPECT_TRUE(Practice().StopTrainer1()->isEnabled());
  EXPECT_EQ(ReadPracticeState(CurrentApplication().mName, cLong).mTrainerOn, true) << "kept";

  Engine().SetSection(1000, 1500);
  SeekTo(1000);
  std::vector<QString> shown;
  QObject::connect(&Engine(), &tMovieEngineC::TrainerSpeedChanged, &SpeedLabel(), [&] {
    shown.push_back(SpeedLabel().text() + u'@' + QString::number(Slider().Position()));
  });
  Press(Rows(), Qt::Key_Space);
  ASSERT_TRUE(WaitFor([this] { return Engine().Passes() >= 3; }, 20000)) << Engine().Passes();
  Pause();
  // 90 % lies halfway between two of the slider's speeds: the slower.
  EXPECT_EQ(shown, (std::vector<QString>{u"90%@1"_qs, u"100%@2"_qs}));
  EXPECT_DOUBLE_EQ(Engine().SpeedTrainer()->Speed(), 1.0) << "and stays at its target";

  // Stopped from the menu: the slider's own speed again.
  Practice().StopTrainer1()->trigger();
  EXPECT_FALSE(Engine().SpeedTrainer().has_value());
  EXPECT_EQ(Slider().Position(), 2);
  EXPECT_EQ(SpeedLabel().text(), QStringLiteral("100%"));
  EXPECT_FALSE(Practice().StopTrainer1()->isEnabled());

  // A speed chosen on the slider takes over from the trainer while it plays,
  // a step from where the slider shows the trainer's speed.
  RunTrainerDialog(70, 5, 2, 90);
  EXPECT_EQ(SpeedLabel().text(), QStringLiteral("70%"));
  EXPECT_EQ(Slider().Position(), 0);
  Press(Rows(), Qt::Key_Space);
  ASSERT_TRUE(WaitFor([this] { return std::abs(Engine().Rate() - 0.7) < 1e-6; }, 8000))
      << Engine().Rate();
  Press(Rows(), Qt::Key_BracketRight);
  EXPECT_FALSE(Engine().SpeedTrainer().has_value());
  EXPECT_EQ(Slider().Position(), 1);
  EXPECT_EQ(SpeedLabel().text(), QStringLiteral("80%"));
  EXPECT_TRUE(WaitFor([this] { return std::abs(Engine().Rate() - 0.8) < 1e-6; }))
      << Engine().Rate();
  Pause();
  EXPECT_FALSE(ReadPracticeState(CurrentApplication().mName, cLong).mTrainerOn);

  // A cancelled dialog changes nothing.
  RunTrainerDialog(90, 10, 3, 120, QDialogButtonBox::Cancel);
  EXPECT_FALSE(Engine().SpeedTrainer().has_value());
}

TEST(SpeedTrainerDlgTest, OffersTheSettingsItIsGivenWithTheTargetAboveTheStart) {
  tSpeedTrainerSettingsC settings;
  settings.mStart = 0.75;
  settings.mStepPercent = 4;
  settings.mPassesPerStep = 3;
  settings.mTarget = 1.2;
  TSpeedTrainerDlg dialog(settings, false);
  EXPECT_EQ(dialog.StartEdt()->value(), 75);
  EXPECT_EQ(dialog.StepEdt()->value(), 4);
  EXPECT_EQ(dialog.PassesEdt()->value(), 3);
  EXPECT_EQ(dialog.TargetEdt()->value(), 120);
  EXPECT_FALSE(dialog.SectionNoteLbl()->isHidden()) << "no section yet";
  // The target cannot fall to the start or below it, nor out of the
  // slider's range.
  dialog.StartEdt()->setValue(119);
  dialog.TargetEdt()->setValue(100);
  EXPECT_EQ(dialog.TargetEdt()->value(), 120);
  dialog.StartEdt()->setValue(10);
  EXPECT_EQ(dialog.StartEdt()->value(), 60);
  const tSpeedTrainerSettingsC chosen = dialog.Settings();
  EXPECT_DOUBLE_EQ(chosen.mStart, 0.6);
  EXPECT_DOUBLE_EQ(chosen.mTarget, 1.2);
  EXPECT_TRUE(TSpeedTrainerDlg(settings, true).SectionNoteLbl()->isHidden());
}

TEST_F(PracticeTest, VolumeAndMuteAreKeptForTheNextWindow) {
  Press(Rows(), Qt::Key_Down, Qt::ControlModifier);
  Press(Rows(), Qt::Key_Down, Qt::ControlModifier);
  Press(Rows(), Qt::Key_M);
  mWindow.reset();
  OpenWindow();
  EXPECT_EQ(Engine().Volume(), 90);
  EXPECT_TRUE(Engine().Muted());
  // Bounded at both ends.
  for (int i = 0; i < 25; ++i)
    Press(Rows(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(Engine().Volume(), 100);
}

TEST_F(PracticeTest, AHeldKeyRepeatsStepsButNotToggles) {
  Engine().SetVolume(50);
  Engine().SetMuted(false);
  Rows().setFocus();
  const auto hold = [this](int aKey, Qt::KeyboardModifiers aModifiers) {
    for (const bool repeat : {false, true, true}) {
      QKeyEvent press(QEvent::KeyPress, aKey, aModifiers, QString(), repeat);
      QApplication::sendEvent(&Rows(), &press);
    }
  };
  hold(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(Engine().Volume(), 65);
  hold(Qt::Key_M, Qt::NoModifier);
  EXPECT_TRUE(Engine().Muted());
}

TEST_F(PracticeTest, TheHelpMenuShowsTheKeysBeforeAbout) {
  const QList<QAction *> actions = mWindow->Frame().HelpPm()->actions();
  const qsizetype keyboard = actions.indexOf(mWindow->Practice().Keyboard1());
  ASSERT_GE(keyboard, 0);
  EXPECT_EQ(actions[keyboard]->text(), QStringLiteral("Keyboard"));
  EXPECT_TRUE(actions[keyboard + 1]->isSeparator());
  EXPECT_EQ(actions[keyboard + 2], mWindow->Frame().About1());
  const auto boxes = RunAnsweringBoxes([&] { actions[keyboard]->trigger(); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].mCaption, QStringLiteral("Information"));
  for (const auto &key : TPracticeController::Keys())
    EXPECT_TRUE(
        boxes[0].mText.contains(QLatin1String(key.mName) + u'\t' + QLatin1String(key.mAction)))
        << key.mName;
}

} // namespace

TEST_F(PracticeTest, FramesStepWhilePausedAndFullScreenLeavesWithEscape) {
  Open(cLong);
  if (mWindow->PlayState() == TMain::psPlaying)
    mWindow->findChild<TImageButton *>(QStringLiteral("fPauseBtn"))->click();
  SeekTo(10000);
  // One frame of the test clip, whatever its rate.
  const int64_t frame = Engine().FrameTime();
  ASSERT_GT(frame, 0);
  ASSERT_LT(frame, 1000);
  for (const auto &[key, expected] : {std::pair{Qt::Key_Period, 10000 + frame},
                                      {Qt::Key_Period, 10000 + 2 * frame},
                                      {Qt::Key_Comma, 10000 + frame}}) {
    Press(Rows(), key);
    EXPECT_TRUE(WaitFor([&, expected = expected] {
      return std::abs(Engine().Time() - expected) <= 5;
    })) << expected
        << " " << Engine().Time();
  }
  EXPECT_EQ(mWindow->PlayState(), TMain::psStopped);
  // The time beside the bar follows the steps, though nothing plays.
  QLabel &progress = *mWindow->findChild<QLabel *>(QStringLiteral("fProgressLbl"));
  EXPECT_TRUE(WaitFor([&] { return progress.text() == QStringLiteral("00:10"); }))
      << progress.text().toStdString();
  Press(Rows(), Qt::Key_Right);
  EXPECT_TRUE(WaitFor([&] { return progress.text() == QStringLiteral("00:15"); }))
      << progress.text().toStdString();

  // Full screen, and the keys still act there; Escape leaves it, keeping the
  // section.
  Engine().SetSection(2000, 4000);
  Press(Rows(), Qt::Key_F);
  TQTControl &control = *mWindow->MovieControl();
  ASSERT_TRUE(control.FullScreen());
  // The full-screen window is the active one, as the window system makes it.
  QApplication::setActiveWindow(&control);
  control.setFocus();
  QTest::keyClick(&control, Qt::Key_I);
  EXPECT_TRUE(Engine().Mirrored());
  QTest::keyClick(&control, Qt::Key_Escape);
  EXPECT_FALSE(control.FullScreen());
  EXPECT_TRUE(Engine().Section().has_value());
}
