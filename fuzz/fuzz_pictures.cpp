// One fuzz target for every picture reader. The input names its extension:
// ".tga\0<file bytes>"; an input without a NUL picks a format by its first
// byte. Built with GALVORA_FUZZ_ONLY=".ext" it reads every input as that
// type. The reader is chosen from the table of picture types and the file's
// first bytes, and runs, exactly as the program chooses and runs it.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "generation/formats/colour.h"
#include "generation/formats/formats.h"

// Fontconfig keeps the font list Qt loads until the process ends; that is
// not a leak of any input. libheif 1.15's AV1 decoder glue leaves dav1d's
// copy of the data behind when dav1d refuses it (a few dozen bytes per
// damaged AVIF file): not ours to free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdav1d.so\n";
}

// Metafile text is drawn with Qt's fonts, which need a GUI application:
// create one, offscreen, before the first input, and load every weight and
// slant once, so that the font caches filled then are not taken for leaks
// of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (QCoreApplication::instance() == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_pictures";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives until the process ends
    QImage canvas(16, 16, QImage::Format_RGB32);
    QPainter painter(&canvas);
    for (int weight = 100; weight <= 900; weight += 100) {
      for (bool italic : {false, true}) {
        QFont font(QStringLiteral("sans-serif"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(12);
        font.setWeight(static_cast<QFont::Weight>(weight));
        font.setItalic(italic);
        painter.setFont(font);
        painter.drawText(0, 12, QStringLiteral("Ag"));
      }
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace formats;
  if (size == 0) return 0;
  const Format* named = nullptr;
  std::string ext;
#ifdef GALVORA_FUZZ_ONLY
  // Held to one reader: the input is a file of its type, with or without
  // the extension in front.
  ext = GALVORA_FUZZ_ONLY;
  if (size > ext.size() && std::memcmp(data, ext.c_str(), ext.size() + 1) == 0) {
    data += ext.size() + 1;
    size -= ext.size() + 1;
  }
  named = FindFormat(ext);
#else
  const void* nul = std::memchr(data, 0, size < 8 ? size : 8);
  if (nul != nullptr) {
    ext.assign(reinterpret_cast<const char*>(data), static_cast<const std::uint8_t*>(nul) - data);
    const std::size_t skip = ext.size() + 1;
    data += skip;
    size -= skip;
    named = FindFormat(ext);
  } else {
    named = kFormats[data[0] % kFormats.size()];
    ++data;
    --size;
  }
#endif
  if (named == nullptr) return 0;
  // The reader the program would choose for a file of that name.
  const Format& format =
      FormatOfContent(*named, {data, size < kSignatureBytes ? size : kSignatureBytes});
  Source src;
  const std::string path = "fuzz-input" + ext;
  src.path = path;
  src.data = {data, size};
  // Read as the thumbnail run reads: flattened, then its colour profile
  // applied; a second pass asks for a reduced decode.
  Image out;
  if (ReadFlattened(format, src, out)) ConvertToSrgb(out);
  if (format.Can(kDecodesReduced)) {
    src.reduceToWidth = 100;
    if (ReadFlattened(format, src, out)) ConvertToSrgb(out);
  }
  // Readers that read their file as they decode, given it as a stream.
  if (format.Can(kReadsFile)) {
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (f != nullptr) {
      src.data = {};
      src.file = f;
      if (ReadFlattened(format, src, out)) ConvertToSrgb(out);
      std::fclose(f);
    }
  }
  return 0;
}
