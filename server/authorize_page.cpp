/*
 * Checks the parameters of a browser sign-in request and builds the HTML shown for it: a form when
 * they are acceptable, a refusal when they are not. No state is kept between requests; the form
 * carries the parameters in hidden fields, so they return with the credentials. Text that came
 * from outside is escaped where it is put into the markup, before page wraps the result.
 */
#include "server/authorize_page.h"

#include "server/loopback_redirect.h"
#include "server/pkce.h"

namespace quorlet::server {

namespace {

// Covers both quote characters as well as the angle brackets and ampersand, so the result fits
// inside a quoted attribute as well as between tags. Each input character is looked at once, so an
// inserted entity is not escaped again.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Only the value is escaped; the name goes in as it is and must be a plain literal.
std::string hidden(std::string_view name, std::string_view value) {
  return "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + escape_html(value) +
         "\">";
}

// Inserts title and body unescaped, because the body is markup. Callers must escape any outside
// text first.
std::string page(std::string_view title, std::string_view body) {
  return R"(<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">)"
         R"(<meta name="viewport" content="width=device-width,initial-scale=1"><title>)" +
         std::string(title) +
         R"(</title><style>
body{font-family:sans-serif;background:#0d0d14;color:#fff;display:flex;justify-content:center;padding:60px 16px}
main{width:100%;max-width:360px}h1{font-size:1.4em;color:#4de8a0}p{opacity:.75}
label{display:block;margin:14px 0 4px}input{width:100%;box-sizing:border-box;padding:8px;border-radius:6px;border:1px solid #444;background:#1a1a24;color:#fff}
button{margin-top:20px;width:100%;padding:10px;border:0;border-radius:6px;background:#4de8a0;color:#0d0d14;font-weight:bold;cursor:pointer}
.error{color:#ff8080;opacity:1}
</style></head><body><main>)" +
         std::string(body) + "</main></body></html>";
}

}  // namespace

// Reports the first problem found. An empty code_challenge_method is refused like a wrong one,
// while an empty flow_type is accepted: only a different, non-empty value is a problem.
std::optional<std::string> authorize_request_problem(const AuthorizeRequest& request) {
  if (!is_loopback_redirect(request.redirect_to)) {
    return "redirect_to must be an address on this computer: http://127.0.0.1:PORT/ or "
           "http://localhost:PORT/";
  }
  if (request.code_challenge_method != "S256") return "code_challenge_method must be S256";
  if (!is_valid_challenge(request.code_challenge)) {
    return "code_challenge must be the base64url SHA-256 digest of the code verifier";
  }
  if (!request.flow_type.empty() && request.flow_type != "pkce") return "flow_type must be pkce";
  return std::nullopt;
}

// Does not check the request itself; authorize_request_problem is the test for that. A failed
// attempt refills the e-mail but not the password, which this function is never given.
std::string sign_in_page(const AuthorizeRequest& request, std::string_view email,
                         std::string_view error) {
  std::string body = "<h1>Sign in to Quorlet</h1>";
  if (!request.provider.empty()) {
    body += "<p>Sign-in requested with " + escape_html(request.provider) +
            ". This server keeps its own accounts: use the e-mail and password its operator "
            "gave you.</p>";
  }
  if (!error.empty()) body += "<p class=\"error\" role=\"alert\">" + escape_html(error) + "</p>";
  // Relative action: the page keeps working behind a proxy that adds a path prefix.
  body += R"(<form method="post" action="authorize">)";
  body += hidden("provider", request.provider) + hidden("redirect_to", request.redirect_to) +
          hidden("code_challenge", request.code_challenge) +
          hidden("code_challenge_method", request.code_challenge_method) +
          hidden("flow_type", request.flow_type);
  body += R"(<label for="email">E-mail</label><input id="email" name="email" type="email" )"
          R"(autocomplete="username" required autofocus value=")" +
          escape_html(email) + R"(">)";
  body += R"(<label for="password">Password</label><input id="password" name="password" )"
          R"(type="password" autocomplete="current-password" required>)";
  body += R"(<button type="submit">Sign in</button></form>)";
  return page("Sign in to Quorlet", body);
}

// Takes plain text, not markup: the message is escaped here, so escaping it beforehand would show
// the entities to the reader.
std::string problem_page(std::string_view message) {
  return page("Sign-in request refused", "<h1>Sign-in request refused</h1><p class=\"error\">" +
                                             escape_html(message) + "</p>");
}

}  // namespace quorlet::server
