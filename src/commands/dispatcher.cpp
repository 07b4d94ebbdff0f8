/*
 * Keeps the registered commands in a list and routes a call to the entry whose name matches
 * exactly. Registration appends to the list and lookups scan it without a lock, so registering
 * must be over before other threads call in. The entry built by add reads its arguments through
 * check_argument and the readers here, and its handler runs only once all of them have been read.
 */
#include "commands/dispatcher.h"

#include <stdexcept>

#include "core/json_fields.h"

namespace quorlet::commands {

using nlohmann::json;

Result<std::string> ArgumentReader<std::string>::read(const json& value) {
  std::string out;
  if (!json_fields::read(value, out)) return Error{"expected a string"};
  return out;
}

Result<std::vector<std::string>> ArgumentReader<std::vector<std::string>>::read(const json& value) {
  std::vector<std::string> out;
  if (!json_fields::read(value, out)) return Error{"expected an array of strings"};
  return out;
}

void Dispatcher::register_command(CommandDeclaration declaration, Runs runs, Entry entry) {
  // Names stay unique, so invoke and runs mean the same entry; a duplicate throws before the list
  // changes.
  for (const auto& command : commands_) {
    if (command.declaration.name == declaration.name) {
      throw std::logic_error("command registered twice: " + declaration.name);
    }
  }
  commands_.push_back({std::move(declaration), runs, std::move(entry)});
}

CommandResult Dispatcher::invoke(std::string_view name, const json& arguments) const {
  for (const auto& command : commands_) {
    if (command.declaration.name != name) continue;
    // Null stands for no arguments: a command that takes none runs, while one that needs `id` gets
    // the missing-key error from check_argument.
    if (!arguments.is_object() && !arguments.is_null()) {
      return Error{"command " + command.declaration.name + " takes a JSON object of arguments"};
    }
    return command.entry(arguments);
  }
  return Error{"unknown command " + std::string(name)};
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& command : commands_)
    out.push_back(command.declaration.name);
  return out;
}

std::vector<CommandDeclaration> Dispatcher::declarations() const {
  std::vector<CommandDeclaration> out;
  out.reserve(commands_.size());
  for (const auto& command : commands_)
    out.push_back(command.declaration);
  return out;
}

Runs Dispatcher::runs(std::string_view name) const {
  for (const auto& command : commands_) {
    if (command.declaration.name == name) return command.runs;
  }
  return Runs::OnWindowThread;
}

std::optional<Error> Dispatcher::check_argument(const std::string& command, std::string_view name,
                                                const json& arguments, const json*& value) {
  if (arguments.is_object()) {
    auto it = arguments.find(name);
    if (it != arguments.end()) {
      // Points into the caller's JSON and lives no longer than it. A key holding null counts as
      // present and is left to the reader.
      value = &*it;
      return std::nullopt;
    }
  }
  return Error{"command " + command + " missing required key " + std::string(name)};
}

}  // namespace quorlet::commands
