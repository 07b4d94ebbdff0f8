/*
 * Turns the command line into a run, help or action request and writes the usage text; the
 * unknown-action error and the usage share one list of names.
 */
#include "program/start_arguments.h"

namespace quorlet::program {

namespace {

std::string action_list() {
  std::string list;
  for (const auto name : platform::k_action_names) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

}  // namespace

Result<StartArguments> parse_start_arguments(const std::vector<std::string>& arguments) {
  StartArguments start;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto& argument = arguments[i];
    // Help ends the parse at once, even after a valid --action, whose action then stays set:
    // callers must go by kind.
    if (argument == "--help" || argument == "-h") {
      start.kind = StartArguments::Kind::Help;
      return start;
    }
    if (argument != "--action") continue;
    if (i + 1 >= arguments.size()) return Error{"--action needs the name of an action"};
    // The name is consumed whatever it looks like, so --action --help looks up "--help" as an
    // action. With several valid ones the last wins.
    const auto& name = arguments[++i];
    const auto action = platform::action_named(name);
    if (!action) return Error{"unknown action \"" + name + "\"; the actions: " + action_list()};
    start.kind = StartArguments::Kind::Action;
    start.action = action;
  }
  return start;
}

std::string start_usage() {
  return "usage: quorlet [--action NAME]\n"
         "  (none)         starts Quorlet, or leaves the one already running alone\n"
         "  --action NAME  has the running Quorlet do what the action's hotkey does;\n"
         "                 bind it to a shortcut of your desktop. NAME is one of:\n"
         "                 " +
         action_list() +
         "\n"
         "                 (hold toggles: a shortcut cannot say when it is let go)\n"
         "  --help         shows this text\n";
}

}  // namespace quorlet::program
