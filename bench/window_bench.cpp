// The window's census and RLE load through its real host (the application object, on
// Qt's offscreen platform), next to the same work through a host that does nothing; and
// its Copy and Paste of large pictures, with the longest stretch in which the window
// could not have handled an event.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "bench/pictures.h"
#include "core/census.h"
#include "pictures/clipboard.h"
#include "platform/raster_memory.h"
#include "platform/raw_files.h"
#include "ui/application.h"
#include "ui/dialogs.h"

namespace {

// Runs work as the window runs a command: through its application object (window = 1),
// or bare through a host that does nothing (window = 0).
template <class Work>
void Measure(benchmark::State& state, Work work) {
  const bool window = state.range(1) != 0;
  ui::TQtDialogs dialogs;  // never shown: these commands show no box
  ui::TApplication application(dialogs);
  platform::TUnattendedHost bare;
  for (auto _ : state) {
    if (window)
      application.RunCommand([&] { work(application); });
    else
      work(bare);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

void BM_WindowCensus(benchmark::State& state) {
  const platform::TBitmap& picture = bench::Picture(state.range(0), bench::kNoise);
  Measure(state, [&](platform::THost& host) {
    benchmark::DoNotOptimize(platform::CollectColors(picture, host));
  });
}

void BM_WindowRleLoad(benchmark::State& state) {
  const std::string& file = bench::RawFile(state.range(0), bench::kNoise, pz::rlRLE);
  Measure(state,
          [&](platform::THost& host) { benchmark::DoNotOptimize(platform::LoadRaw(file, host)); });
}

// Copy and Paste show no box; one that shows anyway ends the run instead of waiting.
class TNoDialogs final : public ui::TDialogs {
 public:
  bool Execute(ui::TFileDialog&) override { Fail("a file dialog"); }
  ui::TMsgDlgBtn MessageDlg(const std::string& text, ui::TMsgDlgType, ui::TMsgDlgButtons) override {
    Fail(text);
  }
  void ShowError(const std::string& text) override { Fail(text); }

 private:
  [[noreturn]] static void Fail(const std::string& what) {
    std::fprintf(stderr, "window_bench: unexpected box: %s\n", what.c_str());
    std::exit(1);
  }
};

// The application object, timing the stretches between the chances it gets to handle
// events.
class TWatchedApplication final : public ui::TApplication {
 public:
  using TApplication::TApplication;

  void ProcessMessages() override {
    Tick();
    TApplication::ProcessMessages();
  }
  void Start() {
    longest_ = 0;
    since_.start();
  }
  // The longest stretch in ms since Start, the one up to now included.
  double Longest() {
    Tick();
    return longest_;
  }

 private:
  void Tick() {
    longest_ = std::max(longest_, double(since_.nsecsElapsed()) / 1e6);
    since_.restart();
  }
  QElapsedTimer since_;
  double longest_ = 0;
};

// The picture the window holds after Load RAW of the kind (its four grey levels), or a
// picture of many colours as Paste brings it.
const platform::TBitmap& WindowPicture(std::int64_t side, std::int64_t kind) {
  if (kind == bench::kManyColours) return bench::Picture(side, kind);
  static std::map<std::pair<std::int64_t, std::int64_t>, std::unique_ptr<platform::TBitmap>> loaded;
  auto& slot = loaded[{side, kind}];
  if (!slot) {
    platform::TUnattendedHost host;
    slot = platform::LoadRaw(bench::RawFile(side, kind, pz::rlPacked), host);
  }
  return *slot;
}

// Runs the command as the window runs Copy or Paste, and reports the longest stretch
// without events of all iterations.
template <class Command>
void MeasureCommand(benchmark::State& state, Command command) {
  TNoDialogs dialogs;
  TWatchedApplication application(dialogs);
  double longest = 0;
  for (auto _ : state) {
    application.Start();
    application.RunCommand([&] { command(application); });
    longest = std::max(longest, application.Longest());
  }
  state.counters["longest_gap_ms"] = longest;
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

// Copy: the picture becomes the clipboard's PNG.
void BM_WindowCopy(benchmark::State& state) {
  const platform::TBitmap& picture = WindowPicture(state.range(0), state.range(1));
  MeasureCommand(state, [&](platform::THost& host) { pictures::CopyToClipboard(picture, host); });
  QGuiApplication::clipboard()->clear();
}

// Paste: another program's PNG of the picture (the one Copy makes, which is what
// pallarizer-cli decode writes) becomes the view's bitmap.
void BM_WindowPaste(benchmark::State& state) {
  {
    platform::TUnattendedHost host;
    auto* data = new QMimeData;
    data->setData(pictures::kClipboardFormat,
                  pictures::EncodePng(WindowPicture(state.range(0), state.range(1)), host));
    QGuiApplication::clipboard()->setMimeData(data);
  }
  MeasureCommand(state, [&](platform::THost& host) {
    benchmark::DoNotOptimize(pictures::PasteFromClipboard(host));
  });
  QGuiApplication::clipboard()->clear();
}

void ClipboardSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"side", "kind"})->Unit(benchmark::kMillisecond)->UseRealTime();
  for (const std::int64_t side : {4096, 8192})
    for (const std::int64_t kind : {bench::kBands, bench::kNoise, bench::kManyColours})
      b->Args({side, kind});
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"side", "window"});
  for (const std::int64_t side : bench::kSides)
    for (const std::int64_t window : {0, 1}) b->Args({side, window});
}

BENCHMARK(BM_WindowCensus)->Apply(Sizes);
BENCHMARK(BM_WindowRleLoad)->Apply(Sizes);
BENCHMARK(BM_WindowCopy)->Apply(ClipboardSizes);
BENCHMARK(BM_WindowPaste)->Apply(ClipboardSizes);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::UseHugePages();  // as the window does when it starts
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
