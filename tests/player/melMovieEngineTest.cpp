/*
 * Tests the movie engine on a short test clip without a picture: loading, failed loads, rate, time
 * and end signals, seeks, reverse play, and restarting the engine. Each fixture test starts from
 * the headless engine that THeadlessEngineTest sets up. It connects the engine's rate, time and
 * end signals into one ordered list so a test can count them and check their order. The most
 * timing-dependent checks use tolerances of tens to hundreds of milliseconds, and waits that end
 * when a condition holds. A last, separate test reads the engine's sound written to a WAV file and
 * finds its pitch after a change of speed.
 */
#include "melMovieEngine.h"
#include "melPlayerTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace {

// What the engine signalled, in order.
enum class tSignalE { Rate, Time, Ended };
// One signal as seen. For Rate, mRate is the signalled value. For Time and Ended, it is the
// engine's rate at that moment, so a test can tell whether the end came before or after the stop.
struct tSeenC {
  tSignalE mSignal;
  double mRate;
};

// The signal log is cleared by each test before the step it measures, because loading and seeking
// can already have added entries.
class MovieEngineTest : public THeadlessEngineTest {
protected:
  void SetUp() override {
    THeadlessEngineTest::SetUp();
    // The base set-up can fail fatally, for example when it cannot get the clip; connecting to
    // mEngine after that would act on an engine that was never made.
    if (HasFatalFailure())
      return;
    // Checking Rate() inside the handler proves that the new rate is stored before RateChanged is
    // emitted, not after it.
    QObject::connect(mEngine.get(), &tMovieEngineC::RateChanged, [this](double aRate) {
      EXPECT_EQ(aRate, mEngine->Rate()) << "the rate is set before it is signalled";
      mSeen.push_back({tSignalE::Rate, aRate});
    });
    // The time itself is not kept here; tests that need it connect their own receiver.
    QObject::connect(mEngine.get(), &tMovieEngineC::TimeChanged, [this] {
      mSeen.push_back({tSignalE::Time, mEngine->Rate()});
    });
    QObject::connect(mEngine.get(), &tMovieEngineC::Ended, [this] {
      mSeen.push_back({tSignalE::Ended, mEngine->Rate()});
    });
  }

  // Loads the fixture's test clip and waits for the outcome; it returns false when the load failed
  // or timed out.
  bool Load() { return LoadAndWait(*mEngine, mClip); }

  // Counts the entries of one kind in the log, in any order. For example, two rate changes and one
  // end gives Count(Rate) == 2.
  int Count(tSignalE aSignal) const {
    return int(std::count_if(mSeen.begin(), mSeen.end(),
                             [&](const tSeenC &aSeen) { return aSeen.mSignal == aSignal; }));
  }

  std::vector<tSeenC> mSeen;
};

TEST_F(MovieEngineTest, LoadsPausedAndUnloads) {
  EXPECT_FALSE(mEngine->Loaded());
  ASSERT_TRUE(Load());
  EXPECT_EQ(mEngine->Path(), mClip);
  EXPECT_NEAR(double(mEngine->Duration()), double(cClipMs), 60);
  EXPECT_EQ(mEngine->PictureSize(), QSize(320, 240));
  EXPECT_EQ(mEngine->Rate(), 0);
  // The wait gives a playing engine time to move past 0, so a time still at 0 shows that the movie
  // stayed paused.
  QTest::qWait(300);
  EXPECT_EQ(mEngine->Time(), 0) << "loaded movies stay paused";
  EXPECT_EQ(Count(tSignalE::Rate), 0);

  mEngine->Unload();
  EXPECT_FALSE(mEngine->Loaded());
  EXPECT_TRUE(mEngine->Path().isEmpty());
}

