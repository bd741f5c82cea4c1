/*
 * Keeps a process-wide map from file names to the files opened in their place.
 */
#include "base/file_redirect.h"

#include <map>

namespace {

std::map<std::string, std::string>& Redirects() {
  static std::map<std::string, std::string> redirects;
  return redirects;
}

}  // namespace

void RedirectFile(const std::string& name, const std::string& actual) {
  Redirects()[name] = actual;
}

void ClearFileRedirects() {
  Redirects().clear();
}

std::string ActualFile(const std::string& name) {
  // One lookup, not a chain: with a to b and b to c, a gives b.
  auto it = Redirects().find(name);
  return it == Redirects().end() ? name : it->second;
}
