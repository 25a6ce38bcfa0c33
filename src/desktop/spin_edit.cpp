/*
 * A spin box whose text is its only value: Value parses it on each call, and typing, stepping and
 * SetValue all end in a text change that runs OnChange. Clamp is applied by SetValue, stepping and
 * loss of focus, not while typing.
 */
#include "desktop/spin_edit.h"

#include <QLineEdit>

#include <algorithm>

#include "desktop/form_support.h"

TSpinEdit::TSpinEdit(int32_t minValue, int32_t maxValue, int32_t increment, QWidget* parent)
    : QAbstractSpinBox(parent), MinValue_(minValue), MaxValue_(maxValue), Increment_(increment) {
  connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
    if (OnChange) OnChange();
  });
}

int32_t TSpinEdit::Value() const {
  return ParseIntText(Text()).value_or(MinValue_);
}

void TSpinEdit::SetValue(int32_t value) {
  SetText(QString::number(Clamp(value)));
}

QString TSpinEdit::Text() const {
  return lineEdit()->text();
}

void TSpinEdit::SetText(const QString& text) {
  if (lineEdit()->text() != text) lineEdit()->setText(text);
}

void TSpinEdit::stepBy(int steps) {
  // Added in 64 bits, so a step up from 2147483647 is clamped to the maximum instead of
  // overflowing.
  SetValue(Clamp(static_cast<int64_t>(Value()) + static_cast<int64_t>(steps) * Increment_));
}

// Digits with an optional sign, nothing else; the range is not checked while
// typing.
QValidator::State TSpinEdit::validate(QString& input, int&) const {
  for (qsizetype i = 0; i < input.size(); ++i) {
    QChar c = input[i];
    bool sign = i == 0 && (c == '-' || c == '+');
    if (!sign && (c < '0' || c > '9')) return QValidator::Invalid;
  }
  return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
  return StepUpEnabled | StepDownEnabled;
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
  // With a maximum of 100, a typed 250 becomes 100 here. An empty text reads as the minimum, which
  // is in range, so it stays empty.
  int32_t value = Value();
  if (Clamp(value) != value) SetValue(value);
  QAbstractSpinBox::focusOutEvent(event);
}

int32_t TSpinEdit::Clamp(int64_t value) const {
  return static_cast<int32_t>(std::clamp<int64_t>(value, MinValue_, MaxValue_));
}
