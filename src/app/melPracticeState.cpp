/*
 * Keeps each lesson's practice state and the player-wide sound and repeat pause in the settings
 * registry. A lesson's values sit under a key named by a hash of its catalog path, with the path
 * stored beside them so a colliding key is recognised. Reading is lenient: a value that is
 * missing, of another type or out of range leaves its field at the default, and ValidPracticeState
 * then repairs combinations that do not fit. Writing runs the same validation, so a written state
 * reads back equal. Speeds are stored as whole thousandths.
 */
#include "melPracticeState.h"

#include "melRegistry.h"
#include "melUtil.h"

#include <QCryptographicHash>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>

namespace {

// A lesson's key is named by a hash of its catalog path: key names compare
// ignoring case and cannot hold a backslash, while catalog paths are full of
// backslashes, may differ only in case and run to any length. The path is
// kept as a value beside the state, so that a key found under a colliding
// name is not taken for this lesson's.
QString LessonKey(const QString &aApplicationName, const QString &aLessonPath) {
  // The hex SHA-1 is always 40 characters of 0-9 and a-f, whatever the path's length; paths
  // differing only in case, such as \A\Clip and \a\clip, get different keys.
  const QByteArray hash =
      QCryptographicHash::hash(aLessonPath.toUtf8(), QCryptographicHash::Sha1).toHex();
  return cOptionsKey + u'\\' + aApplicationName + QStringLiteral("\\Practice\\") +
         QString::fromLatin1(hash);
}

// Settings of the player that hold for every lesson.
const QString cPlayerKey = cOptionsKey + QStringLiteral("\\Player");

// Value names inside a lesson's key; the last three live under the player key.
const QString cLesson = QStringLiteral("Lesson");
const QString cSpeed = QStringLiteral("Speed");
const QString cSection = QStringLiteral("Section");
const QString cSectionStart = QStringLiteral("SectionStart");
const QString cSectionEnd = QStringLiteral("SectionEnd");
const QString cTrainer = QStringLiteral("Trainer");
const QString cTrainerStart = QStringLiteral("TrainerStart");
const QString cTrainerStep = QStringLiteral("TrainerStep");
const QString cTrainerPasses = QStringLiteral("TrainerPasses");
const QString cTrainerTarget = QStringLiteral("TrainerTarget");
const QString cMirror = QStringLiteral("Mirror");
const QString cPosition = QStringLiteral("Position");
const QString cVolume = QStringLiteral("Volume");
const QString cMute = QStringLiteral("Mute");
const QString cRepeatPause = QStringLiteral("RepeatPause");

// Speeds are kept in thousandths, as the file holds whole numbers only.
constexpr int cSpeedScale = 1000;

int SpeedToStored(double aSpeed) {
  // lround rounds halves away from zero: 1.1 gives 1100, and 1.0004 gives 1000.
  return int(std::lround(aSpeed * cSpeedScale));
}

double StoredToSpeed(int aStored) {
  return double(aStored) / cSpeedScale;
}

bool IsSpeedInRange(double aSpeed) {
  // isfinite comes first, since lround of NaN or infinity gives no usable number. Comparing in
  // thousandths lets 1.2000001 count as 1.2.
  return std::isfinite(aSpeed) && SpeedToStored(aSpeed) >= SpeedToStored(cMinPracticeSpeed) &&
         SpeedToStored(aSpeed) <= SpeedToStored(cMaxPracticeSpeed);
}

bool IsPresetSpeed(double aSpeed) {
  if (!std::isfinite(aSpeed))
    return false;
  for (const double preset : cPracticeSpeedPresets) {
    // A speed matches a preset when both round to the same thousandth, so 0.8004 counts as 0.8.
    if (SpeedToStored(aSpeed) == SpeedToStored(preset))
      return true;
  }
  return false;
}

bool IsTime(int64_t aMs) {
  // Times are written through int, so only 0 to INT_MAX milliseconds, about 24.8 days, read back
  // unchanged.
  return aMs >= 0 && aMs <= INT_MAX;
}

// The value when it is a whole number, nothing when it is missing or of
// another type.
std::optional<int> ReadNumber(const TRegistry &aRegistry, const QString &aName) {
  try {
    return aRegistry.ReadInteger(aName);
  } catch (const ERegistryException &) {
    return std::nullopt;
  }
}

std::optional<bool> ReadSwitch(const TRegistry &aRegistry, const QString &aName) {
  const auto value = ReadNumber(aRegistry, aName);
  // Any number but 0 or 1, such as 2, counts as damaged and leaves the field at its default.
  if (!value || (*value != 0 && *value != 1))
    return std::nullopt;
  return *value == 1;
}

bool StoresLesson(const TRegistry &aRegistry, const QString &aLessonPath) {
  try {
    // ValueExists first, so a key without a stored path gives false without relying on the
    // exception.
    return aRegistry.ValueExists(cLesson) && aRegistry.ReadString(cLesson) == aLessonPath;
  } catch (const ERegistryException &) {
    return false;
  }
}

} // namespace

