/*
 * Turns a subcommand's arguments into an Invocation by the option table of its Command, and gives
 * the subcommands shared ways to report errors, read numeric options and write output.
 * ParseInvocation has to succeed first: the option readers look only in the map it fills and take
 * their error text from the command it stores. Errors go to standard error and come back as a
 * status for the caller to return. Output goes to standard output, or is staged in a PendingFiles
 * that CommitFiles puts in place.
 */
#include "commands/command_line.h"

#include <cstdint>
#include <cstdio>

#include "formats/csv.h"
#include "store/file_io.h"

std::string CommandName(const Command& c) {
  std::string name = std::string("kivo-data ") + c.group;
  if (*c.name) name += std::string(" ") + c.name;
  return name;
}

std::string Usage(const Command& c) {
  return "usage: " + CommandName(c) + " " + c.synopsis + "\n";
}

int UsageError(const Command& c, const std::string& message) {
  // Flushed first, so that output already printed comes before the message where both streams go
  // to the same place.
  std::fflush(stdout);
  const std::string name = CommandName(c);
  std::fprintf(stderr, "%s: %s\n%sTry '%s --help'.\n", name.c_str(), message.c_str(),
               Usage(c).c_str(), name.c_str());
  return kUsage;
}

int Failure(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "kivo-data: %s\n", message.c_str());
  return kFailed;
}

void PrintHelp(const Command& c) {
  std::printf("%s\n%s\n%s", Usage(c).c_str(), c.summary, c.details);
}

int ParseInvocation(const Command& c, int argc, char** argv, Invocation* inv, bool* help) {
  inv->command = &c;
  bool positionalOnly = false;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    // A lone "-" and everything after "--" are positional. A negative number such as -5 is not: it
    // is looked up as a short option.
    if (positionalOnly || a.size() < 2 || a[0] != '-' || a == "-") {
      inv->args.push_back(a);
      continue;
    }
    if (a == "--") {
      positionalOnly = true;
      continue;
    }
    // Help ends the parse before the argument counts are checked, so it works without the required
    // arguments; an error in an earlier argument still comes first.
    if (a == "--help" || a == "-h") {
      *help = true;
      return kOk;
    }
    std::string name, value;
    if (a.compare(0, 2, "--") == 0) {
      name = a.substr(2);
    } else {
      // Only two characters match, so a short option takes its value from the next argument;
      // "-ofile" is unknown.
      for (const OptionSpec& o : c.options)
        if (a.size() == 2 && a[1] == o.shortName) name = o.name;
      if (name.empty()) return UsageError(c, "unknown option " + a);
    }
    bool inlineValue = false;
    // Split at the first '=', so --output=a=b gives the value "a=b".
    size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      inlineValue = true;
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& o : c.options)
      if (name == o.name) spec = &o;
    if (!spec) return UsageError(c, "unknown option --" + name);
    if (spec->takesValue && !inlineValue) {
      if (i + 1 >= argc) return UsageError(c, "--" + name + " needs a value");
      // The next argument is taken whatever it looks like, even when it begins with "--".
      value = argv[++i];
    } else if (!spec->takesValue && inlineValue) {
      return UsageError(c, "--" + name + " takes no value");
    }
    if (inv->options.count(name)) return UsageError(c, "--" + name + " given twice");
    inv->options[name] = value;
  }
  if (inv->args.size() < c.minArgs) return UsageError(c, "missing arguments");
  if (inv->args.size() > c.maxArgs) return UsageError(c, "too many arguments");
  return kOk;
}

int IntegerOption(const Invocation& inv, const char* name, long lo, long hi, long* value) {
  // Without the option *value keeps what the caller put there, which is how YearRange and Decimals
  // set their defaults.
  if (!inv.has(name)) return kOk;
  if (!ParseInteger(inv.get(name), lo, hi, value))
    return UsageError(*inv.command, std::string("--") + name + " must be a whole number from " +
                                        std::to_string(lo) + " to " + std::to_string(hi));
  return kOk;
}

int YearRange(const Invocation& inv, int first, int last, int* from, int* to) {
  long f = first, t = last;
  if (IntegerOption(inv, "from", first, last, &f) != kOk) return kUsage;
  if (IntegerOption(inv, "to", first, last, &t) != kOk) return kUsage;
  if (t < f) return UsageError(*inv.command, "--to is before --from");
  *from = static_cast<int>(f);
  *to = static_cast<int>(t);
  return kOk;
}

int Decimals(const Invocation& inv, int* decimals) {
  long d = -1;
  if (IntegerOption(inv, "decimals", 0, 9, &d) != kOk) return kUsage;
  *decimals = static_cast<int>(d);
  return kOk;
}

int CommitFiles(PendingFiles* files) {
  std::string err;
  if (!files->Commit(&err)) return Failure(err);
  return kOk;
}

int LockForWriting(const std::vector<std::string>& stores, StoreLocks* held) {
  std::string err;
  if (!LockStores(stores, "kivo-data", held, &err)) return Failure(err);
  return kOk;
}

int EmitPieces(const Invocation& inv, const TextProducer& produce, std::string_view start,
               std::string_view what) {
  if (!inv.has("output")) {
    produce([](const std::string& text) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      return true;
    });
    return kOk;
  }
  std::string err;
  if (!MayReplaceOutput(inv.get("output"), start, what, "--output", &err)) return Failure(err);
  PendingFiles files;
  files.Add(inv.get("output"), [&produce](FILE* out) {
    // A short write makes the inner function return false; `produce` passes that on, and so the
    // file counts as failed.
    return produce([out](const std::string& text) {
      return StoreWrite(out, text.data(), text.size()) == text.size();
    });
  });
  return CommitFiles(&files);
}

int Emit(const Invocation& inv, const std::string& text, std::string_view start,
         std::string_view what) {
  if (!inv.has("output")) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kOk;
  }
  std::string err;
  if (!MayReplaceOutput(inv.get("output"), start, what, "--output", &err)) return Failure(err);
  PendingFiles files;
  // Written from the text itself: a large export is not held twice.
  files.Add(inv.get("output"), [&text](FILE* out) {
    return StoreWrite(out, text.data(), text.size()) == text.size();
  });
  return CommitFiles(&files);
}
