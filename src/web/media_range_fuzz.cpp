// Fuzzes the serving of a song's media file under HTTP's rules for ranges
// and conditional requests: the Range, If-Range, If-Modified-Since,
// If-Unmodified-Since, If-Match and If-None-Match headers, with GET, HEAD and
// another method, over files of several sizes. Every answer must be one that
// HTTP allows and carry exactly the bytes it announces; a plain single range
// must be served exactly; HTTP dates must read back as written.
//
// Input: a byte choosing the file and the method, then the six header values
// separated by line feeds.
#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/memory_http.h"
#include "fuzz/temp_home.h"
#include "platform/files.h"
#include "web/file_serving.h"

namespace {

// The order is fixed: a header's position here is its line in the input and its index in `values`,
// and the checks below rely on 0 being Range, 1 If-Range and 2 to 5 the conditions.
const char* const kHeaders[] = {"Range",       "If-Range",  "If-Modified-Since",
                                "If-Unmodified-Since", "If-Match", "If-None-Match"};

// `content` is the copy in memory that answers are compared with, so it must stay equal to what
// was written at `path`.
struct File {
  std::string path, content;
};

// Writes the files on the first call and reuses them for later inputs. The low byte of i * 131
// repeats every 256 bytes, so i >> 9 is added to tell distant blocks apart: byte 0 is 0 and byte
// 512 is 1. The number of sizes must match the % 4 that picks a file.
const std::vector<File>& files() {
  static const std::vector<File> all = [] {
    std::vector<File> out;
    for (size_t size : {0, 1, 1000, 300000}) {
      File f{fuzzHome() + "/media-" + std::to_string(size), std::string(size, '\0')};
      for (size_t i = 0; i < size; i++) f.content[i] = static_cast<char>((i * 131 + (i >> 9)) & 0xff);
      std::ofstream(f.path, std::ios::binary) << f.content;
      out.push_back(std::move(f));
    }
    return out;
  }();
  return all;
}

// Takes digits only, as the patterns here capture them; std::stoull throws when the number does
// not fit 64 bits.
uint64_t toNumber(const std::string& digits) { return std::stoull(digits); }

// Checks one part of a ranged answer: "bytes A-B/SIZE" and the bytes.
void checkSlice(const std::string& contentRange, std::string_view bytes, const File& f) {
  static const std::regex form(R"(bytes (\d+)-(\d+)/(\d+))");
  std::smatch m;
  FUZZ_CHECK(std::regex_match(contentRange, m, form), "Content-Range form");
  uint64_t a = toNumber(m[1]), b = toNumber(m[2]), size = toNumber(m[3]);
  // The bounds come before the slice: past them, substr could throw and b - a + 1 could wrap. For
  // "bytes 10-19/1000" the slice is substr(10, 10). An empty file can never pass, since no b is
  // below 0.
  FUZZ_CHECK(size == f.content.size() && a <= b && b < size, "a range inside the file");
  FUZZ_CHECK(bytes == std::string_view(f.content).substr(a, b - a + 1), "the range's bytes");
}

// Eats the body from the front, one part per turn, until only the closing boundary is left. Each
// part is cut by the length its own Content-Range states, not by searching for the next boundary,
// as the file's bytes may hold anything.
void checkMultipart(const MemoryResponse& res, const File& f) {
  std::string type = res.sentHeader("Content-Type");
  const std::string prefix = "multipart/byteranges; boundary=";
  FUZZ_CHECK(type.starts_with(prefix), "multipart type");
  std::string boundary = type.substr(prefix.size());
  FUZZ_CHECK(!boundary.empty(), "a boundary");
  std::string_view body = res.body;
  size_t parts = 0, total = 0;
  while (!body.starts_with("--" + boundary + "--\r\n")) {
    std::string head = "--" + boundary + "\r\nContent-Type: audio/mp3\r\nContent-Range: ";
    FUZZ_CHECK(body.starts_with(head), "part head");
    body.remove_prefix(head.size());
    size_t eol = body.find("\r\n\r\n");
    FUZZ_CHECK(eol != std::string_view::npos, "part head ends");
    std::string range(body.substr(0, eol));
    body.remove_prefix(eol + 4);
    // Read here only for the length; whether the range lies inside the file and runs forwards is
    // left to checkSlice.
    static const std::regex form(R"(bytes (\d+)-(\d+)/\d+)");
    std::smatch m;
    FUZZ_CHECK(std::regex_match(range, m, form), "part range form");
    uint64_t len = toNumber(m[2]) - toNumber(m[1]) + 1;
    // The 2 is the line break that follows the part's bytes.
    FUZZ_CHECK(body.size() >= len + 2, "part fits");
    checkSlice(range, body.substr(0, len), f);
    body.remove_prefix(len);
    FUZZ_CHECK(body.starts_with("\r\n"), "part ends with a line break");
    body.remove_prefix(2);
    parts++;
    total += len;
  }
  // The 6 counts the two dashes before the boundary, the two after it and the final CR LF.
  FUZZ_CHECK(body.size() == boundary.size() + 6, "nothing after the closing boundary");
  // A single range has to come as a plain 206, and ranges that add up to more than the file must
  // not be answered in parts.
  FUZZ_CHECK(parts >= 2 && total <= f.content.size(), "several parts, never more than the file");
}

}  // namespace

