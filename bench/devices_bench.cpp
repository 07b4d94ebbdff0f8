#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio/block_conversion.h"
#include "audio/capture.h"

namespace {

// One 10 ms block as the device delivers it, converted to 16 kHz mono and appended to the
// recording: the work the audio callback does per block. Arguments: sample rate, channels,
// 1 for float samples (else 16-bit).
void BM_AudioCallbackBlock(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  const auto channels = static_cast<std::uint16_t>(state.range(1));
  const bool floats = state.range(2) == 1;
  const std::size_t samples = rate / 100 * channels;
  std::vector<float> float_block(samples);
  std::vector<std::int16_t> integer_block(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    float_block[i] = static_cast<float>(i % 200) / 200.0f - 0.5f;
    integer_block[i] = static_cast<std::int16_t>(static_cast<int>(i % 2000) * 16 - 16000);
  }
  const quorlet::platform::InputBlock block =
      floats ? quorlet::platform::InputBlock(std::span<const float>(float_block))
             : quorlet::platform::InputBlock(std::span<const std::int16_t>(integer_block));
  auto buffer = std::make_unique<quorlet::audio::SampleBuffer>();
  std::size_t appended = 0;
  for (auto _ : state) {
    const auto out = quorlet::audio::convert_block(block, channels, rate);
    buffer->append(out);
    appended += out.size();
    // A fresh recording every 30 s of audio, as the reserve covers.
    if (appended >= quorlet::audio::RESERVED_SAMPLES) {
      state.PauseTiming();
      buffer = std::make_unique<quorlet::audio::SampleBuffer>();
      appended = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples));
}
BENCHMARK(BM_AudioCallbackBlock)
    ->ArgNames({"rate", "channels", "float"})
    ->Args({48000, 2, 1})
    ->Args({44100, 2, 0})
    ->Args({48000, 1, 1})
    ->Args({16000, 1, 0});

}  // namespace
