// A karaoke video arriving in ordered pieces through the real server: written
// under a free name as a ".part" until its finish, its head rewritten at the
// end, and nothing kept of a stream that was cancelled or sent a bad piece.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "store/project.h"
#include "support/test_server.h"

namespace {

const std::string kID = "0123456789abcdef";

struct Video {
  TestServer s;
  Video() {
    store::Project p;
    p.ID = kID;
    p.Title = "שיר";
    p.File = "song.mp3";
    p.Mime = "audio/mp3";
    p.Lines.push_back({});
    p.Lines[0].Text = "שורה";
    EXPECT_TRUE(p.save());
  }
  // Starts a stream; gives its id and the name it reserved.
  std::pair<std::string, std::string> start(const std::string& ext = "webm", int size = 100) {
    HttpResult r = s.api("/api/export/video/start", R"({"id":")" + kID + R"(","ext":")" + ext +
                                                         R"(","size":)" + std::to_string(size) + "}");
    EXPECT_EQ(r.status, 200) << r.body;
    if (r.status != 200) return {};
    auto v = nlohmann::json::parse(r.body);
    return {v["stream"], v["name"]};
  }
  HttpResult piece(const std::string& stream, const std::string& at, const std::string& bytes) {
    return s.api("/api/export/video/piece?s=" + stream + "&at=" + at, bytes);
  }
  HttpResult finish(const std::string& stream, const std::string& head) {
    return s.api("/api/export/video/finish?s=" + stream, head);
  }
  // Each file of the output folder by name, with its bytes (the platform's
  // calls: the folder's name is Hebrew, which Windows takes only as UTF-16).
  std::map<std::string, std::string> folder() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : platform::listDir(shell::outputDir())) {
      files[name] = platform::readFile(platform::joinPath(shell::outputDir(), name)).value_or("?");
    }
    return files;
  }
};

std::string bytesOf(const std::string& path) {
  return platform::readFile(path).value_or("(missing)");
}

}  // namespace

TEST(VideoEndpoints, PiecesBecomeTheFileUnderItsFreeNameWithTheHeadRewrittenAtTheEnd) {
  Video w;
  auto [stream, name] = w.start();
  EXPECT_EQ(name, "שיר - קריוקי.webm");
  std::string file = platform::joinPath(shell::outputDir(), name);
  // The name is held (an empty file), the bytes go to the part beside it.
  EXPECT_EQ(bytesOf(file), "");
  ASSERT_EQ(w.piece(stream, "0", "HEADER--").status, 200);
  HttpResult second = w.piece(stream, "8", "clusters");
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(second.body, "{\"received\":16}\n");
  EXPECT_EQ(bytesOf(file + ".part"), "HEADER--clusters");

  // Another video of the song meanwhile takes the next free name.
  auto [other, otherName] = w.start();
  EXPECT_NE(otherName, name);

  HttpResult done = w.finish(stream, "head");
  ASSERT_EQ(done.status, 200) << done.body;
  auto v = nlohmann::json::parse(done.body);
  EXPECT_EQ(v["name"], name);
  EXPECT_EQ(v["path"], file);
  EXPECT_EQ(bytesOf(file), "headER--clusters");
  EXPECT_EQ(platform::presence(file + ".part"), platform::Presence::kMissing);

  // A finished stream takes no more.
  EXPECT_EQ(w.piece(stream, "16", "more").status, 400);
  EXPECT_EQ(w.finish(stream, "").status, 400);
  EXPECT_EQ(bytesOf(file), "headER--clusters");

  // Cancelled: its part and its name are gone, the finished file stays.
  EXPECT_EQ(w.piece(other, "0", "abc").status, 200);
  EXPECT_EQ(w.s.api("/api/export/video/cancel", R"({"stream":")" + other + "\"}").body, "true\n");
  EXPECT_EQ(w.folder(), (std::map<std::string, std::string>{{name, "headER--clusters"}}));
}

TEST(VideoEndpoints, ABadPieceIsRefusedAndNothingOfTheStreamIsKept) {
  struct Case {
    std::string what;
    std::string at, bytes;  // the bad piece, after "0123456789" at 0
    std::string head;       // when the pieces were good: the finish's head
  };
  const std::string big(64 * 1024 + 1, 'h');
  const Case cases[] = {
      {"a gap before it", "11", "x", ""},
      {"sent again", "0", "0123456789", ""},
      {"overlapping the last", "5", "56789", ""},
      {"past the size announced", "10", std::string(91, 'x'), ""},
      {"no offset", "", "x", ""},
      {"an offset that is no number", "1e3", "x", ""},
      {"a negative offset", "-10", "x", ""},
      {"a head longer than the file", "", "", "01234567890"},
      {"a head longer than the limit", "", "", big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Video w;
    auto [stream, name] = w.start("mp4", 100);
    ASSERT_EQ(w.piece(stream, "0", "0123456789").status, 200);
    if (!c.bytes.empty() || !c.at.empty() || c.head.empty()) {
      HttpResult bad = w.piece(stream, c.at, c.bytes);
      EXPECT_EQ(bad.status, 400) << bad.body;
    } else {
      HttpResult bad = w.finish(stream, c.head);
      EXPECT_EQ(bad.status, 400) << bad.body;
    }
    EXPECT_TRUE(w.folder().empty()) << w.folder().size() << " files left";
    // The stream is over: a right piece after the wrong one is refused too.
    EXPECT_EQ(w.piece(stream, "10", "x").status, 400);
    EXPECT_TRUE(w.folder().empty());
  }
}

TEST(VideoEndpoints, AStartNeedsASongAKnownContainerAndASize) {
  Video w;
  for (const std::string& body : {std::string(R"({"id":"nosuchsong000000","ext":"webm","size":10})"),
                                  R"({"id":")" + kID + R"(","ext":"avi","size":10})",
                                  R"({"id":")" + kID + R"(","ext":"webm","size":0})",
                                  R"({"id":")" + kID + R"(","ext":"webm","size":-5})",
                                  R"({"id":")" + kID + R"(","ext":"webm","size":1e30})"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(w.s.api("/api/export/video/start", body).status, 400);
  }
  EXPECT_TRUE(w.folder().empty());
  EXPECT_EQ(w.piece("nosuchstream", "0", "x").status, 400);
  EXPECT_EQ(w.s.api("/api/export/video/cancel", R"({"stream":"nosuchstream"})").body, "false\n");
}
