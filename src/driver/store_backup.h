// The files of a run's stores, for its record.
#pragma once

#include <string>
#include <vector>

class VamFile;

// The files a run reads and may write as its stores: the open VAM file, its
// packed-matrix files and the macro bank's ".bnk" and ".ind" (none for
// "none"). Files that do not exist are left out.
std::vector<std::string> StoreFiles(const VamFile& vam, const std::string& macroBankName);
