// lumivane: the desktop application.

#include <QApplication>

#include <cstdio>

#include "desktop/main_form.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lumivane"));
  // Qt has taken its own options out of the arguments by now.
  QStringList arguments = QApplication::arguments().mid(1);
  int width = 0, height = 0;
  QString error;
  if (!ParseClientSize(arguments, width, height, error)) {
    std::fprintf(stderr, "lumivane: %s\n%s", qPrintable(error), qPrintable(Usage()));
    return 2;
  }
  TFormMain form(width, height, true);
  if (!form.StartError().isEmpty()) {
    std::fprintf(stderr, "lumivane: no OpenGL 4.5 device: %s\n", qPrintable(form.StartError()));
    return 1;
  }
  form.show();
  return application.exec();
}
