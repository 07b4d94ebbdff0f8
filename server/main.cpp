// quorlet-server: a self-hostable stand-in for the product's cloud backend.

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "httpd/http_server.h"
#include "net/native_http_client.h"
#include "server/auth_service.h"
#include "server/data_dir.h"
#include "server/openai_compatible.h"
#include "server/password.h"
#include "server/pocketsphinx_recognizer.h"
#include "server/release_feed.h"
#include "server/routes.h"
#include "server/server_log.h"
#include "server/storage.h"
#include "supabase/backend_config_file.h"

namespace {

using namespace quorlet;
using namespace quorlet::server;

constexpr const char* k_usage =
    "usage: quorlet-server init --data DIR\n"
    "       quorlet-server key --data DIR\n"
    "       quorlet-server add-user EMAIL --data DIR   (password on standard input)\n"
    "       quorlet-server serve --data DIR [--listen HOST:PORT]\n"
    "       quorlet-server release-key --data DIR\n"
    "       quorlet-server publish FILE --version V [--notes TEXT] [--platform P] --data DIR\n"
    "       quorlet-server connect-info --data DIR [--url URL]\n"
    "\n"
    "connect-info prints the backend.json that points clients at this server: its address URL\n"
    "(default http://127.0.0.1:8787, the address serve listens on without --listen) and its\n"
    "anonymous key. Clients keep it as ~/.config/Quorlet/backend.json, or take it with\n"
    "`quorlet-cli backend set URL` and the key on standard input.\n"
    "release-key makes the key pair that signs published packages (once) and prints its public\n"
    "key, one of the QUORLET_UPDATE_PUBKEYS of the builds that trust it. publish copies FILE\n"
    "into the feed served at /releases/latest.json as version V (platform: this server's own)\n"
    "and signs its manifest: version, platform, file name, size and SHA-256.\n";

// Serve's default address and the host part of connect-info's default URL both come from this
// constant, so they agree. The usage text above spells the address out by hand and has to be
// changed along with it.
constexpr const char* k_default_listen = "127.0.0.1:8787";

// One struct serves all the commands, and an option that a command does not use is accepted and
// ignored, except --version. After parse_arguments succeeds, data is set, version is set exactly
// for publish, and operands holds one entry for add-user and publish and none otherwise. The code
// below dereferences them on the strength of that.
struct Arguments {
  std::string command;
  std::vector<std::string> operands;
  std::optional<std::string> data;
  std::string listen = k_default_listen;
  std::optional<std::string> version;
  std::string notes;
  std::string platform{release_feed::this_platform()};
  // Where clients find the server when it listens at the default address.
  std::string url = std::string("http://") + k_default_listen;
};

// Returns nullopt for a usage error, which main answers with the usage text and exit status 2. The
// command's name is not checked here: an unknown one passes if it has --data and no operands, and
// main turns it away after its last comparison.
std::optional<Arguments> parse_arguments(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  Arguments args;
  args.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option takes the next word whatever it looks like, so "--notes --data" makes "--data" the
    // notes. When an option is the last word, the i + 1 test fails and it falls through to the
    // "--" branch below. A repeated option keeps its last value.
    if (arg == "--data" && i + 1 < argc) {
      args.data = argv[++i];
    } else if (arg == "--listen" && i + 1 < argc) {
      args.listen = argv[++i];
    } else if (arg == "--version" && i + 1 < argc) {
      args.version = argv[++i];
    } else if (arg == "--notes" && i + 1 < argc) {
      args.notes = argv[++i];
    } else if (arg == "--platform" && i + 1 < argc) {
      args.platform = argv[++i];
    } else if (arg == "--url" && i + 1 < argc) {
      args.url = argv[++i];
    } else if (arg.starts_with("--")) {
      // Reached by unknown options and by known ones that lack their value.
      return std::nullopt;
    } else {
      args.operands.push_back(arg);
    }
  }
  if (!args.data) return std::nullopt;
  // The operand is the e-mail address for add-user and the package file for publish.
  const std::size_t wanted_operands =
      args.command == "add-user" || args.command == "publish" ? 1 : 0;
  if (args.operands.size() != wanted_operands) return std::nullopt;
  // Comparing the two truth values refuses both publish without --version and --version with
  // another command.
  if ((args.command == "publish") != args.version.has_value()) return std::nullopt;
  return args;
}

// Returns the exit status 1, so a command can end with "return fail(...)". Messages go to standard
// error, which leaves standard output to results that a script may capture.
int fail(const std::string& message) {
  std::cerr << "quorlet-server: " << message << '\n';
  return 1;
}

