// quorlet-cli: runs one page command headlessly, through the same dispatcher the windows use,
// against the current user's data directory; and the backend calls of a dictation on their own.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "ask/ask_flow.h"
#include "audio/wav.h"
#include "auth/session.h"
#include "auth/sign_in.h"
#include "commands/commands.h"
#include "coordinator/dictation_text.h"
#include "coordinator/transcribe_recording.h"
#include "coordinator/transcription_options.h"
#include "core/log.h"
#include "core/mojibake.h"
#include "core/unicode.h"
#include "net/native_http_client.h"
#include "program/profile.h"
#include "program/system_forms.h"
#include "serve_ui.h"
#include "supabase/backend_config_file.h"
#include "supabase/functions.h"

namespace {

using nlohmann::json;
using namespace quorlet;

constexpr const char* k_usage =
    "usage: quorlet-cli [BACKEND] invoke COMMAND [JSON-OBJECT]\n"
    "       quorlet-cli commands\n"
    "       quorlet-cli [BACKEND] sign-in EMAIL   (the password is read from standard input)\n"
    "       quorlet-cli [BACKEND] transcribe FILE.wav\n"
    "       quorlet-cli [BACKEND] dictate FILE.wav\n"
    "       quorlet-cli [BACKEND] chat --provider P --prompt TEXT [--system TEXT] [--model M]\n"
    "       quorlet-cli [BACKEND] ask (FILE.wav | --instruction TEXT) [--selection TEXT]\n"
    "       quorlet-cli [BACKEND] serve-ui [--listen 127.0.0.1:PORT] [--pages DIR]\n"
    "       quorlet-cli backend set URL   (the anonymous key is read from standard input)\n"
    "       quorlet-cli backend show\n"
    "       quorlet-cli backend reset\n\n"
    "BACKEND: --backend URL --anon-key KEY (either may be left out; the backend in use stands\n"
    "in: the one backend.json names, else the build's own).\n\n"
    "invoke runs COMMAND with the arguments of JSON-OBJECT (none: {}) and prints its JSON\n"
    "result, or its error text on standard error with exit status 1.\n"
    "commands lists the command names.\n"
    "sign-in signs in with an e-mail address and the password on standard input.\n"
    "transcribe sends a 16 kHz mono 16-bit WAV file to the backend as a dictation would, with\n"
    "the language and cleanup switches of the settings, and prints the transcript.\n"
    "dictate runs the same recording through the whole text path of a dictation (cleanup,\n"
    "polish, translation, snippets, history; no paste) and prints the text it delivers.\n"
    "chat runs one prompt through the backend's chat function and prints the answer.\n"
    "ask runs an Ask request as the F8 hotkey does, for the spoken instruction of a WAV file\n"
    "or a written one, on the selected text given (none: a question), and prints the result\n"
    "as JSON; exit status 1 when the result carries an error. Answers go to the history.\n"
    "serve-ui serves the pages to a web browser on this machine and answers their commands\n"
    "and events as the desktop program does; it prints the address to open, with its token.\n"
    "For tests it also takes --update-feed URL and --update-key KEY (both repeatable) and\n"
    "--install-program PATH (Linux: run with the package's path in place of pkexec apt-get).\n"
    "transcribe, dictate, chat and ask need a stored session.\n"
    "backend set makes this tool and the desktop program use the backend at URL: it writes\n"
    "{}. backend show\n"
    "prints the URL in use, where it comes from and whether an anonymous key is set (never the\n"
    "key). backend reset removes the file: the build's backend is used again. A change of\n"
    "backend forgets the stored session, which belongs to the previous backend; a running\n"
    "desktop program uses the new backend once restarted.\n";

// The usage with the place of backend.json on this system.
std::string usage() {
  std::string text = k_usage;
  text.replace(text.find("{}"), 2, program::k_backend_config_place);
  return text;
}

// Status 2 stands for a command line that cannot be used, while failure() gives 1 for a request
// that was understood but did not succeed. Both return the status, so that a caller can report and
// leave in one statement.
int usage_error(std::string_view message) {
  std::cerr << message << "\n\n" << usage();
  return 2;
}

int failure(std::string_view message) {
  std::cerr << message << "\n";
  return 1;
}

// The value after `flag` in `args`, removing both; none when the flag is absent. A flag
// without a value is an error.
Result<std::optional<std::string>> take_option(std::vector<std::string>& args,
                                               std::string_view flag) {
  // Takes the first occurrence only: {"--prompt", "hi", "x"} with the flag --prompt gives "hi" and
  // leaves {"x"}. A repeated flag stays in args for the caller to reject. The word after the flag
  // is its value even when it begins with dashes.
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (*it != flag) continue;
    if (std::next(it) == args.end()) return Error{std::string(flag) + " needs a value"};
    // Copied out before the erase, which destroys the string in args.
    std::string value = *std::next(it);
    args.erase(it, std::next(it, 2));
    return std::optional<std::string>(std::move(value));
  }
  return std::optional<std::string>();
}

