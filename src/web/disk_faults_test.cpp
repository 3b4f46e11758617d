// Every write path of the server through every way a disk can say no, as one
// table: rows are the paths, columns the faults, made at the platform's wall
// (platform/faults.h) under the real server. For each case the request ends
// with the path's own message, the server keeps serving, no file changes or
// is left behind (no temporary or part file, no half-made song folder), and
// the same request succeeds once the fault is gone. The same rows, recorded
// without faults, show that every write is flushed before its answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "platform/faults.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "settings/settings.h"
#include "shell/folders.h"
#include "shell/ids.h"
#include "shell/settings_record.h"
#include "store/project.h"
#include "support/fake_gemini.h"
#include "support/scoped_env.h"
#include "support/test_server.h"

#ifdef _WIN32
#include "platform/windows/test_util.h"
#include "platform/windows/win.h"
#endif

namespace faults = platform::faults;
using faults::Failure;

namespace {

const std::string kUploadNotSaved = "לא הצלחנו לשמור את הקובץ";
const std::string kExportNotSaved = "לא הצלחנו לשמור את הקובץ. אולי הוא פתוח בתוכנה אחרת?";
const std::string kNoFolder = "לא הצלחנו ליצור את התיקייה";
const std::string kNoPDF =
    "לא הצלחנו ליצור PDF. אפשר להשתמש בכפתור ההדפסה ולבחור \"שמירה כ-PDF\".";
const std::string kJobNotSaved = "לא הצלחנו לשמור את התמלול";
const std::string kKey = "k-123";

// The faults, each as a disk would give it: a full disk refuses to write
// and to make folders, a folder without permission refuses new and removed
// names, a read-only one everything, until the fault is gone; the others
// strike once.
struct Fault {
  const char* name;
  unsigned ops;
  Failure failure;
  int times;
};
const Fault kFaults[] = {
    {"no space", faults::kWrite | faults::kMakeDir, Failure::kNoSpace, faults::kAlways},
    {"permission denied", faults::kCreate | faults::kMakeDir | faults::kRename | faults::kRemove,
     Failure::kDenied, faults::kAlways},
    {"read-only", faults::kAnyChange, Failure::kReadOnly, faults::kAlways},
    {"short write", faults::kWrite, Failure::kShortWrite, 1},
    {"failed flush", faults::kSync, Failure::kIO, 1},
    {"failed rename", faults::kRename, Failure::kIO, 1},
    {"failed folder creation", faults::kMakeDir, Failure::kDenied, 1},
    {"failed removal", faults::kRemove, Failure::kDenied, 1},
};

// A browser that prints by writing 2,000 "%" where it is told to, put
// first where the program looks for one.
class StandInBrowser {
 public:
  StandInBrowser()
      : dir_(platform::joinPath(platform::tempDir(), "lyrafon-faults-" + shell::newID())) {
#ifdef _WIN32
    std::string edge = platform::joinPath(dir_, "Microsoft\\Edge\\Application\\msedge.exe");
    EXPECT_TRUE(platform::makeDirs(platform::parentPath(edge)));
    EXPECT_TRUE(CopyFileW(platform::win::wide(platform::selfPath()).c_str(),
                          platform::win::wide(edge).c_str(), FALSE));
    env_.emplace_back("ProgramFiles(x86)", dir_);
    env_.emplace_back("ProgramFiles", dir_);
    env_.emplace_back("LYRAFON_TEST_CHILD", "print:2000:" + platform::joinPath(dir_, "args.txt"));
#else
    writeTestFile(dir_ + "/microsoft-edge",
                  "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --print-to-pdf=*)\n"
                  "  head -c 2000 /dev/zero | tr '\\0' % > \"${a#--print-to-pdf=}\";; esac; done\n");
    EXPECT_TRUE(platform::fileInfo(dir_ + "/microsoft-edge"));
    std::string chmod = "chmod +x '" + dir_ + "/microsoft-edge'";
    EXPECT_EQ(std::system(chmod.c_str()), 0);
    env_.emplace_back("PATH", dir_ + ":" + platform::envVar("PATH"));
#endif
  }
  ~StandInBrowser() { (void)platform::removeAll(dir_); }
  const std::vector<std::pair<const char*, std::string>>& env() const { return env_; }

