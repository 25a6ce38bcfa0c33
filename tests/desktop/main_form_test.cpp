/*
 * Tests the main window without a GPU, from its start-up state through loading, rendering and
 * cancelling, and then the save dialog and the command line. The tests trigger menu actions or
 * call LoadScenes, and read the result from the form's Program, its caption and the enabled state
 * of its menus, which ExpectMenus compares in one go. Lambdas in OpenDialog and SavePictureDialog
 * answer in place of a user. The last test starts the built program itself and reads its output
 * and exit status.
 */
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "desktop/camera_form.h"
#include "desktop/main_form.h"
#include "desktop/rendering_form.h"
#include "desktop/spin_edit.h"

namespace {

// LUMIVANE_SOURCE_DIR must be defined by the build as a string literal, since it is joined with
// the path at compile time.
const QString kCornell = LUMIVANE_SOURCE_DIR "/examples/cornell-box/cornell-box.mqo";
const QString kDiffuse = LUMIVANE_SOURCE_DIR "/examples/cornell-diffuse/cornell-diffuse.mqo";

// The menu's items as "caption", "-" for a separator, "[caption]" for a
// submenu.
QStringList Items(QMenu* menu) {
  QStringList items;
  for (QAction* a : menu->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return items;
}

// The tests fill this by position, so a new field order would silently change the meaning of lists
// such as {true, true, false, true, false, true, true}.
struct MenuState {
  bool rendering, camera, saveImage, run, cancel, loadScene, renderSetting;
};

// A menu is checked through menuAction(), its entry in the menu bar, and the items on their own:
// at start-up Run counts as enabled although the Rendering menu that holds it does not.
void ExpectMenus(const TFormMain& f, MenuState s) {
  EXPECT_EQ(f.MnRendering->menuAction()->isEnabled(), s.rendering);
  EXPECT_EQ(f.MnCamera->menuAction()->isEnabled(), s.camera);
  EXPECT_EQ(f.MnSaveImage->isEnabled(), s.saveImage);
  EXPECT_EQ(f.MnRun->isEnabled(), s.run);
  EXPECT_EQ(f.MnCancel->isEnabled(), s.cancel);
  EXPECT_EQ(f.MnLoadScene->isEnabled(), s.loadScene);
  EXPECT_EQ(f.MnRenderSetting->isEnabled(), s.renderSetting);
  // Never enabled, whatever the phase.
  EXPECT_FALSE(f.MnPreview->menuAction()->isEnabled());
  EXPECT_FALSE(f.MnHelp->menuAction()->isEnabled());
  EXPECT_FALSE(f.MnSaveScene->isEnabled());
  EXPECT_FALSE(f.MnConfiguration->isEnabled());
  EXPECT_TRUE(f.MnExit->isEnabled());
}

// A small window without a GPU. The menu tests let Run skip the photon
// stages (as after an earlier Run), which the commands' own tests cover.
class MainFormTest : public testing::Test {
 protected:
  // Called after the scenes are loaded and right before Run, because a load may leave the flag
  // false.
  void SkipPhotons() { form.Program.PhotonsReady = true; }
  TFormMain form{32, 24, false};
};

TEST(MainForm, WindowAndMenusAtStartUp) {
  TFormMain form(512, 512, false);
  EXPECT_EQ(form.View->size(), QSize(512, 512));
  EXPECT_EQ(form.centralWidget(), static_cast<QWidget*>(form.View));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(form.View->palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_EQ(form.windowTitle(), "");

  QStringList bar;
  for (QAction* a : form.menuBar()->actions()) bar << a->text();
  EXPECT_EQ(bar,
            QStringList({"File(&F)", "Preview(&P)", "Rendering(&R)", "Camera(&C)", "Help(&H)"}));
  EXPECT_EQ(Items(form.MnFile),
            QStringList({"Load Scene(&L)...", "-", "Save Scene(&S)...", "Save Image(&I)...", "-",
                         "Configuration(&C)...", "-", "Exit(&E)"}));
  EXPECT_EQ(Items(form.MnPreview), QStringList({"Progressive(&P)", "Simple(&S)"}));
  EXPECT_EQ(Items(form.MnRendering), QStringList({"Run(&R)", "Cancel(&C)", "-", "Setting(&S)..."}));
  EXPECT_EQ(Items(form.MnCamera), QStringList({"Setting(&S)..."}));
  EXPECT_EQ(Items(form.MnHelp), QStringList({"Index(&I)", "About(&A)..."}));

  ExpectMenus(form, {false, false, false, true, false, true, true});
  EXPECT_TRUE(form.MnSimple->isChecked());
  EXPECT_FALSE(form.MnProgressive->isChecked());
  EXPECT_EQ(form.Program.ViewMode, vmSimple);
  EXPECT_FALSE(form.IdleTimer->isActive());  // no tick before the first scene
  EXPECT_EQ(form.FormCamera->EditPosZ->text(), "-13.000");
  EXPECT_FALSE(form.FormRendering->isVisible());
}

TEST(MainForm, ClientSizeFromTheCommandLine) {
  TFormMain form(640, 480, false);
  EXPECT_EQ(form.View->size(), QSize(640, 480));
  EXPECT_EQ(form.Program.Width, 640);
  EXPECT_EQ(form.Program.Height, 480);
  EXPECT_EQ(form.ShownImage().size(), QSize(640, 480));
}

// Walks through one cycle of load, run and cancel. The menu states after loading and after
// cancelling are the same, so a cancelled rendering leaves nothing locked.
TEST_F(MainFormTest, PhasesDriveTheMenus) {
  form.OpenDialog = [] { return QStringList{kCornell}; };
  form.MnLoadScene->trigger();
  EXPECT_GT(form.Program.Scene.Mesh.PolygonCount, 0);
  ExpectMenus(form, {true, true, false, true, false, true, true});
  EXPECT_EQ(form.windowTitle(), "Ready");
  EXPECT_TRUE(form.IdleTimer->isActive());
  // An interval of 0 makes the timer fire whenever the event loop has no other events waiting.
  EXPECT_EQ(form.IdleTimer->interval(), 0);
  // The rendering dialog was shown and hidden: it holds the settings, and
  // they hold its values.
  EXPECT_FALSE(form.FormRendering->isVisible());
  EXPECT_EQ(form.FormRendering->SpinEditGEmit->Text(), "200000");
  EXPECT_EQ(form.FormRendering->EditScale->text(), "1.00");

  // Both dialogs are opened so that Run has something to hide.
  form.MnCameraSetting->trigger();
  form.MnRenderSetting->trigger();
  EXPECT_TRUE(form.FormCamera->isVisible());
  EXPECT_TRUE(form.FormRendering->isVisible());

  SkipPhotons();
  form.MnRun->trigger();
  EXPECT_EQ(form.Program.ViewMode, vmRendering);
  EXPECT_FALSE(form.FormCamera->isVisible());  // a rendering hides both dialogs
  EXPECT_FALSE(form.FormRendering->isVisible());
  // During a rendering the picture can be saved and the run cancelled, while scene, camera and
  // render settings are locked so that the menus cannot change them under it.
  ExpectMenus(form, {true, false, true, false, true, false, false});

  form.MnCancel->trigger();
  EXPECT_EQ(form.Program.ViewMode, vmSimple);
  EXPECT_TRUE(form.Program.PhotonsReady);  // a single scene keeps its photons
  ExpectMenus(form, {true, true, false, true, false, true, true});
}

TEST_F(MainFormTest, CancelInABatchReloadsItsFirstScene) {
  form.LoadScenes({kCornell, kDiffuse});
  int32_t first = form.Program.Scene.Mesh.PolygonCount;
  SkipPhotons();
  form.MnRun->trigger();
  // Set by hand, as if the first scene were finished and the second in progress.
  form.Program.BatchIndex = 1;
  form.MnCancel->trigger();
  EXPECT_EQ(form.Program.BatchIndex, 0);
  // The cleared flag tells this cancel from one with a single scene, which keeps its photons.
  EXPECT_FALSE(form.Program.PhotonsReady);
  EXPECT_EQ(form.Program.Scene.Mesh.PolygonCount, first);
  EXPECT_EQ(form.windowTitle(), "Ready");
  ExpectMenus(form, {true, true, false, true, false, true, true});
}

// An empty list stands for a cancelled dialog, and the form must stay in its start-up state with
// the idle timer off.
TEST_F(MainFormTest, CancelledOpenDialogChangesNothing) {
  form.OpenDialog = [] { return QStringList(); };
  form.MnLoadScene->trigger();
  EXPECT_FALSE(form.IdleTimer->isActive());
  ExpectMenus(form, {false, false, false, true, false, true, true});
  EXPECT_TRUE(form.Program.Files.empty());
}

TEST_F(MainFormTest, SceneThatFailsToLoadLeavesAnEmptySceneAndSaysWhy) {
  // A good scene comes first, so that the polygon count of 0 below shows the old scene being
  // discarded, not merely that none was there.
  form.LoadScenes({kCornell});
  QString missing = QStringLiteral("/nonexistent/room.mqo");
  form.LoadScenes({missing});
  EXPECT_EQ(form.Program.Scene.Mesh.PolygonCount, 0);
  EXPECT_TRUE(form.windowTitle().contains("room.mqo")) << form.windowTitle().toStdString();
  ExpectMenus(form, {true, true, false, true, false, true, true});
  // Called by hand in place of a timer tick.
  form.MainLoop();  // the preview's "Ready." does not hide the error
  EXPECT_TRUE(form.windowTitle().contains("room.mqo"));
  // The next successful load takes the error out of the caption.
  form.LoadScenes({kCornell});
  EXPECT_EQ(form.windowTitle(), "Ready");
}

TEST_F(MainFormTest, OnlyErrorsTakeTheCaption) {
  form.LoadScenes({kCornell});
  form.Program.Report({TSeverity::Info, "room.mqo: 36 polygons"});
  form.Program.Report({TSeverity::Warning, "gone.bmp: cannot open"});
  EXPECT_EQ(form.windowTitle(), "Ready");
  form.Program.Report({TSeverity::Error, "room.mqo: cannot open"});
  EXPECT_EQ(form.windowTitle(), "room.mqo: cannot open");
}

TEST_F(MainFormTest, PreviewItemsAreRadioItems) {
  form.MnProgressive->trigger();
  EXPECT_EQ(form.Program.ViewMode, vmProgressive);
  EXPECT_TRUE(form.MnProgressive->isChecked());
  EXPECT_FALSE(form.MnSimple->isChecked());
  form.MnSimple->trigger();
  EXPECT_EQ(form.Program.ViewMode, vmSimple);
  EXPECT_FALSE(form.MnProgressive->isChecked());
  EXPECT_TRUE(form.MnSimple->isChecked());
}

TEST_F(MainFormTest, CancelledSaveDialogWritesNothing) {
  QTemporaryDir dir;
  int asked = 0;
  form.SavePictureDialog = [&] {
    ++asked;
    return QString();
  };
  // The item starts disabled, and trigger() on a disabled action does nothing, so the dialog would
  // not be asked.
  form.MnSaveImage->setEnabled(true);
  form.MnSaveImage->trigger();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// The filter list offers every format, .bmp first and chosen; a name typed
// without an extension takes the chosen filter's, one with its own keeps it.
TEST(SavePictureDialog, OffersEveryFormatAndTheChosenFilterSetsTheExtension) {
  QTemporaryDir dir;
  QFileDialog dialog;
  // Qt's own dialog is needed because the test operates its list of types, which a native dialog
  // does not expose as a widget.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  SetUpSavePictureDialog(dialog);
  dialog.setDirectory(dir.path());
  EXPECT_EQ(dialog.nameFilters(),
            QStringList({"ビットマップ (*.bmp)", "PNG (*.png)", "TIFF (*.tif)", "OpenEXR (*.exr)",
                         "Radiance HDR (*.hdr)", "PFM (*.pfm)"}));
  EXPECT_EQ(dialog.selectedNameFilter(), "ビットマップ (*.bmp)");
  dialog.selectFile("shot");
  EXPECT_EQ(ChosenImageName(dialog).toStdString(), (dir.path() + "/shot.bmp").toStdString());

  // As the user picks it from the dialog's list of types.
  auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  // setCurrentIndex does not emit activated, which is reserved for a choice by the user, so the
  // signals are sent by hand. Index 3 counts from 0 and is OpenEXR.
  types->setCurrentIndex(3);
  emit types->activated(3);  // both signals, as a click on the list sends them
  emit types->textActivated(types->itemText(3));
  EXPECT_EQ(dialog.selectedNameFilter(), "OpenEXR (*.exr)");
  dialog.selectFile("shot");
  EXPECT_EQ(ChosenImageName(dialog).toStdString(), (dir.path() + "/shot.exr").toStdString());
  dialog.selectFile("shot.png");
  EXPECT_EQ(ChosenImageName(dialog).toStdString(), (dir.path() + "/shot.png").toStdString());
}

// Two arguments are read as a size; with none, one or three the default of 512 x 512 applies
// without an error. Both numbers must be whole and lie from 1 to 8192: 8192 passes, while 0 and
// 8193 do not.
TEST(CommandLine, ClientSize) {
  struct Case {
    QStringList args;
    bool ok;
    int w, h;
  };
  for (const Case& c :
       {Case{{}, true, 512, 512}, Case{{"640"}, true, 512, 512},
        Case{{"1", "2", "3"}, true, 512, 512}, Case{{"640", "480"}, true, 640, 480},
        Case{{"1", "8192"}, true, 1, 8192}, Case{{"64x", "48"}, false, 0, 0},
        Case{{"640", ""}, false, 0, 0}, Case{{"6.5", "48"}, false, 0, 0},
        Case{{"0", "480"}, false, 0, 0}, Case{{"640", "-1"}, false, 0, 0},
        Case{{"8193", "480"}, false, 0, 0}, Case{{"99999999999", "480"}, false, 0, 0}}) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    int w = 0, h = 0;
    QString error;
    EXPECT_EQ(ParseClientSize(c.args, w, h, error), c.ok);
    // w and h are compared after a success; after a failure the test asks just for a text in
    // error.
    if (c.ok) {
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
    } else {
      EXPECT_FALSE(error.isEmpty());
    }
  }
}

// The program itself refuses a bad size before it makes a window.
TEST(CommandLine, BadSizeEndsTheProgramWithUsage) {
  // The offscreen platform lets the program start without a display. 2>&1 is needed because popen
  // reads standard output and not standard error.
  std::string command = "QT_QPA_PLATFORM=offscreen " LUMIVANE_EXE " 640 abc 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  // A line longer than the buffer arrives in pieces, which += joins again.
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // The output is read to its end first, so the program cannot block on a full pipe while pclose
  // waits for it.
  int status = pclose(pipe);
  // WEXITSTATUS has a meaning only after a normal exit, hence the ASSERT.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(output.find("\"abc\" is not a whole number"), std::string::npos) << output;
  EXPECT_NE(output.find("usage: lumivane [WIDTH HEIGHT]"), std::string::npos) << output;
}

}  // namespace
