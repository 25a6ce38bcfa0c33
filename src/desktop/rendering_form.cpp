/*
 * Carries edits in the window into the TProgram it holds by reference, which must therefore
 * outlive the form. The constructor places the controls and then wires the handlers; FormShow
 * later fills the controls through the same setters, so handlers can run during a showing too.
 * Photon counts, caustics and the environment also clear PhotonsReady, while the biases, scale,
 * sample count and refresh interval leave it alone. Image-based lighting takes a longer path: its
 * check box opens the file dialog, the probe is loaded into Program.Scene and drawn as a
 * thumbnail, and a cancel or failure ends in RefuseEnvironment.
 */
#include "desktop/rendering_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>

#include <string>

#include "desktop/form_support.h"
#include "session/program_state.h"
#include "desktop/spin_edit.h"
#include "desktop/dib.h"
#include "scene/image.h"
#include "render/scene.h"
#include "session/light_probe.h"
#include "session/settings.h"

namespace {

constexpr int kClientWidth = 387, kClientHeight = 350;
// Used only to place ImageHDRI; the drawing code asks ThumbnailSize for the label's real width,
// which differs once the form is scaled.
constexpr int kThumbnailDesignSize = 165;

// Both buffer size lists come from here: index 1 preselects 512, and the combo starts disabled, so
// the user cannot pick another size.
QComboBox* PlaceBufferSizes(QGroupBox* box) {
  auto* combo = PlaceControl<QComboBox>(box, 76, 16, 81, 20);
  combo->addItems({QStringLiteral("256"), QStringLiteral("512"), QStringLiteral("1024")});
  combo->setCurrentIndex(1);
  combo->setEnabled(false);
  return combo;
}

// A spin edit with the range and step of the setting's table line, showing
// its design value.
TSpinEdit* PlaceSpinEdit(QWidget* parent, int left, int top, const TSetting<int32_t>& setting,
                         int32_t value) {
  const TLimits& l = setting.Limits;
  // The limits are narrowed to int32_t, so a setting passed to this helper needs a range that fits
  // one.
  auto* spin = PlaceControl<TSpinEdit>(parent, left, top, 81, 21, static_cast<int32_t>(l.Min),
                                       static_cast<int32_t>(l.Max), l.Step);
  spin->SetValue(value);
  return spin;
}

}  // namespace

