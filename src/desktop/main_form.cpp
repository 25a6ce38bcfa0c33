/*
 * Builds the main window and connects it to the session state in Program. Menu clicks run session
 * commands, after which UpdateMenus copies the flags of Program.Menus to the actions. Once the
 * loop is installed, a timer calls MainLoop, and frames presented by the renderer come back
 * through PresentHook to ShowBackBuffer, which puts them in View. Captions, reports and dialog
 * requests arrive through callbacks that capture the window, so FormDestroy detaches the caption
 * and report handlers before it frees the program and then the graphics objects.
 */
#include "desktop/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "desktop/camera_form.h"
#include "gpu/egl_context.h"
#include "gpu/renderer.h"
#include "session/commands.h"
#include "session/image_format.h"
#include "desktop/form_support.h"
#include "session/main_loop.h"
#include "desktop/rendering_form.h"
#include "math/rgb.h"
#include "session/caption.h"

namespace {
// Taken from the settings table, so the usage text and the check in ParseClientSize follow the
// same limits.
const int kMinClientSize = static_cast<int>(kSettingSize.Limits.Min);
const int kMaxClientSize = static_cast<int>(kSettingSize.Limits.Max);
}  // namespace

QString Usage() {
  return QStringLiteral(
             "usage: lumivane [WIDTH HEIGHT]\n"
             "\n"
             "  WIDTH HEIGHT  size of the window's image area in pixels, whole numbers\n"
             "                from %1 to %2 (default %3 %4)\n")
      .arg(kMinClientSize)
      .arg(kMaxClientSize)
      .arg(kSettingSize.Default.Width)
      .arg(kSettingSize.Default.Height);
}

// The outputs start at the defaults and are overwritten only after both texts have passed, so a
// bad second argument does not leave a new width with the default height.
bool ParseClientSize(const QStringList& arguments, int& width, int& height, QString& error) {
  width = kSettingSize.Default.Width;
  height = kSettingSize.Default.Height;
  if (arguments.size() != 2) return true;
  int size[2];
  for (int i = 0; i < 2; ++i) {
    // A number too large for 32 bits also fails here and is reported as not a whole number, before
    // the range check is reached.
    std::optional<int32_t> value = ParseIntText(arguments[i]);
    if (!value) {
      error = QStringLiteral("\"%1\" is not a whole number").arg(arguments[i]);
      return false;
    }
    if (*value < kMinClientSize || *value > kMaxClientSize) {
      error = QStringLiteral("%1 is not a size from %2 to %3")
                  .arg(*value)
                  .arg(kMinClientSize)
                  .arg(kMaxClientSize);
      return false;
    }
    size[i] = *value;
  }
  width = size[0];
  height = size[1];
  return true;
}

namespace {

// The filter text must match exactly. Null means no format has it, and the callers then leave the
// suffix or the file name alone.
const TImageFormat* FormatOfFilter(const QString& filter) {
  for (const TImageFormat& f : ImageFormats())
    if (filter == QString::fromUtf8(f.Filter)) return &f;
  return nullptr;
}

}  // namespace

void SetUpSavePictureDialog(QFileDialog& dialog) {
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  QStringList filters;
  for (const TImageFormat& f : ImageFormats()) filters << QString::fromUtf8(f.Filter);
  dialog.setNameFilters(filters);
  // The selected filter and the default suffix both come from the first format, so they agree
  // before the user has picked any filter.
  dialog.selectNameFilter(filters.first());
  dialog.setDefaultSuffix(QString::fromUtf8(ImageFormats().front().Extension));
  // The dialog itself then adds the extension, and asks before replacing the
  // file of that full name.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
    // The dialog is also the context object of this connection, so the captured reference is not
    // used after the dialog is gone.
    if (const TImageFormat* format = FormatOfFilter(f))
      dialog.setDefaultSuffix(QString::fromUtf8(format->Extension));
  });
}

// An empty result means nothing was chosen; MnSaveImageClick treats it like a cancelled dialog.
QString ChosenImageName(const QFileDialog& dialog) {
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return QString();
  // A native dialog may hand the name back as typed.
  const TImageFormat* format = FormatOfFilter(dialog.selectedNameFilter());
  if (!format) return files.first();
  return QString::fromStdString(
      WithDefaultExtension(files.first().toStdString(), format->Extension));
}

