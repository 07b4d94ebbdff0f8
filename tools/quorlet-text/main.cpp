// quorlet-text: every text operation of the cleanup module on standard input, or a JSON-lines
// batch of them.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "core/unicode.h"
#include "operations.h"

namespace {

using nlohmann::json;
using quorlet::text_tool::find_operation;
using quorlet::text_tool::operations;

void print_help() {
  std::cout << "usage: quorlet-text OP [--flag]... < text\n"
               "       quorlet-text --batch < lines\n\n"
               "Reads UTF-8 text on standard input and writes the result of OP.\n"
               "Batch mode reads JSON lines {\"op\", \"input\", \"args\"} and answers one line\n"
               "{\"output\": ...} or {\"error\": ...} for each.\n\noperations:\n";
  for (const auto& op : operations()) {
    // Summaries line up in one column: a 20-character name such as normalize_transcript gets 6
    // spaces, and a name of 26 characters or more still gets one, because the unsigned subtraction
    // would wrap for a longer one.
    std::cout << "  " << op.name << std::string(op.name.size() < 26 ? 26 - op.name.size() : 1, ' ')
              << op.summary << "\n";
  }
}

std::string dump(const json& value) {
  // Indent -1 keeps the answer on one line, which batch mode depends on. The replace handler puts
  // U+FFFD for bytes that are not UTF-8, where the default handler would throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Turns each expected failure into an error object, so one bad line does not end the batch.
json run_batch_line(const std::string& line) {
  json request;
  try {
    request = json::parse(line);
  } catch (const json::exception& e) {
    return {{"error", std::string("malformed line: ") + e.what()}};
  }
  // The object test comes first because indexing an array or a number by a string key throws.
  if (!request.is_object() || !request.contains("op") || !request["op"].is_string()) {
    return {{"error", "malformed line: missing string member op"}};
  }
  const auto name = request["op"].get<std::string>();
  const auto* op = find_operation(name);
  if (!op) return {{"error", "unknown operation: " + name}};
  std::string input;
  if (request.contains("input")) {
    if (!request["input"].is_string()) return {{"error", "malformed line: input must be a string"}};
    input = request["input"].get<std::string>();
  }
  // A request without args gets an empty object, while an explicit null is refused by the next
  // check.
  json args = request.value("args", json::object());
  if (!args.is_object()) return {{"error", "malformed line: args must be an object"}};
  auto result = op->run(input, args);
  if (!result) return {{"error", result.error().text}};
  return {{"output", *result}};
}

// One answer per input line, in order: a blank line fails to parse and is answered with an error
// too. Failures appear only in the answers, not in the exit code.
int run_batch() {
  std::string line;
  while (std::getline(std::cin, line)) {
    // getline removes only the newline, so a line ended by CRLF still carries its carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Flushed per line so that a caller can wait for each answer before it sends the next request.
    std::cout << dump(run_batch_line(line)) << '\n' << std::flush;
  }
  return 0;
}

int run_single(int argc, char** argv) {
  const std::string name = argv[1];
  const auto* op = find_operation(name);
  if (!op) {
    std::cerr << "quorlet-text: unknown operation: " << name << " (see --help)\n";
    return 2;
  }
  // Flags are gathered without regard to the operation; a key it does not read has no effect.
  json args = json::object();
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--no-filler") {
      args["filler"] = false;
    } else if (flag == "--no-stutter") {
      args["stutter"] = false;
    } else if (flag == "--no-punctuation") {
      args["punctuation"] = false;
    } else if (flag == "--no-cjk-spacing") {
      args["cjk_spacing"] = false;
    } else if (flag == "--instruction" && i + 1 < argc) {
      args["instruction"] = argv[++i];
    } else if (flag == "--input" && i + 1 < argc) {
      args["input"] = argv[++i];
    } else if (flag == "--selection" && i + 1 < argc) {
      args["selection"] = argv[++i];
    } else if (flag == "--output-language" && i + 1 < argc) {
      args["outputLanguage"] = argv[++i];
    } else {
      std::cerr << "quorlet-text: unknown flag: " << flag << "\n";
      return 2;
    }
  }
  const std::string input{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
  // Batch mode needs no such test, since json::parse rejects ill-formed UTF-8.
  if (!quorlet::unicode::valid_utf8(input)) {
    std::cerr << "quorlet-text: the input is not valid UTF-8\n";
    return 2;
  }
  // Only here may the instruction be left out; a batch request without it gets the
  // missing-argument error.
  if (name == "format_email" && !args.contains("instruction")) args["instruction"] = "";
  auto result = op->run(input, args);
  if (!result) {
    std::cerr << "quorlet-text: " << result.error().text << "\n";
    return 2;
  }
  // Text is written raw, without quotes or an added newline; other results, such as null or an
  // array, are written as JSON.
  if (result->is_string()) {
    std::cout << result->get<std::string>();
  } else {
    std::cout << dump(*result);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to run before the first input or output on the standard streams.
  std::ios::sync_with_stdio(false);
  // No arguments counts as wrong use, so the help comes with exit code 2 and not the 0 of --help.
  if (argc < 2) {
    print_help();
    return 2;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    print_help();
    return 0;
  }
  if (first == "--batch") return run_batch();
  return run_single(argc, argv);
}
