// The real window on an X display (run under Xvfb): load the Cornell example
// as Load Scene does after its dialog, render a few ticks, and look at what
// the window shows.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "desktop/main_form.h"
#include "desktop/rendering_form.h"
#include "desktop/spin_edit.h"

namespace {

// Pixels with some light in them, out of all.
double LitFraction(const QImage& image) {
  int lit = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      QRgb p = image.pixel(x, y);
      lit += qRed(p) + qGreen(p) + qBlue(p) > 24;
    }
  return static_cast<double>(lit) / (image.width() * image.height());
}

// Runs the event loop (so the idle timer ticks) until done() or the limit.
template <typename Done>
bool RunUntil(Done done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) QTest::qWait(50);
  return done();
}

TEST(Window, RendersTheCornellBox) {
  TFormMain form(160, 120, true);
  ASSERT_TRUE(form.StartError().isEmpty()) << form.StartError().toStdString();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  form.LoadScenes({LUMIVANE_SOURCE_DIR "/examples/cornell-box/cornell-box.mqo"});
  ASSERT_GT(form.Program.Scene.Mesh.PolygonCount, 0);
  // The preview runs on the idle timer and says so.
  ASSERT_TRUE(RunUntil([&] { return form.windowTitle() == "Ready."; }, 20000));

  // Few photons, as the rendering dialog would set them, keep Run short.
  form.FormRendering->SpinEditGEmit->SetValue(5000);
  form.FormRendering->SpinEditGGather->SetValue(50);
  form.MnRun->trigger();
  ASSERT_EQ(form.Program.ViewMode, 2);
  QRegularExpression caption(QStringLiteral("^\\d+ ?sec\\. (\\d+)Sample $"));
  ASSERT_TRUE(RunUntil([&] { return caption.match(form.windowTitle()).hasMatch(); }, 120000))
      << form.windowTitle().toStdString();
  EXPECT_GT(caption.match(form.windowTitle()).captured(1).toInt(), 0);

  QImage shown = form.View->grab().toImage();
  EXPECT_EQ(shown.size(), QSize(160, 120));
  EXPECT_GT(LitFraction(shown), 0.3);
  if (const char* shot = std::getenv("LUMIVANE_WINDOW_SHOT")) form.grab().save(shot);

  // Save Image writes what the window shows; a place it cannot write to is
  // named in the caption.
  QTemporaryDir dir;
  form.SavePictureDialog = [&] { return dir.path() + "/shot.bmp"; };
  form.MnSaveImage->trigger();
  QImage saved(dir.path() + "/shot.bmp");
  EXPECT_EQ(saved.size(), QSize(160, 120));
  EXPECT_GT(LitFraction(saved), 0.3);
  // The other formats from the same dialog: a .png of the same picture, and
  // the linear image as .exr.
  for (const char* name : {"shot.png", "shot.exr"}) {
    form.SavePictureDialog = [&] { return dir.path() + "/" + name; };
    form.MnSaveImage->trigger();
  }
  EXPECT_EQ(QImage(dir.path() + "/shot.png").convertToFormat(QImage::Format_RGB32),
            saved.convertToFormat(QImage::Format_RGB32));
  std::unique_ptr<OIIO::ImageInput> exr =
      OIIO::ImageInput::open((dir.path() + "/shot.exr").toStdString());
  ASSERT_TRUE(exr) << OIIO::geterror();
  EXPECT_EQ(exr->spec().width, 160);
  EXPECT_EQ(std::string(exr->format_name()), "openexr");
  form.SavePictureDialog = [] { return QStringLiteral("/nonexistent/dir/shot.bmp"); };
  form.MnSaveImage->trigger();
  EXPECT_TRUE(form.windowTitle().contains("/nonexistent/dir/shot.bmp"))
      << form.windowTitle().toStdString();
  form.MnCancel->trigger();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
