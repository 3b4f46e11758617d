/*
 * Chooses between a song's media and its sound file, starting from the media and returning it as
 * soon as one condition for the sound fails.
 */
#include "job/sending.h"

#include "platform/files.h"
#include "store/song_folder.h"

namespace job {

Sending whatToSend(const store::Project& project, bool original) {
  Sending media{project.path(), project.Mime, false, project.Size, project.Size};
  if (auto info = platform::fileInfo(media.Path)) {
    media.Size = media.MediaSize = static_cast<int64_t>(info->size);
  }
  if (original || project.Sound <= 0) return media;
  std::string path = store::songFile(project.ID, store::kSoundFile);
  auto sound = platform::fileInfo(path);
  if (!sound || static_cast<int64_t>(sound->size) != project.Sound) return media;
  bool video = project.Mime.starts_with("video/");
  // At equal sizes the media wins; a video skips the comparison, so its sound is sent even when
  // larger.
  if (!video && project.Sound >= media.Size) return media;
  return Sending{path, "audio/wav", true, project.Sound, media.MediaSize};
}

}  // namespace job