TFormRendering::TFormRendering(TProgram& program, QWidget* parent)
    : QWidget(parent), Program(program) {
  SetupDialogForm(this, QStringLiteral("Rendering - Setting"), kClientWidth, kClientHeight);

  GroupBox1 = PlaceControl<QGroupBox>(this, 212, 4, 169, 165, QStringLiteral("Photon Mapping"));
  LabelGEmit = PlaceControl<QLabel>(GroupBox1, 12, 20, 60, 13, QStringLiteral("Emitting"));
  LabelGGather = PlaceControl<QLabel>(GroupBox1, 12, 44, 60, 13, QStringLiteral("Gathering"));
  SpinEditGEmit = PlaceSpinEdit(GroupBox1, 76, 16, kSettingGEmit, 100000);
  SpinEditGGather = PlaceSpinEdit(GroupBox1, 76, 41, kSettingGGather, 250);
  CheckBoxCasutics =
      PlaceControl<QCheckBox>(GroupBox1, 12, 68, 105, 17, QStringLiteral("Caustics"));
  CheckBoxCasutics->setEnabled(false);
  LabelCEmit = PlaceControl<QLabel>(GroupBox1, 12, 92, 60, 13, QStringLiteral("Emitting"));
  LabelCGather = PlaceControl<QLabel>(GroupBox1, 12, 116, 60, 13, QStringLiteral("Gathering"));
  LabelCEmit->setEnabled(false);
  LabelCGather->setEnabled(false);
  SpinEditCEmit = PlaceSpinEdit(GroupBox1, 76, 88, kSettingCEmit, 100000);
  SpinEditCGather = PlaceSpinEdit(GroupBox1, 76, 112, kSettingCGather, 500);
  SpinEditCEmit->setEnabled(false);
  SpinEditCGather->setEnabled(false);
  LabelRefresh = PlaceControl<QLabel>(GroupBox1, 12, 140, 60, 13, QStringLiteral("Refresh"));
  SpinEditRefresh = PlaceSpinEdit(GroupBox1, 76, 136, kSettingPhotonRefresh, 0);

  GroupBox3 = PlaceControl<QGroupBox>(this, 212, 176, 169, 69, QStringLiteral("Shadow Mapping"));
  LabelSMBuf = PlaceControl<QLabel>(GroupBox3, 12, 20, 60, 13, QStringLiteral("Buffer Size"));
  LabelSMBias = PlaceControl<QLabel>(GroupBox3, 12, 44, 60, 13, QStringLiteral("Depth Bias"));
  LabelSMBuf->setEnabled(false);
  ComboBoxSMBuf = PlaceBufferSizes(GroupBox3);
  EditSMBias = PlaceControl<QLineEdit>(GroupBox3, 76, 41, 81, 20);

  GroupBox2 = PlaceControl<QGroupBox>(this, 212, 252, 169, 69, QStringLiteral("Final Gathering"));
  LabelFGBuf = PlaceControl<QLabel>(GroupBox2, 12, 20, 60, 13, QStringLiteral("Buffer Size"));
  LabelFGBias = PlaceControl<QLabel>(GroupBox2, 12, 44, 60, 13, QStringLiteral("Depth Bias"));
  LabelFGBuf->setEnabled(false);
  ComboBoxFGBuf = PlaceBufferSizes(GroupBox2);
  EditFGBias = PlaceControl<QLineEdit>(GroupBox2, 76, 41, 81, 20);

  GroupBox4 = PlaceControl<QGroupBox>(this, 8, 4, 197, 317, QStringLiteral("Lighting Environment"));
  CheckBoxHDRI =
      PlaceControl<QCheckBox>(GroupBox4, 16, 16, 133, 21, QStringLiteral("Image Based Lighting"));
  ImageHDRI = PlaceControl<QLabel>(GroupBox4, 16, 44, kThumbnailDesignSize, kThumbnailDesignSize);
  ButtonHDRI =
      PlaceControl<QPushButton>(GroupBox4, 36, 220, 121, 33, QStringLiteral("Load HDR Ｉmage"));
  ButtonHDRI->setEnabled(false);
  LabelScale = PlaceControl<QLabel>(GroupBox4, 24, 268, 88, 13, QStringLiteral("Scaling Factor"));
  EditScale = PlaceControl<QLineEdit>(GroupBox4, 116, 264, 73, 20);
  // Up to EditSample, which sits on the form at 124.
  Label1 = PlaceControl<QLabel>(GroupBox4, 8, 292, 104, 13, QStringLiteral("Batch Mode Sample"));
  EditSample = PlaceControl<QLineEdit>(this, 124, 293, 73, 20);
  LabelMessage = CreateMessageLine(this, kClientWidth, kClientHeight);
  // Starts with a blank picture. ImageHDRI must already be placed, because ThumbnailSize reads its
  // width.
  PaintThumbnail(CreateDIB(ThumbnailSize(), ThumbnailSize()));

  // Held as a replaceable function, so ButtonHDRIClick can be run with a ready-made name and no
  // dialog on screen.
  OpenDialog1 = [this] {
    return QFileDialog::getOpenFileName(this, QString(), QString(),
                                        QStringLiteral("RADIANCE Image Format(*.hdr)"));
  };

  // Wired only after the controls have their design values. Hooked up earlier, the 100000 placed
  // in SpinEditGEmit would overwrite Program.GEmit and drop the photons merely because the form
  // was built.
  SpinEditGEmit->OnChange = [this] { SpinEditGEmitChange(); };
  SpinEditGGather->OnChange = [this] { SpinEditGGatherChange(); };
  SpinEditCEmit->OnChange = [this] { SpinEditCEmitChange(); };
  SpinEditCGather->OnChange = [this] { SpinEditCGatherChange(); };
  SpinEditRefresh->OnChange = [this] { SpinEditRefreshChange(); };
  connect(CheckBoxCasutics, &QCheckBox::toggled, this, &TFormRendering::CheckBoxCasuticsClick);
  connect(EditSMBias, &QLineEdit::textChanged, this, &TFormRendering::EditSMBiasChange);
  connect(EditFGBias, &QLineEdit::textChanged, this, &TFormRendering::EditFGBiasChange);
  connect(EditScale, &QLineEdit::textChanged, this, &TFormRendering::EditScaleChange);
  connect(EditSample, &QLineEdit::textChanged, this, &TFormRendering::EditSampleChange);
  connect(CheckBoxHDRI, &QCheckBox::toggled, this, &TFormRendering::CheckBoxHDRIClick);
  connect(ButtonHDRI, &QPushButton::clicked, this, &TFormRendering::ButtonHDRIClick);
  CentreOnScreen(this);
}

