// The safety net for the stored data: before a run first writes to the VAM
// file or the macro bank, the previous copy of each file is kept as NAME.bak
// (one generation, replaced by the next run), so a run with a wrong setting
// can be undone by copying the files back. `--no-backup` turns it off.
#pragma once

#include <string>
#include <vector>

class VamFile;

// The files a run may write: the open VAM file, its packed-matrix files and
// the macro bank's ".bnk" and ".ind" (none for "none"). Files that do not
// exist are left out.
std::vector<std::string> StoreFiles(const VamFile& vam, const std::string& macroBankName);

// Copies each of `files` to NAME.bak (through a temporary name, so a failed
// copy leaves the previous backup). Returns 0, or -1 after a message naming
// the file and what to do.
int BackUpFiles(const std::vector<std::string>& files);