 private:
  std::string dir_;
  std::vector<std::pair<const char*, std::string>> env_;
};

// A fresh home for one case with what a user has by then: settings with the
// acceptance, options and (unless `withKey` is off) a key; a song with its
// media and lines; and (unless `withExport` is off) an earlier export.
struct World {
  TestServer s;
  std::string id;
  World(bool withKey, bool withExport) {
    EXPECT_EQ(s.api("/api/accept").status, 200);
    if (withKey) {
      EXPECT_EQ(s.api("/api/settings", R"({"key":")" + kKey + "\"}").status, 200);
    }
    EXPECT_EQ(s.api("/api/options", R"({"lang":"he"})").status, 200);
    store::Project p;
    p.ID = id = shell::newID();
    p.Title = "Let It Be";
    p.File = "song.mp3";
    p.Mime = "audio/mp3";
    p.Size = 4;
    p.Created = 1700000000;
    p.Lines = {{1, 3.5, "When I find myself", "כשאני מוצא"}, {3.5, 6, "Mother Mary", ""}};
    writeTestFile(p.path(), "ID3x");
    EXPECT_TRUE(p.save());
    if (withExport) {
      EXPECT_EQ(exportAs("srt").status, 200);
    }
  }
  HttpResult exportAs(const std::string& kind) {
    return s.api("/api/export",
                 nlohmann::json{{"id", id}, {"kind", kind}, {"trans", true}}.dump());
  }
};

// What is on disk: every file with its bytes, and the song folders.
using Tree = std::map<std::string, std::string>;

void walk(const std::string& dir, bool songs, Tree& tree) {
  for (const std::string& name : platform::listDir(dir)) {
    std::string path = platform::joinPath(dir, name);
    auto info = platform::fileInfo(path);
    if (info && info->isDir) {
      if (songs) tree[path + "/"] = "";
      walk(path, path == shell::projectsDir(), tree);
    } else {
      tree[path] = platform::readFile(path).value_or("(unreadable)");
    }
  }
}

Tree snapshot(const World& w) {
  Tree tree;
  walk(w.s.home.path(), false, tree);
  return tree;
}

// Files a finished request must not leave behind.
std::vector<std::string> leftovers(const World& w) {
  std::vector<std::string> found;
  for (const auto& [path, bytes] : snapshot(w)) {
    if (path.ends_with(".tmp") || path.ends_with(".part")) found.push_back(path);
  }
  return found;
}

std::string upload(TestServer& s, const std::string& body) {
  HttpRequest r;
  r.target = "/api/upload";
  r.body = body;
  r.headers = {{"X-Token", s.app.token}, {"X-Name", "Fault%20Song.mp3"}};
  auto res = s.send(r);
  return std::to_string(res.status) + " " + res.body;
}

// 300 KiB that a shifted copy would not match, written in more than one go.
const std::string& mediaBody() {
  static const std::string body = [] {
    std::string b(300 * 1024, '\0');
    for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<char>((i * 131 + (i >> 9)) & 0xff);
    return b;
  }();
  return body;
}

