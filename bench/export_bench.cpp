// The SubRip and Word exports of the song at 60, 500 and 2,000 lines (the
// benchmark's argument; 2,000 is the largest song). References: a plain
// SubRip writer that builds the same bytes with one buffer and no
// temporaries, and the compression library alone deflating the same
// document part that the Word export builds and deflates.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <map>

#include "export/docx.h"
#include "export/text.h"
#include "song.h"

namespace {

// The song's first `lines` lines, made once for each count.
const store::Project& song(size_t lines) {
  static std::map<size_t, store::Project> made;
  auto it = made.find(lines);
  if (it == made.end()) it = made.emplace(lines, benchSong("0123456789abcdef", lines)).first;
  return it->second;
}

const store::Project& song(const benchmark::State& state) {
  return song(static_cast<size_t>(state.range(0)));
}

void scale(benchmark::internal::Benchmark* b) {
  for (int lines : {60, 500, 2000}) b->Arg(lines);
}

// The same SubRip text (with translations), written straight into one buffer.
std::string plainSRT(const store::Project& p) {
  std::string out;
  size_t size = 0;
  for (const store::Line& l : p.Lines) size += l.Text.size() + l.Trans.size() + 64;
  out.reserve(size);
  char head[96];
  auto stamp = [](double s, char* at) {
    auto ms = static_cast<int64_t>(s * 1000 + 0.5);
    return std::snprintf(at, 32, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ",%03" PRId64,
                         ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  };
  int n = 0;
  for (const store::Line& l : p.Lines) {
    int len = std::snprintf(head, sizeof head, "%d\n", ++n);
    len += stamp(l.Start, head + len);
    len += std::snprintf(head + len, sizeof head - len, " --> ");
    len += stamp(l.End, head + len);
    head[len++] = '\n';
    out.append(head, len);
    out += l.Text;
    if (!l.Trans.empty()) {
      out += '\n';
      out += l.Trans;
    }
    out += "\n\n";
  }
  return out;
}

void ExportSRT(benchmark::State& state) {
  const store::Project& p = song(state);
  for (auto _ : state) benchmark::DoNotOptimize(exports::toSRT(p, true, false));
}
BENCHMARK(ExportSRT)->Apply(scale)->Unit(benchmark::kMillisecond);

void ExportSRTRef(benchmark::State& state) {
  // The reference must write what the export writes, or it measures nothing.
  const store::Project& p = song(state);
  if (plainSRT(p) != exports::toSRT(p, true, false)) {
    state.SkipWithError("the plain writer differs from the export");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(plainSRT(p));
}
BENCHMARK(ExportSRTRef)->Apply(scale)->Unit(benchmark::kMillisecond);

void ExportDOCX(benchmark::State& state) {
  const store::Project& p = song(state);
  size_t size = 0;
  for (auto _ : state) {
    auto docx = exports::buildDocx(p, true);
    if (!docx) state.SkipWithError("buildDocx failed");
    size = docx->size();
    benchmark::DoNotOptimize(docx);
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(ExportDOCX)->Apply(scale)->Unit(benchmark::kMillisecond);

void ExportDOCXRef(benchmark::State& state) {
  const std::string xml = exports::documentXML(song(state), true);
  std::vector<Bytef> out(compressBound(xml.size()));
  for (auto _ : state) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
    z.avail_in = static_cast<uInt>(xml.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate failed");
    deflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(ExportDOCXRef)->Apply(scale)->Unit(benchmark::kMillisecond);

}  // namespace
