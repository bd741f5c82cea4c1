// The sample model of examples/ made into a run folder as `make run` makes it:
// the text inputs copied, the stores made by kivo-data.
#pragma once

#include <string>

// Fills `dir` with the sample's run files; false with the failing step in *err.
bool MakeSampleFolder(const std::string& dir, std::string* err);
