// Opens the window on the program folder of MELODRA_HOME, practises the
// lesson named by its argument with the keys as a musician would, says
// "saved" and waits to be killed: ui_tests reads what the kill left.
#include "melApplications.h"
#include "melCatalog.h"
#include "melCatalogListView.h"
#include "melLogging.h"
#include "melMain.h"
#include "melMovieEngine.h"
#include "melQTControl.h"

#include <QApplication>
#include <QTest>

#include <clocale>
#include <cstdio>

namespace {

int Fail(const char *aWhat) {
  std::fprintf(stderr, "practice child: %s\n", aWhat);
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  if (argc != 2)
    return Fail("usage: practice_window_child LESSON_PATH");
  const QString lesson = QString::fromUtf8(argv[1]);
  OpenLog();
  const std::unique_ptr<tApplicationC> application = DefaultApplication();
  SetCurrentApplication(application.get());

  TMain window;
  window.show();
  if (!QTest::qWaitFor([&] { return window.DeferredStartDone(); }, 20000))
    return Fail("the window did not start");
  window.activateWindow();
  auto &rows = *window.findChild<TCatalogListView *>(QStringLiteral("fContentLv"));
  for (int i = 0; i < rows.RowCount(); ++i)
    if (static_cast<tFileItemC *>(rows.RowData(i))->GetPath() == lesson)
      rows.SelectRow(i);
  if (!QTest::qWaitFor(
          [&] {
            return window.CurrentPath() == lesson && window.MovieControl()->Movie() &&
                   window.Playback().CommandQueue().Empty() &&
                   window.MovieControl()->Engine().Duration() > 0;
          },
          20000))
    return Fail("the lesson did not open");

  tMovieEngineC &engine = window.MovieControl()->Engine();
  const auto seekTo = [&](int64_t aTime) {
    engine.SetTime(aTime);
    return QTest::qWaitFor([&] { return engine.Time() == aTime; }, 10000);
  };
  rows.setFocus();
  QTest::keyClick(&rows, Qt::Key_BracketRight);
  tSpeedTrainerSettingsC trainer;
  trainer.mStart = 0.8;
  trainer.mTarget = 1.1;
  engine.SetSpeedTrainer(trainer);
  if (!seekTo(6000))
    return Fail("no seek to 6 s");
  QTest::keyClick(&rows, Qt::Key_A);
  if (!seekTo(14000))
    return Fail("no seek to 14 s");
  QTest::keyClick(&rows, Qt::Key_B);
  QTest::keyClick(&rows, Qt::Key_I);
  QTest::keyClick(&rows, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(&rows, Qt::Key_Left, Qt::ShiftModifier);
  std::fputs("saved\n", stdout);
  std::fflush(stdout);
  return app.exec();
}
