#pragma once

// The browser sign-in page: this server is its own identity provider, whatever provider the
// client names, and asks for the e-mail and password of one of its users.

#include <optional>
#include <string>
#include <string_view>

namespace quorlet::server {

struct AuthorizeRequest {
  std::string provider;
  std::string redirect_to;
  std::string code_challenge;
  std::string code_challenge_method;
  std::string flow_type;
};

// What is wrong with the request, or nothing when the page may be shown.
std::optional<std::string> authorize_request_problem(const AuthorizeRequest& request);

// The form; it posts the request's fields back with the credentials. `email` refills the
// field after a failed attempt, `error` is shown above the form when not empty.
std::string sign_in_page(const AuthorizeRequest& request, std::string_view email,
                         std::string_view error);

std::string problem_page(std::string_view message);

}  // namespace quorlet::server
