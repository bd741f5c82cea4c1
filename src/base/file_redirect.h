// Files opened under one name and read and written under another: a run
// works on working copies of its stores, while every message keeps naming
// the stores by their own names. The stores' openers ask ActualFile.
#pragma once

#include <string>

// From now on `name` is opened as `actual`.
void RedirectFile(const std::string& name, const std::string& actual);
void ClearFileRedirects();

// The file to open for `name`: its redirection, or `name` itself.
std::string ActualFile(const std::string& name);
