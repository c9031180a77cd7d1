// A window run works on a thread of its own: the window answers while it runs.
#include <cstdio>
// After <cstdio>, which it needs.
#include <jpeglib.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "tests/app/app_fixture.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"
#include "ui/RunWindows.h"

namespace {

// A w × h baseline JPEG, written row by row: pictures larger
// than a picture in memory may be.
void WriteLargeJpeg(const std::string& path, int w, int h) {
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 80, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(w) * 3);
  while (c.next_scanline < c.image_height) {
    // A gradient with grain, so the decoder has as much to do as in a photograph.
    const unsigned y = c.next_scanline;
    for (int x = 0; x < w; ++x) {
      const unsigned grain = (static_cast<unsigned>(x) * 7919u ^ y * 104729u) >> 4 & 31u;
      JSAMPLE* p = &row[static_cast<std::size_t>(x) * 3];
      p[0] = static_cast<JSAMPLE>(x * 200 / w + grain);
      p[1] = static_cast<JSAMPLE>(y * 200 / c.image_height + grain);
      p[2] = static_cast<JSAMPLE>(96 + grain);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(out);
}

}  // namespace

// Every 20 ms during a run of 100-megapixel pictures the window is moved and
// repainted and the log window shown or hidden. The answer time is how late
// each of these turns comes plus how long it takes; the worst is printed. The
// bound only catches a window that stops answering.
TEST_F(AppTest, WindowAnswersDuringARunOfLargePictures) {
  StartProgram();
  const std::string folder = MakeFolder("large");
  constexpr int kPictures = 3;
  for (int i = 0; i < kPictures; ++i) {
    WriteLargeJpeg(folder + "p" + std::to_string(i) + ".jpg", 10000, 10000);
  }
  optionsWindow->folderTree->SetSelectedPath(folder);
  constexpr qint64 kInterval = 20;
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 worst = 0;
  int turn = 0;
  QTimer probe;
  probe.setInterval(static_cast<int>(kInterval));
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 start = clock.elapsed();
    mainWindow->move(mainWindow->pos() + QPoint(turn % 2 == 0 ? 1 : -1, 0));
    mainWindow->repaint();
    if (turn % 10 == 0) logWindow->setVisible(!logWindow->isVisible());
    ++turn;
    const qint64 now = clock.elapsed();
    worst = std::max(worst, (start - last - kInterval) + (now - start));
    last = now;
  });
  RunResult result;
  bool ended = false;
  StartWindowRun(false, [&](const RunResult& r) {
    result = r;
    ended = true;
  });
  clock.start();
  probe.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 300000));
  probe.stop();
  EXPECT_EQ(result.counters.written, kPictures);
  EXPECT_GT(turn, 1);
  std::printf("worst answer during the run: %lld ms over %d turns\n", worst, turn);
  RecordProperty("worst_answer_ms", static_cast<int>(worst));
  EXPECT_LT(worst, 2000) << "the window stopped answering during the run";
}
