// Headless Chromium for tests of the data tool's HTML pages.
#pragma once

#include <string>
#include <vector>

// The path of Chromium (chromium, chromium-browser or google-chrome on PATH),
// or "" when there is none.
std::string FindChromium();

struct ChromiumResult {
  int status = -1;
  std::string out;  // standard output (the DOM with --dump-dom)
  std::string err;
};

// Runs Chromium headless on the page `file` with `args` (such as --dump-dom
// or --screenshot=PATH), with a fresh profile in `scratch`, no network
// services and no sandbox only when running as root.
ChromiumResult RunChromium(const std::string& chromium, const std::string& scratch,
                           const std::string& file, const std::vector<std::string>& args);