TEST_F(MovieEngineTest, BadFilesFailTheLoadAndLeaveNoMovie) {
  struct tCaseC {
    const char *mName;
    bool mExists;
    QByteArray mContent;
  };
  // 5000 bytes of a fixed, non-media pattern, so the case is the same on every run.
  QByteArray noise(5000, '\0');
  for (int i = 0; i < noise.size(); ++i)
    noise[i] = char((i * 7919 + 13) % 251);
  // The cases are a file that does not exist, a text file, noise and a file with no bytes; only
  // mExists decides whether the file is written.
  const tCaseC cases[] = {{"missing.mp4", false, {}},
                          {"notes.mp4", true, "This is not a movie.\n"},
                          {"noise.mp4", true, noise},
                          {"empty.mp4", true, {}}};
  QTemporaryDir dir;
  for (const tCaseC &test : cases) {
    SCOPED_TRACE(test.mName);
    const QString path = dir.filePath(QString::fromLatin1(test.mName));
    if (test.mExists) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(test.mContent);
    }
    // A good movie is loaded before each bad one, so the checks below also show that a failed load
    // drops the movie that was loaded before it.
    ASSERT_TRUE(Load());
    QString error;
    EXPECT_FALSE(LoadAndWait(*mEngine, path, &error));
    // The error text has to name the file that failed.
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_FALSE(mEngine->Loading());
    EXPECT_FALSE(mEngine->Loaded());
    EXPECT_TRUE(mEngine->Path().isEmpty());
  }
  EXPECT_TRUE(Load()) << "the engine stays usable after failures";
}

TEST_F(MovieEngineTest, LoadingReturnsAtOnceAndTheOutcomeArrivesAsASignal) {
  int loaded = 0;
  QObject::connect(mEngine.get(), &tMovieEngineC::MovieLoaded, [&] { ++loaded; });
  mEngine->Load(mClip);
  // Nothing waited for the engine: the movie comes with the signal.
  EXPECT_TRUE(mEngine->Loading());
  EXPECT_FALSE(mEngine->Loaded());
  // The loaded count must reach exactly 1; a second signal for the same load would never satisfy
  // the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded == 1; }, 15000));
  EXPECT_FALSE(mEngine->Loading());
  EXPECT_TRUE(mEngine->Loaded());
  // Unloading while a load is under way drops it: no signal follows.
  mEngine->Load(mClip);
  mEngine->Unload();
  EXPECT_FALSE(mEngine->Loading());
  // Long enough for a load that Unload did not stop to finish and signal.
  QTest::qWait(500);
  EXPECT_EQ(loaded, 1);
  EXPECT_FALSE(mEngine->Loaded());
}

TEST_F(MovieEngineTest, RateChangesAreSignalledOnceInsideTheCall) {
  ASSERT_TRUE(Load());
  SeekTo(2000);
  // Each step gives the rate to set and the number of RateChanged signals expected. Setting the
  // same rate again ("0.8 again") must signal nothing.
  const struct {
    const char *mName;
    double mRate;
    int mSignals;
  } steps[] = {{"1", 1.0, 1},         {"0.8", 0.8, 1},      {"0.8 again", 0.8, 0},
               {"stop", 0.0, 1},      {"reverse", -2.0, 1}, {"1 after reverse", 1.0, 1},
               {"stop again", 0.0, 1}};
  for (const auto &step : steps) {
    SCOPED_TRACE(step.mName);
    mSeen.clear();
    mEngine->SetRate(step.mRate);
    // The count is taken before any event loop runs, so only signals emitted synchronously inside
    // SetRate count here.
    ASSERT_EQ(Count(tSignalE::Rate), step.mSignals) << "signalled inside the call";
    EXPECT_DOUBLE_EQ(mEngine->Rate(), step.mRate);
    if (step.mSignals) {
      EXPECT_DOUBLE_EQ(mSeen.front().mRate, step.mRate);
    }
    // The event loop now runs and delivers the engine's own property reports; these must not raise
    // a second RateChanged for the same change.
    QTest::qWait(300);
    EXPECT_EQ(Count(tSignalE::Rate), step.mSignals) << "no engine echo";
  }
}

