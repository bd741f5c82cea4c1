// The command line of kivo-data's subcommands: what each accepts, the parsing
// of its options and the messages and exit statuses every subcommand shares.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_util.h"
#include "store/store_lock.h"

// Exit statuses: done, a file could not be read or written or is malformed,
// a usage error.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct OptionSpec {
  const char* name;  // without the leading "--"
  bool takesValue;
  char shortName = 0;  // "-o" for 'o'; 0 for none
};

struct Command;

// The parsed command line of one subcommand.
struct Invocation {
  const Command* command = nullptr;
  std::vector<std::string> args;
  std::map<std::string, std::string> options;

  bool has(const char* name) const { return options.count(name) != 0; }
  std::string get(const char* name, const std::string& fallback = "") const {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
  }
};

// One subcommand, "kivo-data GROUP NAME ..."; a command with an empty name is
// a single word, "kivo-data GROUP ...".
struct Command {
  const char* group;
  const char* name;
  const char* synopsis;
  const char* summary;
  const char* details;
  std::vector<OptionSpec> options;
  size_t minArgs;
  size_t maxArgs;
  int (*run)(const Invocation&);
};

// "kivo-data GROUP NAME" or "kivo-data GROUP".
std::string CommandName(const Command& c);
std::string Usage(const Command& c);
// Prints the message with the usage to standard error; returns kUsage.
int UsageError(const Command& c, const std::string& message);
// Prints "kivo-data: MESSAGE" to standard error; returns kFailed.
int Failure(const std::string& message);
void PrintHelp(const Command& c);

// Splits "--name=value", "--name value" and positional arguments; sets *help
// for --help or -h. Returns kOk or, after a usage error, kUsage.
int ParseInvocation(const Command& c, int argc, char** argv, Invocation* inv, bool* help);

// An integer option within [lo, hi]; kUsage after a usage error.
int IntegerOption(const Invocation& inv, const char* name, long lo, long hi, long* value);
// The --from and --to years within [first, last].
int YearRange(const Invocation& inv, int first, int last, int* from, int* to);
// --decimals N (0 to 9), -1 without it.
int Decimals(const Invocation& inv, int* decimals);

// Writes the staged files into place, all or none.
int CommitFiles(PendingFiles* files);
// Takes the locks of the stores a command writes (a VAM file, a bank's
// ".bnk"), before it reads them, and holds them in *held. kFailed, after the
// message naming the process that holds one, when any is in use: a command
// never waits for a run.
int LockForWriting(const std::vector<std::string>& stores, StoreLocks* held);
// Writes text to the file of --output, or to standard output without it. The
// file is replaced only when it is empty or begins with `start`, as an earlier
// output of the command (`what`) does; any other file is left as it was.
int Emit(const Invocation& inv, const std::string& text, std::string_view start,
         std::string_view what);
// As Emit, for a text made a piece at a time: `produce` hands each piece to
// the function it is given and returns false when that does.
using TextProducer = std::function<bool(const std::function<bool(const std::string& piece)>& put)>;
int EmitPieces(const Invocation& inv, const TextProducer& produce, std::string_view start,
               std::string_view what);
