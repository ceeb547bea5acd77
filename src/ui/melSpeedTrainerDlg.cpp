/*
 * Builds a dialog that edits the speed trainer's settings as whole percent spin boxes and turns
 * them back into fractional speeds. The constructor reads the given settings through a
 * tSpeedTrainerC and keeps the start speed below the target both when it loads values and while
 * the user edits. Settings() reads the four boxes after the dialog closes, dividing the percents
 * by 100. The section note appears only when no section is marked.
 */
#include "melSpeedTrainerDlg.h"

#include "melPracticeState.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each box gets an object name so it can be found by name, and a fixed range and suffix.
QSpinBox *NewSpinBox(QWidget *aParent, const char *aName, int aMinimum, int aMaximum,
                     const QString &aSuffix) {
  auto *box = new QSpinBox(aParent);
  box->setObjectName(QLatin1String(aName));
  box->setRange(aMinimum, aMaximum);
  box->setSuffix(aSuffix);
  return box;
}

} // namespace

TSpeedTrainerDlg::TSpeedTrainerDlg(const tSpeedTrainerSettingsC &aSettings, bool aHasSection,
                                   QWidget *aParent)
    : QDialog(aParent) {
  setObjectName(QStringLiteral("SpeedTrainerDlg"));
  setWindowTitle(QStringLiteral("Speed Trainer"));
  // The kept state holds trainer speeds within the slider's range, the
  // target above the start.
  const int slowest = SpeedPercent(cMinPracticeSpeed);
  const int fastest = SpeedPercent(cMaxPracticeSpeed);
  // The start tops out one below the fastest speed and the target starts one above the slowest, so
  // there is always room for a target above the start.
  fStartEdt = NewSpinBox(this, "fStartEdt", slowest, fastest - 1, QStringLiteral(" %"));
  fStepEdt = NewSpinBox(this, "fStepEdt", 1, 10, QStringLiteral(" %"));
  fPassesEdt = NewSpinBox(this, "fPassesEdt", 1, 10, QStringLiteral(" passes"));
  fTargetEdt = NewSpinBox(this, "fTargetEdt", slowest + 1, fastest, QStringLiteral(" %"));
  connect(fStartEdt, &QSpinBox::valueChanged, this,
          [this](int aStart) { fTargetEdt->setMinimum(aStart + 1); });

  // The values shown are those the trainer object reports for aSettings, not the fields of
  // aSettings read directly.
  const tSpeedTrainerC trainer(aSettings);
  const tSpeedTrainerSettingsC &settings = trainer.Settings();
  // A start at or above the fastest speed is pulled down to one below it, so the target box can
  // still hold a higher value.
  const int start = std::clamp(SpeedPercent(settings.mStart), slowest, fastest - 1);
  fStartEdt->setValue(start);
  // The target is also kept above the start here, in case the start loaded without firing
  // valueChanged.
  fTargetEdt->setValue(std::max(SpeedPercent(settings.mTarget), start + 1));
  fStepEdt->setValue(settings.mStepPercent);
  fPassesEdt->setValue(settings.mPassesPerStep);

  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Start at:"), fStartEdt);
  form->addRow(QStringLiteral("Raise by:"), fStepEdt);
  form->addRow(QStringLiteral("After every:"), fPassesEdt);
  form->addRow(QStringLiteral("Up to:"), fTargetEdt);

  auto *intro = new QLabel(
      QStringLiteral("The section plays at the start speed, and faster by a step after every "
                     "few passes, until it reaches the target. Speeds are in percent of the "
                     "lesson's own."),
      this);
  intro->setWordWrap(true);
  fSectionNoteLbl = new QLabel(
      QStringLiteral("No section is set: mark one with A and B, or from this menu, to let the "
                     "speed go up."),
      this);
  fSectionNoteLbl->setObjectName(QStringLiteral("fSectionNoteLbl"));
  fSectionNoteLbl->setWordWrap(true);
  fSectionNoteLbl->setVisible(!aHasSection);

  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(form);
  layout->addWidget(fSectionNoteLbl);
  layout->addWidget(buttons);
  setMinimumWidth(320);
}

tSpeedTrainerSettingsC TSpeedTrainerDlg::Settings() const {
  tSpeedTrainerSettingsC settings;
  // The boxes hold whole percents, and the settings hold fractions: 85 becomes 0.85.
  settings.mStart = fStartEdt->value() / 100.0;
  settings.mStepPercent = fStepEdt->value();
  settings.mPassesPerStep = fPassesEdt->value();
  settings.mTarget = fTargetEdt->value() / 100.0;
  return settings;
}
