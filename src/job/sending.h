// What a transcription sends Gemini of a song: Gemini only listens, so the
// song's sound (store/sound.h) stands in for its media wherever it is the
// smaller of the two, and always for a video.
#pragma once

#include <cstdint>
#include <string>

#include "store/project.h"

namespace job {

struct Sending {
  std::string Path;
  std::string Mime;
  bool Sound = false;     // the sound file, not the media
  int64_t Size = 0;       // bytes of what is sent
  int64_t MediaSize = 0;  // bytes of the media, for the page to compare
};

// The song's sound ("audio/wav") when the record says it has one, the file
// is there with that size, `original` is not asked for, and the media is a
// video or larger than the sound; otherwise the media as it is.
Sending whatToSend(const store::Project& project, bool original);

}  // namespace job
