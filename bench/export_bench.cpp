// The SubRip and Word exports of the largest song. References: a plain
// SubRip writer that builds the same bytes with one buffer and no
// temporaries, and the compression library alone deflating the same
// document part that the Word export builds and deflates.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cinttypes>
#include <cstdio>

#include "export/docx.h"
#include "export/text.h"
#include "song.h"

namespace {

const store::Project& song() {
  static const store::Project p = benchSong();
  return p;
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
  for (auto _ : state) benchmark::DoNotOptimize(exports::toSRT(song(), true, false));
}
BENCHMARK(ExportSRT)->Unit(benchmark::kMillisecond);

void ExportSRTRef(benchmark::State& state) {
  // The reference must write what the export writes, or it measures nothing.
  if (plainSRT(song()) != exports::toSRT(song(), true, false)) {
    state.SkipWithError("the plain writer differs from the export");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(plainSRT(song()));
}
BENCHMARK(ExportSRTRef)->Unit(benchmark::kMillisecond);

void ExportDOCX(benchmark::State& state) {
  size_t size = 0;
  for (auto _ : state) {
    auto docx = exports::buildDocx(song(), true);
    if (!docx) state.SkipWithError("buildDocx failed");
    size = docx->size();
    benchmark::DoNotOptimize(docx);
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(ExportDOCX)->Unit(benchmark::kMillisecond);

void ExportDOCXRef(benchmark::State& state) {
  const std::string xml = exports::documentXML(song(), true);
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
BENCHMARK(ExportDOCXRef)->Unit(benchmark::kMillisecond);

}  // namespace
