// The copy of a song's sound or media that Gemini's file service holds, kept
// in the song's record so that a later transcription can refer to it instead
// of uploading the same bytes again.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "base/error.h"

namespace base {
class JsonWriter;
}

namespace store {

// JSON "upload": {"name", "uri", "expires", "sha256"}.
struct RemoteFile {
  std::string Name;     // "files/…", Gemini's resource name
  std::string URI;      // how a request refers to it
  int64_t Expires = 0;  // whole seconds of Unix time after which Gemini drops it
  std::string SHA256;   // of the bytes sent, 64 lower-case hexadecimal digits

  bool empty() const { return Name.empty() && URI.empty(); }
};

void writeRemoteFile(base::JsonWriter& w, const RemoteFile& f);
// Null reads as empty; a member of the wrong type fails.
base::Status remoteFileFromJSON(const nlohmann::json& v, RemoteFile& f);

}  // namespace store