// Runs one request through serveFile in memory, checks the answer by its status, then checks a
// plain range and a date on their own. An empty input is skipped because the first byte is needed
// to choose the file and method.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const File& f = files()[data[0] % 4];
  // Bits 0 and 1 choose the file, bits 2 and 3 the method, with both 0 and 3 meaning GET. Byte 6
  // gives file 2, of 1000 bytes, and HEAD.
  const char* method = (data[0] >> 2) % 4 == 1 ? "HEAD" : (data[0] >> 2) % 4 == 2 ? "POST" : "GET";
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::pair<std::string, std::string>> headers;
  std::string values[6];
  // An empty line sends no header, and text after the sixth line is dropped: "bytes=0-9\n\nx"
  // sends Range and If-Modified-Since only.
  for (int i = 0; i < 6 && !rest.empty(); i++) {
    size_t nl = rest.find('\n');
    values[i] = rest.substr(0, nl);
    rest = nl == std::string::npos ? "" : rest.substr(nl + 1);
    if (!values[i].empty()) headers.emplace_back(kHeaders[i], values[i]);
  }

  auto file = platform::InFile::open(f.path);
  FUZZ_CHECK(file.has_value(), "the media file opens");
  // Taken from the same open file that serveFile gets, so Last-Modified is compared with the time
  // the server saw.
  int64_t modified = file->info().modified;
  web::Request req = memoryRequest(method, "/media", headers, "");
  bool head = std::string(method) == "HEAD", get = std::string(method) == "GET";
  MemoryResponse res(head);
  web::serveFile(req, res, *file, "audio/mp3");

  FUZZ_CHECK(res.started(), "an answer is sent");
  FUZZ_CHECK(res.sentHeader("Last-Modified") == web::httpDate(modified), "Last-Modified");
  // An answer to HEAD may announce a length, yet must carry no bytes.
  FUZZ_CHECK(head ? res.body.empty() : res.body.size() == res.announced,
             "the body is as long as announced");
  // If-Range is left out, as it only decides whether Range counts and cannot by itself lead to 304
  // or 412.
  bool conditional = false;
  for (int i = 2; i < 6; i++) conditional = conditional || !values[i].empty();
  switch (res.sentStatus) {
    case 200:
      FUZZ_CHECK(res.announced == f.content.size(), "the whole file announced");
      FUZZ_CHECK(head || res.body == f.content, "the whole file");
      FUZZ_CHECK(res.sentHeader("Accept-Ranges") == "bytes", "ranges offered");
      FUZZ_CHECK(res.sentHeader("Content-Type") == "audio/mp3", "the song's type");
      break;
    case 206:
      FUZZ_CHECK(get && !values[0].empty(), "a partial answer only to a ranged GET");
      // The type tells the two kinds of 206 apart: one range keeps the song's type, several are
      // wrapped as multipart.
      if (res.sentHeader("Content-Type") == "audio/mp3") {
        checkSlice(res.sentHeader("Content-Range"), res.body, f);
      } else {
        checkMultipart(res, f);
      }
      break;
    case 416:
      FUZZ_CHECK(get && !values[0].empty(), "unsatisfiable only for a ranged GET");
      FUZZ_CHECK(res.sentHeader("Content-Range") == "bytes */" + std::to_string(f.content.size()),
                 "416 names the size");
      break;
    case 304:
      FUZZ_CHECK((get || head) && conditional && res.announced == 0, "not modified");
      break;
    case 412:
      // If-Modified-Since, values[2], is missing on purpose: when it fails, the answer is 304 and
      // not 412.
      FUZZ_CHECK(!values[3].empty() || !values[4].empty() || !values[5].empty(),
                 "a failed precondition needs one");
      break;
    default:
      FUZZ_CHECK(false, "an answer HTTP allows here");
  }

  // A plain single range without conditions is served exactly.
  static const std::regex plain(R"(bytes=(\d{1,15})-(\d{1,15}))");
  std::smatch m;
  // Fifteen digits at most keep toNumber from overflowing. The whole header must match, so open
  // ranges, suffixes and lists are covered only by the general checks above.
  if (get && !conditional && values[1].empty() && std::regex_match(values[0], m, plain)) {
    uint64_t a = toNumber(m[1]), b = toNumber(m[2]);
    if (a > b) {
      // Not a valid range: refusing it and ignoring it are both allowed.
    } else if (a < f.content.size()) {
      // An end past the file is cut to its last byte: 990-2000 of 1000 bytes gives 990-999. The
      // subtraction cannot wrap, since a < size rules out an empty file.
      uint64_t last = std::min<uint64_t>(b, f.content.size() - 1);
      FUZZ_CHECK(res.sentStatus == 206 &&
                     res.sentHeader("Content-Range") == "bytes " + std::to_string(a) + "-" +
                                                            std::to_string(last) + "/" +
                                                            std::to_string(f.content.size()),
                 "a plain range is served as asked");
    } else {
      FUZZ_CHECK(res.sentStatus == 416, "a range past the end is unsatisfiable");
    }
  }

  // Dates read back as written, for any second from 1970 to 9999.
  uint64_t t = 0;
  // Reuses the input's first eight bytes, highest first, so a shorter input simply gives a smaller
  // number. The modulo keeps the year to four digits, which the HTTP date form needs.
  for (size_t i = 0; i < std::min<size_t>(size, 8); i++) t = t << 8 | data[i];
  int64_t when = static_cast<int64_t>(t % 253402300800ull);
  FUZZ_CHECK(web::parseHttpDate(web::httpDate(when)) == when, "an HTTP date reads back");
  return 0;
}
