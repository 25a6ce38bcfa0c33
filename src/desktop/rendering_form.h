#pragma once
// TFormRendering, "Rendering - Setting": photon counts, depth biases, the
// scaling factor, the batch sample count and image-based lighting with its
// environment image. Modeless; every change goes straight into the settings,
// and every showing rereads them.

#include <QImage>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TSpinEdit;
struct TProgram;

class TFormRendering : public QWidget {
 public:
  explicit TFormRendering(TProgram& program, QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QLabel *LabelGEmit, *LabelGGather;
  TSpinEdit *SpinEditGEmit, *SpinEditGGather;
  QCheckBox* CheckBoxCasutics;
  QLabel *LabelCEmit, *LabelCGather;
  TSpinEdit *SpinEditCEmit, *SpinEditCGather;
  QLabel* LabelRefresh;
  TSpinEdit* SpinEditRefresh;  // ticks between refreshed global photon maps
  QGroupBox* GroupBox3;
  QLabel *LabelSMBuf, *LabelSMBias;
  QComboBox* ComboBoxSMBuf;
  QLineEdit* EditSMBias;
  QGroupBox* GroupBox2;
  QLabel *LabelFGBuf, *LabelFGBias;
  QComboBox* ComboBoxFGBuf;
  QLineEdit* EditFGBias;
  QGroupBox* GroupBox4;
  QCheckBox* CheckBoxHDRI;
  QLabel* ImageHDRI;  // shows Thumbnail
  QPushButton* ButtonHDRI;
  QLabel* LabelScale;
  QLineEdit* EditScale;
  QLabel* Label1;
  QLineEdit* EditSample;
  // Why the last environment image was refused; hidden while there is nothing to say.
  QLabel* LabelMessage;

  // The canvas of ImageHDRI: 165 x 165 as designed (scaled with the form), 32
  // bits per pixel.
  QImage Thumbnail;

  // OpenDialog1: the chosen .hdr file, or an empty string when cancelled.
  std::function<QString()> OpenDialog1;

  void FormShow();
  void SpinEditGEmitChange();
  void SpinEditGGatherChange();
  void SpinEditCEmitChange();
  void SpinEditCGatherChange();
  void SpinEditRefreshChange();
  void CheckBoxCasuticsClick();
  void EditSMBiasChange();
  void EditFGBiasChange();
  void EditScaleChange();
  void EditSampleChange();
  void CheckBoxHDRIClick();
  void ButtonHDRIClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int ThumbnailSize() const;
  void PaintThumbnail(const QImage& bitmap);
  void RefuseEnvironment(const QString& reason);

  TProgram& Program;
};
