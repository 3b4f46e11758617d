/*
 * Collects limits, names and tables from the store, lyrics, export and shell modules into one JSON
 * object and returns it as text. Nothing is kept between calls and no input is read. Each value is
 * written straight after its key, so the two calls must stay together when an entry is added or
 * moved.
 */
#include "web/page_constants.h"

#include "base/json_writer.h"
#include "base/version.h"
#include "export/credit.h"
#include "export/export_file.h"
#include "export/video_stream.h"
#include "export/openable.h"
#include "lyrics/import.h"
#include "shell/app.h"
#include "store/media_types.h"
#include "store/peaks.h"
#include "store/sound.h"
#include "store/project.h"

namespace web {

std::string pageConstants() {
  base::JsonWriter w;
  w.beginObject();
  w.key("version");
  w.string(base::version());
  w.key("media");
  w.beginArray();
  for (const store::MediaType& t : store::mediaTypes()) w.string(t.ext);
  w.endArray();
  w.key("unsupportedMedia");
  w.string(store::kUnsupportedMedia);
  w.key("maxMedia");
  // The writer takes signed 64-bit integers, hence the cast here and on the limits below.
  w.integer(static_cast<int64_t>(store::kMaxMediaBytes));
  w.key("maxSound");
  w.integer(static_cast<int64_t>(store::kMaxSoundBytes));
  w.key("maxPeakBuckets");
  w.integer(static_cast<int64_t>(store::kMaxPeakBuckets));
  w.key("maxImport");
  w.integer(static_cast<int64_t>(lyrics::kImportLimit));
  w.key("maxTitle");
  w.integer(static_cast<int64_t>(store::kMaxTitle));
  w.key("maxText");
  w.integer(static_cast<int64_t>(store::kMaxText));
  w.key("maxBooklet");
  w.integer(static_cast<int64_t>(exports::kMaxBookletSongs));
  w.key("maxBookletName");
  w.integer(static_cast<int64_t>(exports::kMaxBookletName));
  w.key("stages");
  w.beginArray();
  // An array, so the stages' order reaches the page.
  for (std::string_view stage : shell::kJobStages) w.string(stage);
  w.endArray();
  w.key("exports");
  w.beginObject();
  // Kind names become keys, so two kinds with the same name would clash in this object.
  for (const exports::Kind& k : exports::kinds()) {
    w.key(k.name);
    w.string(k.needs);
  }
  w.endObject();
  w.key("credit");
  w.string(exports::creditLine());
  w.key("videoSuffix");
  w.string(exports::kVideoSuffix);
  w.key("keyPage");
  w.string(exports::kKeyPageAddress);
  w.key("terms");
  w.string(exports::kTermsAddress);
  w.endObject();
  return w.take();
}

}  // namespace web
