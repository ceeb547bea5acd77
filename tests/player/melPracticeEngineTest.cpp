/*
 * Tests the practice features of the movie engine on the test clip: repeated sections, the pause
 * before a repeat, the speed trainer, the mirrored picture, and volume and mute. Each fixture test
 * starts with the clip loaded and logs every completed pass and counts section changes. Tests
 * mostly mark a section, seek into it, set a rate and wait for passes to be signalled. Grab reads
 * the shown picture through the engine's mpv handle, and Difference compares two such pictures by
 * brightness, so that mirroring can be checked without a window.
 */
#include "melMovieEngine.h"
#include "melPlayerTestSupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <mpv/client.h>

#include <clocale>
#include <cstdlib>
#include <vector>

namespace {

// One frame of the test clip.
constexpr int64_t cFrameMs = 40;

// mPasses holds the pass number carried by each PassCompleted signal, in the order received.
class PracticeEngineTest : public THeadlessEngineTest {
protected:
  void SetUp() override {
    THeadlessEngineTest::SetUp();
    if (HasFatalFailure())
      return;
    QObject::connect(mEngine.get(), &tMovieEngineC::PassCompleted,
                     [this](int aPasses) { mPasses.push_back(aPasses); });
    QObject::connect(mEngine.get(), &tMovieEngineC::SectionChanged, [this] { ++mSectionChanges; });
    // Every test here needs a loaded movie, so a failed load ends the test at once.
    ASSERT_TRUE(LoadAndWait(*mEngine, mClip));
  }

  std::vector<int> mPasses;
  int mSectionChanges = 0;
};

TEST_F(PracticeEngineTest, ASectionAtTheSlowestSpeedComesBackToItsStartEachPass) {
  ASSERT_TRUE(mEngine->SetSection(1000, 2000));
  EXPECT_EQ(mSectionChanges, 1);
  // The section is entered at its start, so the first pass covers the whole section.
  SeekTo(1000);
  // The lowest time reported in each pass: the repeat's landing.
  std::vector<int64_t> lowest;
  QObject scope; // disconnects the receivers of locals before they go
  QObject::connect(mEngine.get(), &tMovieEngineC::PassCompleted, &scope, [&] {
    EXPECT_EQ(mEngine->Time(), 1000) << "the start stands for the time at once";
    // Each pass opens a new minimum, starting at INT64_MAX so that any reported time replaces it.
    lowest.push_back(INT64_MAX);
  });
  QObject::connect(mEngine.get(), &tMovieEngineC::TimeChanged, &scope, [&](int64_t aTime) {
    // Times before the first pass are ignored, and so are late reports from near the end of the
    // section, at 1900 ms or later, that may still arrive after the jump back.
    if (!lowest.empty() && aTime < 1900)
      lowest.back() = std::min(lowest.back(), aTime);
  });
  bool ended = false;
  QObject::connect(mEngine.get(), &tMovieEngineC::Ended, &scope, [&] { ended = true; });
  mEngine->SetRate(0.6f);
  // A pass of 1000 ms at speed 0.6 takes about 1.7 s, so four passes fit well inside 12 s.
  ASSERT_TRUE(QTest::qWaitFor([&] { return mPasses.size() == 4; }, 12000));
  EXPECT_EQ(mPasses, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(mEngine->Passes(), 4);
  // The last minimum is skipped because that pass may have had no time report yet.
  for (size_t pass = 0; pass + 1 < lowest.size(); ++pass)
    EXPECT_NEAR(double(lowest[pass]), 1000, cFrameMs) << "pass " << pass + 1;
  EXPECT_FALSE(ended);
  EXPECT_FLOAT_EQ(float(mEngine->Rate()), 0.6f) << "plays on at its speed";
}

TEST_F(PracticeEngineTest, ASectionPastTheMovieEndRepeatsInsteadOfEnding) {
  // The section runs 1000 ms past the movie's end, so the repeat has to come from reaching the end
  // of the movie and not the end of the section.
  ASSERT_TRUE(mEngine->SetSection(cClipMs - 700, cClipMs + 1000));
  SeekTo(cClipMs - 700);
  int ended = 0;
  QObject scope;
  QObject::connect(mEngine.get(), &tMovieEngineC::Ended, &scope, [&] { ++ended; });
  mEngine->SetRate(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return mPasses.size() == 2; }, 5000));
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(mEngine->Rate(), 1);
  QTest::qWait(300);
  EXPECT_GT(mEngine->Time(), cClipMs - 600) << "plays on from the start";
}

