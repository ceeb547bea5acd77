#pragma once

#include "melPracticeTrainer.h"

#include <QDialog>

class QLabel;
class QSpinBox;

// Asks how the speed trainer works a section up to tempo: the speed it starts
// at, the step, the passes between steps and the target, each in percent of
// the movie's own speed.
class TSpeedTrainerDlg : public QDialog {
  Q_OBJECT
public:
  // aHasSection off: a note says the speed goes up only as a section repeats.
  TSpeedTrainerDlg(const tSpeedTrainerSettingsC &aSettings, bool aHasSection,
                   QWidget *aParent = nullptr);

  tSpeedTrainerSettingsC Settings() const;

  QSpinBox *StartEdt() const { return fStartEdt; }
  QSpinBox *StepEdt() const { return fStepEdt; }
  QSpinBox *PassesEdt() const { return fPassesEdt; }
  QSpinBox *TargetEdt() const { return fTargetEdt; }
  QLabel *SectionNoteLbl() const { return fSectionNoteLbl; }

private:
  QSpinBox *fStartEdt = nullptr;
  QSpinBox *fStepEdt = nullptr;
  QSpinBox *fPassesEdt = nullptr;
  QSpinBox *fTargetEdt = nullptr;
  QLabel *fSectionNoteLbl = nullptr;
};