int run_init(const DataDir& dir) {
  if (auto done = dir.initialise(); !done) return fail(done.error().text);
  auto key = dir.anon_key();
  if (!key) return fail(key.error().text);
  std::cout << *key << std::endl;
  return 0;
}

int run_key(const DataDir& dir) {
  // Unlike serve, this command does not create a missing data directory: a mistyped --data is
  // reported instead of yielding a new key.
  if (!dir.is_initialised()) return fail(dir.root().string() + " is not initialised");
  auto key = dir.anon_key();
  if (!key) return fail(key.error().text);
  std::cout << *key << std::endl;
  return 0;
}

// The address and the password are checked before the costly hash, and the database is opened only
// once there is a hash to store. A refused password therefore leaves the database untouched.
int run_add_user(const DataDir& dir, const std::string& email) {
  if (!dir.is_initialised()) return fail(dir.root().string() + " is not initialised");
  if (email.find('@') == std::string::npos) return fail("not an e-mail address: " + email);
  std::string password;
  // Takes one line, with any spaces in it as part of the password. If the input ends at once, the
  // password stays empty and fails the length test below.
  std::getline(std::cin, password);
  // Input with CRLF line ends leaves a carriage return that getline does not remove. Kept, it
  // would become part of the hashed password, and signing in without it would fail.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.size() < k_min_password_length) {
    return fail("the password needs at least " + std::to_string(k_min_password_length) +
                " characters");
  }
  auto hash = hash_password(password);
  if (!hash) return fail(hash.error().text);
  auto storage = Storage::open(dir.database());
  if (!storage) return fail(storage.error().text);
  auto user = (*storage)->add_user(email, *hash);
  if (!user) return fail(user.error().text);
  std::cout << "added " << user->email << " (" << user->id << ")" << std::endl;
  return 0;
}

// The anonymous key is public: every client sends it with each request.
int run_connect_info(const DataDir& dir, const std::string& url) {
  if (!dir.is_initialised()) return fail(dir.root().string() + " is not initialised");
  auto key = dir.anon_key();
  if (!key) return fail(key.error().text);
  const supabase::BackendConfig config{url, *key};
  // The configuration is checked before anything is printed. A problem is reported as one of
  // --url, the part that the caller chose.
  if (auto problem = supabase::backend_config_problem(config)) return fail("--url: " + *problem);
  std::cout << supabase::backend_config_json(config) << std::endl;
  return 0;
}

// Needs no initialised data directory, since make_key creates the root directory itself. Running
// it again prints the public key that is already there.
int run_release_key(const DataDir& dir) {
  auto key = ReleaseFeedFiles(dir.root()).make_key();
  if (!key) return fail(key.error().text);
  std::cout << *key << std::endl;
  return 0;
}

// The operand and the version are used unchecked because parse_arguments lets publish through only
// with both.
int run_publish(const DataDir& dir, const Arguments& args) {
  auto feed = ReleaseFeedFiles(dir.root())
                  .publish(args.operands.front(), *args.version, args.notes, args.platform,
                           utc_timestamp());
  if (!feed) return fail(feed.error().text);
  // The at() call finds its entry because a successful publish has just put this platform into the
  // feed it returns.
  std::cout << "published " << feed->version << " for " << args.platform << " at "
            << k_releases_path << feed->platforms.at(args.platform).url << std::endl;
  return 0;
}

std::optional<std::pair<std::string, int>> split_listen(const std::string& listen) {
  // The last colon is the separator, since an IPv6 host has colons of its own.
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  std::string host = listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string port = listen.substr(colon + 1);
  // The tests run left to right, so stoi sees only one to five digits, at most 99999, and can
  // neither throw nor overflow. 65535 passes and 65536 does not; 0 passes too.
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535) {
    return std::nullopt;
  }
  return std::pair{host, std::stoi(port)};
}

