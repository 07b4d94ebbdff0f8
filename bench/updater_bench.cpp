// Verifying a large update: the package is hashed while it downloads into a file, so the
// updater's memory does not grow with the package. Run alone for the memory figure
// (`--benchmark_filter=Package`): the peak is the process's.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "core/crypto.h"
#include "release_feed/manifest.h"
#include "release_feed/release_feed.h"
#include "updates/updater.h"

namespace {

using namespace quorlet;

constexpr std::size_t k_piece = 64 * 1024;

// A package of `size` bytes made piece by piece as it is sent, never held whole.
class GeneratedPackage final : public HttpClientFactory {
 public:
  explicit GeneratedPackage(std::uint64_t size) : size_(size), piece_(k_piece, '\0') {
    // Fills the piece with a pattern that repeats every 251 bytes: 0, 131, 11 (262 % 251), and so
    // on. Each piece sent starts again from the same buffer.
    for (std::size_t i = 0; i < piece_.size(); ++i)
      piece_[i] = static_cast<char>(i * 131 % 251);
  }

  // Hashes the same pieces the client will send, so the manifest's digest matches the download
  // without the package ever being held in memory.
  std::string sha256_hex() const {
    crypto::Sha256Stream hash;
    for_each_piece([&](std::string_view piece) {
      hash.add(piece);
      return true;
    });
    const auto digest = hash.finish();
    return crypto::hex_encode(
        std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  }

  // The client keeps a reference to this factory, which must therefore outlive it.
  Result<std::unique_ptr<HttpClient>> make_client() const override {
    return std::unique_ptr<HttpClient>(std::make_unique<Client>(*this));
  }

 private:
  template <class F>
  bool for_each_piece(F&& take) const {
    // The last piece may be shorter: 100,000 bytes go out as 65,536 and then 34,464. A size of
    // zero sends nothing and still returns true.
    for (std::uint64_t sent = 0; sent < size_; sent += piece_.size()) {
      const auto length =
          static_cast<std::size_t>(std::min<std::uint64_t>(piece_.size(), size_ - sent));
      // A false from the receiver ends the transfer at once and is passed on to the caller.
      if (!take(std::string_view(piece_).substr(0, length))) return false;
    }
    return true;
  }

  class Client final : public HttpClient {
   public:
    explicit Client(const GeneratedPackage& owner) : owner_(owner) {}
    Result<HttpResponse> send(const HttpRequest&) override { return Error{"streamed only"}; }
    Result<HttpResponse> send_streaming(const HttpRequest&, const HttpBodySink& sink) override {
      // The sink hears the status and the total size before the first piece; a refusal at either
      // stage becomes an error.
      if (!sink.start(200, owner_.size_) || !owner_.for_each_piece(sink.piece)) {
        return Error{"transfer stopped"};
      }
      // The body stays empty because its bytes have already gone through the sink.
      return HttpResponse{200, ""};
    }

   private:
    const GeneratedPackage& owner_;
  };

  std::uint64_t size_;
  std::string piece_;
};

class AcceptingInstaller final : public platform::PackageInstaller {
 public:
  // Succeeds without touching the package, so no installation work enters the measured time.
  Result<void> install(const platform::SignedPackage&) override { return success(); }
};

long peak_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // On Linux this is in KiB and is a high-water mark: it never falls when memory is freed.
  return usage.ru_maxrss;
}

// Download, hash and size check of a package of state.range(0) MiB, then the installer.
void BM_VerifyLargePackage(benchmark::State& state) {
  // MiB to bytes: 64 << 20 is 67,108,864.
  const auto size = static_cast<std::uint64_t>(state.range(0)) << 20;
  GeneratedPackage http(size);
  AcceptingInstaller installer;
  const auto downloads = std::filesystem::temp_directory_path() / "quorlet-update-bench";
  // A fresh key pair for each run: the secret half signs the manifest, and the updater is given
  // the public half to check it with.
  const auto keys = crypto::signing_key_pair();
  // The digest is computed here, before the timed loop, so generating and hashing the package this
  // first time is not measured.
  const release_feed::Manifest manifest{"2.0.0", std::string(release_feed::this_platform()),
                                        "quorlet-2.0.0.deb", size, http.sha256_hex()};
  const updates::Update update{"2.0.0",  "",
                               "",       "https://releases.example.org/quorlet-2.0.0.deb",
                               manifest, release_feed::sign_manifest(manifest, keys.secret_key)};
  updates::Updater updater({{}, {crypto::base64_encode(keys.public_key)}}, "1.0.0", http, installer,
                           downloads);
  // Taken after the setup, so the difference below covers only what the download adds to the peak.
  const long before = peak_rss_kib();
  for (auto _ : state) {
    auto installed = updater.download_and_install(update, [](const updates::UpdateProgress&) {});
    if (!installed) state.SkipWithError(installed.error().text.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(peak_rss_kib() - before) / 1024;
  std::filesystem::remove_all(downloads);
}
// The smaller size runs first because the peak is shared by the whole process; after a 512 MiB
// run, growth in the 64 MiB one could be hidden.
BENCHMARK(BM_VerifyLargePackage)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