// The samples of a 16 kHz mono 16-bit PCM WAV file; the error names the file.
Result<std::vector<float>> read_recording(const std::string& path) {
  // Binary mode keeps Windows from altering sample bytes that happen to look like line ends.
  std::ifstream file(cli::path_argument(path), std::ios::binary);
  if (!file) return Error{path + ": cannot be read"};
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  auto samples = audio::decode_wav(bytes);
  if (!samples) return Error{path + ": " + samples.error().text};
  return samples;
}

// Goes straight from the recording to the transcript, without the later text steps that
// run_dictate() asks for. Settings that cannot be loaded end the command before anything is sent.
int run_transcribe(const std::vector<std::string>& args, stores::Stores& stores,
                   const supabase::Backend& backend) {
  if (args.size() != 1) return usage_error("transcribe takes one WAV file");
  auto samples = read_recording(args[0]);
  if (!samples) return failure(samples.error().text);
  auto settings = stores.settings.load_settings();
  if (!settings) return failure(settings.error().text);
  auto text = coordinator::transcribe_recording(backend, stores.tokens, *samples,
                                                coordinator::transcription_options(*settings));
  if (!text) return failure(text.error().text);
  std::cout << *text << "\n";
  return 0;
}

int run_chat(std::vector<std::string> args, stores::Stores& stores,
             const supabase::Backend& backend) {
  supabase::ChatRequest request;
  std::optional<std::string> provider;
  std::optional<std::string> prompt;
  // take_option() shortens this function's own copy of args, so a word left after the loop belongs
  // to no flag and is refused. A flag that is absent sets its target to no value; an empty value
  // still counts as given, so --prompt "" passes the check for required flags below.
  for (auto [flag, target] :
       {std::pair{"--provider", &provider}, std::pair{"--prompt", &prompt},
        std::pair{"--system", &request.system}, std::pair{"--model", &request.model}}) {
    auto value = take_option(args, flag);
    if (!value) return usage_error(value.error().text);
    *target = std::move(*value);
  }
  if (!args.empty()) return usage_error("unexpected argument: " + args.front());
  if (!provider || !prompt) return usage_error("chat needs --provider and --prompt");
  request.provider = *provider;
  request.prompt = *prompt;
  // The access token comes from call_with_session() as the callback's argument, so this function
  // never reads the token store itself. The request is captured by reference and passed on
  // unchanged; a repeated call would send the same prompt.
  auto answer = auth::call_with_session<std::string>(
      backend, stores.tokens, "not signed in: invoke cmd_sign_in_password first",
      [&](const std::string& access_token) {
        return supabase::chat(backend, access_token, request);
      });
  if (!answer) return failure(answer.error().text());
  std::cout << answer.value() << "\n";
  return 0;
}

