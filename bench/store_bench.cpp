// The project store: saving a song, loading it, and listing a library of
// such songs, for songs of 60, 500 and 2,000 lines (the benchmark's argument),
// and a library of 1,000 ordinary songs of 60 lines. Each has a reference
// that does the same file work with the JSON library alone: serialising the
// same record with it and writing the bytes the same way (temporary file,
// flush to disk, rename), or reading the same files and parsing them with it.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/folders.h"
#include "shell/folders.h"
#include "store/song_folder.h"
#include "song.h"

namespace {

// Songs in the library of each line count; the ordinary library is larger.
constexpr int kListed = 500;
constexpr int kOrdinaryListed = 1000;
constexpr int kOrdinaryLines = 60;

// The line counts of the scale: an ordinary song, a long one, the largest.
void scale(benchmark::internal::Benchmark* b) {
  for (int lines : {60, 500, 2000}) b->Arg(lines);
}

size_t lineCount(const benchmark::State& state) { return static_cast<size_t>(state.range(0)); }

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
  return platform::joinPath(p.dir(), store::kRecordFile);
}

void StoreSave(benchmark::State& state) {
  useHome("save");
  store::Project p = benchSong("0123456789abcdef", lineCount(state));
  for (auto _ : state) {
    if (!p.save()) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(store::projectJSON(p, 2).size()));
}
BENCHMARK(StoreSave)->Apply(scale)->UseRealTime()->Unit(benchmark::kMillisecond);

void StoreSaveRef(benchmark::State& state) {
  useHome("save-ref");
  store::Project p = benchSong("0123456789abcdef", lineCount(state));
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
BENCHMARK(StoreSaveRef)->Apply(scale)->UseRealTime()->Unit(benchmark::kMillisecond);

void StoreLoad(benchmark::State& state) {
  useHome("load-" + std::to_string(lineCount(state)));
  store::Project p = benchSong("0123456789abcdef", lineCount(state));
  (void)p.save();
  for (auto _ : state) {
    auto loaded = store::loadProject(p.ID);
    if (!loaded || loaded->Lines.size() != p.Lines.size()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(StoreLoad)->Apply(scale)->Unit(benchmark::kMillisecond);

void StoreLoadRef(benchmark::State& state) {
  useHome("load-" + std::to_string(lineCount(state)));
  store::Project p = benchSong("0123456789abcdef", lineCount(state));
  (void)p.save();  // the same file as StoreLoad's, also when run alone
  std::string path = projectFile(p);
  for (auto _ : state) {
    auto text = platform::readFile(path);
    auto j = nlohmann::json::parse(*text);
    if (j["lines"].size() != p.Lines.size()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(j);
  }
}
BENCHMARK(StoreLoadRef)->Apply(scale)->Unit(benchmark::kMillisecond);

// `songs` copies of the song's first `lines` lines under their own
// identifiers, written once into a home of their own (made the current one).
void makeLibrary(int songs, size_t lines) {
  static std::set<std::string> made;
  std::string name = "list-" + std::to_string(songs) + "x" + std::to_string(lines);
  useHome(name);
  if (!made.insert(name).second) return;
  store::Project p = benchSong("0123456789abcdef", lines);
  std::string text = store::projectJSON(p, 2);
  size_t at = text.find(p.ID);
  for (int i = 0; i < songs; i++) {
    char id[17];
    std::snprintf(id, sizeof id, "%016x", 0x10000 + i);
    p.ID = id;
    text.replace(at, 16, id);
    (void)platform::makeDirs(p.dir());
    (void)platform::writeFileAtomic(projectFile(p), projectFile(p) + ".tmp", text, 0644);
  }
}

// `first`: before each listing every record's modification time moves on,
// so that the program reads them all, as in its first listing after it
// starts; otherwise it lists a library it has listed before.
void listWith(benchmark::State& state, int songs, bool first) {
  std::vector<std::string> records;
  for (const std::string& name : platform::listDir(shell::projectsDir())) {
    records.push_back(store::songFile(name, store::kRecordFile));
  }
  static auto when = std::filesystem::file_time_type::clock::now();  // moves on across calls
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      when += std::chrono::seconds(1);
      for (const auto& r : records) std::filesystem::last_write_time(r, when);
      state.ResumeTiming();
    }
    auto list = store::listProjects();
    if (list.size() != static_cast<size_t>(songs)) state.SkipWithError("listing incomplete");
    benchmark::DoNotOptimize(list);
  }
}

void listWithLibrary(benchmark::State& state, int songs) {
  std::string dir = shell::projectsDir();
  for (auto _ : state) {
    size_t n = 0;
    for (const std::string& name : platform::listDir(dir)) {
      auto text = platform::readFile(store::songFile(name, store::kRecordFile));
      if (!text) continue;
      auto j = nlohmann::json::parse(*text);
      n += j.is_object();
      benchmark::DoNotOptimize(j);
    }
    if (n != static_cast<size_t>(songs)) state.SkipWithError("listing incomplete");
  }
}

void StoreList(benchmark::State& state) {
  makeLibrary(kListed, lineCount(state));
  listWith(state, kListed, true);
}
BENCHMARK(StoreList)->Apply(scale)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void StoreListRef(benchmark::State& state) {
  makeLibrary(kListed, lineCount(state));
  listWithLibrary(state, kListed);
}
BENCHMARK(StoreListRef)->Apply(scale)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The library a user is likely to have: many songs of ordinary length.
void StoreListOrdinary(benchmark::State& state) {
  makeLibrary(kOrdinaryListed, kOrdinaryLines);
  listWith(state, kOrdinaryListed, true);
}
BENCHMARK(StoreListOrdinary)->Unit(benchmark::kMillisecond);

// The same library listed again, as the page does each time it shows the list.
void StoreListOrdinaryAgain(benchmark::State& state) {
  makeLibrary(kOrdinaryListed, kOrdinaryLines);
  listWith(state, kOrdinaryListed, false);
}
BENCHMARK(StoreListOrdinaryAgain)->Unit(benchmark::kMillisecond);

void StoreListOrdinaryAgainRef(benchmark::State& state) {
  makeLibrary(kOrdinaryListed, kOrdinaryLines);
  listWithLibrary(state, kOrdinaryListed);
}
BENCHMARK(StoreListOrdinaryAgainRef)->Unit(benchmark::kMillisecond);

void StoreListOrdinaryRef(benchmark::State& state) {
  makeLibrary(kOrdinaryListed, kOrdinaryLines);
  listWithLibrary(state, kOrdinaryListed);
}
BENCHMARK(StoreListOrdinaryRef)->Unit(benchmark::kMillisecond);

}  // namespace
