#pragma once
// An integer spin edit that behaves like the settings dialogs expect: the
// value is the text's integer, or the minimum when the text is not one; a
// number outside the range stays as typed until the edit loses the focus,
// when it is brought into the range (and the text, so OnChange, changes).
// QSpinBox refuses out-of-range typing and keeps a value apart from its text,
// hence this small control of our own.

#include <QAbstractSpinBox>

#include <cstdint>
#include <functional>

class TSpinEdit : public QAbstractSpinBox {
 public:
  TSpinEdit(int32_t minValue, int32_t maxValue, int32_t increment, QWidget* parent = nullptr);

  int32_t MinValue() const { return MinValue_; }
  int32_t MaxValue() const { return MaxValue_; }
  int32_t Increment() const { return Increment_; }

  int32_t Value() const;
  // Brings the value into the range and shows it; the text changes (and
  // OnChange runs) only when it differs from the shown one.
  void SetValue(int32_t value);
  QString Text() const;
  void SetText(const QString& text);

  // Runs on every change of the text, typed or set.
  std::function<void()> OnChange;

  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;

 protected:
  StepEnabled stepEnabled() const override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int32_t Clamp(int64_t value) const;

  int32_t MinValue_, MaxValue_, Increment_;
};