// The order matters: the view and menus come first because FormCreate ends in UpdateMenus, and the
// two dialogs come after FormCreate because they work on the settings that InitProgram sets up.
TFormMain::TFormMain(int clientWidth, int clientHeight, bool useGpu, QWidget* parent)
    : QMainWindow(parent) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  View = new QLabel(this);
  View->setAutoFillBackground(true);
  View->setPalette(black);
  View->setFixedSize(clientWidth, clientHeight);
  View->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setCentralWidget(View);
  // Ties the window to the size its contents ask for, so the user cannot resize it and the image
  // area stays at the requested size.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  Program.Width = clientWidth;
  Program.Height = clientHeight;
  Shown = QImage(clientWidth, clientHeight, QImage::Format_RGB32);
  Shown.fill(Qt::black);

  CreateMenus();
  IdleTimer = new QTimer(this);
  // An interval of 0 fires whenever the event queue has been worked through, so ticks run back to
  // back while menus and dialogs still respond. The timer is not started here; LoadScenes and
  // MnCancelClick do that once the loop is installed.
  IdleTimer->setInterval(0);
  connect(IdleTimer, &QTimer::timeout, this, &TFormMain::MainLoop);

  // The file dialogs are held as callables, so the click handlers do not depend on a real dialog.
  // An empty callable counts as a cancelled one.
  OpenDialog = [this] {
    return QFileDialog::getOpenFileNames(this, QString(), QString(),
                                         QStringLiteral("Metasequoia Object (*.mqo *.mqoz)"));
  };
  SavePictureDialog = [this] {
    QFileDialog dialog(this);
    SetUpSavePictureDialog(dialog);
    if (dialog.exec() != QDialog::Accepted) return QString();
    return ChosenImageName(dialog);
  };

  // TFormCamera reads the camera from Program in its constructor, so InitProgram must have run by
  // then.
  FormCreate(useGpu);
  FormCamera = new TFormCamera(Program, this);
  FormRendering = new TFormRendering(Program, this);
  Program.HideDialogs = [this] {
    FormCamera->hide();
    FormRendering->hide();
  };
  // Load Scene shows the rendering dialog and hides it at once, so that it
  // copies the settings into its controls.
  Program.SyncRenderingDialog = [this] {
    FormRendering->FormShow();
    FormRendering->hide();
  };
  adjustSize();
  CentreOnScreen(this);
}

TFormMain::~TFormMain() {
  FormDestroy();
}

// A failure to get a context or renderer does not stop construction: the reason goes to
// StartError_, Program.Renderer stays null, and main decides whether to go on. With useGpu false
// there is no renderer and no error either.
void TFormMain::FormCreate(bool useGpu) {
  // Qt's file dialogs already start in the working directory when given none.
  SetCaptionHandler([this](const std::string& text) { ShowCaption(QString::fromStdString(text)); });
  // Installed before the renderer and InitProgram, so that reports made during start-up already
  // reach the window.
  Program.Report = [this](const TReport& report) { Report(report); };
  if (useGpu) {
    try {
      Egl = std::make_unique<TEglContext>(CreateEglContext());
      Renderer = std::make_unique<TRenderer>();
      std::string error;
      if (CreateRenderer(Program.Width, Program.Height, *Renderer, error)) {
        Program.Renderer = Renderer.get();
        // Set only on success, when the device exists. The hook captures the window, which owns
        // the renderer and releases it in FormDestroy.
        Renderer->Device->PresentHook = [this] { ShowBackBuffer(); };
      } else {
        StartError_ = QString::fromStdString(error);
      }
    } catch (const std::exception& e) {  // no OpenGL 4.5 context to be had
      StartError_ = QString::fromLocal8Bit(e.what());
    }
    // Drops a renderer whose creation failed, so that FormDestroy does not pass it to
    // ReleaseRenderer. The context, if there is one, is kept until then.
    if (!Program.Renderer) Renderer.reset();
  }
  InitProgram(Program, Program.Width, Program.Height);
  UpdateMenus();
}

// Tears down in reverse order of dependence: the timer first so that no tick runs, then the
// callbacks, the program, the renderer it points to, and last the OpenGL context that the
// renderer's objects live in.
void TFormMain::FormDestroy() {
  IdleTimer->stop();
  SetCaptionHandler({});
  Program.Report = nullptr;
  FreeProgram(Program);
  Program.Renderer = nullptr;
  if (Renderer) ReleaseRenderer(*Renderer);
  Renderer.reset();
  if (Egl) DestroyEglContext(*Egl);
  Egl.reset();
}