TEST_F(MovieEngineTest, PlayingAdvancesTimeAndSignalsIt) {
  ASSERT_TRUE(Load());
  int64_t last = -1;
  QObject::connect(mEngine.get(), &tMovieEngineC::TimeChanged,
                   [&](int64_t aTime) { last = aTime; });
  mEngine->SetRate(1);
  // At rate 1, 600 ms would be about 600 ms of movie time. The bounds of 300 and 1100 allow for a
  // slow start and for timer slack.
  QTest::qWait(600);
  const int64_t played = mEngine->Time();
  EXPECT_GT(played, 300);
  EXPECT_LT(played, 1100);
  EXPECT_GT(Count(tSignalE::Time), 3);
  EXPECT_NEAR(double(last), double(played), 150) << "the signals carry the time";

  // Once stopped, the time may move by at most 1 ms over the 300 ms wait.
  mEngine->SetRate(0);
  const int64_t stopped = mEngine->Time();
  QTest::qWait(300);
  EXPECT_NEAR(double(mEngine->Time()), double(stopped), 1);
}

TEST_F(MovieEngineTest, ReverseRunsBackwardsAtTwiceTheSpeed) {
  ASSERT_TRUE(Load());
  SeekTo(3000);
  ASSERT_NEAR(double(mEngine->Time()), 3000, 50);

  mEngine->SetRate(-2);
  // It starts promptly (the engine can stall a second near the end of short
  // files); measured from the first backward step, over about a second.
  ASSERT_TRUE(QTest::qWaitFor([&] { return mEngine->Time() < 2960; }, 500));
  QElapsedTimer clock;
  clock.start();
  const int64_t start = mEngine->Time();
  QTest::qWait(1000);
  const int64_t end = mEngine->Time();
  // Movie milliseconds run back per real millisecond. For example, 3000 -> 1000 over 1000 ms gives
  // 2.0; the accepted range is 1.5 to 2.5.
  const double speed = double(start - end) / double(clock.elapsed());
  EXPECT_GT(speed, 1.5) << start << " -> " << end;
  EXPECT_LT(speed, 2.5) << start << " -> " << end;

  // Reading the time right after SetRate(1) and requiring more than 150 ms of progress in 400 ms
  // shows that forward play really resumed.
  mEngine->SetRate(1);
  const int64_t forward = mEngine->Time();
  QTest::qWait(400);
  EXPECT_GT(mEngine->Time(), forward + 150) << "forward again after reverse";
}

TEST_F(MovieEngineTest, TheEndIsSignalledOnceAndTheStartInReverseOnlyStops) {
  struct tCaseC {
    const char *mName;
    int64_t mFrom;
    double mRate;
    int64_t mEnd;
    // Only the end reached playing forward is the movie's end.
    int mEnds;
    // Playing on in the same direction: forward starts over, backward has
    // nothing to play.
    bool mPlaysOn;
  };
  // Forward starts 500 ms before the end at rate 1; backward starts at 500 ms at rate -2, so it
  // reaches 0 in about 250 ms.
  const tCaseC cases[] = {{"forward", cClipMs - 500, 1.0, cClipMs, 1, true},
                          {"backward", 500, -2.0, 0, 0, false}};
  for (const tCaseC &test : cases) {
    SCOPED_TRACE(test.mName);
    ASSERT_TRUE(Load());
    SeekTo(test.mFrom);
    mSeen.clear();
    mEngine->SetRate(test.mRate);
    // The test waits for two rate signals, the play and the engine's own stop when it runs out of
    // movie.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(tSignalE::Rate) == 2; }, 3000));
    QTest::qWait(300);
    EXPECT_EQ(Count(tSignalE::Ended), test.mEnds);
    EXPECT_EQ(mEngine->Rate(), 0);
    // Exactly two signals: the engine's stop must not be followed by an echo.
    ASSERT_EQ(Count(tSignalE::Rate), 2) << "the play, then the stop at the end";
    EXPECT_EQ(mSeen.back().mRate, 0);
    EXPECT_NEAR(double(mEngine->Time()), double(test.mEnd), 100);
    EXPECT_TRUE(mEngine->Loaded()) << "the movie stays loaded";

    mSeen.clear();
    // Playing again in the same direction after the stop.
    mEngine->SetRate(test.mRate);
    QTest::qWait(300);
    EXPECT_EQ(Count(tSignalE::Ended), 0);
    if (test.mPlaysOn) {
      EXPECT_EQ(mEngine->Rate(), test.mRate);
      EXPECT_GT(mEngine->Time(), 100);
      EXPECT_LT(mEngine->Time(), 1000);
    } else {
      EXPECT_EQ(mEngine->Rate(), 0);
      EXPECT_EQ(Count(tSignalE::Rate), 0);
    }
  }
}

