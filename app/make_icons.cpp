// Writes the program's icon at the usual sizes into a hicolor icon tree, for
// the install: FOLDER/<n>x<n>/apps/galvora.png.
//   make_icons FOLDER
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "ui/MainWindow.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString dir = QString("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    if (!QDir().mkpath(dir) || !GalvoraIcon(size).save(dir + "/galvora.png", "PNG")) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