tPracticeStateC ValidPracticeState(const tPracticeStateC &aState) {
  const tPracticeStateC defaults;
  tPracticeStateC state = aState;
  // Example: start 1.2 and target 0.6 are each in range, but start is not below target, so the
  // next check resets both to 0.6 and 1.0.
  if (!IsSpeedInRange(state.mTrainerStartSpeed))
    state.mTrainerStartSpeed = defaults.mTrainerStartSpeed;
  if (!IsSpeedInRange(state.mTrainerTargetSpeed))
    state.mTrainerTargetSpeed = defaults.mTrainerTargetSpeed;
  // Both are reset together: fixing only one could still leave start at or above target.
  if (SpeedToStored(state.mTrainerStartSpeed) >= SpeedToStored(state.mTrainerTargetSpeed)) {
    state.mTrainerStartSpeed = defaults.mTrainerStartSpeed;
    state.mTrainerTargetSpeed = defaults.mTrainerTargetSpeed;
  }
  if (state.mTrainerStepPercent < 1 || state.mTrainerStepPercent > 10)
    state.mTrainerStepPercent = defaults.mTrainerStepPercent;
  if (state.mTrainerPasses < 1 || state.mTrainerPasses > 10)
    state.mTrainerPasses = defaults.mTrainerPasses;
  // Between the presets only the trainer's way from its start to its target.
  const bool trainerSpeed =
      state.mTrainerOn && IsSpeedInRange(state.mSpeed) &&
      SpeedToStored(state.mSpeed) >= SpeedToStored(state.mTrainerStartSpeed) &&
      SpeedToStored(state.mSpeed) <= SpeedToStored(state.mTrainerTargetSpeed);
  // With the trainer on from 0.6 to 1.0, a speed of 0.9 is kept; with it off, 0.9 becomes 1.0.
  if (!IsPresetSpeed(state.mSpeed) && !trainerSpeed)
    state.mSpeed = defaults.mSpeed;
  // Speeds read back in thousandths; a written one must compare equal.
  state.mSpeed = StoredToSpeed(SpeedToStored(state.mSpeed));
  state.mTrainerStartSpeed = StoredToSpeed(SpeedToStored(state.mTrainerStartSpeed));
  state.mTrainerTargetSpeed = StoredToSpeed(SpeedToStored(state.mTrainerTargetSpeed));
  // A section off, with a time out of range, or empty (start 5000, end 5000) resets all three
  // fields together, so a half-valid section never survives.
  if (!state.mHasSection || !IsTime(state.mSectionStartMs) || !IsTime(state.mSectionEndMs) ||
      state.mSectionStartMs >= state.mSectionEndMs) {
    state.mHasSection = defaults.mHasSection;
    state.mSectionStartMs = defaults.mSectionStartMs;
    state.mSectionEndMs = defaults.mSectionEndMs;
  }
  if (!IsTime(state.mPositionMs))
    state.mPositionMs = defaults.mPositionMs;
  return state;
}

tPracticeStateC ReadPracticeState(const QString &aApplicationName, const QString &aLessonPath) {
  tPracticeStateC state;
  try {
    TRegistry registry;
    // No key, or a key holding another lesson's path, gives the defaults.
    if (!registry.OpenKeyReadOnly(LessonKey(aApplicationName, aLessonPath)) ||
        !StoresLesson(registry, aLessonPath))
      return state;
    // A missing or damaged value leaves its field at the default; the
    // validation then takes out what does not fit together.
    if (const auto v = ReadNumber(registry, cSpeed))
      state.mSpeed = StoredToSpeed(*v);
    // A section with an end lost would play from elsewhere: it goes whole.
    const auto section = ReadSwitch(registry, cSection);
    const auto sectionStart = ReadNumber(registry, cSectionStart);
    const auto sectionEnd = ReadNumber(registry, cSectionEnd);
    // All three must read back, otherwise the section keeps its defaults.
    if (section && sectionStart && sectionEnd) {
      state.mHasSection = *section;
      state.mSectionStartMs = *sectionStart;
      state.mSectionEndMs = *sectionEnd;
    }
    if (const auto v = ReadSwitch(registry, cTrainer))
      state.mTrainerOn = *v;
    if (const auto v = ReadNumber(registry, cTrainerStart))
      state.mTrainerStartSpeed = StoredToSpeed(*v);
    if (const auto v = ReadNumber(registry, cTrainerStep))
      state.mTrainerStepPercent = *v;
    if (const auto v = ReadNumber(registry, cTrainerPasses))
      state.mTrainerPasses = *v;
    if (const auto v = ReadNumber(registry, cTrainerTarget))
      state.mTrainerTargetSpeed = StoredToSpeed(*v);
    if (const auto v = ReadSwitch(registry, cMirror))
      state.mMirrored = *v;
    if (const auto v = ReadNumber(registry, cPosition))
      state.mPositionMs = *v;
  } catch (const std::exception &) {
    // A settings file that cannot be read at all gives what was read so far.
  }
  // Validation also covers a read cut short by an exception.
  return ValidPracticeState(state);
}

