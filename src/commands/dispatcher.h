#pragma once

// One dispatcher for every page command: an exact, case-sensitive name and one JSON object of
// named arguments in; a JSON value or an error text out. Arguments are read and checked before
// the handler runs.

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/error.h"

namespace quorlet::commands {

using CommandResult = Result<nlohmann::ordered_json>;

// Where a command runs in the desktop program. Anything that may open the microphone, wait on
// the network, on the secret store or on a store file's lock (which another process, such as
// quorlet-cli, may hold) runs on a worker, so the window thread never stalls.
enum class Runs { OnWindowThread, OnWorker };

// Reads an argument of type T from its JSON value; an error says what is wrong with it.
// `typescript` names the type the pages pass. Specialisations for the argument types of the
// commands live beside their registration.
template <class T>
struct ArgumentReader;

template <>
struct ArgumentReader<std::string> {
  static constexpr std::string_view typescript = "string";
  static Result<std::string> read(const nlohmann::json& value);
};

template <>
struct ArgumentReader<std::vector<std::string>> {
  static constexpr std::string_view typescript = "string[]";
  static Result<std::vector<std::string>> read(const nlohmann::json& value);
};

// How the pages call a command, in TypeScript's terms: the arguments in order, each with its
// type, and the type of the answer.
struct CommandDeclaration {
  struct Argument {
    std::string name;
    std::string type;
  };
  std::string name;
  std::vector<Argument> arguments;
  std::string answer;
};

class Dispatcher {
 public:
  // Registers a command whose handler takes the named arguments, in order, as the types given
  // explicitly, and answers JSON of the TypeScript type `answer`:
  // add<std::string>(Runs::OnWorker, "cmd_delete_note", {"id"}, "Note[]", handler).
  template <class... Args, class Handler>
  void add(Runs runs, std::string name,
           std::array<std::string_view, sizeof...(Args)> argument_names, std::string_view answer,
           Handler handler) {
    const std::array<std::string_view, sizeof...(Args)> argument_types{
        ArgumentReader<Args>::typescript...};
    CommandDeclaration declaration{name, {}, std::string(answer)};
    auto type = argument_types.begin();
    for (const std::string_view argument : argument_names) {
      declaration.arguments.push_back({std::string(argument), std::string(*type++)});
    }
    auto entry = [command = name, argument_names,
                  handler = std::move(handler)](const nlohmann::json& arguments) -> CommandResult {
      return call_with<Args...>(command, argument_names, arguments, handler,
                                std::index_sequence_for<Args...>{});
    };
    register_command(std::move(declaration), runs, std::move(entry));
  }

  CommandResult invoke(std::string_view name, const nlohmann::json& arguments) const;
  // The registered names, in the order of registration.
  std::vector<std::string> names() const;
  // The registered commands' declarations, in the order of registration.
  std::vector<CommandDeclaration> declarations() const;
  // Where the command runs; an unknown name runs on the window thread, which only answers
  // that it is unknown.
  Runs runs(std::string_view name) const;

 private:
  using Entry = std::function<CommandResult(const nlohmann::json& arguments)>;

  struct Command {
    CommandDeclaration declaration;
    Runs runs;
    Entry entry;
  };
  void register_command(CommandDeclaration declaration, Runs runs, Entry entry);
  static std::optional<Error> check_argument(const std::string& command, std::string_view name,
                                             const nlohmann::json& arguments,
                                             const nlohmann::json*& value);

  template <class... Args, class Handler, std::size_t... I>
  static CommandResult call_with(const std::string& command,
                                 const std::array<std::string_view, sizeof...(Args)>& names,
                                 const nlohmann::json& arguments, const Handler& handler,
                                 std::index_sequence<I...>) {
    [[maybe_unused]] std::tuple<std::optional<Args>...> values;
    std::optional<Error> error;
    [[maybe_unused]] auto read_one =
        [&]<std::size_t Index>(std::integral_constant<std::size_t, Index>) {
          if (error) return;
          const nlohmann::json* value = nullptr;
          if ((error = check_argument(command, names[Index], arguments, value))) return;
          using Arg = std::tuple_element_t<Index, std::tuple<Args...>>;
          auto read = ArgumentReader<Arg>::read(*value);
          if (!read) {
            error = Error{"invalid args `" + std::string(names[Index]) + "` for command `" +
                          command + "`: " + read.error().text};
            return;
          }
          std::get<Index>(values) = std::move(*read);
        };
    (read_one(std::integral_constant<std::size_t, I>{}), ...);
    if (error) return *error;
    return handler(std::move(*std::get<I>(values))...);
  }

  std::vector<Command> commands_;
};

}  // namespace quorlet::commands
