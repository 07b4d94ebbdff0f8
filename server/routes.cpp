#include "server/routes.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "server/authorize_page.h"
#include "server/loopback_redirect.h"
#include "server/server_log.h"
#include "server/wav.h"

namespace quorlet::server {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* k_authorize_path = "/auth/v1/authorize";

// A request is handled on one thread from routing to logging; the logger reads the start here.
thread_local std::optional<std::chrono::steady_clock::time_point> request_started;

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void answer_json(httplib::Response& res, int status, const ordered_json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// The auth endpoints answer errors as OAuth error documents.
void answer_auth_failure(httplib::Response& res, const Failure& failure) {
  answer_json(res, failure.status,
              ordered_json{{"error", failure.code}, {"error_description", failure.message}});
}

// The functions answer errors as plain text: the client shows the body after the status.
void answer_text(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(message, "text/plain; charset=utf-8");
}

void answer_html(httplib::Response& res, int status, const std::string& page) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
  res.set_content(page, "text/html; charset=utf-8");
}

void answer_session(httplib::Response& res, const Session& session) {
  answer_json(res, 200,
              ordered_json{{"access_token", session.access_token},
                           {"token_type", "bearer"},
                           {"expires_in", session.expires_in},
                           {"refresh_token", session.refresh_token},
                           {"user", {{"id", session.user.id}, {"email", session.user.email}}}});
}

// The text members of a JSON object body; nullopt when the body is not an object or a named
// member is missing or not a text.
std::optional<std::vector<std::string>> text_members(const std::string& body,
                                                     std::initializer_list<const char*> names) {
  const auto document = json::parse(body, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  std::vector<std::string> values;
  for (const char* name : names) {
    const auto member = document.find(name);
    if (member == document.end() || !member->is_string()) return std::nullopt;
    values.push_back(member->get<std::string>());
  }
  return values;
}

Outcome<Session> run_grant(AuthService& auth, const std::string& grant_type,
                           const std::string& body) {
  if (grant_type == "password") {
    const auto members = text_members(body, {"email", "password"});
    if (!members) return Failure{400, "invalid_request", "email and password are required"};
    return auth.password_grant((*members)[0], (*members)[1]);
  }
  if (grant_type == "refresh_token") {
    const auto members = text_members(body, {"refresh_token"});
    if (!members) return Failure{400, "invalid_request", "refresh_token is required"};
    return auth.refresh_grant((*members)[0]);
  }
  if (grant_type == "pkce") {
    const auto members = text_members(body, {"auth_code", "code_verifier"});
    if (!members) {
      return Failure{400, "invalid_request", "auth_code and code_verifier are required"};
    }
    const auto uri = text_members(body, {"redirect_uri"});
    return auth.pkce_grant((*members)[0], (*members)[1], uri ? (*uri)[0] : "");
  }
  return Failure{400, "unsupported_grant_type",
                 "grant_type must be password, refresh_token or pkce"};
}

AuthorizeRequest authorize_request_of(const httplib::Request& req) {
  return {req.get_param_value("provider"), req.get_param_value("redirect_to"),
          req.get_param_value("code_challenge"), req.get_param_value("code_challenge_method"),
          req.get_param_value("flow_type")};
}

// The user behind the request's bearer token; answers 401 itself when there is none.
std::optional<AccessClaims> authorised_user(const ServerContext& context,
                                            const httplib::Request& req, httplib::Response& res) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view scheme = "Bearer ";
  if (header.size() > scheme.size() && std::equal(scheme.begin(), scheme.end(), header.begin(),
                                                  [](unsigned char a, unsigned char b) {
                                                    return std::tolower(a) == std::tolower(b);
                                                  })) {
    if (auto claims = context.auth.verify_access_token(header.substr(scheme.size()))) {
      return claims.value();
    }
  }
  answer_text(res, 401, "invalid or expired access token");
  return std::nullopt;
}

std::optional<std::string> optional_header(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  return req.get_header_value(name);
}

void handle_transcribe(const ServerContext& context, const httplib::Request& req,
                       httplib::Response& res) {
  if (!authorised_user(context, req, res)) return;
  auto samples = read_wav_samples(req.body);
  if (!samples) return answer_text(res, 400, samples.error().text);
  const SpeechInput input{req.body, std::move(samples.value()), optional_header(req, "x-language"),
                          optional_header(req, "x-language-prompt")};
  auto text = context.speech.transcribe(input);
  if (!text) return answer_text(res, text.failure().status, text.failure().message);
  answer_json(res, 200, ordered_json{{"text", text.value()}});
}

void handle_chat(const ServerContext& context, const httplib::Request& req,
                 httplib::Response& res) {
  if (!authorised_user(context, req, res)) return;
  const auto document = json::parse(req.body, nullptr, false);
  if (!document.is_object() || !document.contains("prompt") || !document["prompt"].is_string()) {
    return answer_text(res, 400, "the body must be a JSON object with a text prompt");
  }
  std::optional<std::string> system;
  if (const auto member = document.find("system"); member != document.end()) {
    if (!member->is_string()) return answer_text(res, 400, "system must be a text");
    system = member->get<std::string>();
  }
  if (!context.chat) return answer_text(res, 503, "no chat model configured");
  std::string model = context.chat->model;
  if (const auto member = document.find("model"); member != document.end()) {
    if (!member->is_string()) return answer_text(res, 400, "model must be a text");
    model = member->get<std::string>();
  }
  auto text = complete_chat(*context.chat, system, document["prompt"].get<std::string>(), model);
  if (!text) return answer_text(res, text.failure().status, text.failure().message);
  answer_json(res, 200, ordered_json{{"text", text.value()}});
}

void handle_authorize_form(const ServerContext& context, const httplib::Request& req,
                           httplib::Response& res) {
  const AuthorizeRequest request = authorize_request_of(req);
  if (const auto problem = authorize_request_problem(request)) {
    return answer_html(res, 400, problem_page(*problem));
  }
  const std::string email = req.get_param_value("email");
  auto user = context.auth.check_credentials(email, req.get_param_value("password"));
  if (!user) {
    const bool wrong_credentials = user.failure().status == 400;
    return answer_html(res, wrong_credentials ? 401 : 500,
                       sign_in_page(request, email, user.failure().message));
  }
  auto code = context.auth.issue_code(user.value(), request.code_challenge, request.redirect_to);
  if (!code) return answer_html(res, 500, sign_in_page(request, email, code.failure().message));
  res.set_header("Cache-Control", "no-store");
  res.set_redirect(redirect_with_code(request.redirect_to, code.value()), 302);
}

}  // namespace

