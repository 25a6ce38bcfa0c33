/*
 * Turns numbers into dialog text and back, and sizes the settings dialogs for the running font.
 * Callers pass designed pixels, and each function here applies FormScale itself, so an already
 * scaled length must not be passed in. The message line is placed just below the designed client
 * area and becomes visible when ShowFormMessage makes the form taller.
 */
#include "desktop/form_support.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>

QString FormatFixed(double value, int decimals) {
  // Round to 7 significant digits first, so that a float shows no noise digits.
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.6e", value);
  // For example 123456.789 becomes 1.234568e+05, so three decimals give "123456.800".
  double rounded = std::strtod(digits, nullptr);
  // Tests the rounded value, so 9999999.6 already takes the exponent form, as "1.000000E+07".
  if (std::fabs(rounded) >= 1e7) return QString::fromLatin1(digits).toUpper();
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
  QString result = QString::fromLatin1(text);
  // With three decimals -0.0004 prints as "-0.000"; the sign is dropped to give "0.000".
  if (result.startsWith('-') && std::strtod(text, nullptr) == 0.0) result.remove(0, 1);
  return result;
}

std::optional<float> ParseFloatText(const QString& text) {
  bool ok = false;
  float value = text.trimmed().toFloat(&ok);  // C locale: the period is the separator
  // toFloat accepts "inf" and "nan" as numbers, hence the separate test for a finite value.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int32_t> ParseIntText(const QString& text) {
  bool ok = false;
  int value = text.trimmed().toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

namespace {
constexpr int kMessageHeight = 36;
constexpr double kDesignAverageWidth = 6.0, kDesignHeight = 12.0;
}  // namespace

double FormScale(const QFont& font) {
  // The average of the 52 letters, as dialog units measure a font.
  static const QString letters =
      QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  QFontMetricsF metrics(font);
  double average = metrics.horizontalAdvance(letters) / letters.size();
  // A font averaging 9 pixels wide and 15 high gives the ratios 1.5 and 1.25, so the scale is 1.5.
  return std::max({1.0, average / kDesignAverageWidth, metrics.height() / kDesignHeight});
}

int Scaled(int designPixels, double scale) {
  return static_cast<int>(std::lround(designPixels * scale));
}

void SetupDialogForm(QWidget* form, const QString& caption, int clientWidth, int clientHeight) {
  form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  form->setWindowTitle(caption);
  double scale = FormScale(form->font());
  form->setFixedSize(Scaled(clientWidth, scale), Scaled(clientHeight, scale));
}

QLabel* CreateMessageLine(QWidget* form, int clientWidth, int clientHeight) {
  auto* line = PlaceControl<QLabel>(form, 4, clientHeight, clientWidth - 8, kMessageHeight - 4);
  line->setWordWrap(true);
  line->setStyleSheet(QStringLiteral("color: #b00000"));
  line->hide();
  return line;
}

void ShowFormMessage(QWidget* form, QLabel* line, int clientHeight, const QString& message) {
  line->setText(message);
  line->setVisible(!message.isEmpty());
  // The extra height is added in designed pixels and scaled with the rest: 139 + 36 = 175, which
  // is 263 at scale 1.5. The width is already scaled and is kept as it is.
  int height = message.isEmpty() ? clientHeight : clientHeight + kMessageHeight;
  form->setFixedSize(form->width(), Scaled(height, FormScale(form->font())));
}

void CentreOnScreen(QWidget* window) {
  QScreen* screen = window->screen();
  if (!screen) return;
  // The frame includes the title bar and borders, and move() positions that frame, so its top-left
  // corner can be used directly.
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}
