// The desktop tests share one QApplication on the offscreen platform.

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  // A font no larger than the one the dialogs were designed for, so that
  // their controls sit at the designed pixels; dialog_fonts_test.cpp tries
  // the common sizes.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(9);
  QApplication::setFont(font);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
