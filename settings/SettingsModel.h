// The program's settings as the windows, the command line and the runs share
// them: the windows change them on the interface thread, a run reads them
// from its own thread when it hands out a picture.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

#include "settings/Settings.h"

class SettingsModel : public QObject {
  Q_OBJECT

 public:
  explicit SettingsModel(Settings settings = {});

  // The settings as they are now; safe from any thread.
  Settings Get() const;
  std::shared_ptr<const Settings> Snapshot() const;
  // Replaces the settings; Changed is signalled when they differ.
  void Set(Settings settings);
  // Changes the settings through `change`: model.Update([](Settings& s) { s.quality = 80; }).
  void Update(const std::function<void(Settings&)>& change);

 signals:
  // The settings changed (on the thread that changed them).
  void Changed();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Settings> settings_;
};
