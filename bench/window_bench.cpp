// The window's census and RLE load through its real host (the application object, on
// Qt's offscreen platform), next to the same work through a host that does nothing.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/pictures.h"
#include "core/census.h"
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

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"side", "window"});
  for (const std::int64_t side : bench::kSides)
    for (const std::int64_t window : {0, 1}) b->Args({side, window});
}

BENCHMARK(BM_WindowCensus)->Apply(Sizes);
BENCHMARK(BM_WindowRleLoad)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
