// Every text of both dialogs and of the main window's menu bar fits its
// control whole, descenders included, under a small and a large UI font: the
// designed layout grows with the font.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <string>

#include "desktop/camera_form.h"
#include "desktop/form_support.h"
#include "desktop/main_form.h"
#include "desktop/rendering_form.h"
#include "desktop/spin_edit.h"
#include "session/program_state.h"

namespace {

// The room a control gives its text, and the text (the widest it shows).
struct TextRoom {
  QRect room;
  QString text;
};

QString WidestItem(const QComboBox* combo) {
  QString widest;
  for (int i = 0; i < combo->count(); ++i)
    if (combo->fontMetrics().horizontalAdvance(combo->itemText(i)) >
        combo->fontMetrics().horizontalAdvance(widest))
      widest = combo->itemText(i);
  return widest;
}

// Nothing for a control without a text of its own.
std::optional<TextRoom> RoomOf(QWidget* w) {
  QStyle* style = w->style();
  if (auto* box = qobject_cast<QCheckBox*>(w)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return TextRoom{style->subElementRect(QStyle::SE_CheckBoxContents, &option, box), box->text()};
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    QStyleOptionButton option;
    option.initFrom(button);
    int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) / 2 +
                 style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    return TextRoom{button->rect().adjusted(margin, margin, -margin, -margin), button->text()};
  }
  if (auto* box = qobject_cast<QGroupBox*>(w)) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = box->alignment();
    QRect label =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    return TextRoom{label.intersected(box->rect()), box->title()};
  }
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    return TextRoom{
        style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo),
        WidestItem(combo)};
  }
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    // A spin edit's own edit: the widest value is its maximum.
    QString text = edit->text();
    if (auto* spin = dynamic_cast<TSpinEdit*>(edit->parentWidget()))
      text = QString::number(spin->MaxValue());
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    QRect contents = style->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    // QLineEdit keeps two pixels on each side of its text.
    return TextRoom{contents.adjusted(2, 0, -2, 0), text};
  }
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->text().isEmpty()) return std::nullopt;  // the thumbnail, a silent message line
    return TextRoom{label->contentsRect(), label->text()};
  }
  return std::nullopt;
}

// Every control with a text under the form: its whole text fits.
int ExpectTextsFit(QWidget* form) {
  int checked = 0;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    std::optional<TextRoom> r = RoomOf(w);
    if (!r) continue;
    QFontMetrics metrics(w->font());
    QString text = r->text;
    text.remove('&');
    SCOPED_TRACE(w->metaObject()->className() + std::string(" \"") + text.toStdString() + "\"");
    EXPECT_LE(metrics.horizontalAdvance(text), r->room.width());
    EXPECT_LE(metrics.height(), r->room.height());
    // Inside its parent, so that nothing cuts the control itself.
    if (w->parentWidget() && !qobject_cast<QAbstractSpinBox*>(w->parentWidget())) {
      EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()));
    }
    ++checked;
  }
  return checked;
}

class DialogFonts : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    saved_ = QApplication::font();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(GetParam());
    QApplication::setFont(font);
    InitProgram(program_, 64, 64);
  }
  void TearDown() override { QApplication::setFont(saved_); }

  QFont saved_;
  TProgram program_;
};

TEST_P(DialogFonts, EveryTextFitsItsControl) {
  TFormCamera camera(program_);
  TFormRendering rendering(program_);
  // Shown, so that the spin edits have placed their own edits.
  camera.show();
  rendering.show();
  double scale = FormScale(rendering.font());
  EXPECT_GT(scale, 1.0);  // DejaVu Sans is wider than the design font
  EXPECT_EQ(camera.size(), QSize(Scaled(234, scale), Scaled(139, scale)));
  EXPECT_EQ(rendering.size(), QSize(Scaled(387, scale), Scaled(350, scale)));
  EXPECT_EQ(rendering.GroupBox3->geometry(),
            QRect(Scaled(212, scale), Scaled(176, scale), Scaled(169, scale), Scaled(69, scale)));
  EXPECT_EQ(rendering.Thumbnail.size(), QSize(Scaled(165, scale), Scaled(165, scale)));
  EXPECT_EQ(rendering.ImageHDRI->size(), rendering.Thumbnail.size());
  // 6 labels, 6 edits, 2 captions and 2 buttons; 11 labels, 2 check boxes, a
  // button, 4 captions, 9 edits (5 in spin edits) and 2 drop-down lists.
  EXPECT_EQ(ExpectTextsFit(&camera), 16);
  EXPECT_EQ(ExpectTextsFit(&rendering), 29);
}

TEST_P(DialogFonts, EveryMenuTitleFitsTheMenuBar) {
  TFormMain form(512, 512, false);
  QMenuBar* bar = form.menuBar();
  bar->adjustSize();
  QFontMetrics metrics(bar->font());
  for (QAction* menu : bar->actions()) {
    QString title = menu->text();
    title.remove('&');
    SCOPED_TRACE(title.toStdString());
    QRect place = bar->actionGeometry(menu);
    EXPECT_TRUE(bar->rect().contains(place));  // not pushed out of the bar
    EXPECT_LE(metrics.horizontalAdvance(title), place.width());
    EXPECT_LE(metrics.height(), place.height());
  }
  EXPECT_EQ(form.View->size(), QSize(512, 512));  // the client area keeps its pixels
}

// 9 and 14 points at 96 DPI.
INSTANTIATE_TEST_SUITE_P(SmallAndLarge, DialogFonts, testing::Values(12, 19));

}  // namespace