void TFormMain::CreateMenus() {
  QMenuBar* bar = menuBar();
  MnFile = bar->addMenu(QStringLiteral("File(&F)"));
  MnLoadScene = MnFile->addAction(QStringLiteral("Load Scene(&L)..."));
  MnFile->addSeparator();
  MnSaveScene = MnFile->addAction(QStringLiteral("Save Scene(&S)..."));
  MnSaveImage = MnFile->addAction(QStringLiteral("Save Image(&I)..."));
  MnFile->addSeparator();
  MnConfiguration = MnFile->addAction(QStringLiteral("Configuration(&C)..."));
  MnFile->addSeparator();
  MnExit = MnFile->addAction(QStringLiteral("Exit(&E)"));
  MnPreview = bar->addMenu(QStringLiteral("Preview(&P)"));
  MnProgressive = MnPreview->addAction(QStringLiteral("Progressive(&P)"));
  MnSimple = MnPreview->addAction(QStringLiteral("Simple(&S)"));
  MnRendering = bar->addMenu(QStringLiteral("Rendering(&R)"));
  MnRun = MnRendering->addAction(QStringLiteral("Run(&R)"));
  MnCancel = MnRendering->addAction(QStringLiteral("Cancel(&C)"));
  MnRendering->addSeparator();
  MnRenderSetting = MnRendering->addAction(QStringLiteral("Setting(&S)..."));
  MnCamera = bar->addMenu(QStringLiteral("Camera(&C)"));
  MnCameraSetting = MnCamera->addAction(QStringLiteral("Setting(&S)..."));
  MnHelp = bar->addMenu(QStringLiteral("Help(&H)"));
  MnIndex = MnHelp->addAction(QStringLiteral("Index(&I)"));
  MnAbout = MnHelp->addAction(QStringLiteral("About(&A)..."));

  // No code path ever enables these.
  MnSaveScene->setEnabled(false);
  MnConfiguration->setEnabled(false);
  MnPreview->menuAction()->setEnabled(false);
  MnHelp->menuAction()->setEnabled(false);
  MnProgressive->setCheckable(true);
  MnSimple->setCheckable(true);

  // Only triggered is connected, which setChecked does not emit, so UpdateMenus can set the check
  // marks without running the click handlers.
  connect(MnLoadScene, &QAction::triggered, this, &TFormMain::MnLoadSceneClick);
  connect(MnSaveImage, &QAction::triggered, this, &TFormMain::MnSaveImageClick);
  connect(MnExit, &QAction::triggered, this, &TFormMain::MnExitClick);
  connect(MnProgressive, &QAction::triggered, this, &TFormMain::MnProgressiveClick);
  connect(MnSimple, &QAction::triggered, this, &TFormMain::MnSimpleClick);
  connect(MnRun, &QAction::triggered, this, &TFormMain::MnRunClick);
  connect(MnCancel, &QAction::triggered, this, &TFormMain::MnCancelClick);
  connect(MnRenderSetting, &QAction::triggered, this, &TFormMain::MnRenderSettingClick);
  connect(MnCameraSetting, &QAction::triggered, this, &TFormMain::MnCameraSettingClick);
}

// Program.Menus is the authority and the actions only mirror it, so this has to run after anything
// that may change those flags.
void TFormMain::UpdateMenus() {
  const TMenus& m = Program.Menus;
  MnRendering->menuAction()->setEnabled(m.Rendering);
  MnCamera->menuAction()->setEnabled(m.Camera);
  MnSaveImage->setEnabled(m.SaveImage);
  MnRun->setEnabled(m.Run);
  MnCancel->setEnabled(m.Cancel);
  MnLoadScene->setEnabled(m.LoadScene);
  MnRenderSetting->setEnabled(m.RenderSetting);
  MnCameraSetting->setEnabled(m.CameraSetting);
  MnProgressive->setChecked(m.ProgressiveChecked);
  MnSimple->setChecked(m.SimpleChecked);
}

void TFormMain::ShowCaption(const QString& text) {
  // "Ready." is the idle caption and would wipe an error from the title at once. Other captions
  // still replace it.
  if (!PinnedError.isEmpty() && text == QStringLiteral("Ready.")) return;
  setWindowTitle(text);
}

