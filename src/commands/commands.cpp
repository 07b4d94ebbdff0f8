/*
 * Makes the program's stores, sign-in functions and shared rules callable by name, with JSON as
 * the reply. register_commands hands the dispatcher one entry per command: the thread it runs on,
 * its name, its argument names, its TypeScript result type and a handler. Handlers that touch a
 * store or the sign-in backend run on a worker, while the three that touch neither run on the
 * window thread. A handler returns either JSON or the error of the call it made; nothing and
 * as_json do that conversion for the common cases.
 */
#include "commands/commands.h"

#include <algorithm>

#include "auth/session.h"
#include "auth/sign_in.h"
#include "rules/shared_rules.h"

namespace quorlet::commands {

using nlohmann::json;
using nlohmann::ordered_json;

// Lets a command take Settings as an argument: read turns the JSON into the value or an error, and
// typescript names the type. As a specialisation it has to stand before its first use and in a
// namespace enclosing the template, so it cannot move into the unnamed namespace below.
template <>
struct ArgumentReader<stores::Settings> {
  static constexpr std::string_view typescript = "Settings";
  static Result<stores::Settings> read(const json& value) {
    return stores::settings_from_json(value);
  }
};

template <>
struct ArgumentReader<std::vector<stores::Snippet>> {
  static constexpr std::string_view typescript = "Snippet[]";
  static Result<std::vector<stores::Snippet>> read(const json& value) {
    return stores::snippets_from_json(value);
  }
};

namespace {

CommandResult nothing(Result<void> done) {
  if (!done) return done.error();
  return ordered_json(nullptr);
}

// T is deduced from both arguments, so the result and the converter must agree on the type. The
// converter does not run on failure, since there is no value to read then.
template <class T>
CommandResult as_json(Result<T> value, ordered_json (*to_json)(const T&)) {
  if (!value) return value.error();
  return to_json(*value);
}

// The operating system this program was built for, as the pages name it in their texts.
ordered_json build_platform() {
#if defined(_WIN32)
  return ordered_json{{"os", "windows"}, {"name", "Windows"}};
#elif defined(__APPLE__)
  return ordered_json{{"os", "macos"}, {"name", "macOS"}};
#else
  // Chosen when the program is built, not when it runs; any target that is neither Windows nor
  // Apple lands here.
  return ordered_json{{"os", "linux"}, {"name", "Linux"}};
#endif
}

}  // namespace

// Handlers keep references to context and its stores, so both must live as long as commands can
// run. The types given to add, the names in braces and the handler's parameters describe the same
// arguments and have to match in number and order.
void register_commands(Dispatcher& dispatcher, CommandContext& context) {
  // This variable shares its name with the stores namespace. A name before "::" is looked up among
  // namespaces and types, so "stores::settings_to_json" still means the namespace, while
  // "stores.settings" means this variable.
  auto& stores = context.stores;

  dispatcher.add(Runs::OnWorker, "load_settings", {}, "Settings", [&stores]() -> CommandResult {
    return as_json(stores.settings.load_settings(), &stores::settings_to_json);
  });
  dispatcher.add<stores::Settings>(Runs::OnWorker, "save_settings", {"settings"}, "null",
                                   [&stores](stores::Settings settings) -> CommandResult {
                                     return nothing(stores.settings.save_settings(settings));
                                   });

  dispatcher.add(Runs::OnWorker, "cmd_load_history", {}, "HistoryEntry[]",
                 [&stores]() -> CommandResult {
                   return stores::history_to_json(stores.history.load_history());
                 });
  dispatcher.add<std::string>(Runs::OnWorker, "cmd_delete_history_entry", {"id"}, "HistoryEntry[]",
                              [&stores](std::string id) -> CommandResult {
                                return as_json(stores.history.delete_history_entry(id),
                                               &stores::history_to_json);
                              });
  dispatcher.add(Runs::OnWorker, "cmd_clear_history", {}, "null",
                 [&stores]() -> CommandResult { return nothing(stores.history.clear_history()); });

  dispatcher.add(Runs::OnWorker, "cmd_load_notes", {}, "Note[]", [&stores]() -> CommandResult {
    return stores::notes_to_json(stores.notes.load_notes());
  });
  dispatcher.add<std::string, std::string, std::vector<std::string>>(
      Runs::OnWorker, "cmd_save_note", {"title", "body", "tags"}, "Note",
      [&stores](std::string title, std::string body,
                std::vector<std::string> tags) -> CommandResult {
        return as_json(stores.notes.save_note(title, body, tags), &stores::note_to_json);
      });
  // id, title and body are all strings, so the compiler cannot catch two of them changing places;
  // the name list, the parameters and the call must keep one order.
  dispatcher.add<std::string, std::string, std::string, std::vector<std::string>>(
      Runs::OnWorker, "cmd_update_note", {"id", "title", "body", "tags"}, "Note",
      [&stores](std::string id, std::string title, std::string body,
                std::vector<std::string> tags) -> CommandResult {
        return as_json(stores.notes.update_note(id, title, body, tags), &stores::note_to_json);
      });
  dispatcher.add<std::string>(Runs::OnWorker, "cmd_delete_note", {"id"}, "Note[]",
                              [&stores](std::string id) -> CommandResult {
                                return as_json(stores.notes.delete_note(id),
                                               &stores::notes_to_json);
                              });

  dispatcher.add(Runs::OnWorker, "cmd_load_snippets", {}, "Snippet[]",
                 [&stores]() -> CommandResult {
                   return stores::snippets_to_json(stores.snippets.load_snippets());
                 });
  dispatcher.add<std::vector<stores::Snippet>>(
      Runs::OnWorker, "cmd_save_snippets", {"snippets"}, "null",
      [&stores](std::vector<stores::Snippet> snippets) -> CommandResult {
        return nothing(stores.snippets.save_snippets(snippets));
      });

  dispatcher.add(Runs::OnWindowThread, "cmd_get_translation_languages", {}, "TranslationLanguage[]",
                 []() -> CommandResult { return rules::language_table(); });

  dispatcher.add(Runs::OnWorker, "cmd_auth_state", {}, "AuthState", [&context]() -> CommandResult {
    return auth::auth_state_to_json(auth::auth_state(context.backend, context.stores.tokens));
  });
  dispatcher.add(Runs::OnWorker, "cmd_sign_out", {}, "AuthState", [&context]() -> CommandResult {
    return auth::auth_state_to_json(auth::sign_out(context.backend, context.stores.tokens));
  });
  dispatcher.add<std::string, std::string>(
      Runs::OnWorker, "cmd_sign_in_password", {"email", "password"}, "AuthState",
      [&context](std::string email, std::string password) -> CommandResult {
        auto signed_in =
            auth::sign_in_with_password(context.backend, context.stores.tokens, email, password);
        if (!signed_in) return signed_in.error();
        // The state is read afresh after signing in, so the reply has the same shape as that of
        // cmd_auth_state; the sign-in result itself serves just to detect failure.
        return auth::auth_state_to_json(auth::auth_state(context.backend, context.stores.tokens));
      });
  dispatcher.add<std::string>(
      Runs::OnWorker, "cmd_sign_in_oauth", {"provider"}, "AuthState",
      [&context](std::string provider) -> CommandResult {
        auto signed_in = auth::sign_in_with_browser(context.backend, context.stores.tokens,
                                                    context.browser, provider);
        if (!signed_in) return signed_in.error();
        return auth::auth_state_to_json(auth::auth_state(context.backend, context.stores.tokens));
      });
  dispatcher.add(Runs::OnWorker, "cmd_usage_state", {}, "Usage",
                 [&context, &stores]() -> CommandResult {
                   // The counts come from the history store and are reported whether or not the
                   // user is signed in. Without an email the field is null, not left out; both
                   // branches of that choice are wrapped because they need one common type.
                   const auto state = auth::auth_state(context.backend, stores.tokens);
                   const auto stats = stores.history.history_stats();
                   return ordered_json{
                       {"isSignedIn", state.is_signed_in},
                       {"email", state.email ? ordered_json(*state.email) : ordered_json(nullptr)},
                       {"totalTranscriptions", stats.total_transcriptions},
                       {"totalTranslations", stats.total_translations},
                       {"totalDurationMs", stats.total_duration_ms}};
                 });
  dispatcher.add(Runs::OnWindowThread, "cmd_app_version", {}, "string",
                 []() -> CommandResult { return ordered_json(QUORLET_VERSION); });
  dispatcher.add(Runs::OnWindowThread, "cmd_platform", {}, "Platform",
                 []() -> CommandResult { return build_platform(); });
}

}  // namespace quorlet::commands
