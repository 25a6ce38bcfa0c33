#pragma once
// TFormCamera, "Camera - Setting": the camera position and look-at point.
// Modeless; Set applies the six edits, Cancel and closing show the current
// settings again.

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct TProgram;

class TFormCamera : public QWidget {
 public:
  explicit TFormCamera(TProgram& program, QWidget* parent = nullptr);

  QGroupBox* GroupBoxCPosition;
  QLabel *Label1, *Label2, *Label3;
  QLineEdit *EditPosX, *EditPosY, *EditPosZ;
  QGroupBox* GroupBoxCLook;
  QLabel *Label4, *Label5, *Label6;
  QLineEdit *EditLookX, *EditLookY, *EditLookZ;
  QPushButton* ButtonSet;
  QPushButton* ButtonCancel;
  // Why the last Set was refused; hidden while there is nothing to say.
  QLabel* LabelMessage;

  void FormCreate();
  void ButtonSetClick();
  void ButtonCancelClick();
  void FormClose();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowSettings();

  TProgram& Program;
};
