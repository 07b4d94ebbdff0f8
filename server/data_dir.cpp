/*
 * Sets up the server's data directory and reads back what it holds. Initialisation writes two
 * random secrets into files that must not exist yet, then opens the database; later starts read
 * the secrets from those files. The configuration is parsed strictly, member by member, over a set
 * of defaults, and the first problem stops the load with a message naming the file and, where
 * there is one, the member.
 */
#include "server/data_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/crypto.h"
#include "server/storage.h"

namespace quorlet::server {

namespace {

std::string random_secret() {
  const auto bytes = crypto::random_bytes(32);
  return crypto::base64url_encode(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// O_EXCL makes creation fail if the file exists, even when it appeared after the caller looked, so
// a secret is not overwritten. The mode is given to open itself, so there is no moment at which
// the file has wider permissions.
Result<void> write_new_private_file(const std::filesystem::path& file, std::string_view text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Error{"create " + file.string() + ": " + std::strerror(errno)};
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close may change errno, so the value left by write is kept for the message.
  const int saved_errno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    return Error{"write " + file.string() + ": " + std::strerror(written ? errno : saved_errno)};
  }
  return success();
}

// Trailing line ends are dropped so that a secret saved with a text editor still matches:
// "abc\r\n" gives "abc". Spaces are kept. A file with nothing but line ends counts as empty, so no
// caller gets an empty secret.
Result<std::string> read_secret(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"read " + file.string() + ": " + std::strerror(errno)};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  if (text.empty()) return Error{file.string() + " is empty"};
  return text;
}

// base_url and model are required, api_key is optional. A missing base_url leaves the text empty
// and so fails the scheme test below.
Result<Endpoint> read_endpoint(const nlohmann::json& value, const std::string& name) {
  if (!value.is_object()) return Error{name + " must be an object"};
  Endpoint endpoint;
  for (const auto& [key, member] : value.items()) {
    const std::string where = name + "." + key;
    if (key != "base_url" && key != "model" && key != "api_key") {
      return Error{"unknown member " + where};
    }
    if (!member.is_string()) return Error{where + " must be a text"};
    const std::string text = member.get<std::string>();
    if (key == "base_url") endpoint.base_url = text;
    if (key == "model") endpoint.model = text;
    if (key == "api_key") endpoint.api_key = text;
  }
  if (!endpoint.base_url.starts_with("http://") && !endpoint.base_url.starts_with("https://")) {
    return Error{name + ".base_url must start with http:// or https://"};
  }
  if (endpoint.model.empty()) return Error{name + ".model is required"};
  return endpoint;
}

// A whole number from 1 to `most`.
Result<std::uint64_t> read_count(const nlohmann::json& value, const std::string& name,
                                 std::uint64_t most) {
  // The type test comes first, so that get is not used on a text or another type. With most =
  // 3650, 1 and 3650 pass; 0, 3651, -5, 2.5 and "30" are refused.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() < 1 ||
      value.get<std::uint64_t>() > most) {
    return Error{name + " must be a whole number from 1 to " + std::to_string(most)};
  }
  return value.get<std::uint64_t>();
}

Result<ServerLimits> read_limits(const nlohmann::json& value) {
  if (!value.is_object()) return Error{"limits must be an object"};
  ServerLimits limits;
  // Pairs each accepted name with the field it sets, so a new limit needs only a field and a row
  // here. The pointers refer to the local limits, whose other fields keep their defaults.
  const std::pair<const char*, std::uint64_t*> members[] = {
      {"request_seconds", &limits.request_seconds},
      {"connections_per_address", &limits.connections_per_address},
      {"sign_in_failures_per_account", &limits.sign_in_failures_per_account},
      {"sign_in_failures_per_address", &limits.sign_in_failures_per_address}};
  for (const auto& [key, member] : value.items()) {
    const auto known = std::find_if(std::begin(members), std::end(members),
                                    [&key](const auto& m) { return key == m.first; });
    if (known == std::end(members)) return Error{"unknown member limits." + key};
    auto count = read_count(member, "limits." + key, 100000);
    if (!count) return count.error();
    *known->second = *count;
  }
  return limits;
}

}  // namespace

// Needs both secrets and does not look at the database. initialise refuses on either one, so a
// directory holding just one secret passes neither test.
bool DataDir::is_initialised() const {
  std::error_code ignored;
  return std::filesystem::exists(anon_key_file(), ignored) &&
         std::filesystem::exists(jwt_secret_file(), ignored);
}

Result<void> DataDir::initialise() const {
  std::error_code error;
  if (!std::filesystem::exists(root_, error)) {
    std::filesystem::create_directories(root_, error);
    if (error) return Error{"create " + root_.string() + ": " + error.message()};
    // Only a directory created here is restricted; one that existed before keeps its permissions.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, error);
    if (error) return Error{"restrict " + root_.string() + ": " + error.message()};
  }
  // Both files are looked for before either is written, so a refusal leaves the directory as it
  // was.
  for (const auto& file : {anon_key_file(), jwt_secret_file()}) {
    if (std::filesystem::exists(file, error)) {
      return Error{root_.string() + " is initialised already (" + file.filename().string() +
                   " exists)"};
    }
  }
  if (auto written = write_new_private_file(jwt_secret_file(), random_secret()); !written) {
    return written;
  }
  if (auto written = write_new_private_file(anon_key_file(), random_secret()); !written) {
    return written;
  }
  // Opened for its effect on disk; the handle is dropped on return.
  auto storage = Storage::open(database());
  if (!storage) return storage.error();
  return success();
}

Result<std::string> DataDir::anon_key() const {
  return read_secret(anon_key_file());
}
Result<std::string> DataDir::jwt_secret() const {
  return read_secret(jwt_secret_file());
}

Result<ServerConfig> load_config(const std::filesystem::path& file) {
  std::error_code ignored;
  if (!std::filesystem::exists(file, ignored)) return ServerConfig{};
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"read " + file.string() + ": " + std::strerror(errno)};
  std::ostringstream text;
  text << in.rdbuf();
  // The false argument turns off exceptions: text that does not parse gives a discarded value,
  // which is not an object and so fails the next test, as an empty file does.
  const auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (!json.is_object()) return Error{file.string() + " is not a JSON object"};

  ServerConfig config;
  for (const auto& [key, value] : json.items()) {
    if (key == "transcription" || key == "chat") {
      // The helpers know only the member's name, so the file's path is put in front of their
      // errors here.
      auto endpoint = read_endpoint(value, key);
      if (!endpoint) return endpoint.error().prefixed(file.string() + ": ");
      (key == "chat" ? config.chat : config.transcription) = std::move(endpoint.value());
    } else if (key == "refresh_token_days") {
      auto days = read_count(value, key, 3650);
      if (!days) return days.error().prefixed(file.string() + ": ");
      config.refresh_token_days = *days;
    } else if (key == "limits") {
      auto limits = read_limits(value);
      if (!limits) return limits.error().prefixed(file.string() + ": ");
      config.limits = *limits;
    } else {
      return Error{file.string() + ": unknown member " + key};
    }
  }
  return config;
}

}  // namespace quorlet::server