void TFormRendering::showEvent(QShowEvent* event) {
  // Only the showing by the program, not the window system's re-showing
  // after a minimise.
  if (!event->spontaneous()) FormShow();
  QWidget::showEvent(event);
}

void TFormRendering::FormShow() {
  // SetValue changes the text, and so runs the handler, only when the number differs from the one
  // shown. With 100000 both shown and stored nothing happens; a different count is written back to
  // Program, clamped to the control's range, and clears PhotonsReady. The check boxes are not set
  // here: checking CheckBoxHDRI would run its handler and open the file dialog.
  SpinEditGEmit->SetValue(Program.GEmit);
  SpinEditGGather->SetValue(Program.GGather);
  SpinEditCEmit->SetValue(Program.CEmit);
  SpinEditCGather->SetValue(Program.CGather);
  SpinEditRefresh->SetValue(Program.PhotonRefresh);
  EditSMBias->setText(FormatFixed(Program.SMBias, 5));
  EditFGBias->setText(FormatFixed(Program.FGBias, 5));
  EditScale->setText(FormatFixed(Program.Scale, 2));
  EditSample->setText(QString::number(Program.BatchSamples));
}

// Runs on every change of the text, so typing 500 into an empty edit stores 5, 50 and 500 in turn.
// An empty text stores the minimum, and a number out of range is stored as typed until the edit
// loses the focus. The other spin edit handlers work the same way.
void TFormRendering::SpinEditGEmitChange() {
  Program.GEmit = SpinEditGEmit->Value();
  // Photons made with the former count no longer match the setting.
  Program.PhotonsReady = false;
}

void TFormRendering::SpinEditGGatherChange() {
  Program.GGather = SpinEditGGather->Value();
  Program.PhotonsReady = false;
}

void TFormRendering::SpinEditCEmitChange() {
  Program.CEmit = SpinEditCEmit->Value();
  Program.PhotonsReady = false;
}

void TFormRendering::SpinEditCGatherChange() {
  Program.CGather = SpinEditCGather->Value();
  Program.PhotonsReady = false;
}

// The maps are made anew from the scene's own at every Run: the photons
// already made stay valid.
void TFormRendering::SpinEditRefreshChange() {
  Program.PhotonRefresh = SpinEditRefresh->Value();
}

// Keeps the scene's flag and the four caustic controls in step with the box; they are created
// disabled to match its unchecked start.
void TFormRendering::CheckBoxCasuticsClick() {
  bool on = CheckBoxCasutics->isChecked();
  Program.Scene.UseCaustics = on;
  SpinEditCEmit->setEnabled(on);
  SpinEditCGather->setEnabled(on);
  LabelCEmit->setEnabled(on);
  LabelCGather->setEnabled(on);
  Program.PhotonsReady = false;
}

// A text that is not a number (half typed, say) leaves
// the setting as it was.
void TFormRendering::EditSMBiasChange() {
  if (auto value = ParseFloatText(EditSMBias->text())) Program.SMBias = *value;
}

void TFormRendering::EditFGBiasChange() {
  if (auto value = ParseFloatText(EditFGBias->text())) Program.FGBias = *value;
}

void TFormRendering::EditScaleChange() {
  if (auto value = ParseFloatText(EditScale->text())) Program.Scale = *value;
}

