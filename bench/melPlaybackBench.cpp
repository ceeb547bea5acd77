/*
 * Sets up and drives playback benchmarks: a temporary program folder holding a generated clip and
 * a one-episode catalog, a bare libmpv player that draws into its own GL window as a reference,
 * and helpers that drive the main window and the event loop as a user would. RunPlaybackBench
 * builds the QApplication, prepares the folder and hands it to the benchmark body. The player's
 * Start must come before its window is first shown, because initializeGL builds the render context
 * on the handle Start creates. paintGL and Grab both render through that context.
 */
#include "melPlaybackBench.h"

#include "melCatalogListView.h"
#include "melLogging.h"
#include "melMain.h"
#include "melPracticeState.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QTest>
#include <QTimer>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

QString tBenchHomeC::Prepare(const tClipSpecC &aClip) {
  if (!mHome.isValid())
    return QStringLiteral("no temporary folder");
  // Set before OpenLog and DefaultApplication run below.
  qputenv("MELODRA_HOME", QFile::encodeName(mHome.path()));
  if (QString error = MakeTestClip(Clip(), aClip); !error.isEmpty())
    return error;
  QFile catalog(mHome.filePath(QStringLiteral("Catalog.xml")));
  if (!catalog.open(QIODevice::WriteOnly))
    return catalog.errorString();
  // The clip sits three categories deep, A\B\C, which is the path ShowWithEpisodeListed clears
  // practice state for and selects down to.
  catalog.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Catalog version=\"1.0\">"
                "<Category name=\"A\"><Category name=\"B\"><Category name=\"C\">"
                "<File name=\"Clip\"><Filename>clip.mp4</Filename><FileType>Movie</FileType>"
                "</File></Category></Category></Category></Catalog>");
  catalog.close();
  OpenLog();
  // The destructor undoes this only when mApplication is set, so a Prepare that returned early
  // leaves no log or current application to close.
  mApplication = DefaultApplication();
  SetCurrentApplication(mApplication.get());
  return {};
}

tBenchHomeC::~tBenchHomeC() {
  if (mApplication) {
    SetCurrentApplication(nullptr);
    CloseLog();
  }
}

namespace {
// Handed to mpv as its GL loader; it resolves names in whichever context is current, which
// initializeGL guarantees is the window's.
void *GetProcAddress(void *, const char *aName) {
  QOpenGLContext *context = QOpenGLContext::currentContext();
  return context ? reinterpret_cast<void *>(context->getProcAddress(aName)) : nullptr;
}
} // namespace

tBarePlayerC::~tBarePlayerC() {
  // The render context is freed with its GL context current, and before the mpv handle it was made
  // from is destroyed.
  makeCurrent();
  if (mRender)
    mpv_render_context_free(mRender);
  doneCurrent();
  if (mMpv)
    mpv_terminate_destroy(mMpv);
}

bool tBarePlayerC::Start(bool aHeadless) {
  mMpv = mpv_create();
  if (!mMpv)
    return false;
  // All set before mpv_initialize; "config" off keeps any user configuration out of the reference
  // player.
  for (auto [name, value] : {std::pair{"config", "no"},
                             {"terminal", "no"},
                             {"idle", "yes"},
                             {"vo", "libmpv"},
                             {"hwdec", "no"},
                             {"keep-open", "yes"}})
    mpv_set_option_string(mMpv, name, value);
  if (aHeadless) {
    // These override the "vo" set in the loop above.
    mpv_set_option_string(mMpv, "vo", "null");
    mpv_set_option_string(mMpv, "ao", "null");
  }
  // On failure the handle stays in mMpv, and the destructor still destroys it.
  return mpv_initialize(mMpv) >= 0;
}

double tBarePlayerC::Time() const {
  // When the property cannot be read, seconds keeps its 0.
  double seconds = 0;
  mpv_get_property(mMpv, "time-pos", MPV_FORMAT_DOUBLE, &seconds);
  return seconds;
}

void tBarePlayerC::Load(const QString &aPath) {
  const QByteArray path = aPath.toUtf8();
  // The argument list ends with a null pointer; "replace" drops whatever was playing. path stays
  // alive until mpv_command returns.
  const char *args[] = {"loadfile", path.constData(), "replace", nullptr};
  mpv_command(mMpv, args);
}

void tBarePlayerC::Unload() {
  const char *args[] = {"stop", nullptr};
  mpv_command(mMpv, args);
}

