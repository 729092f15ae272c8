// One pass of the tick-file reading (what each pass of the watch and the
// check does) over a busy day's file, 100,000 ticks (about 11 MB), and over a
// 1 GB file; both are made here and removed after. Reports the time per pass
// and the process's peak RSS.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "tickfiles/read_tick_file.hpp"

namespace {

namespace fs = std::filesystem;

// A tick as the backend stores it, prices moving a little from tick to tick.
std::string tickText(long i) {
  char text[192];
  int n = std::snprintf(text, sizeof text,
                        R"({"type":"quote","symbol":"XAUUSD","bid":%.2f,"ask":%.2f,)"
                        R"("spread":0.5,"timestamp":%ld,"lp":"LMAX"})",
                        2650.45 + static_cast<double>(i % 1000) * 0.01,
                        2650.95 + static_cast<double>(i % 1000) * 0.01, 1765771200 + i / 10);
  return std::string(text, static_cast<std::size_t>(n));
}

// A tick file of `tickCount` ticks or of about `bytes`, whichever comes
// first, written in small batches so that making it costs no memory;
// removed with the object.
struct TickFileOnDisk {
  fs::path dir;
  fs::path path;
  long ticks = 0;

  TickFileOnDisk(long tickCount, std::size_t bytes) {
    dir = fs::temp_directory_path() / ("quotecheck-tick-file-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    path = dir / "ticks.json";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string batch = "[";
    std::size_t written = 0;
    while (ticks < tickCount && written + batch.size() < bytes) {
      batch += (ticks ? ",\n" : "") + tickText(ticks);
      ++ticks;
      if (batch.size() >= (1 << 16)) {
        out << batch;
        written += batch.size();
        batch.clear();
      }
    }
    out << batch << "]\n";
  }
  ~TickFileOnDisk() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

double peakRssMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void passes(benchmark::State& state, const TickFileOnDisk& file) {
  const std::string path = file.path.string();
  for (auto _ : state) {
    quotecheck::TickFileRead read = quotecheck::readTickFile(path);
    if (!read.error.empty() || read.ticks.count != static_cast<std::size_t>(file.ticks)) {
      state.SkipWithError("the file did not read whole");
      break;
    }
    benchmark::DoNotOptimize(read.ticks.last.Bid);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(fs::file_size(file.path)));
  state.counters["ticks"] = static_cast<double>(file.ticks);
  state.counters["peak_RSS_MiB"] = peakRssMiB();
}

void BM_TickFileBusyDay(benchmark::State& state) {
  TickFileOnDisk file(100'000, std::size_t(-1));
  passes(state, file);
}
BENCHMARK(BM_TickFileBusyDay)->Unit(benchmark::kMillisecond);

void BM_TickFileOneGigabyte(benchmark::State& state) {
  TickFileOnDisk file(std::numeric_limits<long>::max(), std::size_t{1} << 30);
  passes(state, file);
}
BENCHMARK(BM_TickFileOneGigabyte)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