// The password comes from standard input so that it never shows in the process list.
int run_sign_in(const std::vector<std::string>& args, stores::Stores& stores,
                const supabase::Backend& backend) {
  if (args.size() != 1) return usage_error("sign-in takes one e-mail address");
  std::string password;
  // Reads one line and drops its newline; further input is ignored. At the end of input the
  // password stays empty and is passed on like any other.
  std::getline(std::cin, password);
  if (auto signed_in = auth::sign_in_with_password(backend, stores.tokens, args[0], password);
      !signed_in) {
    return failure(signed_in.error().text);
  }
  return 0;
}

// Also runs the polish, translation, snippets and history, as the desktop flow does.
int run_dictate(const std::vector<std::string>& args, stores::Stores& stores,
                const supabase::Backend& backend) {
  if (args.size() != 1) return usage_error("dictate takes one WAV file");
  auto samples = read_recording(args[0]);
  if (!samples) return failure(samples.error().text);
  const coordinator::TextServices services{stores.settings, stores.history, stores.snippets,
                                           stores.tokens, backend};
  // Whole milliseconds, rounded down. Multiplying first keeps the part of a second: 24,000 samples
  // at 16,000 a second give 24,000,000 / 16,000 = 1500, where dividing first would give 1000.
  const std::uint64_t duration_ms = samples->size() * 1000 / audio::TARGET_SAMPLE_RATE;
  // Messages passed to the callback go to standard error, so that standard output carries the
  // delivered text alone and can be piped.
  auto dictated = coordinator::dictate_recording(
      services, coordinator::settings_snapshot(stores.settings), *samples,
      coordinator::DictationMode::Transcribe, duration_ms,
      [](const std::string& message) { std::cerr << message << "\n"; });
  if (!dictated) return failure(dictated.error().text);
  std::cout << dictated->text << "\n";
  return 0;
}

int run_ask(std::vector<std::string> args, stores::Stores& stores,
            const supabase::Backend& backend) {
  auto instruction = take_option(args, "--instruction");
  if (!instruction) return usage_error(instruction.error().text);
  auto selection = take_option(args, "--selection");
  if (!selection) return usage_error(selection.error().text);
  // The first test is true when both sources or neither are given: --instruction with no file
  // compares true with false and passes, --instruction with one file compares true with true and
  // is refused, and no argument at all compares false with false and is refused. The size test
  // catches what that misses, an instruction followed by two or more words. Past this point args
  // holds one file exactly when there is no written instruction.
  if (instruction->has_value() == (args.size() == 1) || args.size() > 1) {
    return usage_error("ask takes one WAV file or --instruction TEXT");
  }

  const auto settings = coordinator::settings_snapshot(stores.settings);
  // Stays 0 for a written instruction, which has no recording to measure.
  std::uint64_t duration_ms = 0;
  if (!instruction->has_value()) {
    auto samples = read_recording(args[0]);
    if (!samples) return failure(samples.error().text);
    duration_ms = samples->size() * 1000 / audio::TARGET_SAMPLE_RATE;
    const coordinator::TextServices services{stores.settings, stores.history, stores.snippets,
                                             stores.tokens, backend};
    auto spoken = coordinator::transcribe_instruction(services, settings, *samples);
    if (!spoken) return failure(spoken.error().text);
    *instruction = std::move(*spoken);
  }

  // From here on *instruction holds a value, written or transcribed; the call to
  // answer_instruction() relies on that when it dereferences it.
  const ask::AnswerServices services{stores.settings, stores.history, stores.tokens, backend};
  // Text from the command line has not passed the backend's repair.
  if (instruction->has_value()) **instruction = unicode::repair_mojibake(**instruction);
  // A missing --selection and one of nothing but white space both end as empty text, so they are
  // answered alike.
  const ask::AskContext context{
      std::nullopt, std::string(unicode::trim(unicode::repair_mojibake(selection->value_or(""))))};
  // Results handed to the callback are dropped; only the returned one is printed.
  const auto result = ask::answer_instruction(services, context, **instruction, settings,
                                              duration_ms, [](const ask::AskResult&) {});
  // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw and
  // lose the whole answer. The indent of -1 keeps the JSON on one line.
  std::cout << ask::ask_result_to_json(result).dump(-1, ' ', false, json::error_handler_t::replace)
            << "\n";
  // The JSON is printed in both cases, so a script can read the error from standard output and
  // needs the status only to notice it.
  return result.error ? 1 : 0;
}

