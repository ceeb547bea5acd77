/*
 * Adds keyboard control and a Practice menu on top of the playback controller, and keeps each
 * lesson's practice state. An application-wide event filter looks each key press up in one table
 * of keys and member functions, and the menu items call the same members. The per-lesson state in
 * FState (speed, section, trainer, mirror, position) is read when a movie loads and written back
 * after each change. It is tied to the lesson by FStatePath and to the loaded file by FStateFile,
 * so engine signals from another file never touch it. While RestoreState runs, FRestoring keeps
 * the slider's change handler from dropping the trainer or writing a half-restored state; volume
 * and mute are stored apart from any lesson.
 */
#include "melPracticeController.h"

#include "melApplications.h"
#include "melFrameController.h"
#include "melImageButton.h"
#include "melImageSlider32.h"
#include "melMessages.h"
#include "melMovieEngine.h"
#include "melPlaybackController.h"
#include "melQTControl.h"
#include "melSpeedTrainerDlg.h"
#include "ui_melMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <array>

namespace {

using T = TPracticeController;

constexpr Qt::KeyboardModifiers cNone = Qt::NoModifier;

// Seek steps are in milliseconds: Left and Right move 5000 ms, Shift+Left and Shift+Right 1000 ms;
// the volume step works on the 0 to 100 scale that VolumeUp and VolumeDown clamp to.
constexpr int64_t cLongStep = 5000;
constexpr int64_t cShortStep = 1000;
constexpr int cVolumeStep = 5;

// The pauses before a repeat that the menu offers.
constexpr struct {
  // The pause in milliseconds; it becomes the menu item's data, which Start and RepeatPause1 match
  // against the pause in use.
  int mMs;
  const char *mText;
} cRepeatPauses[] = {{0, "None"},           {500, "0.5 Seconds"}, {1000, "1 Second"},
                     {1500, "1.5 Seconds"}, {2000, "2 Seconds"},  {3000, "3 Seconds"}};

// The current application's name is the first argument to every read, write and removal of
// practice state, next to the lesson path.
QString ApplicationName() {
  return CurrentApplication().mName;
}

} // namespace

TPracticeController::TPracticeController(Ui::TMain &aForm, TPlaybackController &aPlayback,
                                         TFrameController &aFrame, QWidget &aWindow,
                                         QObject *aParent)
    : QObject(aParent), ui(&aForm), FPlayback(aPlayback), FWindow(aWindow) {
  // An application filter rather than window shortcuts: the key press is
  // seen before any widget takes it, and the focus decides exactly whether
  // it is ours (the search box and the store page keep their keys, and a
  // shortcut would also fire from them).
  qApp->installEventFilter(this);

  // The Keyboard item goes first before About, and is then moved before the separator above About
  // when one is there.
  QMenu &help = *aFrame.HelpPm();
  FKeyboard1 = new QAction(QStringLiteral("Keyboard"), &help);
  FKeyboard1->setObjectName(QStringLiteral("Keyboard1"));
  help.insertAction(aFrame.About1(), FKeyboard1);
  // Before the separator that leads to About.
  const QList<QAction *> actions = help.actions();
  // Example: the menu [Open, separator, About] becomes [Open, separator, Keyboard, About] after
  // the insert, so About's index is 3 and actions[1] is the separator; Keyboard moves in front of
  // it, giving [Open, Keyboard, separator, About].
  const qsizetype about = actions.indexOf(aFrame.About1());
  if (about >= 2 && actions[about - 2]->isSeparator()) {
    help.removeAction(FKeyboard1);
    help.insertAction(actions[about - 2], FKeyboard1);
  }
  connect(FKeyboard1, &QAction::triggered, this, [this] {
    Guarded([this] { Information(KeyboardHelpText(), QMessageBox::Ok, &FWindow); });
  });
  CreatePracticeMenu(*aFrame.PracticePm());

  TQTControl &control = *FPlayback.MovieControl();
  // After the playback controller's own handler, made before this one.
  connect(&control, &TQTControl::MovieLoaded, this, [this] { Guarded([this] { MovieLoaded(); }); });
  tMovieEngineC &engine = control.Engine();
  // The saved position follows playback only while the engine still has the lesson's own file
  // loaded, so the times of a file that replaced it never land in this lesson's state.
  connect(&engine, &tMovieEngineC::TimeChanged, this, [this](int64_t aTime) {
    if (!FStatePath.isEmpty() && Engine().Loaded() && Engine().Path() == FStateFile)
      FState.mPositionMs = aTime;
  });
  connect(&engine, &tMovieEngineC::Sought, this, [this](int64_t aTime) {
    if (!FStatePath.isEmpty() && Engine().Loaded() && Engine().Path() == FStateFile)
      FState.mPositionMs = aTime;
  });
  // A one-shot restore for a lesson whose duration was unknown at load: the pending position is
  // taken and reset before seeking, so a later duration report does not seek again; a zero or
  // negative duration leaves it pending.
  connect(&engine, &tMovieEngineC::DurationKnown, this, [this](int64_t aDuration) {
    if (!FPositionToRestore || aDuration <= 0 || !Engine().Loaded() ||
        Engine().Path() != FStateFile)
      return;
    const int64_t position = *FPositionToRestore;
    FPositionToRestore.reset();
    Guarded([&] { Engine().SetTime(RestoredPosition(position, aDuration)); });
  });
  // A section set elsewhere (the position bar) is kept as the keys' are.
  connect(&engine, &tMovieEngineC::SectionChanged, this, [this] {
    Guarded([this] {
      UpdatePracticeMenu();
      WriteState();
    });
  });
  // The trainer's speed is passed on as a slider position, which moves only the slider's picture.
  connect(&engine, &tMovieEngineC::TrainerSpeedChanged, this,
          [this](double, int aPosition) { Guarded([&] { TrainerSpeedChanged(aPosition); }); });
  // After the playback controller's own handler, which took the new speed.
  connect(ui->fRateSlider, &TImageSlider32::OnChange, this,
          [this] { Guarded([this] { RateSliderChange(); }); });
  // Shows the starting speed before any lesson has loaded.
  ShowSpeed();
}

