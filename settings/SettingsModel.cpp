/*
 * Holds the settings as an immutable shared snapshot; readers copy the pointer under the mutex and
 * Set swaps in a new one.
 */
#include "settings/SettingsModel.h"

SettingsModel::SettingsModel(Settings settings)
    : settings_(std::make_shared<const Settings>(std::move(settings))) {}

Settings SettingsModel::Get() const { return *Snapshot(); }

std::shared_ptr<const Settings> SettingsModel::Snapshot() const {
  const std::lock_guard lock(mutex_);
  return settings_;
}

void SettingsModel::Set(Settings settings) {
  {
    const std::lock_guard lock(mutex_);
    if (*settings_ == settings) return;
    settings_ = std::make_shared<const Settings>(std::move(settings));
  }
  // Signalled after the lock is released, so a slot may call Get or Set.
  emit Changed();
}

void SettingsModel::Update(const std::function<void(Settings&)>& change) {
  Settings s = Get();
  change(s);
  Set(std::move(s));
}
