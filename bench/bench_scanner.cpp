// Resolving the whole entry-point table against the synthetic game image: with
// every signature at its hint, with every signature 0.5 MB away from it, and a
// plain linear pass over the bytes the moved search covers, for the ratio.
#include "SyntheticImage.h"
#include "game/EntryPoints.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{
    using LorvaneModel::SyntheticImage;

    constexpr std::int64_t kMoved = 0x80000;

    const SyntheticImage& Image(std::int64_t shift)
    {
        static const SyntheticImage atHint;
        static const SyntheticImage moved([] {
            SyntheticImage::Options options;
            options.shift = kMoved;
            return options;
        }());
        return shift == 0 ? atHint : moved;
    }

    void ResolveAll(benchmark::State& state, std::int64_t shift)
    {
        const SyntheticImage& image = Image(shift);
        for (auto _ : state)
        {
            const auto probes = EntryPoints::TryResolveAll(image.Span());
            for (std::size_t i = 0; i < probes.size(); ++i)
            {
                if (probes[i].resolution.address != image.Expected(i).address)
                {
                    state.SkipWithError("an entry resolved to the wrong address");
                    return;
                }
            }
            benchmark::DoNotOptimize(probes);
        }
        state.counters["entries"] = static_cast<double>(EntryPoints::kCount);
    }

    void BM_ResolveAllAtHint(benchmark::State& state) { ResolveAll(state, 0); }
    void BM_ResolveAllMoved512K(benchmark::State& state) { ResolveAll(state, kMoved); }

    // One pass over the candidates the moved search tests: for each entry the
    // bytes within 0.5 MB on both sides of its hint.
    void BM_LinearPassOverSearchedBytes(benchmark::State& state)
    {
        const SyntheticImage& image = Image(kMoved);
        const std::uint8_t* bytes = image.Bytes();
        std::size_t total = 0;
        for (auto _ : state)
        {
            std::uint64_t sum = 0;
            total = 0;
            for (GameEntryPoint* entry : EntryPoints::All())
            {
                const std::uint64_t from = entry->Hint() > kMoved ? entry->Hint() - kMoved : 0;
                const std::uint64_t to = std::min<std::uint64_t>(entry->Hint() + kMoved, SyntheticImage::kSize);
                for (std::uint64_t x = from; x < to; ++x)
                    sum += bytes[x];
                total += to - from;
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(total));
    }
}

BENCHMARK(BM_ResolveAllAtHint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveAllMoved512K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearPassOverSearchedBytes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