TPracticeController::~TPracticeController() {
  qApp->removeEventFilter(this);
}

// The table that both the filter and the help text use. Each entry gives the key, its modifiers,
// the name and action shown in the help, the member to run, and whether auto-repeat runs it again;
// entries without that flag leave it at its default. Each key and modifier pair appears once, so
// the filter's first match is the only one. The array is static, so the span returned stays valid.
std::span<const TPracticeController::tKeyC> TPracticeController::Keys() {
  static const std::array cKeys = {
      T::tKeyC{Qt::Key_Space, cNone, "Space", "Play or pause", &T::PlayPause},
      T::tKeyC{Qt::Key_Left, cNone, "Left", "5 seconds back", &T::Back5, true},
      T::tKeyC{Qt::Key_Right, cNone, "Right", "5 seconds forward", &T::Forward5, true},
      T::tKeyC{Qt::Key_Left, Qt::ShiftModifier, "Shift+Left", "1 second back", &T::Back1, true},
      T::tKeyC{Qt::Key_Right, Qt::ShiftModifier, "Shift+Right", "1 second forward", &T::Forward1,
               true},
      T::tKeyC{Qt::Key_Home, cNone, "Home", "To the start", &T::GoToStart},
      T::tKeyC{Qt::Key_BracketLeft, cNone, "[", "Slower", &T::Slower, true},
      T::tKeyC{Qt::Key_BracketRight, cNone, "]", "Faster", &T::Faster, true},
      T::tKeyC{Qt::Key_L, cNone, "L", "Loop the lesson on or off", &T::ToggleLoop},
      T::tKeyC{Qt::Key_A, cNone, "A", "Section starts here", &T::SetSectionStart},
      T::tKeyC{Qt::Key_B, cNone, "B", "Section ends here", &T::SetSectionEnd},
      T::tKeyC{Qt::Key_Escape, cNone, "Esc", "Clear the section, or leave the full screen",
               &T::ClearSection},
      T::tKeyC{Qt::Key_Comma, cNone, ",", "One frame back, while paused", &T::FrameBack, true},
      T::tKeyC{Qt::Key_Period, cNone, ".", "One frame forward, while paused", &T::FrameForward,
               true},
      T::tKeyC{Qt::Key_F, cNone, "F", "Full screen movie on or off", &T::ToggleFullScreen},
      T::tKeyC{Qt::Key_I, cNone, "I", "Mirror the picture on or off", &T::ToggleMirror},
      T::tKeyC{Qt::Key_M, cNone, "M", "Sound on or off", &T::ToggleMute},
      T::tKeyC{Qt::Key_Up, Qt::ControlModifier, "Ctrl+Up", "Louder", &T::VolumeUp, true},
      T::tKeyC{Qt::Key_Down, Qt::ControlModifier, "Ctrl+Down", "Softer", &T::VolumeDown, true},
      T::tKeyC{Qt::Key_F, Qt::ControlModifier, "Ctrl+F", "Search", &T::FocusSearch},
  };
  return cKeys;
}