int show_backend() {
  const auto in_use = program::backend_in_use();
  // A problem with the file is a warning here: the configuration in use is still listed and the
  // status stays 0.
  if (in_use.problem) std::cerr << *in_use.problem << "\n";
  std::cout << "url: " << in_use.config.base_url << "\n"
            << "from: " << (in_use.file ? in_use.file->string() : "the build") << "\n"
            << "anonymous key: " << (in_use.config.anon_key.empty() ? "not set" : "set") << "\n";
  return 0;
}

// `set` and `reset`. The stored session was issued by the backend used so far; once another
// one is in use it is forgotten rather than sent there.
int change_backend(const std::vector<std::string>& args, stores::TokenStore& tokens) {
  // run_backend() has already made sure that args[0] exists and is one of the two words, so
  // anything but "set" means "reset".
  const bool set = args[0] == "set";
  if (args.size() != (set ? 2u : 1u)) {
    return usage_error(set ? "backend set takes one URL" : "backend reset takes no arguments");
  }
  const auto config_dir = program::backend_config_directory();
  if (!config_dir) return failure(program::k_no_backend_config_directory);
  const auto built_in = supabase::built_in_backend_config();
  // Read before the file is written or removed, because the comparison at the end needs the
  // configuration used until now. Only the configuration is taken from the result.
  const auto before = supabase::load_backend_config(config_dir, built_in).config;
  // A reset keeps this value; a set replaces it below.
  supabase::BackendConfig after = built_in;
  if (set) {
    std::string url = args[1];
    // Dropping every trailing slash makes the same URL typed with and without one save alike, so
    // that repeating a set is not mistaken for a change of backend. An argument of slashes alone
    // becomes empty and goes to the check below.
    while (url.ends_with('/'))
      url.pop_back();
    std::string key;
    std::getline(std::cin, key);
    // std::getline removes only the line feed, so input with Windows line ends would otherwise
    // leave a carriage return in the key.
    if (key.ends_with('\r')) key.pop_back();
    after = {url, key};
    // Checked before saving, so a refused configuration leaves both the file and the stored
    // session as they were.
    if (auto problem = supabase::backend_config_problem(after)) {
      return usage_error("backend set: " + *problem);
    }
    if (auto saved = supabase::save_backend_config(*config_dir, after); !saved) {
      return failure("backend set: " + saved.error().text);
    }
    std::cout << "backend set to " << url << "\n";
  } else {
    // Having no file to remove is a success too: *removed only selects the wording, while a failed
    // result means that the removal itself went wrong.
    auto removed = supabase::remove_backend_config(*config_dir);
    if (!removed) return failure("backend reset: " + removed.error().text);
    std::cout << (*removed ? "backend.json removed" : "there was no backend.json")
              << "; the build's backend " << built_in.base_url << " is used\n";
  }
  // Reached only after the file was saved or removed, so a failed change signs nobody out. Setting
  // a configuration equal to the previous one keeps the session.
  if (after != before) {
    auth::forget_session(tokens);
    std::cout << "signed out: the stored session, if any, belonged to the previous backend\n";
  }
  return 0;
}

// Each test checks for an empty list before reading args[0], so a bare "backend" falls through to
// the usage error.
int run_backend(const std::vector<std::string>& args, stores::TokenStore& tokens) {
  if (!args.empty() && args[0] == "show") {
    return args.size() == 1 ? show_backend() : usage_error("backend show takes no arguments");
  }
  if (!args.empty() && (args[0] == "set" || args[0] == "reset")) {
    return change_backend(args, tokens);
  }
  return usage_error("backend wants set URL, show or reset");
}

}  // namespace