void install_routes(httplib::Server& server, const ServerContext& context) {
  server.set_payload_max_length(k_max_upload_bytes);

  server.set_pre_routing_handler([&context](const httplib::Request& req, httplib::Response& res) {
    request_started = std::chrono::steady_clock::now();
    if (req.path == k_authorize_path || req.path.starts_with(k_releases_path)) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    if (!equal_in_constant_time(req.get_header_value("apikey"), context.anon_key)) {
      answer_auth_failure(res, {401, "invalid_api_key", "missing or invalid apikey header"});
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Post("/auth/v1/token", [&context](const httplib::Request& req, httplib::Response& res) {
    auto session = run_grant(context.auth, req.get_param_value("grant_type"), req.body);
    if (!session) return answer_auth_failure(res, session.failure());
    answer_session(res, session.value());
  });

  server.Get(k_authorize_path, [](const httplib::Request& req, httplib::Response& res) {
    const AuthorizeRequest request = authorize_request_of(req);
    if (const auto problem = authorize_request_problem(request)) {
      return answer_html(res, 400, problem_page(*problem));
    }
    answer_html(res, 200, sign_in_page(request, "", ""));
  });
  server.Post(k_authorize_path, [&context](const httplib::Request& req, httplib::Response& res) {
    handle_authorize_form(context, req, res);
  });

  server.Post("/functions/v1/transcribe",
              [&context](const httplib::Request& req, httplib::Response& res) {
                handle_transcribe(context, req, res);
              });
  server.Post("/functions/v1/chat",
              [&context](const httplib::Request& req, httplib::Response& res) {
                handle_chat(context, req, res);
              });

  if (context.releases) {
    server.Get(std::string(k_releases_path) + "([^/]+)",
               [&context](const httplib::Request& req, httplib::Response& res) {
                 auto answer = context.releases->answer(req.matches[1].str());
                 res.status = answer.status;
                 res.set_content(std::move(answer.body), answer.content_type);
               });
  }

  // The library's own refusals (unknown path, oversized body) come without a body.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413) {
      answer_text(res, 413, "request body larger than 25 MB");
    } else if (res.status == 404) {
      answer_text(res, 404, "not found");
    }
  });

  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // The path only: queries may carry sign-in parameters.
    if (request_started) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - *request_started);
      log::info(k_log_target, "{} {} {} {}ms", req.method, req.path, res.status, elapsed.count());
    } else {
      log::info(k_log_target, "{} {} {}", req.method, req.path, res.status);
    }
    request_started.reset();
  });
}

}  // namespace quorlet::server
