/*
 * Keeps the model, version and text source that each run reads; the largest thumbnail width is the
 * settings' range limit.
 */
#include "settings/ModelRunSettings.h"

#include "settings/SettingsFile.h"

ModelRunSettings::ModelRunSettings(const SettingsModel& model, std::string version,
                                   std::function<std::string(int key)> text)
    : model_(model), version_(std::move(version)), text_(std::move(text)) {}

int ModelRunSettings::MaxThumbnailWidth() { return SettingRangeOf(&Settings::thumbnailWidth).max; }
