/*
 * Finds an embedded page by comparing whole names, one by one.
 */
#include "app/pages/pages.h"

namespace quorlet::app {

const EmbeddedFile* find_page(std::string_view path) {
  for (const auto& file : embedded_pages()) {
    if (file.name == path) return &file;
  }
  return nullptr;
}

}  // namespace quorlet::app