// One "name<tab>action" line per table entry. Up and Down are not in the table, so the filter
// passes them on to the list; their line is added by hand.
QString TPracticeController::KeyboardHelpText() {
  QString text;
  for (const tKeyC &key : Keys())
    text += QLatin1String(key.mName) + u'\t' + QLatin1String(key.mAction) + u'\n';
  text += QStringLiteral("Up, Down\tThe next or previous lesson in the list");
  return text;
}

tMovieEngineC &TPracticeController::Engine() const {
  return FPlayback.MovieControl()->Engine();
}

bool TPracticeController::HasMovie() const {
  return FPlayback.MovieControl()->Movie() != nullptr;
}

// Besides the search box, the store page and every widget inside it keep their keys; with no store
// page callback set, or no page, only the search box does.
bool TPracticeController::KeysBelongElsewhere(const QWidget &aFocus) const {
  if (&aFocus == ui->fSearchEdt)
    return true;
  QWidget *page = FStorePage ? FStorePage() : nullptr;
  return page && (page == &aFocus || page->isAncestorOf(&aFocus));
}

// Only key presses sent to widgets are judged. With no focus widget, the receiver stands in for
// it.
bool TPracticeController::eventFilter(QObject *aWatched, QEvent *aEvent) {
  if (aEvent->type() != QEvent::KeyPress || !aWatched->isWidgetType())
    return false;
  auto *receiver = static_cast<QWidget *>(aWatched);
  QWidget *focus = QApplication::focusWidget();
  if (!focus)
    focus = receiver;
  // A key the focus widget passed on to its parents was judged there.
  // The movie shown full screen is a window of its own, and still ours.
  const bool ours = focus->window() == &FWindow || focus->window() == FPlayback.MovieControl();
  // A key the focus widget did not take travels on to its parents, and the filter sees it again at
  // each one; judging it only at the focus widget means each press is judged once.
  if (receiver != focus || !ours || KeysBelongElsewhere(*focus))
    return false;
  const auto &event = *static_cast<QKeyEvent *>(aEvent);
  // Only Shift, Control, Alt and Meta take part in the match; other flags an event may carry, such
  // as the keypad one, would stop table entries from matching.
  const Qt::KeyboardModifiers modifiers =
      event.modifiers() &
      (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  for (const tKeyC &key : Keys()) {
    if (key.mKey == event.key() && key.mModifiers == modifiers) {
      // A held toggle would flicker: only the steps repeat.
      if (!event.isAutoRepeat() || key.mRepeats)
        Guarded([&] { (this->*key.mRun)(); }, &FWindow);
      // A matched key is consumed even when its auto-repeat was not run, so it never reaches the
      // focus widget.
      return true;
    }
  }
  return false;
}

// Applies the saved volume, mute and repeat pause to the engine. It needs the repeat pause group,
// which the constructor built through CreatePracticeMenu.
void TPracticeController::Start() {
  const tPlayerSoundC sound = ReadPlayerSound();
  Engine().SetVolume(sound.mVolume);
  Engine().SetMuted(sound.mMuted);
  const int pause = ReadRepeatPause();
  Engine().SetRepeatPause(pause);
  // A pause edited by hand to one the menu does not offer stays, unticked.
  for (QAction *item : FRepeatPauseGroup->actions())
    item->setChecked(item->data().toInt() == pause);
  UpdatePracticeMenu();
}

// Each item runs its member through Guarded. The menu's Clear Section calls DropSection rather
// than ClearSection, so unlike Esc it never leaves full screen.
void TPracticeController::CreatePracticeMenu(QMenu &aMenu) {
  const auto add = [&](QMenu &aTo, const char *aName, const QString &aText, void (T::*aRun)()) {
    QAction *item = aTo.addAction(aText);
    item->setObjectName(QLatin1String(aName));
    connect(item, &QAction::triggered, this, [this, aRun] { Guarded([&] { (this->*aRun)(); }); });
    return item;
  };
  // The keys beside the items, in the menu's shortcut column; the keys are
  // the filter's, so the items carry no shortcuts of their own.
  FSectionStart1 =
      add(aMenu, "SectionStart1", QStringLiteral("Section Starts Here\tA"), &T::SetSectionStart);
  FSectionEnd1 =
      add(aMenu, "SectionEnd1", QStringLiteral("Section Ends Here\tB"), &T::SetSectionEnd);
  FClearSection1 =
      add(aMenu, "ClearSection1", QStringLiteral("Clear Section\tEsc"), &T::DropSection);
  aMenu.addSeparator();
  // The submenu takes the Practice menu's style sheet. Its items share an exclusive group; "None"
  // is ticked until Start ticks the saved pause.
  fRepeatPausePm = aMenu.addMenu(QStringLiteral("Pause Before Repeat"));
  fRepeatPausePm->setObjectName(QStringLiteral("fRepeatPausePm"));
  fRepeatPausePm->setStyleSheet(aMenu.styleSheet());
  FRepeatPauseGroup = new QActionGroup(this);
  for (const auto &pause : cRepeatPauses) {
    QAction *item = fRepeatPausePm->addAction(QLatin1String(pause.mText));
    item->setCheckable(true);
    item->setData(pause.mMs);
    item->setChecked(pause.mMs == 0);
    FRepeatPauseGroup->addAction(item);
    connect(item, &QAction::triggered, this,
            [this, ms = pause.mMs] { Guarded([&] { SetRepeatPause(ms); }); });
  }
  FSpeedTrainer1 =
      add(aMenu, "SpeedTrainer1", QStringLiteral("Speed Trainer..."), &T::SpeedTrainer1Click);
  FStopTrainer1 = add(aMenu, "StopTrainer1", QStringLiteral("Stop Speed Trainer"), &T::StopTrainer);
  aMenu.addSeparator();
  FMirror1 = add(aMenu, "Mirror1", QStringLiteral("Mirror Picture\tI"), &T::ToggleMirror);
  FMirror1->setCheckable(true);
  FFullScreen1 = add(aMenu, "FullScreen1", QStringLiteral("Full Screen\tF"), &T::ToggleFullScreen);
  aMenu.addSeparator();
  FLouder1 = add(aMenu, "Louder1", QStringLiteral("Louder\tCtrl+Up"), &T::VolumeUp);
  FSofter1 = add(aMenu, "Softer1", QStringLiteral("Softer\tCtrl+Down"), &T::VolumeDown);
  FMute1 = add(aMenu, "Mute1", QStringLiteral("Mute\tM"), &T::ToggleMute);
  FMute1->setCheckable(true);
  // The items' enabled and ticked states are refreshed each time the menu opens.
  connect(&aMenu, &QMenu::aboutToShow, this, [this] { Guarded([this] { UpdatePracticeMenu(); }); });
  UpdatePracticeMenu();
}

// Returns null for a pause the menu does not offer, such as 750 ms set by hand, so SetRepeatPause
// then leaves the ticks as they are.
QAction *TPracticeController::RepeatPause1(int aPauseMs) const {
  for (QAction *item : FRepeatPauseGroup->actions())
    if (item->data().toInt() == aPauseMs)
      return item;
  return nullptr;
}

// Items that need a movie are disabled without one. Clear Section stays enabled for a pending
// start even with no section. Louder is disabled at 100 and Softer at 0. Mute and the volume items
// act on the engine whether or not a movie is loaded.
void TPracticeController::UpdatePracticeMenu() {
  const bool movie = HasMovie();
  const bool section = movie && Engine().Section().has_value();
  for (QAction *item : {FSectionStart1, FSectionEnd1, FSpeedTrainer1, FMirror1, FFullScreen1})
    item->setEnabled(movie);
  FClearSection1->setEnabled(section || FPendingStart.has_value());
  FStopTrainer1->setEnabled(Engine().SpeedTrainer().has_value());
  FMirror1->setChecked(movie && Engine().Mirrored());
  FMute1->setChecked(Engine().Muted());
  FLouder1->setEnabled(Engine().Volume() < 100);
  FSofter1->setEnabled(Engine().Volume() > 0);
}

void TPracticeController::SetRepeatPause(int aPauseMs) {
  Engine().SetRepeatPause(aPauseMs);
  if (QAction *item = RepeatPause1(aPauseMs))
    item->setChecked(true);
  WriteRepeatPause(aPauseMs);
}

// The dialog starts from the running trainer's settings, else from the ones last saved for this
// lesson, and is told whether a section is set.
void TPracticeController::SpeedTrainer1Click() {
  if (!HasMovie())
    return;
  tMovieEngineC &engine = Engine();
  // The trainer running, else the one last used on this lesson.
  tSpeedTrainerSettingsC settings;
  if (const auto &trainer = engine.SpeedTrainer()) {
    settings = trainer->Settings();
  } else {
    settings.mStart = FState.mTrainerStartSpeed;
    settings.mStepPercent = FState.mTrainerStepPercent;
    settings.mPassesPerStep = FState.mTrainerPasses;
    settings.mTarget = FState.mTrainerTargetSpeed;
  }
  TSpeedTrainerDlg dialog(settings, engine.Section().has_value(), &FWindow);
  // A lesson that opened meanwhile (the list's reload after a download) is
  // not the one the trainer was set for.
  const QString lesson = FStatePath;
  // The dialog is modal and the event loop runs meanwhile, so the movie may be gone or another
  // lesson may be open when it returns; either way nothing is applied.
  if (dialog.exec() != QDialog::Accepted || !HasMovie() || FStatePath != lesson)
    return;
  engine.SetSpeedTrainer(dialog.Settings());
  ShowSpeed();
  UpdatePracticeMenu();
  WriteState();
}

// Does nothing without a trainer. It neither moves the slider nor writes state; the callers do
// what they need of that.
void TPracticeController::DropTrainer() {
  if (!Engine().SpeedTrainer())
    return;
  Engine().ClearSpeedTrainer();
  // The engine keeps the trainer's last speed until it is given another.
  FPlayback.ApplyChosenRate();
  UpdatePracticeMenu();
}

void TPracticeController::StopTrainer() {
  if (!Engine().SpeedTrainer())
    return;
  DropTrainer();
  // The slider's own speed again, where it stood before the trainer.
  ui->fRateSlider->SetPosition(NearestPracticeSpeed(FPlayback.ChosenRate()));
  ShowSpeed();
  WriteState();
}

// RestoreState emits the slider's change before it sets up the saved trainer. While it runs, the
// trainer is not dropped, and WriteState does nothing.
void TPracticeController::RateSliderChange() {
  // The musician took the speed in hand: the trainer lets go of it.
  if (!FRestoring)
    DropTrainer();
  ShowSpeed();
  WriteState();
}

void TPracticeController::TrainerSpeedChanged(int aSliderPosition) {
  // Only the slider's picture follows: its change would take the speed.
  ui->fRateSlider->SetPosition(aSliderPosition);
  ShowSpeed();
}

// The label shows the trainer's current speed when one runs, else the speed chosen on the slider;
// the tooltip also gives the trainer's target.
void TPracticeController::ShowSpeed() {
  const auto percent = [](double aSpeed) { return QString::number(SpeedPercent(aSpeed)) + u'%'; };
  const auto &trainer = Engine().SpeedTrainer();
  const QString text = percent(trainer ? trainer->Speed() : FPlayback.ChosenRate());
  ui->fSpeedLbl->setText(text);
  ui->fSpeedLbl->setToolTip(
      trainer ? QStringLiteral("Speed trainer: %1 of the lesson's speed, up to %2")
                    .arg(text, percent(trainer->Settings().mTarget))
              : QStringLiteral("%1 of the lesson's speed").arg(text));
}

// The previous lesson's state is written from FState as it last stood, since the engine now holds
// the new file and CaptureState would refuse. FStatePath keys the stored state; FStateFile is the
// engine's path, which the engine signals and CaptureState compare against.
void TPracticeController::MovieLoaded() {
  const QString path = FPlayback.CurrentPath();
  // The lesson left behind keeps where it was.
  if (!FStatePath.isEmpty() && FStatePath != path)
    WritePracticeState(ApplicationName(), FStatePath, FState);
  FStatePath = path;
  FStateFile = Engine().Path();
  FPendingStart.reset();
  FPositionToRestore.reset();
  RestoreState();
}

// The guard clears FRestoring on every way out, an exception included. The emitted change lets the
// playback controller take the saved speed, its handler running before this object's.
void TPracticeController::RestoreState() {
  FState = ReadPracticeState(ApplicationName(), FStatePath);
  FRestoring = true;
  struct tDoneC {
    bool &mFlag;
    ~tDoneC() { mFlag = false; }
  } done{FRestoring};
  TImageSlider32 &slider = *ui->fRateSlider;
  const int position = NearestPracticeSpeed(FState.mSpeed);
  slider.SetPosition(position);
  emit slider.OnChange(&slider, position);
  tMovieEngineC &engine = Engine();
  if (FState.mTrainerOn) {
    tSpeedTrainerSettingsC trainer;
    trainer.mStart = FState.mTrainerStartSpeed;
    trainer.mStepPercent = FState.mTrainerStepPercent;
    trainer.mPassesPerStep = FState.mTrainerPasses;
    trainer.mTarget = FState.mTrainerTargetSpeed;
    engine.SetSpeedTrainer(trainer);
  } else {
    DropTrainer();
  }
  if (FState.mHasSection)
    engine.SetSection(FState.mSectionStartMs, FState.mSectionEndMs);
  engine.SetMirrored(FState.mMirrored);
  ShowSpeed();
  UpdatePracticeMenu();
  // The rule needs the duration, which the engine may report only later.
  if (engine.Duration() > 0)
    engine.SetTime(RestoredPosition(FState.mPositionMs, engine.Duration()));
  else
    FPositionToRestore = FState.mPositionMs;
}

// Copies the engine's settings into FState, but only while the engine holds the lesson's own file.
// With no section or no trainer, the old section and trainer values stay in FState; the trainer's
// are then the dialog's defaults next time.
void TPracticeController::CaptureState() {
  tMovieEngineC &engine = Engine();
  if (FStatePath.isEmpty() || !engine.Loaded() || engine.Path() != FStateFile)
    return;
  FState.mSpeed = FPlayback.ChosenRate();
  const std::optional<tMovieSectionC> section = engine.Section();
  FState.mHasSection = section.has_value();
  if (section) {
    FState.mSectionStartMs = section->mStart;
    FState.mSectionEndMs = section->mEnd;
  }
  FState.mTrainerOn = engine.SpeedTrainer().has_value();
  if (const auto &trainer = engine.SpeedTrainer()) {
    const tSpeedTrainerSettingsC &settings = trainer->Settings();
    FState.mTrainerStartSpeed = settings.mStart;
    FState.mTrainerStepPercent = settings.mStepPercent;
    FState.mTrainerPasses = settings.mPassesPerStep;
    FState.mTrainerTargetSpeed = settings.mTarget;
  }
  FState.mMirrored = engine.Mirrored();
  FState.mPositionMs = engine.Time();
}

// Nothing is written during a restore or while no lesson is open.
void TPracticeController::WriteState() {
  if (FRestoring || FStatePath.isEmpty())
    return;
  CaptureState();
  WritePracticeState(ApplicationName(), FStatePath, FState);
}

void TPracticeController::SaveState() {
  WriteState();
}

// When the lesson is the current one, its path and file are cleared first, so later writes and
// engine signals do not store its state again; the stored state is removed either way.
void TPracticeController::ForgetLesson(const QString &aLessonPath) {
  if (aLessonPath == FStatePath) {
    FStatePath.clear();
    FStateFile.clear();
  }
  RemovePracticeState(ApplicationName(), aLessonPath);
}

// Sound is saved once for the player, not per lesson.
void TPracticeController::WriteSound() {
  UpdatePracticeMenu();
  WritePlayerSound({Engine().Volume(), Engine().Muted()});
}

void TPracticeController::PlayPause() {
  // As the buttons do: the one shown is the one that applies.
  if (ui->fPlayBtn->isVisible())
    ui->fPlayBtn->click();
  else
    ui->fPauseBtn->click();
}

// The new time is clamped to the movie. Example: at 3000 ms, Back5 gives -2000, which is clamped
// to 0.
void TPracticeController::SeekBy(int64_t aDelta) {
  if (!HasMovie())
    return;
  tMovieEngineC &engine = Engine();
  engine.SetTime(std::clamp<int64_t>(engine.Time() + aDelta, 0, engine.Duration()));
  WriteState();
}

void TPracticeController::Back5() {
  SeekBy(-cLongStep);
}

void TPracticeController::Forward5() {
  SeekBy(cLongStep);
}

void TPracticeController::Back1() {
  SeekBy(-cShortStep);
}

void TPracticeController::Forward1() {
  SeekBy(cShortStep);
}

void TPracticeController::GoToStart() {
  if (!HasMovie())
    return;
  Engine().SetTime(0);
  WriteState();
}

// Moves the slider one position, clamped to its range; at either end nothing changes and no change
// is emitted. The emitted change lets the playback controller take the rate, and RateSliderChange
// then drops the trainer and writes the state.
void TPracticeController::StepSpeed(int aStep) {
  TImageSlider32 &slider = *ui->fRateSlider;
  const int position = std::clamp(slider.Position() + aStep, slider.Start(), slider.Stop());
  if (position == slider.Position())
    return;
  slider.SetPosition(position);
  emit slider.OnChange(&slider, position);
}

void TPracticeController::Slower() {
  StepSpeed(-1);
}

void TPracticeController::Faster() {
  StepSpeed(1);
}

// As with play and pause, the loop button that is shown is the one that applies.
void TPracticeController::ToggleLoop() {
  if (ui->fLoopOnBtn->isVisible())
    ui->fLoopOnBtn->click();
  else
    ui->fLoopOffBtn->click();
}

// Example: with the section 10000 to 20000 ms, A at 12000 gives 12000 to 20000. A at 25000, or A
// with no section, clears the section and leaves 25000 pending.
void TPracticeController::SetSectionStart() {
  if (!HasMovie())
    return;
  tMovieEngineC &engine = Engine();
  const int64_t here = engine.Time();
  const std::optional<tMovieSectionC> section = engine.Section();
  if (section && here < section->mEnd) {
    FPendingStart.reset();
    engine.SetSection(here, section->mEnd);
  } else {
    // At or after the end: a new section starts here and waits for its end.
    engine.ClearSection();
    FPendingStart = here;
  }
  UpdatePracticeMenu();
}

// The start is the pending one, else the current section's, else 0. Example: with 25000 pending, B
// at 30000 sets 25000 to 30000; B at 20000 sets 0 to 20000. The pending start is used up either
// way.
void TPracticeController::SetSectionEnd() {
  if (!HasMovie())
    return;
  tMovieEngineC &engine = Engine();
  const int64_t here = engine.Time();
  const std::optional<tMovieSectionC> section = engine.Section();
  int64_t start = FPendingStart ? *FPendingStart : section ? section->mStart : 0;
  // An end at or before the start: the section runs from the movie's start.
  if (here <= start)
    start = 0;
  FPendingStart.reset();
  engine.SetSection(start, here);
}

void TPracticeController::ClearSection() {
  // Leaving the full screen comes first: the section stays.
  if (FPlayback.MovieControl()->FullScreen()) {
    FPlayback.MovieControl()->SetFullScreen(false);
    return;
  }
  DropSection();
}

// Clears a pending start even without a movie; the engine's section only when a movie is loaded.
void TPracticeController::DropSection() {
  FPendingStart.reset();
  if (HasMovie())
    Engine().ClearSection();
  UpdatePracticeMenu();
}

void TPracticeController::ToggleMute() {
  Engine().SetMuted(!Engine().Muted());
  WriteSound();
}

// Example: at volume 98, one step gives min(103, 100) = 100, which also disables Louder.
void TPracticeController::VolumeUp() {
  Engine().SetVolume(std::min(Engine().Volume() + cVolumeStep, 100));
  WriteSound();
}

void TPracticeController::VolumeDown() {
  Engine().SetVolume(std::max(Engine().Volume() - cVolumeStep, 0));
  WriteSound();
}

void TPracticeController::ToggleMirror() {
  if (!HasMovie())
    return;
  Engine().SetMirrored(!Engine().Mirrored());
  UpdatePracticeMenu();
  WriteState();
}

// Frame steps work only while stopped. They go through SeekBy, so they are clamped to the movie
// and saved.
void TPracticeController::FrameBack() {
  if (HasMovie() && FPlayback.PlayState() == TPlaybackController::psStopped)
    SeekBy(-Engine().FrameTime());
}

void TPracticeController::FrameForward() {
  if (HasMovie() && FPlayback.PlayState() == TPlaybackController::psStopped)
    SeekBy(Engine().FrameTime());
}

// Leaving full screen works even after the movie is gone; entering it needs a movie.
void TPracticeController::ToggleFullScreen() {
  TQTControl &control = *FPlayback.MovieControl();
  if (HasMovie() || control.FullScreen())
    control.SetFullScreen(!control.FullScreen());
}

void TPracticeController::FocusSearch() {
  // The text is selected so that typing replaces the previous search.
  ui->fSearchEdt->setFocus(Qt::ShortcutFocusReason);
  ui->fSearchEdt->selectAll();
}
