/*
 * Times constructing and destroying one case-insensitive Regex per iteration, without matching any
 * text.
 */
#include <benchmark/benchmark.h>

#include "core/rewrite.h"

namespace {

void BM_RegexCompile(benchmark::State& state) {
  for (auto _ : state) {
    quorlet::Regex regex("(?i)\\b(?:twenty|thirty)\\b");
    benchmark::DoNotOptimize(&regex);
  }
}
BENCHMARK(BM_RegexCompile);

}  // namespace