bool WritePracticeState(const QString &aApplicationName, const QString &aLessonPath,
                        const tPracticeStateC &aState) {
  // A path with unpaired surrogates is refused before anything is written, as it has no exact
  // UTF-8 form to hash or store.
  if (!aLessonPath.isValidUtf16())
    return false;
  const tPracticeStateC state = ValidPracticeState(aState);
  try {
    TRegistry registry;
    registry.BeginUpdate();
    if (!registry.OpenKey(LessonKey(aApplicationName, aLessonPath), true))
      return false;
    // The path StoresLesson compares on every later read and removal.
    registry.WriteString(cLesson, aLessonPath);
    registry.WriteInteger(cSpeed, SpeedToStored(state.mSpeed));
    registry.WriteInteger(cSection, state.mHasSection ? 1 : 0);
    // The casts keep the value, since ValidPracticeState limited times to 0 to INT_MAX.
    registry.WriteInteger(cSectionStart, int(state.mSectionStartMs));
    registry.WriteInteger(cSectionEnd, int(state.mSectionEndMs));
    registry.WriteInteger(cTrainer, state.mTrainerOn ? 1 : 0);
    registry.WriteInteger(cTrainerStart, SpeedToStored(state.mTrainerStartSpeed));
    registry.WriteInteger(cTrainerStep, state.mTrainerStepPercent);
    registry.WriteInteger(cTrainerPasses, state.mTrainerPasses);
    registry.WriteInteger(cTrainerTarget, SpeedToStored(state.mTrainerTargetSpeed));
    registry.WriteInteger(cMirror, state.mMirrored ? 1 : 0);
    registry.WriteInteger(cPosition, int(state.mPositionMs));
    registry.EndUpdate();
  } catch (const std::exception &) {
    return false;
  }
  return true;
}

bool RemovePracticeState(const QString &aApplicationName, const QString &aLessonPath) {
  const QString key = LessonKey(aApplicationName, aLessonPath);
  try {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(key))
      return true;
    // A key under the same name kept for another lesson stays.
    if (registry.ValueExists(cLesson) && !StoresLesson(registry, aLessonPath))
      return true;
    // Closed first so the key is not open while it is deleted; a key with no stored path is
    // deleted as well.
    registry.CloseKey();
    return registry.DeleteKey(key);
  } catch (const std::exception &) {
    return false;
  }
}

tPlayerSoundC ReadPlayerSound() {
  tPlayerSoundC sound;
  try {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(cPlayerKey))
      return sound;
    // A volume outside 0 to 100, such as 150, keeps the default 100.
    if (const auto v = ReadNumber(registry, cVolume); v && *v >= 0 && *v <= 100)
      sound.mVolume = *v;
    if (const auto v = ReadSwitch(registry, cMute))
      sound.mMuted = *v;
  } catch (const std::exception &) {
  }
  return sound;
}

bool WritePlayerSound(const tPlayerSoundC &aSound) {
  try {
    TRegistry registry;
    registry.BeginUpdate();
    if (!registry.OpenKey(cPlayerKey, true))
      return false;
    // An out-of-range volume is written as the default, so 150 becomes 100 rather than the nearest
    // value.
    registry.WriteInteger(cVolume, aSound.mVolume >= 0 && aSound.mVolume <= 100
                                       ? aSound.mVolume
                                       : tPlayerSoundC().mVolume);
    registry.WriteInteger(cMute, aSound.mMuted ? 1 : 0);
    registry.EndUpdate();
  } catch (const std::exception &) {
    return false;
  }
  return true;
}

int ReadRepeatPause() {
  try {
    TRegistry registry;
    if (registry.OpenKeyReadOnly(cPlayerKey)) {
      if (const auto v = ReadNumber(registry, cRepeatPause);
          v && *v >= 0 && *v <= cMaxRepeatPauseMs)
        return *v;
    }
  } catch (const std::exception &) {
  }
  // Also when the key is missing, the value damaged or out of range.
  return 0;
}

bool WriteRepeatPause(int aPauseMs) {
  try {
    TRegistry registry;
    if (!registry.OpenKey(cPlayerKey, true))
      return false;
    // -10 is written as 0 and 5000 as 3000.
    registry.WriteInteger(cRepeatPause, std::clamp(aPauseMs, 0, cMaxRepeatPauseMs));
  } catch (const std::exception &) {
    return false;
  }
  return true;
}

int64_t RestoredPosition(int64_t aPositionMs, int64_t aDurationMs) {
  constexpr int64_t cMargin = 5000;
  // With a 60000 ms movie, 30000 is kept while 3000 and 56000 give 0; with duration 0 the upper
  // bound is -5000, so every position gives 0.
  if (aPositionMs > cMargin && aPositionMs < aDurationMs - cMargin)
    return aPositionMs;
  return 0;
}
