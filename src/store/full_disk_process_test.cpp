// The real program with its home (data, settings and exports) on a small
// file system of its own, a 64 MiB tmpfs, filled up: an upload that does not
// fit, a large save, a settings change and exports all answer with their
// message, the program keeps serving, every file it had stays as it was with
// nothing left beside it, and the same requests succeed once there is room.
// Mounting takes root; elsewhere the test is skipped with the reason.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/http_client.h"
#include "support/temp_home.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kPort = 47826;
const std::string kUploadNotSaved = "לא הצלחנו לשמור את הקובץ\n";
const std::string kExportNotSaved = "לא הצלחנו לשמור את הקובץ. אולי הוא פתוח בתוכנה אחרת?\n";
const std::string kNoSpace = std::string(std::strerror(ENOSPC)) + "\n";

// A tmpfs of 64 MiB mounted for the test's lifetime.
class SmallDisk {
 public:
  SmallDisk() : dir_(fs::temp_directory_path() / ("lyrafon-disk-" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
    if (geteuid() != 0) {
      reason_ = "mounting a file system takes root";
    } else if (mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=0700") != 0) {
      reason_ = std::string("mount: ") + std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (reason_.empty()) umount2(dir_.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove(dir_, ec);
  }
  const std::string& skipReason() const { return reason_; }
  std::string path() const { return dir_.string(); }

 private:
  fs::path dir_;
  std::string reason_;
};

// Fills the file system with `path` until it refuses more, then gives back
// `spare` bytes of it.
void fill(const std::string& path, off_t spare) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  std::string chunk(1 << 20, 'f');
  off_t size = 0;
  for (;;) {
    ssize_t n = write(fd, chunk.data(), chunk.size());
    if (n <= 0) break;
    size += n;
  }
  EXPECT_EQ(errno, ENOSPC);
  ASSERT_EQ(ftruncate(fd, size > spare ? size - spare : 0), 0);
  close(fd);
}

// Every file of the program's folders with its bytes.
std::map<std::string, std::string> snapshot(const std::string& home) {
  std::map<std::string, std::string> files;
  for (const char* top : {".local", ".config", "Documents"}) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(fs::path(home) / top, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory()) {
        files[it->path().string() + "/"] = "";
      } else {
        files[it->path().string()] = readTestFile(it->path().string());
      }
    }
  }
  return files;
}

struct Client {
  std::string token;
  HttpResult post(const std::string& path, const std::string& body,
                  std::vector<std::pair<std::string, std::string>> extra = {}) {
    return postWithToken(kPort, token, path, body, std::move(extra));
  }
  HttpResult upload(const std::string& name, const std::string& body) {
    return post("/api/upload", body, {{"X-Name", name}});
  }
};

// The largest save the editor sends: 2,000 lines of 400 Hebrew letters, a
// little under the 2 MiB a save may take.
std::string largeSave(const std::string& id) {
  nlohmann::json lines = nlohmann::json::array();
  std::string text;
  for (int i = 0; i < 400; i++) text += "ש";
  for (int i = 0; i < 2000; i++) lines.push_back({{"start", i}, {"end", i + 1}, {"text", text}});
  std::string body = nlohmann::json{{"id", id}, {"title", "Large"}, {"lines", lines}}.dump();
  EXPECT_LT(body.size(), 2u << 20);
  return body;
}

}  // namespace

TEST(FullDisk, RealProgramOnASmallFileSystem) {
  SmallDisk disk;
  if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
  std::string home = disk.path() + "/home";
  fs::create_directories(home);
  auto env = programEnv(home, home + "/bin", home + "/window", home + "/opened");
  ASSERT_TRUE(claimPort(kPort));
  ChildProcess program(LYRAFON_BIN, {}, env);
  ASSERT_TRUE(waitForListener(program, kPort, 10s));
  Client c{pageToken(kPort)};
  ASSERT_FALSE(c.token.empty());

  // What the user has by then: settings, a song with lines, an export.
  ASSERT_EQ(c.post("/api/accept", "{}").status, 200);
  ASSERT_EQ(c.post("/api/options", R"({"lang":"he"})").status, 200);
  auto song = c.upload("Song.mp3", std::string(64 * 1024, 's'));
  ASSERT_EQ(song.status, 200) << song.body;
  std::string id = nlohmann::json::parse(song.body)["id"];
  std::string lines = R"({"id":")" + id + R"(","lines":[{"start":1,"end":2,"text":"one"}]})";
  ASSERT_EQ(c.post("/api/project/save", lines).status, 200);
  std::string exportBody = R"({"id":")" + id + R"(","kind":"srt"})";
  ASSERT_EQ(c.post("/api/export", exportBody).status, 200);
  auto before = snapshot(home);

  // Half a megabyte left: an upload of 4 MiB and a save of 1.8 MB do not fit.
  fill(disk.path() + "/filler", 512 * 1024);
  std::string media(4 << 20, 'm');
  auto up = c.upload("Big.mp3", media);
  EXPECT_EQ(up.status, 400);
  EXPECT_EQ(up.body, kUploadNotSaved);
  auto save = c.post("/api/project/save", largeSave(id));
  EXPECT_EQ(save.status, 400);
  EXPECT_EQ(save.body, kNoSpace);

  // Nothing left at all: a settings change and exports.
  fill(disk.path() + "/filler2", 0);
  auto options = c.post("/api/options", R"({"lang":"en"})");
  EXPECT_EQ(options.status, 400);
  EXPECT_EQ(options.body, kNoSpace);
  for (const char* kind : {"srt", "docx"}) {
    auto ex = c.post("/api/export", R"({"id":")" + id + R"(","kind":")" + kind + "\"}");
    EXPECT_EQ(ex.status, 400) << kind;
    EXPECT_EQ(ex.body, kExportNotSaved) << kind;
  }

  // Still serving, and every file as it was.
  EXPECT_EQ(c.post("/api/state", "{}").status, 200);
  auto list = c.post("/api/projects", "{}");
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(nlohmann::json::parse(list.body).size(), 1u) << list.body;
  EXPECT_EQ(snapshot(home), before);

  // Room again: the same requests succeed and read back whole.
  fs::remove(disk.path() + "/filler");
  fs::remove(disk.path() + "/filler2");
  up = c.upload("Big.mp3", media);
  ASSERT_EQ(up.status, 200) << up.body;
  std::string bigID = nlohmann::json::parse(up.body)["id"];
  EXPECT_EQ(readTestFile(home + "/.local/share/Lyrafon/projects/" + bigID + "/song.mp3"), media);
  save = c.post("/api/project/save", largeSave(id));
  ASSERT_EQ(save.status, 200) << save.body;
  auto large = c.post("/api/project", R"({"id":")" + id + "\"}");
  ASSERT_EQ(large.status, 200);
  EXPECT_EQ(nlohmann::json::parse(large.body)["lines"].size(), 2000u);
  EXPECT_EQ(c.post("/api/options", R"({"lang":"en"})").status, 200);
  EXPECT_NE(readTestFile(home + "/.config/Lyrafon/settings.json").find("\"en\""), std::string::npos);
  for (const char* kind : {"srt", "docx"}) {
    auto ex = c.post("/api/export", R"({"id":")" + id + R"(","kind":")" + kind + "\"}");
    EXPECT_EQ(ex.status, 200) << kind << ex.body;
  }
  EXPECT_TRUE(program.running());
}