TEST_F(PracticeEngineTest, PlayFromTheSectionsVeryEndRepeatsIt) {
  // As when the end is marked where the movie stands paused.
  SeekTo(2000);
  // The section is set while the movie stands at its end, 2000.
  ASSERT_TRUE(mEngine->SetSection(1000, 2000));
  mEngine->SetRate(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !mPasses.empty(); }, 4000)) << mEngine->Time();
  QTest::qWait(200);
  EXPECT_LT(mEngine->Time(), 2000) << "back in the section";
}

TEST_F(PracticeEngineTest, APauseBeforeTheRepeatHoldsAtTheStartThenPlaysOn) {
  ASSERT_TRUE(mEngine->SetSection(1000, 1400));
  // An 800 ms hold at the start after each pass of this 400 ms section.
  mEngine->SetRepeatPause(800);
  SeekTo(1000);
  QElapsedTimer sincePass;
  QObject scope;
  QObject::connect(mEngine.get(), &tMovieEngineC::PassCompleted, &scope,
                   [&] { sincePass.start(); });
  mEngine->SetRate(1);
  // A pass completes after about 400 ms of play, well inside the 3 s wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return mPasses.size() == 1; }, 3000));
  EXPECT_TRUE(mEngine->Holding());
  QTest::qWait(400);
  EXPECT_TRUE(mEngine->Holding());
  EXPECT_NEAR(double(mEngine->Time()), 1000, cFrameMs) << "held at the start";
  // During a hold the rate stays at 1, so SetRate and rate signals do not see a stop.
  EXPECT_EQ(mEngine->Rate(), 1) << "a hold is no pause of the player";
  ASSERT_TRUE(QTest::qWaitFor([&] { return mEngine->Time() > 1150; }, 3000)) << "plays on";
  // Playing on must come no sooner than about the 800 ms hold after the pass, with 100 ms allowed
  // for timer slack.
  EXPECT_GE(sincePass.elapsed(), 700);
  EXPECT_FALSE(mEngine->Holding());

  // Pausing during a hold stays paused after it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return mPasses.size() == 2; }, 3000));
  // SetRate(0) ends the hold, so Holding turns false at once.
  mEngine->SetRate(0);
  EXPECT_FALSE(mEngine->Holding());
  // Longer than the 800 ms hold: a hold that resumed play would have moved the time away from the
  // start.
  QTest::qWait(1100);
  EXPECT_NEAR(double(mEngine->Time()), 1000, cFrameMs);
}

TEST_F(PracticeEngineTest, OnlyForwardPlayAtPracticeSpeedsLoops) {
  // Each case starts somewhere in the 1000–2000 section and must reach mBeyond without a pass.
  // Reverse must get below 800, past the start, and the forward cases must get above 2300, past
  // the end.
  const struct {
    const char *mName;
    int64_t mFrom;
    double mRate;
    bool mClear;
    // Beyond the section's start or end, where no loop would let it go.
    int64_t mBeyond;
  } cases[] = {{"reverse", 1800, -2.0, false, 800},
               {"fast forward", 1500, 2.0, false, 2300},
               {"cleared", 1500, 1.0, true, 2300}};
  for (const auto &test : cases) {
    SCOPED_TRACE(test.mName);
    // Each case stops play and clears the section at its end, so nothing carries over from the
    // case before.
    mEngine->SetRate(0);
    mPasses.clear();
    ASSERT_TRUE(mEngine->SetSection(1000, 2000));
    SeekTo(test.mFrom);
    if (test.mClear) {
      mEngine->ClearSection();
      EXPECT_FALSE(mEngine->Section());
    }
    mEngine->SetRate(test.mRate);
    // The direction of the rate decides which side of the section counts as beyond.
    auto beyond = [&] {
      const int64_t time = mEngine->Time();
      return test.mRate < 0 ? time < test.mBeyond : time > test.mBeyond;
    };
    EXPECT_TRUE(QTest::qWaitFor(beyond, 4000)) << mEngine->Time();
    EXPECT_TRUE(mPasses.empty());
    mEngine->ClearSection();
  }
}

