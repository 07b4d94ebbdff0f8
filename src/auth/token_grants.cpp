/*
 * Posts the three grants to the token endpoint and turns each answer into a TokenResponse. The
 * password and refresh grants run through labelled_grant, which sorts failures into BackendError
 * kinds; the PKCE exchange sends the same form of request but reports plain Error texts. Nothing
 * is kept between calls: each one makes its own HTTP client, and storing the tokens is left to the
 * caller.
 */
#include "auth/token_grants.h"

#include "core/json_error.h"

namespace quorlet::auth {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using supabase::Backend;
using supabase::BackendError;
using supabase::BackendResult;

HttpRequest grant_request(const Backend& backend, std::string_view grant,
                          const ordered_json& body) {
  // The body is written compactly. With nlohmann's default handler dump throws on text that is not
  // valid UTF-8, such as a badly encoded password; replace writes U+FFFD in its place.
  return {HttpMethod::Post, backend.url("/auth/v1/token?grant_type=" + std::string(grant)),
          backend.anonymous_json_headers(),
          body.dump(-1, ' ', false, json::error_handler_t::replace), supabase::k_backend_timeout};
}

bool is_success(int status) {
  // Redirects count as refusals. A 204 passes here, but its empty body then fails to parse.
  return status >= 200 && status <= 299;
}

// The label only words the errors, and the grant only fills the query string. A 401 gets no
// special treatment: any status outside 200 to 299 becomes a server error, such as "refresh HTTP
// 400: " and the body.
BackendResult<TokenResponse> labelled_grant(const Backend& backend, std::string_view grant,
                                            const ordered_json& body, std::string_view label) {
  auto client = backend.http.make_client();
  if (!client) return BackendError::other("build http client");
  auto response = (*client)->send(grant_request(backend, grant, body));
  if (!response) return BackendError::network(response.error().text);
  if (!is_success(response->status)) {
    return BackendError::server(std::string(label) + " HTTP " + std::to_string(response->status) +
                                ": " + response->body);
  }
  auto tokens = parse_token_response(response->body);
  if (!tokens)
    return BackendError::other("parse " + std::string(label) + ": " + tokens.error().text);
  // Dereferencing gives an lvalue, so without the move the tokens would be copied into the result.
  return std::move(*tokens);
}

}  // namespace

std::optional<std::string> TokenResponse::user_email() const {
  if (!user.is_object()) return std::nullopt;
  const auto email = user.find("email");
  // Reading a string from another JSON type throws, so a null or numeric e-mail counts as none.
  if (email == user.end() || !email->is_string()) return std::nullopt;
  return email->get<std::string>();
}

Result<TokenResponse> parse_token_response(std::string_view body) {
  json value;
  // The parser throws on malformed text, an empty body included; callers expect an Error instead.
  try {
    value = json::parse(body);
  } catch (const json::exception& error) {
    return Error{json_error_text(error)};
  }
  if (!value.is_object()) {
    return Error{"expected a JSON object, found " + std::string(value.type_name())};
  }
  TokenResponse tokens;
  const auto access = value.find("access_token");
  if (access == value.end()) return Error{"missing member `access_token`"};
  if (!access->is_string()) return Error{"member `access_token` is not a string"};
  tokens.access_token = access->get<std::string>();
  // Absent and null both leave the token unset. Any other type, such as a number, rejects the
  // whole answer even when the access token is good.
  if (const auto refresh = value.find("refresh_token"); refresh != value.end()) {
    if (refresh->is_string()) {
      tokens.refresh_token = refresh->get<std::string>();
    } else if (!refresh->is_null()) {
      return Error{"member `refresh_token` is not a string"};
    }
  }
  // Copied without a check, so an odd user never fails a grant; user_email does the checking when
  // it is asked.
  if (const auto user = value.find("user"); user != value.end()) tokens.user = *user;
  return tokens;
}

BackendResult<TokenResponse> password_grant(const Backend& backend, std::string_view email,
                                            std::string_view password) {
  ordered_json body;
  body["email"] = email;
  body["password"] = password;
  return labelled_grant(backend, "password", body, "sign-in");
}

BackendResult<TokenResponse> refresh_grant(const Backend& backend, std::string_view refresh_token) {
  ordered_json body;
  body["refresh_token"] = refresh_token;
  return labelled_grant(backend, "refresh_token", body, "refresh");
}

// Takes the same steps as labelled_grant, without a label. The verifier and redirect address must
// be those behind the authorize request that produced the code, which is why sign_in_with_browser
// keeps both until now.
Result<TokenResponse> pkce_grant(const Backend& backend, std::string_view auth_code,
                                 std::string_view code_verifier, std::string_view redirect_uri) {
  ordered_json body;
  body["auth_code"] = auth_code;
  body["code_verifier"] = code_verifier;
  body["redirect_uri"] = redirect_uri;
  auto client = backend.http.make_client();
  if (!client) return Error{"build http client"};
  // The user may take long in the browser, but the exchange itself is one quick request: bound
  // it like every other backend call so a silent peer cannot hang the sign-in.
  auto response = (*client)->send(grant_request(backend, "pkce", body));
  if (!response) return response.error();
  if (!is_success(response->status)) {
    return Error{"token exchange " + std::to_string(response->status) + ": " + response->body};
  }
  auto tokens = parse_token_response(response->body);
  if (!tokens) return Error{"parse token: " + tokens.error().text + ": " + response->body};
  return tokens;
}

}  // namespace quorlet::auth
