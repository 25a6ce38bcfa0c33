// The real window on an X display (run under Xvfb with a small window
// manager): load the Cornell example as Load Scene does after its dialog,
// render a few ticks, and look at what the window shows; then the same from
// the keyboard alone, through the real file dialogs, with real key events.

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "desktop/camera_form.h"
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

// xdotool's answer; the keys and texts it sends are real X key events.
QString Xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral(LUMIVANE_XDOTOOL), arguments);
  tool.waitForFinished(10000);
  return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// Each key in turn, as a person presses them: after Alt and a letter, the
// next key waits for the menu to be open.
void PressKeys(const QStringList& keys) {
  for (const QString& key : keys) {
    Xdotool({QStringLiteral("key"), key});
    if (key.startsWith(QStringLiteral("alt+")))
      RunUntil([] { return QApplication::activePopupWidget() != nullptr; }, 10000);
    QTest::qWait(200);
  }
}

// A file dialog runs its own event loop: what is typed into it is sent from a
// timer that fires inside that loop, once the dialog has the keyboard.
void TypeIntoNextDialog(const QString& path) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, path] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isActiveWindow()) return;
    poll->stop();
    poll->deleteLater();
    QTest::qWait(300);
    Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), path});
    QTest::qWait(200);
    Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  });
  poll->start(100);
}

// The window as the screen shows it, frame and title bar included.
QImage ScreenShot(const QWidget& window) {
  QRect frame = window.frameGeometry();
  return window.screen()
      ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
      .toImage();
}

// The client area within a screen shot of the whole window.
QImage ClientArea(const TFormMain& form, const QImage& shot) {
  QPoint at = form.View->mapToGlobal(QPoint(0, 0)) - form.frameGeometry().topLeft();
  return shot.copy(QRect(at, form.View->size()));
}

void SaveShot(const QImage& shot, const char* name) {
  if (const char* dir = std::getenv("LUMIVANE_WINDOW_SHOTS"))
    shot.save(QString::fromLocal8Bit(dir) + "/" + name);
}

bool WindowManagerSaysActive(const QWidget& window) {
  return Xdotool({QStringLiteral("getactivewindow")}).toULongLong() == window.winId();
}

// The title as the window system holds it for the window manager to draw.
QString TitleBar(const QWidget& window) {
  return Xdotool({QStringLiteral("getwindowname"), QString::number(window.winId())});
}

TEST(Window, WorksFromTheKeyboardAlone) {
  TFormMain form(160, 120, true);
  ASSERT_TRUE(form.StartError().isEmpty()) << form.StartError().toStdString();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // The window manager has framed it.
  ASSERT_TRUE(RunUntil([&] { return form.frameGeometry().height() > form.height(); }, 5000));

  // File > Load Scene: Alt+F, L, and the name typed into the open dialog.
  TypeIntoNextDialog(LUMIVANE_SOURCE_DIR "/examples/cornell-box/cornell-box.mqo");
  PressKeys({"alt+f", "l"});
  ASSERT_TRUE(RunUntil([&] { return TitleBar(form) == "Ready."; }, 30000))
      << TitleBar(form).toStdString();
  EXPECT_GT(form.Program.Scene.Mesh.PolygonCount, 0);
  // Once the dialog has closed, the keys go to the main window again.
  EXPECT_TRUE(RunUntil([&] { return WindowManagerSaysActive(form); }, 5000));
  EXPECT_EQ(QApplication::activeWindow(), &form);
  QImage preview = ScreenShot(form);
  SaveShot(preview, "preview.png");
  EXPECT_GT(LitFraction(ClientArea(form, preview)), 0.3);

  // The two settings dialogs from their menus.
  PressKeys({"alt+r", "s"});
  ASSERT_TRUE(RunUntil([&] { return form.FormRendering->isVisible(); }, 5000));
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form.FormRendering));
  SaveShot(ScreenShot(*form.FormRendering), "rendering-setting.png");
  form.FormRendering->hide();
  form.activateWindow();
  ASSERT_TRUE(RunUntil([&] { return WindowManagerSaysActive(form); }, 5000));
  PressKeys({"alt+c", "s"});
  ASSERT_TRUE(RunUntil([&] { return form.FormCamera->isVisible(); }, 5000));
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form.FormCamera));
  SaveShot(ScreenShot(*form.FormCamera), "camera-setting.png");
  form.FormCamera->ButtonCancel->click();
  form.activateWindow();
  ASSERT_TRUE(RunUntil([&] { return WindowManagerSaysActive(form); }, 5000));

  // Rendering > Run: Alt+R, R; the title bar counts the samples.
  form.FormRendering->SpinEditGEmit->SetValue(5000);
  form.FormRendering->SpinEditGGather->SetValue(50);
  PressKeys({"alt+r", "r"});
  QRegularExpression caption(QStringLiteral("^\\d+ ?sec\\. (\\d+)Sample$"));
  ASSERT_TRUE(RunUntil(
      [&] {
        QRegularExpressionMatch m = caption.match(TitleBar(form));
        return m.hasMatch() && m.captured(1).toInt() >= 8;
      },
      120000))
      << TitleBar(form).toStdString();
  QImage rendering = ScreenShot(form);
  SaveShot(rendering, "rendering.png");
  EXPECT_GT(LitFraction(ClientArea(form, rendering)), 0.3);

  // File > Save Image: Alt+F, I, and the name typed into the save dialog.
  QTemporaryDir dir;
  const QString saved = dir.path() + "/keys.png";
  TypeIntoNextDialog(saved);
  PressKeys({"alt+f", "i"});
  ASSERT_TRUE(RunUntil([&] { return QFileInfo::exists(saved); }, 20000));
  EXPECT_GT(LitFraction(QImage(saved)), 0.3);
  EXPECT_TRUE(RunUntil([&] { return WindowManagerSaysActive(form); }, 5000));

  // Rendering > Cancel: Alt+R, C; back to the preview.
  PressKeys({"alt+r", "c"});
  EXPECT_TRUE(RunUntil([&] { return form.Program.ViewMode == 1; }, 5000));
  EXPECT_TRUE(RunUntil([&] { return TitleBar(form) == "Ready."; }, 5000))
      << TitleBar(form).toStdString();
  EXPECT_TRUE(form.MnRun->isEnabled());
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  // A small window manager, as a desktop has one: it frames, focuses and
  // titles the windows.
  QProcess windowManager;
  windowManager.start(QStringLiteral(LUMIVANE_OPENBOX), {});
  if (!windowManager.waitForStarted()) {
    std::fprintf(stderr, "cannot start %s\n", LUMIVANE_OPENBOX);
    return 1;
  }
  QTest::qWait(1000);
  int status = RUN_ALL_TESTS();
  windowManager.terminate();
  windowManager.waitForFinished(5000);
  return status;
}
