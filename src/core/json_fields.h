#pragma once

// Typed reading of the members of a record object: a member that is absent keeps its default,
// a member of the wrong JSON type or a missing required member fails the whole record.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace quorlet::json_fields {

// Each returns false when the value has another JSON type; `out` is then unchanged.
bool read(const nlohmann::json& value, std::string& out);
bool read(const nlohmann::json& value, bool& out);
bool read(const nlohmann::json& value, std::uint64_t& out);
bool read(const nlohmann::json& value, std::uint32_t& out);
bool read(const nlohmann::json& value, std::optional<std::string>& out);  // string or null
bool read(const nlohmann::json& value, std::vector<std::string>& out);
bool read(const nlohmann::json& value, nlohmann::json& out);  // any value

// How each type is named in messages ("a string", ...).
std::string_view expected_type(const std::string&);
std::string_view expected_type(const bool&);
std::string_view expected_type(const std::uint64_t&);
std::string_view expected_type(const std::uint32_t&);
std::string_view expected_type(const std::optional<std::string>&);
std::string_view expected_type(const std::vector<std::string>&);
std::string_view expected_type(const nlohmann::json&);

class FieldReader {
 public:
  // `context` names the record in messages ("" for none).
  FieldReader(const nlohmann::json& object, std::string context = {});

  // Reads the member when present; returns whether it was present and read.
  template <class T>
  bool optional(std::string_view name, T& out) {
    const nlohmann::json* value = member(name);
    if (!value) return false;
    if (!read(*value, out)) {
      fail("invalid type for `" + std::string(name) + "`: expected " +
           std::string(expected_type(out)));
      return false;
    }
    return true;
  }

  template <class T>
  void required(std::string_view name, T& out) {
    if (!member(name)) {
      fail("missing member `" + std::string(name) + "`");
      return;
    }
    optional(name, out);
  }

  // The member's value, or null when absent (for nested records read elsewhere).
  const nlohmann::json* member(std::string_view name) const;

  // A failure found outside the reader (a nested record); the first failure is kept.
  void fail(std::string message);

  bool ok() const { return !error_; }
  const Error& error() const { return *error_; }

 private:
  const nlohmann::json& object_;
  std::string context_;
  std::optional<Error> error_;
};

}  // namespace quorlet::json_fields
