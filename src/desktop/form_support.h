#pragma once
// What the settings dialogs share: the number texts (fixed notation with a
// period as the separator whatever the locale, and strict reading back), the
// look of the forms and their message line.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <utility>

// Fixed notation with `decimals` decimals after rounding to 7 significant
// digits (a value that needs more integer digits than that is written in
// exponent form). A result that rounds to zero carries no minus sign.
QString FormatFixed(double value, int decimals);

// The whole text as a finite single-precision number (surrounding blanks
// allowed); nothing for an empty, partial or out-of-range text.
std::optional<float> ParseFloatText(const QString& text);

// The whole text as a 32-bit decimal integer; nothing otherwise.
std::optional<int32_t> ParseIntText(const QString& text);

class QFont;
class QLabel;

// The forms were laid out in pixels for a 9-point UI font at 96 DPI, whose
// letters are 6 pixels wide on average and 12 high. Under the running font
// every place and size grows by the larger of the two ratios of its metrics
// to those, the way the original toolkit scales a form for the system font.
// Never below 1: check boxes and frames do not shrink with a smaller font.
double FormScale(const QFont& font);

// A designed length in pixels under the scale, rounded.
int Scaled(int designPixels, double scale);

// A control of the given kind at its designed place and size within its
// parent, scaled for the parent's font.
template <typename T, typename... Args>
T* PlaceControl(QWidget* parent, int left, int top, int width, int height, Args&&... args);

// A fixed single-border window with only the close box, the running UI font,
// and the designed client size scaled for it.
void SetupDialogForm(QWidget* form, const QString& caption, int clientWidth, int clientHeight);

// Shows the message on a line below the form's controls, growing the form to
// make room; an empty message removes the line and gives the form back its
// client size. Sizes here are the designed ones, as SetupDialogForm takes them.
void ShowFormMessage(QWidget* form, QLabel* line, int clientHeight, const QString& message);

// Moves the window so that its frame sits in the middle of its screen.
void CentreOnScreen(QWidget* window);

// A label for ShowFormMessage, hidden until there is a message.
QLabel* CreateMessageLine(QWidget* form, int clientWidth, int clientHeight);

template <typename T, typename... Args>
T* PlaceControl(QWidget* parent, int left, int top, int width, int height, Args&&... args) {
  T* control = new T(std::forward<Args>(args)..., parent);
  double scale = FormScale(parent->font());
  control->setGeometry(Scaled(left, scale), Scaled(top, scale), Scaled(width, scale),
                       Scaled(height, scale));
  return control;
}
