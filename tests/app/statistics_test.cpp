// Run statistics: the ring of twenty durations and the six labels.
#include <QTime>
#include <cstdlib>

#include "platform/ticks.h"
#include "tests/app/app_fixture.h"
#include "ui/MainWindow.h"
#include "ui/RunState.h"

class StatisticsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    platform::SetTickSource([this] { return now_; });
    StartProgram();
  }
  std::uint32_t now_ = 1000;
};

// The average is the mean of the durations recorded, not of twenty slots.
TEST_F(StatisticsTest, FirstThumbnailIsTheWholeAverage) {
  StartRunStatistics();
  now_ = 1500;
  RecordTick(500, 500);
  EXPECT_EQ(mainWindow->lastTimeLabel->text(), "500");
  UpdateStatistics(1, 3);
  EXPECT_EQ(mainWindow->averageTimeLabel->text(), "500");
  EXPECT_EQ(mainWindow->remainingLabel->text(), "0 h 0 min 1 s");  // 500 ms × 2 files
  EXPECT_EQ(mainWindow->elapsedLabel->text(), "0 h 0 min 0 s");
  EXPECT_EQ(mainWindow->speedLabel->text(), "1");
}

TEST_F(StatisticsTest, TimeLeftFromAFullRing) {
  StartRunStatistics();
  for (int i = 0; i < 25; ++i) RecordTick(600, 300);  // the ring wraps after twenty
  EXPECT_EQ(Statistics.ringIndex, 6);
  UpdateStatistics(0, 4000);
  // Two workers: each thumbnail takes 600 ms, the run spends 300 ms on each.
  EXPECT_EQ(mainWindow->lastTimeLabel->text(), "600");
  EXPECT_EQ(mainWindow->averageTimeLabel->text(), "300");
  EXPECT_EQ(mainWindow->remainingLabel->text(), "0 h 20 min 0 s");
}

TEST_F(StatisticsTest, SpeedAndElapsedTime) {
  struct Case {
    std::uint32_t start, now;
    int handled;
    const char* speed;
    const char* elapsed;
  } cases[] = {
      {1000, 10500, 10, "1", "0 h 0 min 9 s"},             // 10 div (9 + 1)
      {1000, 1400, 3, "3", "0 h 0 min 0 s"},               // the first second divides by 1
      {1000, 1000 + 3723000, 7448, "2", "1 h 2 min 3 s"},  // 7448 div 3724,
      {4294967000u, 500, 5, "5", "0 h 0 min 0 s"},         // the tick count wrapped
  };
  for (const auto& c : cases) {
    now_ = c.start;
    StartRunStatistics();
    now_ = c.now;
    UpdateStatistics(c.handled, c.handled + 1);
    EXPECT_EQ(mainWindow->speedLabel->text().toStdString(), c.speed) << c.handled;
    EXPECT_EQ(mainWindow->elapsedLabel->text().toStdString(), c.elapsed) << c.handled;
  }
}

// "Started at" is a time of day; at the end of a run nothing is left.
TEST_F(StatisticsTest, StartIsAClockTimeAndNothingIsLeftAtTheEnd) {
  const QTime before = QTime::currentTime();
  StartRunStatistics();
  const QTime started = QTime::fromString(mainWindow->startTickLabel->text(), "HH:mm:ss");
  ASSERT_TRUE(started.isValid()) << mainWindow->startTickLabel->text().toStdString();
  EXPECT_LE(std::abs(started.secsTo(before)), 1);
  for (int i = 0; i < 20; ++i) RecordTick(600, 300);
  now_ += 12000;
  UpdateStatistics(40, 100);
  EXPECT_EQ(mainWindow->remainingLabel->text(), "0 h 0 min 18 s");
  EndRunStatistics();  // a run cancelled after 40 of 100, 12 s in
  EXPECT_EQ(mainWindow->remainingLabel->text(), "0 h 0 min 0 s");
  EXPECT_EQ(mainWindow->elapsedLabel->text(), "0 h 0 min 12 s");
}

TEST_F(StatisticsTest, FormatDuration) {
  EXPECT_EQ(FormatDuration(125000), "0 h 2 min 5 s");
  EXPECT_EQ(FormatDuration(4294967295u), "1193 h 2 min 47 s");
}
