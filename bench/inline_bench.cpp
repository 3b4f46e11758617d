// The inline transcription request for the largest file that goes inline
// (one byte under 14 MiB), sent to the fake Gemini on loopback through the
// real client: the time from calling `transcribe` until the fake holds the
// whole request, and the memory the call adds at its peak, beside the file's
// size. Reference for the time: the same client posting the file's raw bytes
// (read from disk while sent) to the same fake.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "gemini/transcribe.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "song.h"
#include "support/fake_gemini.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kSize = gemini::kInlineLimit - 1;

// A file of random bytes, made once.
const std::string& mediaFile() {
  static const std::string path = [] {
    std::string p = useHome("inline") + "/song.mp3";
    std::ofstream out(p, std::ios::binary);
    std::mt19937_64 rng(7);
    std::vector<uint64_t> block(8192);
    for (uint64_t done = 0; done < kSize;) {
      for (auto& w : block) w = rng();
      auto n = static_cast<std::streamsize>(std::min<uint64_t>(kSize - done, block.size() * 8));
      out.write(reinterpret_cast<const char*>(block.data()), n);
      done += static_cast<uint64_t>(n);
    }
    return p;
  }();
  return path;
}

// Resident memory of this process, in KiB ("VmRSS", "VmHWM").
double statusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string name;
  double value = 0;
  while (in >> name) {
    if (name == std::string(key) + ":") {
      in >> value;
      return value;
    }
    in.ignore(1 << 10, '\n');
  }
  return 0;
}

// Hands unused heap memory back and restarts the high-water mark, so that
// the next peak is this call's own. Blocks of 1 MiB or more always get
// pages of their own that go back when freed: left to itself, the allocator
// keeps a large freed block in a thread's heap after the first time, and
// every later call would reuse it unseen.
double resetPeak() {
  static bool once = mallopt(M_MMAP_THRESHOLD, 1 << 20);
  (void)once;
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return statusKiB("VmRSS");
}

FakeGemini& fake() {
  static FakeGemini* f = [] {
    auto* g = new FakeGemini;
    g->keepBodiesUpTo(0);
    g->script(FakeGemini::Kind::kGenerate,
              {FakeGemini::generated({R"({"language":"en","lines":[{"start":1,"end":2,"text":"la"}]})"})});
    return g;
  }();
  return *f;
}

struct Held {
  double seconds = 0;
  double peakKiB = 0;  // resident memory added, at its highest
};

// Runs `send` on a thread of its own and measures until the fake holds its
// whole request; then lets the answer go and waits for `send`. The memory is
// read both while the request is held (the body is still alive then) and as
// the high-water mark afterwards, which the kernel brings up to date only at
// some points.
template <class Send>
Held untilHeld(benchmark::State& state, Send send) {
  double before = resetPeak();
  fake().hold(FakeGemini::Kind::kGenerate);
  auto t0 = Clock::now();
  std::thread sender(send);
  bool held = fake().waitHeld(FakeGemini::Kind::kGenerate, std::chrono::seconds(60));
  Held h;
  h.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  double during = statusKiB("VmRSS");
  fake().release();
  sender.join();
  h.peakKiB = std::max(during, statusKiB("VmHWM")) - before;
  if (!held) state.SkipWithError("the request did not arrive");
  return h;
}

void InlineRequest(benchmark::State& state) {
  const std::string& path = mediaFile();
  gemini::Request req;
  req.Lang = "en";
  double peak = 0;
  for (auto _ : state) {
    bool ok = false;
    Held h = untilHeld(state, [&] {
      auto r = gemini::transcribe("bench-key", path, "audio/mp3", [](const std::string&) {}, req);
      ok = r.has_value();
    });
    peak = std::max(peak, h.peakKiB);
    if (!ok) state.SkipWithError("transcribe failed");
    state.SetIterationTime(h.seconds);
  }
  state.counters["peak_MiB"] = peak / 1024;
  state.counters["file_MiB"] = static_cast<double>(kSize) / 1048576;
}
BENCHMARK(InlineRequest)->UseManualTime()->Unit(benchmark::kMillisecond);

void InlineRequestRef(benchmark::State& state) {
  const std::string& path = mediaFile();
  fake();  // points the base address at it
  std::string url = gemini::baseURL() + "/v1beta/models/gemini-3.8-flash:generateContent";
  double peak = 0;
  for (auto _ : state) {
    auto file = platform::InFile::open(path);
    platform::HttpRequest send;
    send.method = "POST";
    send.url = url;
    send.headers = {{"Content-Type", "application/octet-stream"}};
    send.bodyFile = &*file;
    send.bodyLength = file->info().size;
    bool ok = false;
    Held h = untilHeld(state, [&] { ok = platform::sharedHttpClient().send(send).has_value(); });
    peak = std::max(peak, h.peakKiB);
    if (!ok) state.SkipWithError("the post failed");
    state.SetIterationTime(h.seconds);
  }
  state.counters["peak_MiB"] = peak / 1024;
}
BENCHMARK(InlineRequestRef)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
