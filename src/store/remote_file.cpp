/*
 * Writes a song's upload record as a JSON object and reads it back; the reads are chained on one
 * status, so the first failure skips the rest.
 */
#include "store/remote_file.h"

#include <nlohmann/json.hpp>

#include "base/json_read.h"
#include "base/json_writer.h"

namespace store {

void writeRemoteFile(base::JsonWriter& w, const RemoteFile& f) {
  w.beginObject();
  w.key("name");
  w.string(f.Name);
  w.key("uri");
  w.string(f.URI);
  w.key("expires");
  w.integer(f.Expires);
  w.key("sha256");
  w.string(f.SHA256);
  w.endObject();
}

base::Status remoteFileFromJSON(const nlohmann::json& v, RemoteFile& f) {
  // Cleared first, so null yields an empty record; a failure midway leaves the members read before
  // it.
  f = {};
  if (v.is_null()) return {};
  if (!v.is_object()) return base::fail("invalid JSON: member \"upload\" must be an object");
  base::Status s = base::json::get(v, "name", f.Name);
  if (s) s = base::json::get(v, "uri", f.URI);
  if (s) s = base::json::get(v, "expires", f.Expires);
  if (s) s = base::json::get(v, "sha256", f.SHA256);
  return s;
}

}  // namespace store
