#pragma once

// What a user's browser does during a browser sign-in: fetch the authorize page, fill in the
// form, and follow the redirect to wherever the backend sends it.

#include <httplib.h>

#include <optional>
#include <regex>
#include <string>

namespace quorlet::testing {

struct BrowserVisit {
  int form_status = 0;     // the authorize page
  int sign_in_status = 0;  // the answer to the posted form (302 on success)
  std::string redirected_to;
  std::string landing_page;  // what the redirect target served
};

inline std::string html_unescape(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities) {
    for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::string(entity).size(), plain);
    }
  }
  return text;
}

// Splits "http://host:port/path?query" into the origin and the rest.
inline std::pair<std::string, std::string> split_url(const std::string& url) {
  const auto path = url.find('/', url.find("://") + 3);
  if (path == std::string::npos) return {url, "/"};
  return {url.substr(0, path), url.substr(path)};
}

inline BrowserVisit sign_in_in_browser(const std::string& authorize_url, const std::string& email,
                                       const std::string& password) {
  BrowserVisit visit;
  const auto [origin, target] = split_url(authorize_url);
  httplib::Client backend(origin);
  auto form = backend.Get(target);
  if (!form) return visit;
  visit.form_status = form->status;

  httplib::Params fields{{"email", email}, {"password", password}};
  const std::regex hidden("<input type=\"hidden\" name=\"([^\"]+)\" value=\"([^\"]*)\">");
  for (std::sregex_iterator it(form->body.begin(), form->body.end(), hidden), end; it != end;
       ++it) {
    fields.emplace((*it)[1].str(), html_unescape((*it)[2].str()));
  }
  auto answer = backend.Post(target.substr(0, target.find('?')), fields);
  if (!answer) return visit;
  visit.sign_in_status = answer->status;
  visit.redirected_to = answer->get_header_value("Location");
  if (visit.redirected_to.empty()) return visit;

  const auto [landing_origin, landing_target] = split_url(visit.redirected_to);
  httplib::Client landing(landing_origin);
  if (auto page = landing.Get(landing_target)) visit.landing_page = page->body;
  return visit;
}

}  // namespace quorlet::testing