TEST_F(PracticeEngineTest, TheTrainerRaisesTheSpeedWithThePasses) {
  std::vector<std::pair<double, int>> shown;
  QObject scope;
  QObject::connect(mEngine.get(), &tMovieEngineC::TrainerSpeedChanged, &scope,
                   [&](double aSpeed, int aPosition) {
                     shown.push_back({aSpeed, aPosition});
                   });
  ASSERT_TRUE(mEngine->SetSection(1000, 1300));
  // Only the expected outcome is checked: the first pass plays at 0.6 and the speed rises to 0.8.
  mEngine->SetSpeedTrainer({0.6, 10, 1, 0.8});
  SeekTo(1000);
  mEngine->SetRate(1);
  EXPECT_DOUBLE_EQ(mEngine->Rate(), 0.6) << "forward play goes at the trainer's speed";
  ASSERT_TRUE(QTest::qWaitFor([&] { return mPasses.size() == 3; }, 6000));
  EXPECT_DOUBLE_EQ(mEngine->Rate(), 0.8);
  // Each pair is a speed and a position as signalled. The speed rises by 0.1 a step, and only at
  // the target 0.8 does the position become 1; no entry may follow the target.
  const std::vector<std::pair<double, int>> expected = {{0.6, 0}, {0.7, 0}, {0.8, 1}};
  EXPECT_EQ(shown, expected) << "stays at the target";
  // Fast forward is not the trainer's.
  mEngine->SetRate(2);
  EXPECT_EQ(mEngine->Rate(), 2);
}

// The picture shown, as bgr0 rows.
struct tFrameC {
  // mPixels holds mHeight rows of mWidth pixels of four bytes each, with no row padding.
  int mWidth = 0, mHeight = 0;
  QByteArray mPixels;
  // The first of the four bytes of the pixel at column aX, row aY.
  const uchar *Pixel(int aX, int aY) const {
    return reinterpret_cast<const uchar *>(mPixels.constData()) + (aY * mWidth + aX) * 4;
  }
};

// Asks mpv for the raw picture of the video. When the command fails, it gives an empty frame with
// width and height 0.
tFrameC Grab(tMovieEngineC &aEngine) {
  const char *args[] = {"screenshot-raw", "video", nullptr};
  mpv_node result{};
  tFrameC frame;
  if (mpv_command_ret(aEngine.Handle(), args, &result) < 0)
    return frame;
  int64_t stride = 0;
  QByteArray data;
  // The result is a map; each field is picked out by its key, and a result of any other format
  // leaves the frame empty.
  for (int i = 0; result.format == MPV_FORMAT_NODE_MAP && i < result.u.list->num; ++i) {
    const QByteArray key = result.u.list->keys[i];
    const mpv_node &value = result.u.list->values[i];
    if (key == "w")
      frame.mWidth = int(value.u.int64);
    else if (key == "h")
      frame.mHeight = int(value.u.int64);
    else if (key == "stride")
      stride = value.u.int64;
    else if (key == "data" && value.format == MPV_FORMAT_BYTE_ARRAY)
      data = QByteArray(static_cast<const char *>(value.u.ba->data), qsizetype(value.u.ba->size));
  }
  mpv_free_node_contents(&result);
  // Rows are copied without their stride padding, and only while the data holds a whole row.
  for (int y = 0; y < frame.mHeight && stride * (y + 1) <= data.size(); ++y)
    frame.mPixels += data.mid(stride * y, frame.mWidth * 4);
  return frame;
}

