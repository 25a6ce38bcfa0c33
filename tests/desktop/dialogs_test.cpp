/*
 * Tests the camera and rendering dialogs against the settings they edit, and the number formatting
 * used for texts such as theirs. A fixture holds one TProgram, InitProgram fills it, and the test
 * builds a form over it; from then on the test changes the controls and reads the program, or
 * changes the program and reads the controls. The rendering tests call FormShow or show() when
 * they need the settings copied into the controls, because building that form leaves its design
 * values in place. The file dialog is replaced by a lambda in OpenDialog1, and picture files go to
 * temporary directories.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/camera_form.h"
#include "desktop/form_support.h"
#include "session/program_state.h"
#include "desktop/rendering_form.h"
#include "desktop/spin_edit.h"

namespace {

// rect is relative to the control's parent, as geometry() reports it, so controls in different
// group boxes may have the same rect: EditPosZ and EditLookZ both sit at (28, 64).
struct Place {
  QWidget* control;
  QRect rect;
  QString text;  // caption, or empty for edits
};

// QCheckBox and QPushButton are both QAbstractButtons, so one cast serves them. Line edits and
// combo boxes fall through to a null QString, which Qt compares equal to the empty text in the
// tables.
QString Caption(QWidget* w) {
  if (auto* b = qobject_cast<QGroupBox*>(w)) return b->title();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return QString();
}

void ExpectPlaces(const std::vector<Place>& places) {
  for (const Place& p : places) {
    // The trace names the control at fault, since the checks below are shared by the whole table.
    // EXPECT instead of ASSERT lets one run report all misplaced controls.
    SCOPED_TRACE(p.text.toStdString() + " at " + std::to_string(p.rect.x()) + "," +
                 std::to_string(p.rect.y()));
    EXPECT_EQ(p.control->geometry(), p.rect);
    EXPECT_EQ(Caption(p.control), p.text);
  }
}

// Delivers the event directly and before returning, so the test needs no active window and no real
// keyboard focus. sendEvent does not take ownership, which lets the event live on the stack.
void FocusOut(QWidget* w) {
  QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(w, &event);
}

// gtest builds a new fixture for each test, so a setting changed in one cannot reach the next. The
// forms are locals of the test body and are destroyed before program, which they work on.
class CameraFormTest : public testing::Test {
 protected:
  void SetUp() override { InitProgram(program, 64, 64); }
  TProgram program;
};

class RenderingFormTest : public testing::Test {
 protected:
  void SetUp() override { InitProgram(program, 64, 64); }
  TProgram program;
};

TEST_F(CameraFormTest, ControlsSitAtTheirPlaces) {
  TFormCamera form(program);
  EXPECT_EQ(form.windowTitle(), "Camera - Setting");
  EXPECT_EQ(form.size(), QSize(234, 139));
  // Equal minimum and maximum sizes keep the user from resizing the window.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  ExpectPlaces({{form.GroupBoxCPosition, {4, 4, 109, 97}, "Position"},
                {form.GroupBoxCLook, {120, 4, 109, 97}, "Look"},
                {form.EditPosX, {28, 16, 73, 20}, ""},
                {form.EditPosY, {28, 40, 73, 20}, ""},
                {form.EditPosZ, {28, 64, 73, 20}, ""},
                {form.EditLookZ, {28, 64, 73, 20}, ""},
                {form.ButtonSet, {20, 108, 81, 25}, "Set"},
                {form.ButtonCancel, {132, 108, 81, 25}, "Cancel"}});
  EXPECT_EQ(form.Label4->parent(), form.GroupBoxCLook);
  EXPECT_EQ(form.Label6->text(), "Z");
  EXPECT_EQ(form.Label2->pos(), QPoint(12, 44));
}

// The camera form shows the settings as soon as it is built, without a show(); the spin edits of
// the rendering form need FormShow for that.
TEST_F(CameraFormTest, ShowsTheSettingsWithThreeDecimals) {
  TFormCamera form(program);
  EXPECT_EQ(form.EditPosX->text(), "0.000");
  EXPECT_EQ(form.EditPosZ->text(), "-13.000");
  EXPECT_EQ(form.EditLookY->text(), "0.000");
}

TEST_F(CameraFormTest, SetAppliesTheTypedValuesAndKeepsPhotons) {
  TFormCamera form(program);
  // Raised first, because a flag that was false from the start could not show that Set keeps it.
  program.PhotonsReady = true;
  form.EditPosX->setText("1.5");
  form.EditLookZ->setText("-2");
  form.ButtonSet->click();
  EXPECT_FLOAT_EQ(program.CameraPos.X, 1.5f);
  // EditPosZ was not touched and still reads "-13.000", so Set must leave this coordinate at -13.
  EXPECT_FLOAT_EQ(program.CameraPos.Z, -13.0f);
  EXPECT_FLOAT_EQ(program.CameraLookAt.Z, -2.0f);
  EXPECT_TRUE(program.PhotonsReady);
  EXPECT_EQ(form.EditPosX->text(), "1.5");  // the typed text stays
  EXPECT_TRUE(form.LabelMessage->isHidden());
}

// Set takes all the values or none: the cases with an unreadable posZ carry a good lookX of 0.25,
// and CameraLookAt.X must still be 0 afterwards.
TEST_F(CameraFormTest, SetRefusesWhatGivesNoCamera) {
  struct Case {
    const char* posZ;
    const char* lookX;
    const char* says;
  };
  // With posZ 0 the position falls on the look-at point, which leaves no viewing direction. "1e39"
  // is well formed but above the largest float, about 3.4e38, and counts as no number.
  for (Case c : {Case{"0", "0", "same"}, Case{"abc", "0.25", "not a number"},
                 Case{"", "0.25", "not a number"}, Case{"1e39", "0.25", "not a number"}}) {
    SCOPED_TRACE(c.posZ);
    TFormCamera form(program);
    form.EditPosZ->setText(c.posZ);
    form.EditLookX->setText(c.lookX);
    form.ButtonSet->click();
    EXPECT_FLOAT_EQ(program.CameraPos.Z, -13.0f);
    EXPECT_FLOAT_EQ(program.CameraLookAt.X, 0.0f);
    EXPECT_FALSE(form.LabelMessage->isHidden());
    EXPECT_TRUE(form.LabelMessage->text().contains(c.says))
        << form.LabelMessage->text().toStdString();
    EXPECT_GT(form.height(), 139);  // room for the message
    // Cancel also takes the message's room away again, so the window returns to its design height.
    form.ButtonCancel->click();
    EXPECT_EQ(form.height(), 139);
  }
}

TEST_F(CameraFormTest, CancelAndCloseShowTheSettingsAgain) {
  TFormCamera form(program);
  form.show();
  form.EditPosX->setText("7");
  form.EditLookY->setText("3");
  form.ButtonCancel->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FLOAT_EQ(program.CameraPos.X, 0.0f);
  EXPECT_FLOAT_EQ(program.CameraLookAt.Y, 0.0f);
  EXPECT_EQ(form.EditPosX->text(), "0.000");
  EXPECT_EQ(form.EditLookY->text(), "0.000");

  // Closing the window must discard the typed text as Cancel does; otherwise the next showing
  // would offer values that were not applied.
  form.show();
  form.EditPosY->setText("9");
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.EditPosY->text(), "0.000");
}

TEST_F(RenderingFormTest, ControlsSitAtTheirPlacesInTheirDesignStates) {
  TFormRendering form(program);
  EXPECT_EQ(form.windowTitle(), "Rendering - Setting");
  EXPECT_EQ(form.size(), QSize(387, 350));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  ExpectPlaces({{form.GroupBox1, {212, 4, 169, 165}, "Photon Mapping"},
                {form.SpinEditGEmit, {76, 16, 81, 21}, ""},
                {form.SpinEditGGather, {76, 41, 81, 21}, ""},
                {form.CheckBoxCasutics, {12, 68, 105, 17}, "Caustics"},
                {form.SpinEditCEmit, {76, 88, 81, 21}, ""},
                {form.SpinEditCGather, {76, 112, 81, 21}, ""},
                {form.LabelRefresh, {12, 140, 60, 13}, "Refresh"},
                {form.SpinEditRefresh, {76, 136, 81, 21}, ""},
                {form.GroupBox3, {212, 176, 169, 69}, "Shadow Mapping"},
                {form.ComboBoxSMBuf, {76, 16, 81, 20}, ""},
                {form.EditSMBias, {76, 41, 81, 20}, ""},
                {form.GroupBox2, {212, 252, 169, 69}, "Final Gathering"},
                {form.ComboBoxFGBuf, {76, 16, 81, 20}, ""},
                {form.EditFGBias, {76, 41, 81, 20}, ""},
                {form.GroupBox4, {8, 4, 197, 317}, "Lighting Environment"},
                {form.CheckBoxHDRI, {16, 16, 133, 21}, "Image Based Lighting"},
                {form.ImageHDRI, {16, 44, 165, 165}, ""},
                {form.ButtonHDRI, {36, 220, 121, 33}, QString::fromUtf8("Load HDR \uFF29mage")},
                {form.EditScale, {116, 264, 73, 20}, ""},
                {form.EditSample, {124, 293, 73, 20}, ""}});
  // EditSample is a child of the form, though its rect lies within the area of GroupBox4, which
  // covers x 8 to 204 and y 4 to 320. Its coordinates therefore count from the form's corner.
  EXPECT_EQ(form.EditSample->parent(), &form);
  EXPECT_EQ(form.LabelCGather->pos(), QPoint(12, 116));
  EXPECT_EQ(form.LabelScale->text(), "Scaling Factor");
  EXPECT_EQ(form.Label1->text(), "Batch Mode Sample");

  for (QWidget* w : std::initializer_list<QWidget*>{
           form.CheckBoxCasutics, form.LabelCEmit, form.LabelCGather, form.SpinEditCEmit,
           form.SpinEditCGather, form.LabelSMBuf, form.ComboBoxSMBuf, form.LabelFGBuf,
           form.ComboBoxFGBuf, form.ButtonHDRI})
    EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
  // The bias label stays enabled although the buffer label and combo box above it are disabled.
  EXPECT_TRUE(form.LabelSMBias->isEnabled());
  for (QComboBox* combo : {form.ComboBoxSMBuf, form.ComboBoxFGBuf}) {
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "256");
    EXPECT_EQ(combo->itemText(2), "1024");
    EXPECT_EQ(combo->currentText(), "512");
  }
  EXPECT_FALSE(form.CheckBoxHDRI->isChecked());
  EXPECT_EQ(form.Thumbnail.size(), QSize(165, 165));
  EXPECT_EQ(form.Thumbnail.pixel(80, 80), qRgb(0, 0, 0));

  struct Range {
    TSpinEdit* spin;
    int32_t min, max, step, design;
  };
  // design is the value a control holds before any showing, and it may differ from the program's
  // setting: SpinEditGEmit starts at 100000 while GEmit is 200000. If building the form ran the
  // change handlers, 100000 would overwrite the setting, and the checks after the loop would catch
  // it.
  for (Range r : {Range{form.SpinEditGEmit, 1000, 10000000, 1000, 100000},
                  Range{form.SpinEditGGather, 50, 10000, 50, 250},
                  Range{form.SpinEditCEmit, 1000, 10000000, 1000, 100000},
                  Range{form.SpinEditCGather, 50, 10000, 50, 500},
                  Range{form.SpinEditRefresh, 0, 100000, 1, 0}}) {
    EXPECT_EQ(r.spin->MinValue(), r.min);
    EXPECT_EQ(r.spin->MaxValue(), r.max);
    EXPECT_EQ(r.spin->Increment(), r.step);
    EXPECT_EQ(r.spin->Value(), r.design);
  }
  // Creating the form changes no setting.
  EXPECT_EQ(program.GEmit, 200000);
  EXPECT_EQ(program.CGather, 300);
}

// FormShow writes the settings into the controls, and a control whose content changes runs its
// handler, which stores the shown value in the program. A setting is therefore rounded to what its
// edit displays: 0.0031234 becomes "0.00312" and then 0.00312, and 1.256 becomes "1.26" and then
// 1.26.
TEST_F(RenderingFormTest, FirstShowingStoresTheShownValuesBack) {
  TFormRendering form(program);
  program.SMBias = 0.0031234f;
  program.Scale = 1.256f;
  program.PhotonsReady = true;
  form.FormShow();
  EXPECT_EQ(form.SpinEditGEmit->Text(), "200000");
  EXPECT_EQ(form.SpinEditCGather->Text(), "300");
  EXPECT_EQ(form.EditSMBias->text(), "0.00312");
  EXPECT_EQ(form.EditFGBias->text(), "0.00010");
  EXPECT_EQ(form.EditScale->text(), "1.26");
  EXPECT_EQ(form.EditSample->text(), "2000");
  EXPECT_FLOAT_EQ(program.SMBias, 0.00312f);
  EXPECT_FLOAT_EQ(program.Scale, 1.26f);
  EXPECT_FLOAT_EQ(program.FGBias, 0.0001f);
  EXPECT_FALSE(program.PhotonsReady);  // the spin edits' design values differed
}

// The refreshed maps begin anew from the scene's own at each Run: the
// photons made stay valid.
TEST_F(RenderingFormTest, RefreshSpinEditSetsTheTicksBetweenMapsAndKeepsThePhotons) {
  TFormRendering form(program);
  program.PhotonRefresh = 8;
  form.FormShow();
  EXPECT_EQ(form.SpinEditRefresh->Text(), "8");
  // Raised after FormShow, since filling the spin edits for the first time clears it.
  program.PhotonsReady = true;
  // Cleared first, or the typed digits would join the 8 already there.
  form.SpinEditRefresh->SetText("");
  QTest::keyClicks(form.SpinEditRefresh, "25");
  EXPECT_EQ(program.PhotonRefresh, 25);
  EXPECT_TRUE(program.PhotonsReady);
}

// A handler runs on a changed text, not on a showing as such. At the second show() 0.0030001 is
// formatted as "0.00300" and 1.001 as "1.00", the texts already in the edits, so nothing is stored
// back and the finer values survive.
TEST_F(RenderingFormTest, SecondUnchangedShowingRunsNoHandler) {
  TFormRendering form(program);
  form.show();
  form.hide();
  program.PhotonsReady = true;
  program.SMBias = 0.0030001f;  // shows as the same text
  program.Scale = 1.001f;
  form.show();
  EXPECT_TRUE(program.PhotonsReady);
  EXPECT_FLOAT_EQ(program.SMBias, 0.0030001f);
  EXPECT_FLOAT_EQ(program.Scale, 1.001f);
  form.hide();
}

// The range is enforced on leaving the field and not while typing: on the way to 1500 the text
// passes through 1 and 15, both below the minimum of 1000, and clamping at each key would spoil
// the entry.
TEST_F(RenderingFormTest, SpinEditsUseTypedNumbersAndClampOnLeaving) {
  TFormRendering form(program);
  form.FormShow();
  TSpinEdit* spin = form.SpinEditGEmit;
  spin->SetText("");
  QTest::keyClicks(spin, "5");
  EXPECT_EQ(spin->Text(), "5");
  EXPECT_EQ(program.GEmit, 5);  // out of range, used while typing
  program.PhotonsReady = true;
  FocusOut(spin);
  EXPECT_EQ(spin->Text(), "1000");
  EXPECT_EQ(program.GEmit, 1000);
  EXPECT_FALSE(program.PhotonsReady);  // the handler ran again

  spin->SetText("");
  EXPECT_EQ(program.GEmit, 1000);  // minimum for a text that is no number
  FocusOut(spin);
  EXPECT_EQ(spin->Text(), "");  // already in range: left as it is

  // SetText skips the clamp just as typing does: 20000 is in use until the focus leaves, and then
  // 10000 replaces it.
  form.SpinEditGGather->SetText("20000");
  EXPECT_EQ(program.GGather, 20000);
  FocusOut(form.SpinEditGGather);
  EXPECT_EQ(program.GGather, 10000);

  form.SpinEditGGather->SetText("-7");
  FocusOut(form.SpinEditGGather);
  EXPECT_EQ(program.GGather, 50);

  form.SpinEditGGather->SetText("99999999999");  // beyond 32 bits: not an integer
  EXPECT_EQ(program.GGather, 50);

  QTest::keyClicks(form.SpinEditGGather, "x.");
  EXPECT_EQ(form.SpinEditGGather->Text(), "99999999999");  // letters are refused
}

// SetValue and the arrows clamp at once, unlike typed text. From 9990 a step of 50 would reach
// 10040 and stops at 10000; from 60 a step down would reach 10 and stops at 50.
TEST_F(RenderingFormTest, ArrowsStepWithinTheRange) {
  TFormRendering form(program);
  form.FormShow();
  form.SpinEditGGather->stepBy(1);
  EXPECT_EQ(program.GGather, 250);
  form.SpinEditGGather->SetValue(9990);
  form.SpinEditGGather->stepBy(1);
  EXPECT_EQ(program.GGather, 10000);
  form.SpinEditGGather->SetValue(60);
  form.SpinEditGGather->stepBy(-1);
  EXPECT_EQ(program.GGather, 50);
  form.SpinEditGEmit->SetValue(50000000);
  EXPECT_EQ(form.SpinEditGEmit->Text(), "10000000");
}

TEST_F(RenderingFormTest, EditsKeepTheSettingForTextsThatAreNoNumbers) {
  TFormRendering form(program);
  form.FormShow();
  program.PhotonsReady = true;
  form.EditScale->setText("2.5");
  EXPECT_FLOAT_EQ(program.Scale, 2.5f);
  // The bad texts follow one another, so what survives is the last good value, 2.5 for Scale.
  // "1,5" is refused because a comma is no decimal point here, "nan" and "inf" because a setting
  // must be finite, and "1e40" because it exceeds the float range.
  for (const char* bad : {"", "-", "abc", "1,5", "2.5x", "nan", "inf", "1e40"}) {
    SCOPED_TRACE(bad);
    form.EditScale->setText(bad);
    form.EditFGBias->setText(bad);
    EXPECT_FLOAT_EQ(program.Scale, 2.5f);
    EXPECT_FLOAT_EQ(program.FGBias, 0.0001f);
  }
  // Spaces around a number are accepted, in contrast to the trailing x of "2.5x".
  form.EditSMBias->setText(" 0.01 ");
  EXPECT_FLOAT_EQ(program.SMBias, 0.01f);
  form.EditSample->setText("400");
  EXPECT_EQ(program.BatchSamples, 400);
  // The sample count must be a whole number, so "1.5" is refused. 9999999999 is above 2147483647,
  // the largest signed 32-bit value.
  for (const char* bad : {"", "12x", "1.5", "9999999999"}) {
    form.EditSample->setText(bad);
    EXPECT_EQ(program.BatchSamples, 400) << bad;
  }
  EXPECT_TRUE(program.PhotonsReady);  // none of these edits touches the photons
}

TEST_F(RenderingFormTest, CausticsBoxSwitchesItsControls) {
  TFormRendering form(program);
  program.PhotonsReady = true;
  // setChecked works although the form starts with this box disabled; click() would do nothing on
  // it.
  form.CheckBoxCasutics->setChecked(true);
  EXPECT_TRUE(program.Scene.UseCaustics);
  EXPECT_TRUE(form.SpinEditCEmit->isEnabled());
  EXPECT_TRUE(form.LabelCGather->isEnabled());
  EXPECT_FALSE(program.PhotonsReady);
  form.CheckBoxCasutics->setChecked(false);
  EXPECT_FALSE(program.Scene.UseCaustics);
  EXPECT_FALSE(form.SpinEditCGather->isEnabled());
}

// A Radiance picture of literal runs whose pixel (x, y) has red x + 1 and
// green y + 1 (in 1/256 steps), so that a thumbnail pixel names its source.
std::string WriteHdr(const QString& dir, int w, int h) {
  std::string path = (dir + "/probe.hdr").toStdString();
  std::ofstream out(path, std::ios::binary);
  // "-Y" before the height and "+X" before the width mean rows from top to bottom and pixels from
  // left to right, so y = 0 is the top row.
  out << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " << h << " +X " << w << "\n";
  for (int y = 0; y < h; ++y) {
    // A run-length coded scanline opens with 2, 2 and the width as two bytes, high byte first: a
    // width of 40 gives 0 and 40. The four channels then follow one after another, not pixel by
    // pixel.
    out << char(2) << char(2) << char(w >> 8) << char(w & 255);
    for (int c = 0; c < 4; ++c)
      for (int x0 = 0; x0 < w; x0 += 128) {
        // A count up to 128 announces that many literal bytes, while a greater one would mean a
        // repeated byte, so the row is cut into blocks. A width of 40 needs one block; 300 would
        // need 128, 128 and 44.
        int n = std::min(128, w - x0);
        out << char(n);
        // Channel 3 is the shared exponent, and 128 there scales a mantissa m to m/256. x + 1 and
        // y + 1 must fit in a byte, so the colours identify their pixel for at most 255 columns
        // and rows.
        for (int x = x0; x < x0 + n; ++x)
          out << char(c == 0 ? x + 1 : c == 1 ? y + 1 : c == 2 ? 0 : 128);
      }
  }
  // out is flushed and closed as the function returns, so the caller gets a complete file.
  return path;
}

TEST_F(RenderingFormTest, CancellingTheImageDialogSwitchesLightingOff) {
  TFormRendering form(program);
  int asked = 0;
  // An empty name stands for a cancelled dialog. The lambda also keeps a real dialog, which would
  // wait for a user, out of the test.
  form.OpenDialog1 = [&] {
    ++asked;
    return QString();
  };
  program.PhotonsReady = true;
  form.CheckBoxHDRI->setChecked(true);
  EXPECT_EQ(asked, 1);  // checking the box opens the dialog
  // Without a picture the form takes the check mark back itself. It shows no message, as
  // cancelling is not an error.
  EXPECT_FALSE(form.CheckBoxHDRI->isChecked());
  EXPECT_FALSE(form.ButtonHDRI->isEnabled());
  EXPECT_FALSE(program.Scene.UseIBL);
  EXPECT_FALSE(program.PhotonsReady);
  EXPECT_EQ(form.Thumbnail.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_TRUE(form.LabelMessage->isHidden());
}

TEST_F(RenderingFormTest, LoadedImageFillsTheThumbnailStretched) {
  QTemporaryDir dir;
  // The width and height differ from each other and from the thumbnail's 165, so swapped axes or a
  // missing stretch would show.
  std::string path = WriteHdr(dir.path(), 40, 10);
  TFormRendering form(program);
  form.OpenDialog1 = [&] { return QString::fromStdString(path); };
  program.PhotonsReady = true;
  form.CheckBoxHDRI->setChecked(true);
  // ASSERT, because the checks below depend on a loaded picture; on failure the form's own message
  // tells why it was refused.
  ASSERT_TRUE(form.CheckBoxHDRI->isChecked()) << form.LabelMessage->text().toStdString();
  EXPECT_TRUE(form.ButtonHDRI->isEnabled());
  EXPECT_TRUE(program.Scene.UseIBL);
  EXPECT_FALSE(program.PhotonsReady);
  EXPECT_EQ(program.Scene.EnvImage.Width, 40);
  EXPECT_GT(program.Scene.EnvMaxLum, 0.0f);
  // Thumbnail pixel (x, y) shows environment pixel (Trunc(x/165*40), Trunc(y/165*10)):
  // its red and green order like the source's column and row.
  auto source = [&](int tx, int ty) {
    QRgb p = form.Thumbnail.pixel(tx, ty);
    return std::array<int, 2>{qRed(p), qGreen(p)};
  };
  // x = 4 gives 4/165*40 = 0.97 and x = 5 gives 1.21, so column 1 begins at 5. y = 16 gives 0.97
  // and y = 17 gives 1.03, so row 1 begins at 17. Colours are compared with each other and not
  // with fixed numbers, which keeps the test independent of how brightness is converted for
  // display.
  EXPECT_EQ(source(0, 0), source(4, 16));   // both column 0, row 0
  EXPECT_NE(source(0, 0), source(5, 0));    // column 1
  EXPECT_NE(source(0, 16), source(0, 17));  // row 0 to row 1
  EXPECT_LT(source(0, 0)[0], source(164, 0)[0]);
  EXPECT_LT(source(0, 0)[1], source(0, 164)[1]);

  // Switching lighting off paints the thumbnail black.
  program.PhotonsReady = true;
  // Loading had already cleared PhotonsReady, so it was raised again to show that switching off
  // clears it too.
  form.CheckBoxHDRI->setChecked(false);
  EXPECT_FALSE(program.Scene.UseIBL);
  EXPECT_FALSE(program.PhotonsReady);
  EXPECT_EQ(form.Thumbnail.pixel(164, 164), qRgb(0, 0, 0));
}

TEST_F(RenderingFormTest, RefusedImageLeavesLightingOffAndSaysWhy) {
  QTemporaryDir dir;
  std::string path = (dir.path() + "/broken.hdr").toStdString();
  // The temporary stream is destroyed at the end of this statement, so the file is complete before
  // the form opens it.
  std::ofstream(path) << "not a picture";
  TFormRendering form(program);
  form.OpenDialog1 = [&] { return QString::fromStdString(path); };
  form.CheckBoxHDRI->setChecked(true);
  EXPECT_FALSE(form.CheckBoxHDRI->isChecked());
  EXPECT_FALSE(form.ButtonHDRI->isEnabled());
  EXPECT_FALSE(program.Scene.UseIBL);
  EXPECT_FALSE(form.LabelMessage->isHidden());
  EXPECT_TRUE(form.LabelMessage->text().contains("broken.hdr"))
      << form.LabelMessage->text().toStdString();
  EXPECT_EQ(form.Thumbnail.pixel(80, 80), qRgb(0, 0, 0));
}

// Seven significant digits are about what a float holds, so digits beyond them would be noise:
// 12345.678 becomes 12345.68 and is then padded to "12345.680".
TEST(FormatFixed, RoundsToSevenDigitsThenToTheDecimals) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // -0.0001 rounds to zero at three decimals and loses its sign, so "-0.000" does not appear.
  // 123456789 has more than seven digits before the point and switches to an exponent.
  for (Case c : {Case{0.003f, 5, "0.00300"}, Case{0.0001f, 5, "0.00010"}, Case{1.0, 2, "1.00"},
                 Case{-13.0, 3, "-13.000"}, Case{-0.0001, 3, "0.000"}, Case{-0.0, 3, "0.000"},
                 Case{1234.5678, 3, "1234.568"}, Case{12345.678, 3, "12345.680"},
                 Case{0.1f, 3, "0.100"}, Case{123456789.0, 3, "1.234568E+08"}}) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals).toStdString(), c.text) << c.value;
  }
}

}  // namespace