void TFormRendering::EditSampleChange() {
  if (auto value = ParseIntText(EditSample->text())) Program.BatchSamples = *value;
}

// Checking the box asks for an image at once, even if one was loaded before; unchecking blanks the
// thumbnail but leaves Scene.EnvImage as it is.
void TFormRendering::CheckBoxHDRIClick() {
  bool on = CheckBoxHDRI->isChecked();
  ButtonHDRI->setEnabled(on);
  // Must come before ButtonHDRIClick: a refusal in there sets UseIBL back to false, and assigning
  // `on` afterwards would turn the lighting on again without an accepted image.
  Program.Scene.UseIBL = on;
  if (on)
    ButtonHDRIClick();
  else
    PaintThumbnail(CreateDIB(ThumbnailSize(), ThumbnailSize()));
  Program.PhotonsReady = false;
}

void TFormRendering::ButtonHDRIClick() {
  QString name = OpenDialog1 ? OpenDialog1() : QString();
  // A cancelled dialog counts as a refusal without a reason, also when the button was pressed to
  // replace an environment already in use: the lighting goes off.
  if (name.isEmpty()) {
    RefuseEnvironment(QString());
    return;
  }
  std::string error;
  // EnvImage is read further down only after a successful load; on failure the error text becomes
  // the message shown in the form.
  if (!LoadLightProbe(Program.Scene, name.toStdString(), error)) {
    RefuseEnvironment(QString::fromStdString(error));
    return;
  }
  // Nearest environment pixel for every thumbnail pixel, stretched to the square.
  const THDRImage& env = Program.Scene.EnvImage;
  const int size = ThumbnailSize();
  THDRImage thumbnail;
  SetImageSize(size, size, thumbnail);
  ClearImage(thumbnail);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Dividing as double keeps the fraction that integer division would cut to 0. For size 165
      // and Width 1000, x = 164 gives 993.9, so column 993; x / size stays below 1, which keeps
      // the index inside the image. Pixels are addressed column first.
      int ex = static_cast<int>(static_cast<double>(x) / size * env.Width);
      int ey = static_cast<int>(static_cast<double>(y) / size * env.Height);
      thumbnail.Pixels[x][y] = env.Pixels[ex][ey];
    }
  QImage bitmap = CreateDIB(size, size);
  ImageToBitmap(thumbnail, bitmap);
  PaintThumbnail(bitmap);
  // An empty text takes away the reason left by an earlier refusal.
  ShowFormMessage(this, LabelMessage, kClientHeight, QString());
  Program.PhotonsReady = false;
}

// A cancelled dialog or an image that cannot light the scene: image-based
// lighting goes off (unchecking the box runs its handler), and the reason, if
// there is one, is shown.
void TFormRendering::RefuseEnvironment(const QString& reason) {
  // If the box was checked, this runs CheckBoxHDRIClick before returning, which blanks the
  // thumbnail and clears PhotonsReady. If it was already unchecked, Qt emits no toggled signal, so
  // the two lines below switch the button and the lighting off themselves.
  CheckBoxHDRI->setChecked(false);
  ButtonHDRI->setEnabled(false);
  Program.Scene.UseIBL = false;
  // Shown last; an empty reason also replaces the message of an earlier failure.
  ShowFormMessage(this, LabelMessage, kClientHeight, reason);
}

// The label is square by design, so its width serves for both sides of the thumbnail.
int TFormRendering::ThumbnailSize() const {
  return ImageHDRI->width();
}

void TFormRendering::PaintThumbnail(const QImage& bitmap) {
  // The canvas is made on the first call, from the constructor, and drawn over by later ones.
  if (Thumbnail.isNull()) Thumbnail = CreateDIB(ThumbnailSize(), ThumbnailSize());
  QPainter canvas(&Thumbnail);
  DrawDIB(bitmap, canvas);
  // The painter has to let go of Thumbnail before the image is converted to a pixmap.
  canvas.end();
  ImageHDRI->setPixmap(QPixmap::fromImage(Thumbnail));
}