// The mean difference in brightness between aA and aB flipped (or not). The
// colour is left out: halved in size, it is sited off the pixels, and so
// shifts by a fraction of a pixel when flipped.
double Difference(const tFrameC &aA, const tFrameC &aB, bool aFlipped) {
  // Brightness from blue, green and red with the BT.601 weights, in the bgr0 byte order.
  auto luma = [](const uchar *aPixel) {
    return 0.114 * aPixel[0] + 0.587 * aPixel[1] + 0.299 * aPixel[2];
  };
  double sum = 0;
  for (int y = 0; y < aA.mHeight; ++y)
    for (int x = 0; x < aA.mWidth; ++x)
      sum += std::abs(luma(aA.Pixel(x, y)) - luma(aB.Pixel(aFlipped ? aA.mWidth - 1 - x : x, y)));
  // The mean absolute difference per pixel. Both frames are taken to have the same size.
  return sum / (aA.mWidth * aA.mHeight);
}

TEST_F(PracticeEngineTest, TheMirroredPictureIsTheOriginalFlippedWithoutAReload) {
  int loads = 0;
  QObject scope;
  QObject::connect(mEngine.get(), &tMovieEngineC::MovieLoaded, &scope, [&] { ++loads; });
  SeekTo(1000);
  const tFrameC original = Grab(*mEngine);
  ASSERT_EQ(original.mWidth, 320);
  ASSERT_EQ(original.mPixels.size(), 320 * original.mHeight * 4);
  // The clip's picture must not be symmetric left to right, or a flipped picture could not be told
  // from the original.
  ASSERT_GT(Difference(original, original, true), 20) << "the halves differ";

  // Turned on while playing, then the same frame again.
  mEngine->SetRate(1);
  QTest::qWait(200);
  // Mirroring is switched on during play, and play must go on after it.
  mEngine->SetMirrored(true);
  EXPECT_TRUE(mEngine->Mirrored());
  QTest::qWait(200);
  EXPECT_GT(mEngine->Time(), 250) << "plays on";
  mEngine->SetRate(0);
  SeekTo(1000);
  const tFrameC mirrored = Grab(*mEngine);
  ASSERT_EQ(mirrored.mPixels.size(), original.mPixels.size());
  // The mirrored picture, flipped back, must match the original within a mean brightness
  // difference of 2.
  EXPECT_LT(Difference(original, mirrored, true), 2);

  mEngine->SetMirrored(false);
  SeekTo(1000);
  EXPECT_LT(Difference(original, Grab(*mEngine), false), 2);
  EXPECT_EQ(loads, 0);
  EXPECT_TRUE(mEngine->Loaded());
}

TEST_F(PracticeEngineTest, VolumeAndMuteRoundTripAndOutliveARestart) {
  auto engineVolume = [&] {
    double volume = -1;
    mpv_get_property(mEngine->Handle(), "volume", MPV_FORMAT_DOUBLE, &volume);
    return volume;
  };
  auto engineMute = [&] {
    int mute = -1;
    mpv_get_property(mEngine->Handle(), "mute", MPV_FORMAT_FLAG, &mute);
    return mute;
  };
  // mSet is the volume asked for and mVolume the volume expected. 150 is clamped to 100 and -5 to
  // 0.
  const struct {
    int mSet, mVolume;
    bool mMuted;
  } cases[] = {{37, 37, true}, {150, 100, false}, {-5, 0, true}, {64, 64, false}};
  for (const auto &test : cases) {
    SCOPED_TRACE(test.mSet);
    mEngine->SetVolume(test.mSet);
    mEngine->SetMuted(test.mMuted);
    EXPECT_EQ(mEngine->Volume(), test.mVolume);
    EXPECT_EQ(mEngine->Muted(), test.mMuted);
    // mpv applies property changes on its own, so the check polls until the value arrives.
    EXPECT_TRUE(QTest::qWaitFor([&] { return engineVolume() == test.mVolume; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return engineMute() == int(test.mMuted); }, 2000));
  }
  // The last case left volume 64 unmuted; muting now shows that the restart keeps the latest mute
  // and volume.
  mEngine->SetMuted(true);
  mEngine->Stop();
  mEngine->Start();
  EXPECT_EQ(engineVolume(), 64);
  EXPECT_EQ(engineMute(), 1);
}

} // namespace
