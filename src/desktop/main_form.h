#pragma once
// TFormMain: the main window. A thin front end over the program state and
// the commands: menus mirror TMenus, file dialogs feed the commands, the
// caption sink writes the window title, a zero-interval timer runs the idle
// main loop, and the client area shows the device's back buffer.

#include <QImage>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

#include "session/program_state.h"

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QTimer;
class TFormCamera;
class TFormRendering;
struct TEglContext;
struct TRenderer;

// The usage text of the command line.
QString Usage();

// The command line without the program name: nothing, or the client width
// and height. Two arguments must both be whole numbers within the limits of
// the image size in the settings table, else false with the reason; any
// other count keeps its default, 512 x 512.
bool ParseClientSize(const QStringList& arguments, int& width, int& height, QString& error);

// Save Image's dialog: every image format in its filter list, the .bmp one
// first and chosen; choosing a filter makes its extension the one a name
// without an extension gets.
void SetUpSavePictureDialog(QFileDialog& dialog);

// The name the dialog was confirmed with, with the chosen filter's extension
// when it has none.
QString ChosenImageName(const QFileDialog& dialog);

class TFormMain : public QMainWindow {
 public:
  // Without a GPU (tests of the menus and dialogs) every GPU step is left out.
  // With one, StartError says why the OpenGL device could not be made, if it
  // could not; the window is then of no use.
  TFormMain(int clientWidth, int clientHeight, bool useGpu, QWidget* parent = nullptr);
  ~TFormMain() override;

  TProgram Program;

  QMenu* MnFile;
  QAction *MnLoadScene, *MnSaveScene, *MnSaveImage, *MnConfiguration, *MnExit;
  QMenu* MnPreview;
  QAction *MnProgressive, *MnSimple;
  QMenu* MnRendering;
  QAction *MnRun, *MnCancel, *MnRenderSetting;
  QMenu* MnCamera;
  QAction* MnCameraSetting;
  QMenu* MnHelp;
  QAction *MnIndex, *MnAbout;

  TFormCamera* FormCamera;
  TFormRendering* FormRendering;
  QLabel* View;       // the client area: the back buffer as last presented
  QTimer* IdleTimer;  // zero interval: MainLoop whenever the event queue is empty

  // The file dialogs: the chosen names, nothing when cancelled.
  std::function<QStringList()> OpenDialog;
  std::function<QString()> SavePictureDialog;

  void FormCreate(bool useGpu);
  void FormDestroy();
  void MnLoadSceneClick();
  void MnSaveImageClick();
  void MnExitClick();
  void MnProgressiveClick();
  void MnSimpleClick();
  void MnRunClick();
  void MnCancelClick();
  void MnRenderSettingClick();
  void MnCameraSettingClick();
  void MainLoop();

  // What Load Scene does once its dialog has given the names.
  void LoadScenes(const QStringList& files);
  // The image last presented (black before the first one).
  const QImage& ShownImage() const { return Shown; }
  const QString& StartError() const { return StartError_; }

 private:
  void CreateMenus();
  void UpdateMenus();
  void ShowCaption(const QString& text);
  void Report(const TReport& report);
  void ShowBackBuffer();

  // The device draws in a context of its own (headless EGL), and each
  // Present copies its back buffer into the view.
  std::unique_ptr<TEglContext> Egl;
  std::unique_ptr<TRenderer> Renderer;
  QString StartError_;
  QImage Shown;
  // A load or run error stays in the caption until the next command, over
  // the preview's "Ready.".
  QString PinnedError;
};