TEST_F(MovieEngineTest, GoingToTheStartHoldsAtOnceAndOnceTheEngineIsThere) {
  ASSERT_TRUE(Load());
  SeekTo(2500);
  ASSERT_GT(mEngine->Time(), 2000);
  mEngine->SetTime(0);
  // The time is read right after the call, before the engine has sought, so SetTime must store the
  // target itself.
  EXPECT_LE(mEngine->Time(), 40) << "right away";
  QTest::qWait(300);
  EXPECT_LE(mEngine->Time(), 40) << "and once the engine is there";
}

// Paused, nothing else reports the time where a seek landed: the window's
// time labels would keep the time from before it.
TEST_F(MovieEngineTest, ASeekWhilePausedReportsTheTimeWhereItLanded) {
  ASSERT_TRUE(Load());
  // The targets go forward and back, so a report that merely kept the earlier time would fail.
  for (const int64_t target : {1500, 700, 2400}) {
    std::vector<int64_t> reported;
    // A new scope for each target drops that target's connection when the loop body ends, so
    // reported only holds reports for this seek.
    QObject scope;
    QObject::connect(mEngine.get(), &tMovieEngineC::TimeChanged, &scope,
                     [&](int64_t aTime) { reported.push_back(aTime); });
    mEngine->SetTime(target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.empty(); }, 3000)) << target;
    EXPECT_NEAR(double(reported.back()), double(target), 40) << target;
    EXPECT_EQ(mEngine->Rate(), 0);
  }
}

// A seek asked before the engine's word on the one before it has been read:
// that landing is no news, and its time must not pass for the position (a
// lesson left then kept the earlier time).
TEST_F(MovieEngineTest, TheLandingOfAnOvertakenSeekIsNotTheTime) {
  ASSERT_TRUE(Load());
  std::vector<int64_t> reported;
  QObject scope;
  QObject::connect(mEngine.get(), &tMovieEngineC::TimeChanged, &scope,
                   [&](int64_t aTime) { reported.push_back(aTime); });
  mEngine->SetTime(500);
  // The engine lands meanwhile; its events wait for the event loop.
  QThread::msleep(400);
  mEngine->SetTime(2500);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.empty(); }, 3000));
  QTest::qWait(200);
  // Every report must be near the second target; a report near 500 would be the overtaken landing.
  for (const int64_t time : reported)
    EXPECT_NEAR(double(time), 2500, 40);
  EXPECT_NEAR(double(mEngine->Time()), 2500, 40);
}

TEST_F(MovieEngineTest, StopIsSafeTwice) {
  ASSERT_TRUE(Load());
  // Stop releases the engine handle and the movie with it.
  mEngine->Stop();
  EXPECT_FALSE(mEngine->Loaded());
  EXPECT_EQ(mEngine->Handle(), nullptr);
  mEngine->Stop();
  // After Stop, Start must make the engine usable again.
  mEngine->Start();
  EXPECT_TRUE(Load());
}

// The sound of a WAV file: the first channel, as floats.
struct tWaveC {
  // Samples per second; 0 when the file could not be opened or had no fmt chunk.
  int mRate = 0;
  std::vector<float> mSamples;
};