// The job's end as a reply: "200 " when done, "400 " and its error otherwise.
std::string transcribe(World& w) {
  auto r = w.s.api("/api/transcribe",
                   nlohmann::json{{"id", w.id}, {"lang", "en"}, {"translate", false}}.dump());
  if (r.status != 200) return std::to_string(r.status) + " " + r.body;
  for (int i = 0; i < 500; i++) {
    auto job = nlohmann::json::parse(w.s.api("/api/state").body)["job"];
    if (job["stage"] == "done") return "200 ";
    if (job["stage"] == "error") return "400 " + std::string(job["error"]) + "\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "the job did not end";
}

std::string result(const HttpResult& r) { return std::to_string(r.status) + " " + r.body; }

// One write path: how to drive it, which of its files the fault aims at, the
// message a failure at `hit` gives (nothing: the request still succeeds),
// and what a success leaves.
struct Path {
  std::string name;
  std::string aim;  // the rule's path part; empty: whatever comes first
  bool withKey = true, withExport = true;
  std::function<std::string(World&)> act;  // "STATUS BODY"
  std::function<std::optional<std::string>(World&, Failure, const faults::Event& hit)> message;
  std::function<void(World&, const std::string& reply)> done;
  bool readsOnly = false;
};

std::string osText(Failure f) { return faults::errorOf(f).message; }

std::vector<Path> paths() {
  auto uploaded = [](World& w, const std::string& reply) {
    ASSERT_TRUE(reply.starts_with("200 ")) << reply;
    auto p = store::loadProject(nlohmann::json::parse(reply.substr(4))["id"]);
    ASSERT_TRUE(p) << reply;
    EXPECT_EQ(p->Size, static_cast<int64_t>(mediaBody().size()));
    EXPECT_EQ(platform::readFile(p->path()).value_or(""), mediaBody());
    (void)w;
  };
  auto uploadMessage = [](World&, Failure f, const faults::Event& hit) -> std::optional<std::string> {
    if (hit.path.find("project.json") != std::string::npos) return osText(f) + "\n";
    return kUploadNotSaved + "\n";
  };
  auto exported = [](const std::string& lead) {
    return [lead](World&, const std::string& reply) {
      ASSERT_TRUE(reply.starts_with("200 ")) << reply;
      std::string path = nlohmann::json::parse(reply.substr(4))["path"];
      EXPECT_TRUE(platform::readFile(path).value_or("").starts_with(lead)) << path;
    };
  };
  // The song's record of its exports only serves the offer to replace an
  // earlier file: an export gets over failing to write it.
  auto exportRecord = [](const faults::Event& hit) {
    return hit.path.find("exports.json") != std::string::npos;
  };
  auto exportMessage = [exportRecord](World&, Failure,
                                      const faults::Event& hit) -> std::optional<std::string> {
    if (exportRecord(hit)) return std::nullopt;
    // Making the output folder, or flushing it into the folder above.
    if (hit.op == faults::kMakeDir || shell::outputDir().starts_with(hit.path)) {
      return kNoFolder + " " + shell::outputDir() + "\n";
    }
    return kExportNotSaved + "\n";
  };
  const std::string bom = "\xEF\xBB\xBF";

  std::vector<Path> rows = {
      {"upload", "", true, true,
       [](World& w) { return upload(w.s, mediaBody()); }, uploadMessage, uploaded},
      {"upload, its media file", "song.", true, true,
       [](World& w) { return upload(w.s, mediaBody()); }, uploadMessage, uploaded},
      {"upload, its first save", "project.json", true, true,
       [](World& w) { return upload(w.s, mediaBody()); }, uploadMessage, uploaded},
      {"project save", "", true, true,
       [](World& w) {
         return result(w.s.api("/api/project/save",
                               nlohmann::json{{"id", w.id},
                                              {"title", "New Title"},
                                              {"lines", {{{"start", 1}, {"end", 2}, {"text", "x"}}}}}
                                   .dump()));
       },
       [](World&, Failure f, const faults::Event&) -> std::optional<std::string> {
         return osText(f) + "\n";
       },
       [](World& w, const std::string& reply) {
         EXPECT_EQ(reply, "200 true\n");
         auto p = store::loadProject(w.id);
         ASSERT_TRUE(p);
         EXPECT_EQ(p->Title, "New Title");
         EXPECT_EQ(p->Lines.size(), 1u);
       }},
      {"the transcription's save", "", true, true, transcribe,
       [](World&, Failure, const faults::Event&) -> std::optional<std::string> {
         return kJobNotSaved + "\n";
       },
       [](World& w, const std::string& reply) {
         EXPECT_EQ(reply, "200 ");
         auto p = store::loadProject(w.id);
         ASSERT_TRUE(p);
         EXPECT_EQ(p->Lang, "en");
         EXPECT_EQ(p->Title, "Let It Be");
       }},
      {"settings.json", "", true, true,
       [](World& w) { return result(w.s.api("/api/options", R"([1,2])")); },
       [](World&, Failure f, const faults::Event&) -> std::optional<std::string> {
         return osText(f) + "\n";
       },
       [](World&, const std::string& reply) {
         EXPECT_EQ(reply, "200 true\n");
         auto text = platform::readFile(shell::settingsPath()).value_or("");
         EXPECT_NE(text.find("\"options\": [\n    1,\n    2\n  ]"), std::string::npos) << text;
       }},
      // Without the key file the key serves this run, and stays out of the
      // settings file until a later save can seal it.
      {"the key file", "user.key", false, true,
       [](World& w) { return result(w.s.api("/api/settings", R"({"key":")" + kKey + "\"}")); },
       [](World&, Failure, const faults::Event&) -> std::optional<std::string> {
         return std::nullopt;
       },
       [](World& w, const std::string& reply) {
         EXPECT_EQ(reply, "200 {\"hasKey\":true}\n");
         EXPECT_EQ(settings::appKey(w.s.app), kKey);
         std::string stored = shell::loadSettings().Key;
         EXPECT_TRUE(stored.empty() || settings::unprotect(stored) == kKey) << stored;
         EXPECT_EQ(w.s.api("/api/accept").status, 200);
         stored = shell::loadSettings().Key;
         EXPECT_TRUE(stored.starts_with("dpapi:")) << stored;
         EXPECT_EQ(settings::unprotect(stored), kKey);
       }},
      {"export srt", "", true, true, [](World& w) { return result(w.exportAs("srt")); },
       exportMessage, exported(bom)},
      {"export srt-he", "", true, true, [](World& w) { return result(w.exportAs("srt-he")); },
       exportMessage, exported(bom)},
      {"export lrc", "", true, true, [](World& w) { return result(w.exportAs("lrc")); },
       exportMessage, exported(bom)},
      {"export txt", "", true, true, [](World& w) { return result(w.exportAs("txt")); },
       exportMessage, exported(bom)},
      {"export docx", "", true, true, [](World& w) { return result(w.exportAs("docx")); },
       exportMessage, exported("PK\x03\x04")},
      {"export into a new folder", "", true, false,
       [](World& w) { return result(w.exportAs("srt")); }, exportMessage, exported(bom)},
      // The part file is the browser's; the program reserves the name,
      // flushes the part and renames it. Every failure, the name's reservation
      // included, gives the one PDF message.
      {"export pdf", "", true, true, [](World& w) { return result(w.exportAs("pdf")); },
       [exportRecord](World&, Failure, const faults::Event& hit) -> std::optional<std::string> {
         if (exportRecord(hit)) return std::nullopt;
         return kNoPDF + "\n";
       },
       exported(std::string(2000, '%'))},
      {"the print page and the media", "", true, true,
       [](World& w) {
         HttpRequest r;
         r.method = "GET";
         r.target = "/print?k=" + w.s.app.token + "&id=" + w.id;
         auto page = w.s.send(r);
         r.target = "/media?k=" + w.s.app.token + "&id=" + w.id;
         auto media = w.s.send(r);
         return std::to_string(page.status) + " " + std::to_string(media.status) + " " + media.body;
       },
       nullptr, [](World&, const std::string& reply) { EXPECT_EQ(reply, "200 200 ID3x"); }, true},
      {"delete", "", true, true,
       [](World& w) {
         return result(w.s.api("/api/project/delete", nlohmann::json{{"id", w.id}}.dump()));
       },
       [](World&, Failure f, const faults::Event& hit) -> std::optional<std::string> {
         // The song is gone all the same: it left the projects folder in one
         // rename, and what could not be deleted after it is swept at start.
         if (hit.op == faults::kSync || hit.op == faults::kRemove) return std::nullopt;
         return osText(f) + "\n";
       },
       [](World& w, const std::string& reply) {
         EXPECT_EQ(reply, "200 true\n");
         EXPECT_EQ(platform::presence(platform::joinPath(shell::projectsDir(), w.id)),
                   platform::Presence::kMissing);
       }},
  };
  return rows;
}

}  // namespace

