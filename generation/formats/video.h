// Videos: a poster frame for the thumbnail (ReadVideo in formats.h), what the
// gallery pages show of a video, and the play mark of its thumbnail.
#pragma once

#include <string>
#include <string_view>

#include "generation/formats/formats.h"

namespace formats {

// The most a video may take to give its poster: processor time of the
// thread reading it, so a busy machine does not fail good files. A frame
// already decoded when it runs out is used; none fails the file.
inline constexpr int kVideoDecodeSeconds = 2;

// True when `format` is the videos' (whose thumbnails carry the play mark).
bool IsVideo(const Format& format);

// What the gallery shows of a video, read from its container without
// decoding.
struct VideoInfo {
  double seconds = 0;  // 0 when the container does not say
  // "video/mp4" or "video/webm" when browsers play the file as it is (H.264
  // with AAC or MP3 or no sound in MP4; VP8, VP9 or AV1 with Opus or Vorbis or
  // no sound in WebM); empty otherwise.
  std::string mediaType;
  // When it was recorded, "YYYY-MM-DDTHH:MM:SS" in local time; empty when the
  // container does not say.
  std::string taken;
};

// False when the file cannot be opened as a video; never throws.
bool ReadVideoInfoFile(const std::string& path, VideoInfo& info);

// A duration as a player shows it: "0:07", "12:30", "1:02:03".
std::string DurationText(double seconds);

// Draws the small play mark (a light triangle on a dark disc) in the middle
// of a thumbnail, so that it reads as a video. Three channels.
void DrawPlayMark(Image& thumbnail);

}  // namespace formats
