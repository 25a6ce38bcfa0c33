/*
 * Lets the user edit the camera position and look-at point held in the shared TProgram.
 * ShowSettings copies the program's values into the six edits, and ButtonSetClick is the only way
 * back: it writes to the program once all six texts parse and CheckCamera accepts the result.
 * Cancelling and closing go through ShowSettings too, so a half-edited or refused entry is gone
 * when the dialog is shown again.
 */
#include "desktop/camera_form.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <optional>
#include <string>

#include "desktop/form_support.h"
#include "session/program_state.h"
#include "trace/camera.h"

namespace {

// Designed sizes, before font scaling. The height is also passed to each ShowFormMessage call,
// which resizes the form from it.
constexpr int kClientWidth = 234, kClientHeight = 139;

// The X, Y, Z labels and edits of one group box.
void PlaceCoordinates(QGroupBox* box, QLabel*& lx, QLabel*& ly, QLabel*& lz, QLineEdit*& ex,
                      QLineEdit*& ey, QLineEdit*& ez) {
  lx = PlaceControl<QLabel>(box, 12, 20, 10, 13, QStringLiteral("X"));
  ly = PlaceControl<QLabel>(box, 12, 44, 10, 13, QStringLiteral("Y"));
  lz = PlaceControl<QLabel>(box, 12, 68, 10, 13, QStringLiteral("Z"));
  ex = PlaceControl<QLineEdit>(box, 28, 16, 73, 20);
  ey = PlaceControl<QLineEdit>(box, 28, 40, 73, 20);
  ez = PlaceControl<QLineEdit>(box, 28, 64, 73, 20);
}

}  // namespace

TFormCamera::TFormCamera(TProgram& program, QWidget* parent) : QWidget(parent), Program(program) {
  SetupDialogForm(this, QStringLiteral("Camera - Setting"), kClientWidth, kClientHeight);
  GroupBoxCPosition = PlaceControl<QGroupBox>(this, 4, 4, 109, 97, QStringLiteral("Position"));
  PlaceCoordinates(GroupBoxCPosition, Label1, Label2, Label3, EditPosX, EditPosY, EditPosZ);
  GroupBoxCLook = PlaceControl<QGroupBox>(this, 120, 4, 109, 97, QStringLiteral("Look"));
  PlaceCoordinates(GroupBoxCLook, Label4, Label5, Label6, EditLookX, EditLookY, EditLookZ);
  ButtonSet = PlaceControl<QPushButton>(this, 20, 108, 81, 25, QStringLiteral("Set"));
  ButtonCancel = PlaceControl<QPushButton>(this, 132, 108, 81, 25, QStringLiteral("Cancel"));
  LabelMessage = CreateMessageLine(this, kClientWidth, kClientHeight);
  connect(ButtonSet, &QPushButton::clicked, this, &TFormCamera::ButtonSetClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &TFormCamera::ButtonCancelClick);
  // Has to come after every control exists, because ShowSettings writes to all six edits and to
  // LabelMessage.
  FormCreate();
  CentreOnScreen(this);
}

void TFormCamera::FormCreate() {
  ShowSettings();
}

// A text that is not a number, or a camera that cannot be built from the six
// values, is refused: the settings keep their values and the dialog says why.
void TFormCamera::ButtonSetClick() {
  // The order here must match both names and the indexing of v below: 0 to 2 are the position, 3
  // to 5 the look-at point.
  const std::array<QLineEdit*, 6> edits{EditPosX,  EditPosY,  EditPosZ,
                                        EditLookX, EditLookY, EditLookZ};
  static const std::array<const char*, 6> names{"Position X", "Position Y", "Position Z",
                                                "Look X",     "Look Y",     "Look Z"};
  std::array<float, 6> v{};
  // Stops at the first text that does not parse, so the message names one field only.
  for (size_t i = 0; i < edits.size(); ++i) {
    std::optional<float> value = ParseFloatText(edits[i]->text());
    if (!value) {
      ShowFormMessage(this, LabelMessage, kClientHeight,
                      QStringLiteral("%1: \"%2\" is not a number")
                          .arg(QLatin1String(names[i]), edits[i]->text()));
      return;
    }
    v[i] = *value;
  }
  TVector position{v[0], v[1], v[2]}, lookAt{v[3], v[4], v[5]};
  std::string error;
  if (!CheckCamera(position, lookAt, error)) {
    ShowFormMessage(this, LabelMessage, kClientHeight, QString::fromStdString(error));
    return;
  }
  // Both points change together and only after the check of the pair, so the program never holds a
  // new position with an old look-at point.
  Program.CameraPos = position;
  Program.CameraLookAt = lookAt;
  // An empty message removes an earlier refusal and shrinks the form back.
  ShowFormMessage(this, LabelMessage, kClientHeight, QString());
}

void TFormCamera::ButtonCancelClick() {
  ShowSettings();
  hide();
}

void TFormCamera::FormClose() {
  ShowSettings();
}

void TFormCamera::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();  // hidden, not destroyed
}

void TFormCamera::ShowSettings() {
  EditPosX->setText(FormatFixed(Program.CameraPos.X, 3));
  EditPosY->setText(FormatFixed(Program.CameraPos.Y, 3));
  EditPosZ->setText(FormatFixed(Program.CameraPos.Z, 3));
  EditLookX->setText(FormatFixed(Program.CameraLookAt.X, 3));
  EditLookY->setText(FormatFixed(Program.CameraLookAt.Y, 3));
  EditLookZ->setText(FormatFixed(Program.CameraLookAt.Z, 3));
  ShowFormMessage(this, LabelMessage, kClientHeight, QString());
}
