#pragma once

#include "melPracticeState.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace Ui {
class TMain;
}

class QAction;
class QActionGroup;
class QMenu;
class QWidget;
class TFrameController;
class TPlaybackController;
class tMovieEngineC;

// The practice tools in the window: the keyboard, its help in the Help menu,
// the Practice menu (section, pause before a repeat, speed trainer, mirror,
// full screen, sound), the speed shown beside the slider, the practice state each
// lesson keeps (speed, section, speed trainer, mirror, position) and the
// sound and the pause before a repeat kept for all.
class TPracticeController : public QObject {
  Q_OBJECT
public:
  struct tKeyC {
    int mKey;
    Qt::KeyboardModifiers mModifiers;
    const char *mName;
    const char *mAction;
    void (TPracticeController::*mRun)();
    // Acts again while held.
    bool mRepeats = false;
  };

  // aWindow is the main window: keys act only while its focus is outside the
  // search box and the store page.
  TPracticeController(Ui::TMain &aForm, TPlaybackController &aPlayback, TFrameController &aFrame,
                      QWidget &aWindow, QObject *aParent = nullptr);
  ~TPracticeController() override;

  // The store's page, where keys belong to the page; none before it exists.
  void SetStorePage(std::function<QWidget *()> aPage) { FStorePage = std::move(aPage); }
  // After the movie engine started: the kept volume, mute and pause before a
  // repeat.
  void Start();
  // The opened lesson's state, as it stands now; at the window's close.
  void SaveState();
  // The episode of aLessonPath was removed: its state goes with it.
  void ForgetLesson(const QString &aLessonPath);

  static std::span<const tKeyC> Keys();
  static QString KeyboardHelpText();
  QAction *Keyboard1() const { return FKeyboard1; }
  QAction *SectionStart1() const { return FSectionStart1; }
  QAction *SectionEnd1() const { return FSectionEnd1; }
  QAction *ClearSection1() const { return FClearSection1; }
  QMenu *RepeatPausePm() const { return fRepeatPausePm; }
  QAction *SpeedTrainer1() const { return FSpeedTrainer1; }
  QAction *StopTrainer1() const { return FStopTrainer1; }
  QAction *Mirror1() const { return FMirror1; }
  QAction *FullScreen1() const { return FFullScreen1; }
  QAction *Louder1() const { return FLouder1; }
  QAction *Softer1() const { return FSofter1; }
  QAction *Mute1() const { return FMute1; }
  // The pause before a repeat that the menu offers: its item.
  QAction *RepeatPause1(int aPauseMs) const;
  // What the Practice menu may do now; also each time it opens.
  void UpdatePracticeMenu();
  // The start a section waits for, set by A after its end or before any B.
  std::optional<int64_t> PendingSectionStart() const { return FPendingStart; }

protected:
  bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
  tMovieEngineC &Engine() const;
  bool HasMovie() const;
  bool KeysBelongElsewhere(const QWidget &aFocus) const;
  void MovieLoaded();
  void RestoreState();
  void CaptureState();
  void WriteState();
  void WriteSound();

  void PlayPause();
  void Back5();
  void Forward5();
  void Back1();
  void Forward1();
  void SeekBy(int64_t aDelta);
  void GoToStart();
  void Slower();
  void Faster();
  void StepSpeed(int aStep);
  void ToggleLoop();
  void SetSectionStart();
  void SetSectionEnd();
  void ClearSection();
  void DropSection();
  void ToggleMute();
  void VolumeUp();
  void VolumeDown();
  void ToggleMirror();
  void FocusSearch();
  void FrameBack();
  void FrameForward();
  void ToggleFullScreen();

  void CreatePracticeMenu(QMenu &aMenu);
  void SpeedTrainer1Click();
  void StopTrainer();
  // Ends the trainer, if one runs, and gives forward play the chosen speed.
  void DropTrainer();
  void SetRepeatPause(int aPauseMs);
  void RateSliderChange();
  void TrainerSpeedChanged(int aSliderPosition);
  // The speed forward play goes at: the trainer's while it runs.
  void ShowSpeed();

  Ui::TMain *ui;
  TPlaybackController &FPlayback;
  QWidget &FWindow;
  std::function<QWidget *()> FStorePage;
  QAction *FKeyboard1 = nullptr;
  QAction *FSectionStart1 = nullptr;
  QAction *FSectionEnd1 = nullptr;
  QAction *FClearSection1 = nullptr;
  QMenu *fRepeatPausePm = nullptr;
  QActionGroup *FRepeatPauseGroup = nullptr;
  QAction *FSpeedTrainer1 = nullptr;
  QAction *FStopTrainer1 = nullptr;
  QAction *FMirror1 = nullptr;
  QAction *FFullScreen1 = nullptr;
  QAction *FLouder1 = nullptr;
  QAction *FSofter1 = nullptr;
  QAction *FMute1 = nullptr;
  // The lesson whose state FState holds, and its movie file.
  QString FStatePath;
  QString FStateFile;
  tPracticeStateC FState;
  std::optional<int64_t> FPendingStart;
  // Kept until the engine knows the movie's duration.
  std::optional<int64_t> FPositionToRestore;
  bool FRestoring = false;
};