TEST(DiskFaults, EveryWritePathThroughEveryFault) {
  FakeGemini gemini;
  StandInBrowser browser;
  std::vector<std::unique_ptr<ScopedEnv>> env;
  for (const auto& [name, value] : browser.env()) env.push_back(std::make_unique<ScopedEnv>(name, value));

  for (const Path& path : paths()) {
    for (const Fault& fault : kFaults) {
      SCOPED_TRACE(path.name + ", " + fault.name);
      World w(path.withKey, path.withExport);
      Tree before = snapshot(w);
      faults::arm({fault.ops, fault.failure, path.aim, 0, fault.times});
      std::string reply = path.act(w);
      auto hits = faults::failures();
      faults::disarm();

      EXPECT_EQ(w.s.api("/api/state").status, 200) << "still serving";
      EXPECT_EQ(leftovers(w), std::vector<std::string>{});
      if (path.readsOnly) {
        EXPECT_EQ(hits.size(), 0u) << "a write while only reading";
      }
      if (hits.empty()) {
        path.done(w, reply);
        continue;
      }
      std::optional<std::string> message = path.message(w, fault.failure, hits.front());
      if (!message) {  // a failure the request gets over
        path.done(w, reply);
        continue;
      }
      EXPECT_EQ(reply, "400 " + *message) << "failed at " << hits.front().path;
      EXPECT_EQ(snapshot(w), before) << "failed at " << hits.front().path;
      // The same request once the fault is gone.
      path.done(w, path.act(w));
      EXPECT_EQ(leftovers(w), std::vector<std::string>{});
    }
  }
}