// Walks the RIFF chunks after the 12-byte file header and reads the format from "fmt ". It then
// reads the first channel of "data" up to the end of the file. Only 32-bit float and 16-bit
// integer samples are kept; other formats give no samples.
tWaveC ReadWave(const QString &aPath) {
  QFile file(aPath);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  const QByteArray data = file.readAll();
  // Little-endian reads. For example, the bytes 0x34 0x12 give 0x1234, and u32 joins two such
  // halves.
  auto u16 = [&](qsizetype aAt) {
    return uint16_t(uint8_t(data[aAt]) | (uint8_t(data[aAt + 1]) << 8));
  };
  auto u32 = [&](qsizetype aAt) { return uint32_t(u16(aAt) | (uint32_t(u16(aAt + 2)) << 16)); };
  tWaveC wave;
  int format = 0, channels = 0, bits = 0;
  for (qsizetype at = 12; at + 8 <= data.size();) {
    const QByteArray id = data.mid(at, 4);
    const qsizetype size = u32(at + 4);
    if (id == "fmt ") {
      format = u16(at + 8);
      channels = u16(at + 10);
      wave.mRate = int(u32(at + 12));
      bits = u16(at + 22);
      // In the extensible format, the first two bytes of the sub-format hold the real format code.
      if (format == 0xFFFE)
        format = u16(at + 32); // the sub-format of an extensible header
    } else if (id == "data" && channels > 0) {
      // The size may be unset when the writer could not go back to it.
      const qsizetype frame = channels * bits / 8;
      // One frame holds one sample for each channel. With 2 channels of 16 bits, a frame is 4
      // bytes, and only its first sample is read.
      for (qsizetype i = at + 8; i + frame <= data.size(); i += frame) {
        if (format == 3 && bits == 32) {
          float value;
          std::memcpy(&value, data.constData() + i, sizeof value);
          wave.mSamples.push_back(value);
        } else if (format == 1 && bits == 16) {
          wave.mSamples.push_back(float(int16_t(u16(i))) / 32768.0f);
        }
      }
      // Nothing after the data chunk is needed.
      break;
    }
    // Chunks are padded to an even size. A chunk whose size is 17 moves on by 8 + 17 + 1 = 26
    // bytes.
    at += 8 + size + (size & 1);
  }
  return wave;
}

// The strongest frequency between aLow and aHigh, in 1 Hz steps (Goertzel).
double DominantFrequency(const float *aSamples, int aCount, int aRate, int aLow, int aHigh) {
  // Runs the Goertzel filter once for each whole frequency and keeps the one with the highest
  // power. Ties keep the lower frequency.
  double best = 0, bestPower = -1;
  for (int frequency = aLow; frequency <= aHigh; ++frequency) {
    // The filter coefficient for this frequency, 2·cos(2πf/rate).
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / aRate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < aCount; ++i) {
      const double s0 = aSamples[i] + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    // The power of the frequency after all the samples have been fed through the filter.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      best = frequency;
    }
  }
  return best;
}

TEST(MovieEngineSoundTest, SlowSpeedKeepsThePitch) {
  // libmpv needs the C numeric locale.
  std::setlocale(LC_NUMERIC, "C");
  QString error;
  const QString clip = TestClip(&error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  QTemporaryDir dir;
  const QString output = dir.filePath(QStringLiteral("sound.wav"));
  tMovieOptionsC options;
  options.mHeadless = true;
  // Sound goes to a WAV file through the PCM output and video is turned off, so the test needs
  // neither a sound device nor a screen.
  options.mEngineOptions = {
      {"ao", "pcm"}, {"ao-pcm-file", output}, {"ao-pcm-waveheader", "yes"}, {"vid", "no"}};
  tMovieEngineC engine(options);
  engine.Start();
  ASSERT_TRUE(LoadAndWait(engine, clip));
  bool ended = false;
  QObject::connect(&engine, &tMovieEngineC::Ended, [&] { ended = true; });
  engine.SetRate(0.6);
  // The file output does not wait for a clock, so this ends quickly.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 15000));
  engine.Stop(); // closes the file
  const tWaveC wave = ReadWave(output);
  ASSERT_GT(wave.mRate, 0);
  const double seconds = double(wave.mSamples.size()) / wave.mRate;
  // All of it at 0.6 would be 1.67 times as long; the sound buffered at the
  // old speed before the change plays unstretched.
  EXPECT_GT(seconds, 1.3 * cClipMs / 1000.0) << "the speed did stretch time";
  EXPECT_LT(seconds, 1.8 * cClipMs / 1000.0);
  // At least three seconds, so the one-second window taken around the middle below lies inside the
  // samples.
  ASSERT_GT(seconds, 3);
  const int middle = int(wave.mSamples.size() / 2);
  // A window of one second (wave.mRate samples) starting half a second before the middle, searched
  // from 200 to 700 Hz.
  const double frequency = DominantFrequency(wave.mSamples.data() + middle - wave.mRate / 2,
                                             wave.mRate, wave.mRate, 200, 700);
  EXPECT_NEAR(frequency, cToneHz, 5) << "0.6 without correction would give 264 Hz";
}

} // namespace
