/*
 * Converts JSON values to C++ types without coercion and keeps the first failure of a record.
 * FieldReader looks a member up, picks the `read` overload by the type of the output variable and,
 * when that returns false, words the message with the matching `expected_type` overload. Callers
 * can therefore read field after field without checks in between and ask `ok()` once at the end.
 */
#include "core/json_fields.h"

#include <limits>

namespace quorlet::json_fields {

using nlohmann::json;

bool read(const json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

bool read(const json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

// The parser gives non-negative integers the unsigned kind, so -1 and 5.0 are refused; so is a
// value built in code from a signed int, even a positive one.
bool read(const json& value, std::uint64_t& out) {
  if (!value.is_number_unsigned()) return false;
  out = value.get<std::uint64_t>();
  return true;
}

// 4294967295 is read and 4294967296 refused: the comparison is made in 64 bits, before the cast,
// which would wrap it to 0.
bool read(const json& value, std::uint32_t& out) {
  if (!value.is_number_unsigned() ||
      value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  out = static_cast<std::uint32_t>(value.get<std::uint64_t>());
  return true;
}

bool read(const json& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

bool read(const json& value, std::vector<std::string>& out) {
  if (!value.is_array()) return false;
  // Filled aside and moved at the end, so that `["a", 1]` leaves `out` as it was.
  std::vector<std::string> strings;
  strings.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_string()) return false;
    strings.push_back(element.get<std::string>());
  }
  out = std::move(strings);
  return true;
}

bool read(const json& value, json& out) {
  out = value;
  return true;
}

std::string_view expected_type(const std::string&) {
  return "a string";
}
std::string_view expected_type(const bool&) {
  return "a boolean";
}
std::string_view expected_type(const std::uint64_t&) {
  return "an unsigned 64-bit integer";
}
std::string_view expected_type(const std::uint32_t&) {
  return "an unsigned 32-bit integer";
}
std::string_view expected_type(const std::optional<std::string>&) {
  return "a string or null";
}
std::string_view expected_type(const std::vector<std::string>&) {
  return "an array of strings";
}
std::string_view expected_type(const json&) {
  return "any value";
}

// The reader keeps a reference, so `object` must outlive it.
FieldReader::FieldReader(const json& object, std::string context)
    : object_(object), context_(std::move(context)) {
  if (!object_.is_object()) fail("expected an object");
}

void FieldReader::fail(std::string message) {
  if (error_) return;
  error_ = Error{context_.empty() ? std::move(message) : context_ + ": " + message};
}

const json* FieldReader::member(std::string_view name) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(name);
  return it == object_.end() ? nullptr : &*it;
}

}  // namespace quorlet::json_fields
