// The project store on the largest song: saving it, loading it, and listing
// 500 such songs. Each has a reference that does the same file work with the
// JSON library alone: serialising the same record with it and writing the
// bytes the same way (temporary file, flush to disk, rename), or reading the
// same files and parsing them with it.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "song.h"

namespace {

constexpr int kListed = 500;

// The record as the JSON library's own value, in the same shape.
nlohmann::ordered_json asLibraryValue(const store::Project& p) {
  nlohmann::ordered_json j = {{"id", p.ID},          {"title", p.Title},
                              {"file", p.File},      {"mime", p.Mime},
                              {"size", p.Size},      {"created", p.Created},
                              {"lang", p.Lang},      {"translate", p.Translate},
                              {"model", p.Model},    {"lines", nlohmann::ordered_json::array()}};
  for (const store::Line& l : p.Lines) {
    j["lines"].push_back({{"start", l.Start}, {"end", l.End}, {"text", l.Text}, {"trans", l.Trans}});
  }
  return j;
}

std::string projectFile(const store::Project& p) {
  return platform::joinPath(p.dir(), "project.json");
}

void StoreSave(benchmark::State& state) {
  useHome("save");
  store::Project p = benchSong();
  for (auto _ : state) {
    if (!p.save()) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(store::projectJSON(p, 2).size()));
}
BENCHMARK(StoreSave)->UseRealTime()->Unit(benchmark::kMillisecond);

void StoreSaveRef(benchmark::State& state) {
  useHome("save-ref");
  store::Project p = benchSong();
  nlohmann::ordered_json j = asLibraryValue(p);
  (void)platform::makeDirs(p.dir());
  std::string path = projectFile(p);
  for (auto _ : state) {
    std::string text = j.dump(2);
    if (!platform::writeFileAtomic(path, path + ".tmp", text, 0644)) {
      state.SkipWithError("write failed");
    }
  }
}
BENCHMARK(StoreSaveRef)->UseRealTime()->Unit(benchmark::kMillisecond);

void StoreLoad(benchmark::State& state) {
  useHome("load");
  store::Project p = benchSong();
  (void)p.save();
  for (auto _ : state) {
    auto loaded = store::loadProject(p.ID);
    if (!loaded || loaded->Lines.size() != p.Lines.size()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(StoreLoad)->Unit(benchmark::kMillisecond);

void StoreLoadRef(benchmark::State& state) {
  useHome("load");
  store::Project p = benchSong();
  std::string path = projectFile(p);
  for (auto _ : state) {
    auto text = platform::readFile(path);
    auto j = nlohmann::json::parse(*text);
    if (j["lines"].size() != p.Lines.size()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(j);
  }
}
BENCHMARK(StoreLoadRef)->Unit(benchmark::kMillisecond);

// 500 copies of the song under their own identifiers, written once.
void makeLibrary() {
  static bool made = false;
  useHome("list");
  if (made) return;
  made = true;
  store::Project p = benchSong();
  std::string text = store::projectJSON(p, 2);
  size_t at = text.find(p.ID);
  for (int i = 0; i < kListed; i++) {
    char id[17];
    std::snprintf(id, sizeof id, "%016x", 0x10000 + i);
    p.ID = id;
    text.replace(at, 16, id);
    (void)platform::makeDirs(p.dir());
    (void)platform::writeFileAtomic(projectFile(p), projectFile(p) + ".tmp", text, 0644);
  }
}

void StoreList(benchmark::State& state) {
  makeLibrary();
  for (auto _ : state) {
    auto list = store::listProjects();
    if (list.size() != kListed) state.SkipWithError("listing incomplete");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(StoreList)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void StoreListRef(benchmark::State& state) {
  makeLibrary();
  std::string dir = shell::projectsDir();
  for (auto _ : state) {
    size_t n = 0;
    for (const std::string& name : platform::listDir(dir)) {
      auto text = platform::readFile(platform::joinPath(platform::joinPath(dir, name), "project.json"));
      if (!text) continue;
      auto j = nlohmann::json::parse(*text);
      n += j.is_object();
      benchmark::DoNotOptimize(j);
    }
    if (n != kListed) state.SkipWithError("listing incomplete");
  }
}
BENCHMARK(StoreListRef)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
