/*
 * Turns HTTP requests into calls on the auth, speech and chat services, and their outcomes back
 * into responses. A request passes two stages: Api::admit looks at the head and either answers at
 * once or grants a body limit, then Api::handle runs the handler named in the route table. Both
 * stages look the route up afresh through the same function, which is what keeps them in
 * agreement. Handlers keep no state between requests; what they share comes from the
 * ServerContext. Failures become OAuth documents, plain text or HTML pages, depending on the
 * route.
 */
#include "server/routes.h"

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "audio/wav.h"
#include "server/authorize_page.h"
#include "server/loopback_redirect.h"

namespace quorlet::server {

namespace {

using httpd::CaseInsensitiveLess;
using httpd::form_fields;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* k_authorize_path = "/auth/v1/authorize";

// sodium_memcmp takes one length for both sides, so the sizes must be compared first. A wrong
// length therefore returns early; only the contents are compared in constant time.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

HttpResponse answer_json(int status, const ordered_json& body) {
  return {status, "application/json", body.dump(), {}};
}

// A retry_after of 0 means there is no wait to announce, so the header is left out.
void add_retry_after(HttpResponse& response, const Failure& failure) {
  if (failure.retry_after > 0) {
    response.headers.emplace_back("Retry-After", std::to_string(failure.retry_after));
  }
}

// The auth endpoints answer errors as OAuth error documents.
HttpResponse answer_auth_failure(const Failure& failure) {
  auto response = answer_json(failure.status, ordered_json{{"error", failure.code},
                                                           {"error_description", failure.message}});
  add_retry_after(response, failure);
  return response;
}

// The functions answer errors as plain text: the client shows the body after the status.
HttpResponse answer_text(int status, const std::string& message) {
  return {status, "text/plain; charset=utf-8", message, {}};
}

// The policy blocks scripts and outside resources but allows the page's inline styles. form-action
// does not fall back to default-src, so the sign-in form can still be posted. A page that gains a
// script or an image needs a matching directive here.
HttpResponse answer_html(int status, const std::string& page) {
  return {status,
          "text/html; charset=utf-8",
          page,
          {{"Cache-Control", "no-store"},
           {"X-Frame-Options", "DENY"},
           {"Referrer-Policy", "no-referrer"},
           {"Content-Security-Policy",
            "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'"}}};
}

HttpResponse answer_session(const Session& session) {
  return answer_json(
      200, ordered_json{{"access_token", session.access_token},
                        {"token_type", "bearer"},
                        {"expires_in", session.expires_in},
                        {"refresh_token", session.refresh_token},
                        {"user", {{"id", session.user.id}, {"email", session.user.email}}}});
}

// Parsing stops at the first container nested deeper than this allows.
struct TooDeep {};

// The body as JSON; discarded when it is not JSON or nests too deeply.
json parse_body(const std::string& body) {
  // The outermost container has depth 0, so with a limit of 16 the depths 0 to 15 pass and the
  // seventeenth nested container throws. Returning false would only drop that value while the
  // parser went on reading.
  const json::parser_callback_t depth_limit = [](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        static_cast<std::size_t>(depth) >= k_max_json_depth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    // The last argument turns off the parser's own exceptions, so a syntax error also yields a
    // discarded value. Callers need a single is_object() test for both cases.
    return json::parse(body, depth_limit, false);
  } catch (const TooDeep&) {
    return json(json::value_t::discarded);
  }
}

// The text members of a JSON object body; nullopt when the body is not an object or a named
// member is missing or not a text.
std::optional<std::vector<std::string>> text_members(const std::string& body,
                                                     std::initializer_list<const char*> names) {
  // The values come back in the order of the names, and callers index them by that position. An
  // empty text counts as present.
  const auto document = parse_body(body);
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
                           const HttpRequest& req) {
  const std::string& body = req.body;
  if (grant_type == "password") {
    const auto members = text_members(body, {"email", "password"});
    if (!members) return Failure{400, "invalid_request", "email and password are required"};
    return auth.password_grant((*members)[0], (*members)[1], req.client_address);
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
    // redirect_uri is optional here: when it is absent or not a text, the grant receives an empty
    // string instead of the request being refused.
    const auto uri = text_members(body, {"redirect_uri"});
    return auth.pkce_grant((*members)[0], (*members)[1], uri ? (*uri)[0] : "");
  }
  return Failure{400, "unsupported_grant_type",
                 "grant_type must be password, refresh_token or pkce"};
}

// A missing name and an empty value look the same to callers.
std::string value_of(const std::map<std::string, std::string>& values, const std::string& name) {
  const auto found = values.find(name);
  return found == values.end() ? "" : found->second;
}

// The query's parameters, and for a posted form its fields after them.
std::map<std::string, std::string> params_of(const HttpRequest& req) {
  // merge keeps entries that already exist, so a query parameter wins over a form field of the
  // same name.
  auto params = req.query;
  if (req.header("Content-Type").starts_with("application/x-www-form-urlencoded")) {
    params.merge(form_fields(req.body));
  }
  return params;
}

AuthorizeRequest authorize_request_of(const std::map<std::string, std::string>& params) {
  return {value_of(params, "provider"), value_of(params, "redirect_to"),
          value_of(params, "code_challenge"), value_of(params, "code_challenge_method"),
          value_of(params, "flow_type")};
}

// Yields the claims only for a token that verifies; a missing header, another scheme and a
// rejected token all give nullopt. The scheme matches in any case, and its 7 characters include
// the space, so a header of just "Bearer " is turned down by the size test without a verification.
std::optional<AccessClaims> bearer_claims(const ServerContext& context, const HttpRequest& req) {
  const std::string header = req.header("Authorization");
  constexpr std::string_view scheme = "Bearer ";
  if (header.size() > scheme.size() &&
      CaseInsensitiveLess::equal(std::string_view(header).substr(0, scheme.size()), scheme)) {
    if (auto claims = context.auth.verify_access_token(header.substr(scheme.size()))) {
      return claims.value();
    }
  }
  return std::nullopt;
}

// The grant type is read from the query alone, while the credentials come from the JSON body.
HttpResponse handle_token(const ServerContext& context, const HttpRequest& req) {
  auto session = run_grant(context.auth, value_of(req.query, "grant_type"), req);
  if (!session) return answer_auth_failure(session.failure());
  return answer_session(session.value());
}

// The route table does not ask for a user on this route, so the token is checked here. That way a
// bad one is answered as an OAuth document rather than in admit's plain text.
HttpResponse handle_logout(const ServerContext& context, const HttpRequest& req) {
  const auto claims = bearer_claims(context, req);
  if (!claims) {
    return answer_auth_failure({401, "invalid_token", "invalid or expired access token"});
  }
  auto signed_out = context.auth.sign_out(*claims);
  if (!signed_out) return answer_auth_failure(signed_out.failure());
  return {204, "", "", {}};
}

HttpResponse handle_transcribe(const ServerContext& context, const HttpRequest& req) {
  auto samples = audio::read_pcm16_wav(req.body);
  // A body that cannot be read as a recording is answered with 400 before the speech service is
  // called.
  if (!samples) return answer_text(400, samples.error().text);
  const SpeechInput input{req.body, std::move(samples.value()), req.optional_header("x-language"),
                          req.optional_header("x-language-prompt")};
  auto text = context.speech.transcribe(input);
  if (!text) return answer_text(text.failure().status, text.failure().message);
  return answer_json(200, ordered_json{{"text", text.value()}});
}

HttpResponse handle_chat(const ServerContext& context, const HttpRequest& req) {
  const auto document = parse_body(req.body);
  // The order of these tests matters: indexing a const JSON object with an absent key is
  // undefined, so contains() has to come before document["prompt"].
  if (!document.is_object() || !document.contains("prompt") || !document["prompt"].is_string()) {
    return answer_text(400, "the body must be a JSON object with a text prompt");
  }
  std::optional<std::string> system;
  // An absent system prompt stays nullopt, but an explicit null is a member that is not a text and
  // gets 400.
  if (const auto member = document.find("system"); member != document.end()) {
    if (!member->is_string()) return answer_text(400, "system must be a text");
    system = member->get<std::string>();
  }
  // This comes before the model is looked at because the default model is read from the
  // configuration. Without a chat endpoint, a request with "model": 5 is therefore answered 503,
  // not 400.
  if (!context.chat) return answer_text(503, "no chat model configured");
  std::string model = context.chat->model;
  if (const auto member = document.find("model"); member != document.end()) {
    if (!member->is_string()) return answer_text(400, "model must be a text");
    model = member->get<std::string>();
  }
  auto text = complete_chat(context.http, *context.chat, system, document["prompt"].get<std::string>(), model);
  if (!text) return answer_text(text.failure().status, text.failure().message);
  return answer_json(200, ordered_json{{"text", text.value()}});
}

HttpResponse handle_authorize_page(const ServerContext&, const HttpRequest& req) {
  const AuthorizeRequest request = authorize_request_of(req.query);
  if (const auto problem = authorize_request_problem(request)) {
    return answer_html(400, problem_page(*problem));
  }
  return answer_html(200, sign_in_page(request, "", ""));
}

HttpResponse handle_authorize_form(const ServerContext& context, const HttpRequest& req) {
  const auto params = params_of(req);
  const AuthorizeRequest request = authorize_request_of(params);
  // The post is a request of its own and may carry other values than the page was opened with, so
  // they are checked again. Doing it before check_credentials means a malformed request never
  // reaches the password check.
  if (const auto problem = authorize_request_problem(request)) {
    return answer_html(400, problem_page(*problem));
  }
  const std::string email = value_of(params, "email");
  auto user =
      context.auth.check_credentials(email, value_of(params, "password"), req.client_address);
  if (!user) {
    const Failure& failure = user.failure();
    // Wrong credentials are the user's to correct; refusals for load keep their status.
    const int status = failure.status == 400                            ? 401
                       : failure.status == 429 || failure.status == 503 ? failure.status
                                                                        : 500;
    auto page = answer_html(status, sign_in_page(request, email, failure.message));
    add_retry_after(page, failure);
    return page;
  }
  auto code = context.auth.issue_code(user.value(), request.code_challenge, request.redirect_to);
  if (!code) return answer_html(500, sign_in_page(request, email, code.failure().message));
  // The Location header carries the sign-in code, hence no-store on the redirect too.
  return {302,
          "",
          "",
          {{"Cache-Control", "no-store"},
           {"Location", redirect_with_code(request.redirect_to, code.value())}}};
}

struct Route {
  const char* method;
  const char* path;
  std::size_t body_limit;
  // The functions serve signed-in users only, checked before their bodies are read.
  bool needs_user;
  HttpResponse (*handle)(const ServerContext&, const HttpRequest&);
};

// Method and path must both match exactly, so the authorize path has one row per method, and a
// known path with another method counts as not found.
constexpr Route k_routes[] = {
    {"POST", "/auth/v1/token", k_max_form_bytes, false, handle_token},
    {"POST", "/auth/v1/logout", k_max_form_bytes, false, handle_logout},
    {"GET", k_authorize_path, k_max_form_bytes, false, handle_authorize_page},
    {"POST", k_authorize_path, k_max_form_bytes, false, handle_authorize_form},
    {"POST", "/functions/v1/transcribe", k_max_upload_bytes, true, handle_transcribe},
    {"POST", "/functions/v1/chat", k_max_chat_bytes, true, handle_chat},
};

// Published releases are public: an installed program fetches them without the API key.
bool is_release_request(const ServerContext& context, const HttpRequest& req) {
  // Unlike the table's routes this matches by prefix. When no feed is configured, or the method is
  // not GET, the request falls through to the API key check and the table.
  return context.releases != nullptr && req.method == "GET" &&
         req.path.starts_with(k_releases_path);
}

const Route* route_of(const HttpRequest& req) {
  for (const Route& route : k_routes) {
    if (req.method == route.method && req.path == route.path) return &route;
  }
  return nullptr;
}

}  // namespace

// The order decides what a caller learns: without the key, an unknown path gets 401 rather than
// 404. An Admission holding a response ends the request; one holding nullopt lets it proceed with
// the given body limit, which is 0 for releases since they take no body.
HttpHandler::Admission Api::admit(const HttpRequest& head) {
  if (is_release_request(context_, head)) return {std::nullopt, 0};
  if (head.path != k_authorize_path &&
      !equal_in_constant_time(head.header("apikey"), context_.anon_key)) {
    return {answer_auth_failure({401, "invalid_api_key", "missing or invalid apikey header"})};
  }
  const Route* route = route_of(head);
  if (route == nullptr) return {answer_text(404, "not found")};
  // Checking the token on the head alone turns a signed-out client away before an upload of up to
  // 25 MiB is taken in.
  if (route->needs_user && !bearer_claims(context_, head)) {
    return {answer_text(401, "invalid or expired access token")};
  }
  return {std::nullopt, route->body_limit};
}

HttpResponse Api::handle(const HttpRequest& request) {
  // The same test as in admit, because releases have no row in the table. Only the part after the
  // prefix is passed on: "/releases/latest.json" asks for "latest.json".
  if (is_release_request(context_, request)) {
    auto answer =
        context_.releases->answer(std::string_view(request.path).substr(k_releases_path.size()));
    return {answer.status,
            std::move(answer.content_type),
            std::move(answer.body),
            {},
            std::move(answer.file)};
  }
  // Relies on admit having accepted this request: it has already answered 404 where route_of finds
  // nothing, so the pointer is not tested again.
  return route_of(request)->handle(context_, request);
}

}  // namespace quorlet::server