// Prepares everything the server needs, starts it, then blocks until a stop signal. The locals
// refer to one another: auth uses the storage, and the context uses auth, speech, the HTTP factory
// and the releases. Their order of declaration therefore matters, because C++ destroys them in
// reverse.
int run_serve(const DataDir& dir, const std::string& listen) {
  // Parsed first, so that a mistyped address fails before a new data directory is created.
  const auto address = split_listen(listen);
  if (!address) return fail("--listen wants HOST:PORT, got " + listen);
  if (!dir.is_initialised()) {
    // A first start needs no separate init. The notice goes to standard error because standard
    // output carries the server's URL.
    if (auto done = dir.initialise(); !done) return fail(done.error().text);
    std::cerr << "quorlet-server: initialised " << dir.root().string()
              << "; `quorlet-server key` prints its anonymous key\n";
  }
  auto anon_key = dir.anon_key();
  auto jwt_secret = dir.jwt_secret();
  if (!anon_key) return fail(anon_key.error().text);
  if (!jwt_secret) return fail(jwt_secret.error().text);
  auto config = load_config(dir.config_file());
  if (!config) return fail(config.error().text);
  auto storage = Storage::open(dir.database());
  if (!storage) return fail(storage.error().text);

  // A reference into config, which has to stay alive as long as limits is used.
  const ServerLimits& limits = config->limits;
  // The lifetime is converted from days to seconds: 30 days become 2592000. A password check may
  // wait for its turn as many seconds as a whole request may take.
  AuthService auth(**storage, std::move(*jwt_secret), unix_seconds,
                   {.refresh_token_lifetime = config->refresh_token_days * 24 * 3600,
                    .sign_in_failures_per_account = limits.sign_in_failures_per_account,
                    .sign_in_failures_per_network = limits.sign_in_failures_per_address,
                    .password_check_wait = std::chrono::seconds(limits.request_seconds)});
  // Declared before speech because RemoteTranscriber keeps a reference to it and must not outlive
  // it.
  const net::NativeHttpClientFactory http;
  std::unique_ptr<SpeechToText> speech;
  if (config->transcription) {
    speech = std::make_unique<RemoteTranscriber>(*config->transcription, http);
  } else {
    // The constructor only stores the path. A missing model therefore does not stop the start; it
    // shows up as a 503 at the first transcription.
    speech = std::make_unique<PocketsphinxRecognizer>(QUORLET_POCKETSPHINX_MODEL_DIR);
  }
  const ReleaseFeedFiles releases(dir.root());
  // anon_key is moved from here and must not be read afterwards.
  const ServerContext context{std::move(*anon_key), auth, *speech, config->chat, http, &releases};
  Api api(context);

  // SIGINT and SIGTERM are taken by sigwait below; they are blocked before the server's
  // threads exist, so those threads inherit the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  const auto& [host, wanted_port] = *address;
  auto server = httpd::HttpServer::start(
      host, wanted_port, api,
      {.request_deadline = std::chrono::seconds(limits.request_seconds),
       .connections_per_address = static_cast<unsigned>(limits.connections_per_address),
       .log_target = std::string(k_log_target)});
  if (!server) return fail(server.error().text);
  // The port is asked of the server because split_listen lets 0 through, for which the system
  // picks a free port when binding.
  const int port = (*server)->port();

  // Puts back the brackets that split_listen removed, so "::1" is shown as "[::1]" and its colons
  // stay apart from the port's.
  const std::string shown_host = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  // The flush in endl matters here: a program reading this through a pipe gets the address while
  // the server keeps running.
  std::cout << "http://" << shown_host << ":" << port << std::endl;
  log::info(k_log_target, "serving {} on port {}", dir.root().string(), port);
  int signal_number = 0;
  // The main thread sleeps here while the server works in its own threads. Both signals mean the
  // same stop, so the number is not looked at.
  sigwait(&stop_signals, &signal_number);
  // Destroys the server while api and the objects behind it still exist.
  server->reset();
  return 0;
}

}  // namespace

// Exit status 0 means done, 1 that a command failed with a message, and 2 a usage error. The umask
// comes first so that it covers the files that the commands create.
int main(int argc, char** argv) {
  // Nothing the server writes is meant for other users of the machine.
  umask(077);
  if (std::getenv("QUORLET_LOG")) {
    log::init_from_environment();
  } else {
    log::set_filter(std::string(k_log_target) + "=info,error");
  }

  const auto args = parse_arguments(argc, argv);
  if (!args) {
    std::cerr << k_usage;
    return 2;
  }
  const DataDir dir(*args->data);
  if (args->command == "init") return run_init(dir);
  if (args->command == "key") return run_key(dir);
  if (args->command == "add-user") return run_add_user(dir, args->operands.front());
  if (args->command == "serve") return run_serve(dir, args->listen);
  if (args->command == "release-key") return run_release_key(dir);
  if (args->command == "connect-info") return run_connect_info(dir, args->url);
  if (args->command == "publish") return run_publish(dir, *args);
  // Only an unknown command name gets this far.
  std::cerr << k_usage;
  return 2;
}
