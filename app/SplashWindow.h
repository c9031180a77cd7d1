// The splash window shown while the program's windows are created.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/widgets.h"

class SplashWindow : public QWidget {
 public:
  SplashWindow();

  QFrame* frame;
  QLabel* logoImage;
  QLabel *versionCaption, *versionLabel, *revisionCaption, *revisionLabel, *buildCaption,
      *buildLabel, *statusCaption, *statusLabel;
  platform::TProgressBar3D* progressBar;
  // The status texts shown so far, in order.
  std::vector<std::string> StepsShown;
};

extern SplashWindow* splashWindow;

// Shows a start-up step: its text followed by "...", the bar one step further.
void ShowStartupStep(const std::string& text);