// Every report goes to stderr; errors also to the caption, where they stay
// until the next command.
void TFormMain::Report(const TReport& report) {
  std::fprintf(stderr, "lumivane: %s\n", ReportLine(report).c_str());
  if (report.Severity != TSeverity::Error) return;
  PinnedError = QString::fromStdString(report.Text);
  setWindowTitle(PinnedError);
}

void TFormMain::MnLoadSceneClick() {
  QStringList files = OpenDialog ? OpenDialog() : QStringList();
  if (files.isEmpty()) return;
  LoadScenes(files);
}

void TFormMain::LoadScenes(const QStringList& files) {
  std::vector<std::string> names;
  for (const QString& f : files) names.push_back(f.toStdString());
  // Cleared before the command, so that an error left over from an earlier one neither blocks
  // "Ready." nor is shown again below.
  PinnedError.clear();
  // A caption set after the error was reported may have replaced it in the title, so a failed load
  // puts the error back.
  if (!LoadSceneCommand(Program, names)) setWindowTitle(PinnedError);
  UpdateMenus();
  // Starting a timer that is already running just restarts it, so loading a second scene is no
  // special case.
  if (Program.LoopInstalled) IdleTimer->start();
}

void TFormMain::MnSaveImageClick() {
  QString name = SavePictureDialog ? SavePictureDialog() : QString();
  if (name.isEmpty()) return;
  SaveImageCommand(Program, name.toStdString());
}

void TFormMain::MnExitClick() {
  close();
  QApplication::quit();
}

// Clicking a checkable action toggles its mark before this runs. Setting both flags and calling
// UpdateMenus makes the two items exclusive, and a click on the item already chosen leaves it
// checked.
void TFormMain::MnProgressiveClick() {
  Program.Menus.ProgressiveChecked = true;
  Program.Menus.SimpleChecked = false;
  Program.ViewMode = vmProgressive;
  UpdateMenus();
}

void TFormMain::MnSimpleClick() {
  Program.Menus.ProgressiveChecked = false;
  Program.Menus.SimpleChecked = true;
  Program.ViewMode = vmSimple;
  UpdateMenus();
}

void TFormMain::MnRunClick() {
  PinnedError.clear();
  RunCommand(Program);
  UpdateMenus();
}

void TFormMain::MnCancelClick() {
  PinnedError.clear();
  CancelCommand(Program);
  UpdateMenus();
  // The loop may be installed again after a cancel, and its ticks come only from this timer.
  if (Program.LoopInstalled) IdleTimer->start();
}

void TFormMain::MnRenderSettingClick() {
  // The dialog is modeless and may already be open behind the main window; raise brings it to the
  // front.
  FormRendering->show();
  FormRendering->raise();
}

void TFormMain::MnCameraSettingClick() {
  FormCamera->show();
  FormCamera->raise();
}

// One tick; a batch step inside it may have changed the menus.
void TFormMain::MainLoop() {
  // Without a renderer there is nothing to draw, so only the simple preview's caption is produced.
  // The global ShowCaption is called rather than the member, so the text takes the usual way
  // through the caption handler.
  if (Program.Renderer)
    MainLoopTick(Program);
  else if (Program.ViewMode == vmSimple)
    ::ShowCaption("Ready.");  // the preview's caption, without its drawing
  UpdateMenus();
}

// Runs inside the renderer's present call, through PresentHook. It reads the back buffer as four
// floats per pixel, converts red, green and blue to bytes, ignores alpha and keeps the result in
// Shown.
void TFormMain::ShowBackBuffer() {
  const TSurface& back = Renderer->Device->BackBufferSurface;
  std::vector<float> rgba = ReadSurface(back);
  // A short or empty read is dropped and the last picture stays. A 640 x 480 surface needs 640 *
  // 480 * 4 = 1228800 floats.
  if (rgba.size() < static_cast<size_t>(back.Width) * back.Height * 4) return;
  for (int y = 0; y < std::min(back.Height, Shown.height()); ++y) {
    auto* row = reinterpret_cast<QRgb*>(Shown.scanLine(y));
    // Rows are stepped by the surface's width, not the bitmap's, so a surface of another size is
    // cropped or fills only part of the picture instead of being skewed.
    const float* p = &rgba[static_cast<size_t>(y) * back.Width * 4];
    for (int x = 0; x < std::min(back.Width, Shown.width()); ++x, p += 4)
      row[x] = qRgb(UnitToByte(p[0]), UnitToByte(p[1]), UnitToByte(p[2]));
  }
  View->setPixmap(QPixmap::fromImage(Shown));
}