int main(int argc, char** argv) {
  log::init_from_environment();
  std::vector<std::string> args = cli::arguments(argc, argv);
  // Recognised only as the first word, and answered before any store is opened.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << usage();
    return 0;
  }

  std::optional<std::string> url_flag;
  std::optional<std::string> key_flag;
  // The backend options come before the action, so that a chat prompt may look like one.
  while (!args.empty() && (args[0] == "--backend" || args[0] == "--anon-key")) {
    // Each round removes one flag and its value, so args[0] is the action once the loop ends:
    // --backend U chat --prompt P leaves chat --prompt P. A flag given twice keeps its last value.
    if (args.size() < 2) return usage_error(args[0] + " needs a value");
    (args[0] == "--backend" ? url_flag : key_flag) = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  const std::string action = args.empty() ? "" : args[0];
  if (!args.empty()) args.erase(args.begin());
  // Every action accepted here needs its own branch further down. One without a branch would fall
  // through to the dispatcher at the end, which reads args[0] as a command name.
  if (action != "invoke" && action != "commands" && action != "sign-in" && action != "transcribe" &&
      action != "dictate" && action != "chat" && action != "ask" && action != "serve-ui" &&
      action != "backend") {
    return usage_error("unknown action");
  }
  if (action == "backend" && (url_flag || key_flag)) {
    return usage_error(
        "backend works on the backend in use; --backend and --anon-key do not apply");
  }
  // Guarantees that invoke has a command name, since args[0] is read unchecked at the end. The
  // run_ functions check their own arguments.
  if ((action == "commands" && !args.empty()) ||
      (action == "invoke" && (args.empty() || args.size() > 2))) {
    return usage_error("wrong number of arguments");
  }

  json arguments = json::object();
  if (action == "invoke" && args.size() == 2) {
    // With exceptions off, malformed text yields a discarded value instead of a throw. Valid JSON
    // of another kind, such as an array or null, is refused as well.
    arguments = json::parse(args[1], nullptr, /*allow_exceptions=*/false);
    if (arguments.is_discarded() || !arguments.is_object()) {
      return usage_error("the arguments must be one JSON object");
    }
  }

  // Declared before the stores that are built from its parts: locals are destroyed in reverse
  // order, so those parts outlive them.
  const auto system =
      program::system_forms(program::desktop_program_beside_this_one(QUORLET_DESKTOP_PROGRAM));
  net::NativeHttpClientFactory http;
  stores::Stores stores(*system.data_dir, *system.protector, *system.autostart);
  // Branches off before a Backend is built, as these actions need only the token store and the
  // configuration file.
  if (action == "backend") return run_backend(args, stores.tokens);

  auto in_use = program::backend_in_use();
  // A file that the flags replace entirely does not matter to this run.
  if (in_use.problem && !(url_flag && key_flag)) std::cerr << *in_use.problem << "\n";
  // Each flag replaces only its own field, so --backend alone keeps the key of the configuration
  // in use, and --anon-key alone keeps its URL.
  supabase::BackendConfig config = std::move(in_use.config);
  if (url_flag) config.base_url = *url_flag;
  if (key_flag) config.anon_key = *key_flag;
  const supabase::Backend backend{config, http};
  if (action == "sign-in") return run_sign_in(args, stores, backend);
  if (action == "transcribe") return run_transcribe(args, stores, backend);
  if (action == "dictate") return run_dictate(args, stores, backend);
  if (action == "chat") return run_chat(args, stores, backend);
  if (action == "ask") return run_ask(args, stores, backend);
  if (action == "serve-ui")
    return cli::serve_ui(args, {stores, backend, http, *system.browser, *system.data_dir});

  // Only invoke and commands get this far. Both need the registered commands, one to run a command
  // and the other to list the names.
  commands::CommandContext context{stores, backend, *system.browser};
  commands::Dispatcher dispatcher;
  commands::register_commands(dispatcher, context);
  if (action == "commands") {
    for (const auto& name : dispatcher.names())
      std::cout << name << "\n";
    return 0;
  }
  // The arguments are an empty object when none were given, so the dispatcher gets an object in
  // either case.
  auto result = dispatcher.invoke(args[0], arguments);
  if (!result) return failure(result.error().text);
  std::cout << result->dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
  return 0;
}