#ifndef _WIN32
namespace {

// What a request's trace lacks for its writes to survive a power cut: every
// written file flushed after its last write, every file's new name flushed
// into its folder (after its creation, or after the rename that gave it), and
// every new or removed folder flushed into its parent.
std::vector<std::string> unflushed(const std::vector<faults::Event>& events) {
  const std::string removals = platform::joinPath(shell::dataDir(), "removing");
  auto dirOf = [](const std::string& path) { return platform::cleanPath(platform::parentPath(path)); };
  auto syncedBetween = [&](size_t from, size_t to, const std::string& path) {
    for (size_t j = from; j < to && j < events.size(); j++) {
      if (events[j].op == faults::kSync && platform::cleanPath(events[j].path) == path) return true;
    }
    return false;
  };
  auto later = [&](size_t i, faults::Op op, const std::string& path) {
    for (size_t j = i + 1; j < events.size(); j++) {
      if (events[j].op == op && events[j].path == path) return true;
    }
    return false;
  };
  std::vector<std::string> gaps;
  for (size_t i = 0; i < events.size(); i++) {
    const faults::Event& e = events[i];
    std::string path = platform::cleanPath(e.path);
    switch (e.op) {
      case faults::kWrite:
        if (!later(i, faults::kWrite, e.path) && !syncedBetween(i + 1, events.size(), path)) {
          gaps.push_back("data of " + path);
        }
        break;
      case faults::kCreate:
        if (!later(i, faults::kRename, e.path) && !later(i, faults::kRemove, e.path) &&
            !syncedBetween(i + 1, events.size(), dirOf(path))) {
          gaps.push_back("the name of " + path);
        }
        break;
      case faults::kRename: {
        // The renamed file flushed since it was made; one made before the
        // request (a song's folder moved out of the list) has nothing new.
        std::optional<size_t> made;
        for (size_t j = 0; j < i; j++) {
          if (events[j].op == faults::kCreate && events[j].path == e.path) made = j;
        }
        if (made && !syncedBetween(*made, i, path)) {
          gaps.push_back("data of " + path + " before its rename");
        }
        if (!syncedBetween(i + 1, events.size(), dirOf(e.to))) {
          gaps.push_back("the new name " + e.to);
        }
        break;
      }
      case faults::kRemove:
        // Deleting what a removal has already moved out of the projects
        // folder: should a power cut bring it back, the start sweeps it.
        if (path.starts_with(platform::cleanPath(removals))) break;
        [[fallthrough]];
      case faults::kMakeDir:
        if (!syncedBetween(i + 1, events.size(), dirOf(path))) gaps.push_back("the folder of " + path);
        break;
      default:
        break;
    }
  }
  return gaps;
}

}  // namespace

TEST(DiskFaults, EveryAnsweredWriteIsFlushedFirst) {
  FakeGemini gemini;
  StandInBrowser browser;
  std::vector<std::unique_ptr<ScopedEnv>> env;
  for (const auto& [name, value] : browser.env()) env.push_back(std::make_unique<ScopedEnv>(name, value));

  for (const Path& path : paths()) {
    if (path.readsOnly) continue;
    SCOPED_TRACE(path.name);
    World w(path.withKey, path.withExport);
    faults::record(true);
    std::string reply = path.act(w);  // the answer (for the job: its end) is in
    faults::record(false);
    auto events = faults::recorded();
    path.done(w, reply);
    size_t syncs = std::count_if(events.begin(), events.end(),
                                 [](const faults::Event& e) { return e.op == faults::kSync; });
    EXPECT_GT(syncs, 0u);
    EXPECT_EQ(unflushed(events), std::vector<std::string>{});
  }
}
#endif
