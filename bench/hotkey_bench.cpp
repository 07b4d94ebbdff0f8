// What the hotkey listener costs every key event of the desktop, since the user's typing waits
// for it: a press of a key that is no modifier asks for the bindings of the settings file (a
// stat while the file is unchanged) and matches the five bindings; a release touches no file. The
// key is bound to nothing, so no action runs. Besides the mean, the counters give the median and
// the 99th percentile of single events.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "hotkey/listener.h"
#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_secret_protector.h"
#include "stores/hotkey_bindings.h"
#include "stores/settings.h"
#include "support/temp_dir.h"

namespace {

using namespace quorlet;
using Clock = std::chrono::steady_clock;

// A profile whose settings.json is about 4 KB: the defaults plus configured polish providers,
// and local ones until the file is large enough.
struct Profile {
  Profile() {
    auto values = stores::default_settings();
    auto add = [&values](const std::string& provider) {
      values.polish_config[provider] = {
          {"apiKey", ""},
          {"endpoint", "https://" + provider + ".example.com/api/v1/openai"},
          {"model", provider + "/a-rather-long-model-name-for-polishing-2025"}};
    };
    for (const char* provider : {"groq", "openai", "openrouter", "cerebras", "custom"}) {
      add(provider);
    }
    for (int local = 1; file_size() < k_settings_bytes; ++local) {
      add("local-" + std::to_string(local));
      (void)settings.save_settings(values);
    }
  }
  std::uintmax_t file_size() const {
    std::error_code missing;
    const auto size = std::filesystem::file_size(dir.path() / "settings.json", missing);
    return missing ? 0 : size;
  }
  static constexpr std::uintmax_t k_settings_bytes = 4096;

  testing::TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  platform::FakeSecretProtector protector;
  platform::FakeAutostart autostart;
  stores::SettingsStore settings{data_dir, protector, autostart};
};

void report_percentiles(benchmark::State& state, std::vector<Clock::duration>& times) {
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  auto micros = [&](double quantile) {
    const auto index = static_cast<std::size_t>(quantile * static_cast<double>(times.size() - 1));
    return std::chrono::duration<double, std::micro>(times[index]).count();
  };
  state.counters["p50_us"] = micros(0.50);
  state.counters["p99_us"] = micros(0.99);
}

template <bool pressed>
void measure_key_event(benchmark::State& state) {
  Profile profile;
  state.counters["settings_bytes"] = static_cast<double>(profile.file_size());
  stores::HotkeyBindingsFile bindings(profile.data_dir);
  hotkey::HotkeyListener listener([&bindings] { return bindings.read(); }, {});
  const platform::KeyEvent event{"KeyQ", pressed};
  std::vector<Clock::duration> times;
  times.reserve(1 << 20);
  for (auto _ : state) {
    const auto start = Clock::now();
    listener.handle(event);
    times.push_back(Clock::now() - start);
  }
  report_percentiles(state, times);
}

void BM_HotkeyPress(benchmark::State& state) {
  measure_key_event<true>(state);
}
void BM_HotkeyRelease(benchmark::State& state) {
  measure_key_event<false>(state);
}

BENCHMARK(BM_HotkeyPress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HotkeyRelease)->Unit(benchmark::kMicrosecond);

}  // namespace