void tBarePlayerC::initializeGL() {
  mpv_opengl_init_params glInit{&GetProcAddress, nullptr};
  char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                               {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (mpv_render_context_create(&mRender, mMpv, params) < 0) {
    mRender = nullptr;
    return;
  }
  mpv_render_context_set_update_callback(
      mRender,
      [](void *aSelf) {
        auto *self = static_cast<tBarePlayerC *>(aSelf);
        // The callback can run on an mpv thread: exchange lets only the first call since the last
        // repaint queue one, and the queued lambda clears the flag before update() so the next
        // frame can queue again.
        if (!self->mQueued.exchange(true))
          QMetaObject::invokeMethod(
              self,
              [self] {
                self->mQueued = false;
                self->update();
              },
              Qt::QueuedConnection);
      },
      this);
}

void tBarePlayerC::paintGL() {
  if (!mRender)
    return;
  // Read before rendering, so mFramesDrawn counts only renders carrying a new frame, while
  // mRenders counts every one.
  const bool frame = mpv_render_context_update(mRender) & MPV_RENDER_UPDATE_FRAME;
  mpv_opengl_fbo fbo{int(defaultFramebufferObject()), width(), height(), 0};
  int flipY = 1;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                               {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  mpv_render_context_render(mRender, params);
  ++mRenders;
  if (frame)
    ++mFramesDrawn;
}

QImage tBarePlayerC::Grab() {
  if (!mRender)
    return {};
  makeCurrent();
  QImage image;
  {
    // The framebuffer lives in this scope so it is destroyed while the context is still current,
    // before doneCurrent.
    QOpenGLFramebufferObject target(size());
    mpv_opengl_fbo fbo{int(target.handle()), target.width(), target.height(), 0};
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(mRender, params);
    image = target.toImage();
  }
  doneCurrent();
  return image;
}

bool ShowWithEpisodeListed(TMain &aWindow) {
  // Each run plays the clip from its start: the place where the last run
  // left it would otherwise be restored, and the clip end while measured.
  RemovePracticeState(CurrentApplication().mName, QStringLiteral("\\A\\B\\C\\Clip"));
  aWindow.show();
  // False when the window is not exposed in time.
  if (!QTest::qWaitForWindowExposed(&aWindow))
    return false;
  RunFor(300);
  aWindow.CategoryColumn(0)->SelectRow(1); // the category, down to its episode
  // Row -1 clears the content list's selection, leaving the episode listed but not chosen.
  aWindow.findChild<TCatalogListView *>(QStringLiteral("fContentLv"))->SelectRow(-1);
  RunFor(200);
  return true;
}

void DoubleClickEpisode(TMain &aWindow) {
  auto *list = aWindow.findChild<TCatalogListView *>(QStringLiteral("fContentLv"));
  list->SelectRow(0);
  // Emits the signal directly instead of a synthetic mouse event; row 0 is the catalog's only
  // episode.
  emit list->itemDoubleClicked(list->topLevelItem(0), 0);
}

bool RunUntil(const std::function<bool()> &aDone, int aTimeoutMs) {
  QDeadlineTimer deadline(aTimeoutMs);
  QTimer tick; // wakes the loop to look at the deadline
  tick.start(50);
  // aDone is checked before the deadline, so a condition already true returns true even with a
  // timeout of 0.
  while (!aDone()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Objects scheduled with deleteLater are not deleted by processEvents alone, so they are
    // deleted here as the program's own loop would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

void RunFor(int aMs) {
  QEventLoop loop;
  QTimer::singleShot(aMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

bool ShowsPicture(const QImage &aImage) {
  const QImage image = aImage.convertToFormat(QImage::Format_RGB32);
  // Samples every 7th pixel each way; a 640 by 360 image gives 92 by 52 samples. Gray above 40 of
  // 255 counts as picture, so near-black noise does not; an empty image gives false.
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      if (qGray(image.pixel(x, y)) > 40)
        return true;
  return false;
}

double Median(std::vector<double> aValues) {
  std::sort(aValues.begin(), aValues.end());
  // With an even count this takes the upper middle value: {1, 2, 3, 4} gives 3.
  return aValues.empty() ? 0 : aValues[aValues.size() / 2];
}

void UseOneSoundOutput() {
  // Only when unset, so a driver named by the environment wins.
  if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER"))
    qputenv("SDL_AUDIODRIVER", "dummy");
}

int RunPlaybackBench(int aArgc, char **aArgv, const tClipSpecC &aClip,
                     const std::function<int(const tBenchHomeC &)> &aBody) {
  // Must be set before the QApplication is constructed.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(aArgc, aArgv);
  // After QApplication, whose construction sets the locale from the environment; libmpv needs
  // numbers in the C locale.
  std::setlocale(LC_NUMERIC, "C");
  // Declared after app, so it is destroyed first, while the application still exists.
  tBenchHomeC home;
  if (const QString error = home.Prepare(aClip); !error.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  return aBody(home);
}
