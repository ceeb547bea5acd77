/*
 * Keeps a practice speed in whole hundredths, clamped to 10 to 120, and raises it by a step after
 * every so many passes up to the target. The constructor writes the clamped settings back, so
 * Settings shows what is used; Restart returns to the start speed with no passes.
 */
#include "melPracticeTrainer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int cSlowest = 10; // hundredths
constexpr int cFastest = 120;
} // namespace

int SpeedPercent(double aSpeed) {
  return int(std::lround(aSpeed * 100.0));
}

int NearestPracticeSpeed(double aSpeed) {
  const int speed = SpeedPercent(aSpeed);
  int best = 0;
  for (int i = 1; i < int(cPracticeSpeeds.size()); ++i)
    if (std::abs(SpeedPercent(cPracticeSpeeds[i]) - speed) <
        std::abs(SpeedPercent(cPracticeSpeeds[best]) - speed))
      best = i;
  return best;
}

tSpeedTrainerC::tSpeedTrainerC(const tSpeedTrainerSettingsC &aSettings) : mSettings(aSettings) {
  mTarget = std::clamp(SpeedPercent(aSettings.mTarget), cSlowest, cFastest);
  mStart = std::clamp(SpeedPercent(aSettings.mStart), cSlowest, mTarget);
  mSettings.mStart = mStart / 100.0;
  mSettings.mTarget = mTarget / 100.0;
  mSettings.mStepPercent = std::clamp(aSettings.mStepPercent, 1, 10);
  mSettings.mPassesPerStep = std::clamp(aSettings.mPassesPerStep, 1, 10);
  Restart();
}

bool tSpeedTrainerC::Pass() {
  ++mPasses;
  // Start 60, step 10, two passes per step: pass 2 gives 70, pass 4 gives 80.
  if (mSpeed == mTarget || mPasses % mSettings.mPassesPerStep != 0)
    return false;
  mSpeed = std::min(mSpeed + mSettings.mStepPercent, mTarget);
  return true;
}

void tSpeedTrainerC::Restart() {
  mSpeed = mStart;
  mPasses = 0;
}
