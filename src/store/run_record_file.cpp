/*
 * Converts the JSON record of a run to RunRecordData and back, and stores it on disk. Reading goes
 * from ReadRunRecord() to ParseRunRecord(), which parses the text, tries again with Latin-1 bytes
 * converted if that fails, and hands the result to FromJson(). The Fields objects of one parse
 * share a single error string, and the caller's record is replaced only when that string is still
 * empty at the end. Writing goes from RunRecordText() through a temporary file that is put in
 * place once its bytes are flushed and synced. Unknown top-level fields are kept in `extra` and
 * written out again.
 */
#include "store/run_record_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "store/file_io.h"
#include "store/store_files.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kRecordName = "kivo-run.json";

// Keeps the byte at which the parser found the first syntax error; every
// other event is taken as it comes.
class ErrorPlace : public nlohmann::json_sax<Json> {
 public:
  // Returning true from an event tells the parser to continue; only parse_error() below ends the
  // run.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    // The position is the number of bytes read up to and including the offending one, so it counts
    // from 1.
    at = position;
    return false;
  }
  size_t at = 0;
};

// The line and column (from 1) of the first syntax error of `text`.
void SyntaxErrorPlace(const std::string& text, size_t* line, size_t* column) {
  ErrorPlace place;
  Json::sax_parse(text, &place);
  // The parser counts the end of the input as a character read.
  size_t at = std::min(place.at, text.size() + 1);
  *line = 1;
  *column = 1;
  for (size_t i = 0; i + 1 < at; ++i) {
    if (text[i] == '\n') {
      ++*line;
      *column = 1;
    } else {
      ++*column;
    }
  }
}

// The length of the well-formed UTF-8 sequence at text[at], 0 when there is none.
size_t Utf8Length(const std::string& text, size_t at) {
  // char may be signed, and then bytes from 0x80 up would compare as negative numbers; hence the
  // cast.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = byte(at);
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 only code points past
  // U+10FFFF. Those, and continuation bytes in first place, give 0.
  size_t n = c >= 0xC2 && c <= 0xDF   ? 2
             : c >= 0xE0 && c <= 0xEF ? 3
             : c >= 0xF0 && c <= 0xF4 ? 4
                                      : 0;
  // Has to come before the reads below, which assume that all n bytes lie inside the text.
  if (n == 0 || at + n > text.size()) return 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  // The narrowed ranges shut out overlong forms (after E0 and F0), surrogates (after ED) and code
  // points above U+10FFFF (after F4). ED A0 80, for example, gives 0.
  if (c == 0xE0) lo = 0xA0;
  if (c == 0xED) hi = 0x9F;
  if (c == 0xF0) lo = 0x90;
  if (c == 0xF4) hi = 0x8F;
  if (byte(at + 1) < lo || byte(at + 1) > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return n;
}

// Records of earlier versions hold the configuration's names byte for byte,
// which in older configurations are Latin-1: such bytes are read as the
// characters they are in Latin-1. Empty when the text is well-formed UTF-8.
std::string Latin1Mended(const std::string& text) {
  std::string out;
  bool mended = false;
  for (size_t at = 0; at < text.size();) {
    size_t n = Utf8Length(text, at);
    // Well-formed sequences are copied unchanged, so a text that mixes UTF-8 and Latin-1 keeps its
    // UTF-8 characters.
    if (n > 0) {
      out.append(text, at, n);
      at += n;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[at++]);
    // Only bytes from 0x80 up get here, and each becomes two: E9 gives C0 | 3 = C3 and 80 | 29 =
    // A9, the UTF-8 form of "é".
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
    mended = true;
  }
  return mended ? out : std::string();
}

// One reader's failure text: "PATH is damaged: WHAT. It records ...".
std::string Damaged(const std::string& path, const std::string& what) {
  return path + " is damaged: " + what +
         ". It is the record of the folder's last run: put back a whole copy, or remove it to "
         "treat the folder as one where no run has completed.";
}

// The field of the VAM file's hash after the run, in a record of `hashes`.
const char* VamHashAfterKey(const std::string& hashes) {
  // Reader and writer both take the key from here, so they agree on it for every hash name.
  return hashes == FileHashName(FileHashKind::kSha256) ? "vamFileSha256After" : "vamFileHashAfter";
}

// Typed access to the fields of one object; the first wrong type is kept in
// `error` and every later access does nothing.
class Fields {
 public:
  // Keeps a reference to `object` and the pointer `error`, so both must outlive this object.
  // `where` is set after the field's name in messages and therefore begins with a space, or is
  // empty for the top level.
  Fields(const Json& object, std::string where, std::string* error)
      : object_(object), where_(std::move(where)), error_(error) {}

  // Null means absent, which the typed accessors do not treat as an error: they leave the target
  // at the value it had.
  const Json* Find(const char* key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }

  void String(const char* key, std::string* out) {
    const Json* v = Find(key);
    if (v == nullptr || !error_->empty()) return;
    if (!v->is_string()) return Wrong(key, "a string");
    *out = v->get_ref<const std::string&>();
  }

  template <typename Int>
  void Integer(const char* key, Int* out) {
    const Json* v = Find(key);
    if (v == nullptr || !error_->empty()) return;
    if (!v->is_number_integer()) return Wrong(key, "a whole number");
    // Numbers parsed without a minus sign are stored as unsigned and are compared as such. Read as
    // int64_t, 18446744073709551615 would turn into -1 and pass the range test for an int.
    if (v->is_number_unsigned()) {
      uint64_t u = v->get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<Int>::max()))
        return Wrong(key, "a whole number in range");
      *out = static_cast<Int>(u);
      return;
    }
    int64_t s = v->get<int64_t>();
    if (s < static_cast<int64_t>(std::numeric_limits<Int>::min()) ||
        s > static_cast<int64_t>(std::numeric_limits<Int>::max()))
      return Wrong(key, "a whole number in range");
    *out = static_cast<Int>(s);
  }

  void OptionalInt(const char* key, std::optional<int>* out) {
    const Json* v = Find(key);
    if (v == nullptr || !error_->empty()) return;
    if (v->is_null()) {
      out->reset();
      return;
    }
    int value = 0;
    // Integer() looks the field up again and reports a wrong type or range itself; the optional is
    // set only if it raised no error.
    Integer(key, &value);
    if (error_->empty()) *out = value;
  }

  // The field as an array, or null when absent or of another type (an error).
  const Json* Array(const char* key) {
    const Json* v = Find(key);
    if (v == nullptr || !error_->empty()) return nullptr;
    if (!v->is_array()) {
      Wrong(key, "a list");
      return nullptr;
    }
    return v;
  }

  const Json* Object(const char* key) {
    const Json* v = Find(key);
    if (v == nullptr || !error_->empty()) return nullptr;
    if (!v->is_object()) {
      Wrong(key, "an object");
      return nullptr;
    }
    return v;
  }

  // Gives, for instance: the field "size" of entry 2 of "files" is not a whole number. It
  // overwrites *error_, so the accessors check that it is empty first.
  void Wrong(const char* key, const char* what) {
    *error_ = "the field \"" + std::string(key) + "\"" + where_ + " is not " + what;
  }

 private:
  const Json& object_;
  std::string where_;
  std::string* error_;
};

// Null stands for a file that did not exist, the form StateJson() writes. `hashKey` is the
// record's own hash name, which serves as the key of the hash value.
void ReadState(const Json& v, const std::string& where, const std::string& hashKey,
               RecordedFileState* out, std::string* error) {
  if (v.is_null()) {
    *out = RecordedFileState();
    return;
  }
  if (!v.is_object()) {
    *error = "the file state" + where + " is neither null nor an object";
    return;
  }
  Fields f(v, where, error);
  out->exists = true;
  f.Integer("size", &out->size);
  f.String(hashKey.c_str(), &out->hash);
}

void ReadConfiguration(const Json& v, RecordedConfiguration* c, std::string* error) {
  // These keys have to match the `config` table in RunRecordText(). Unknown keys inside the
  // configuration are not carried over; FromJson() keeps only those of the top level.
  Fields f(v, " of \"configuration\"", error);
  f.String("file", &c->file);
  f.String("runTitle", &c->runTitle);
  f.Integer("firstYear", &c->firstYear);
  f.Integer("lastYear", &c->lastYear);
  f.Integer("forecastYear", &c->forecastYear);
  f.String("useData", &c->useData);
  f.String("vectorFixBank", &c->vectorFixBank);
  f.String("macroFixBank", &c->macroFixBank);
  f.String("vamFile", &c->vamFile);
  f.String("macroBank", &c->macroBank);
  f.String("optimisationFile", &c->optimisationFile);
  f.Integer("stochasticRuns", &c->stochasticRuns);
  f.Integer("drawFlag1", &c->drawFlag1);
  f.Integer("drawCoefficients", &c->drawCoefficients);
}

// Has to list every top-level field that FromJson() reads. One left out would also land in `extra`
// and be written twice by RunRecordText(). Both names of the VAM hash are listed, whichever the
// record uses.
bool IsKnownField(const std::string& key) {
  for (const char* known :
       {"program", "version", "start", "durationSeconds", "state", "exitStatus", "reason",
        "lastYearWritten", "pid", "options", "configuration", "working", "hashes", "files",
        "vamFile", "vamFileHashAfter", "vamFileSha256After"}) {
    if (key == known) return true;
  }
  return false;
}

// The record's fields from its parsed text; false with *error on a wrong type.
bool FromJson(const Json& j, RunRecordData* out, std::string* error) {
  if (!j.is_object()) {
    *error = "it is not a JSON object";
    return false;
  }
  // Everything is gathered in a local record, so a wrong type found late leaves *out untouched.
  RunRecordData d;
  Fields f(j, "", error);
  f.String("program", &d.program);
  f.String("version", &d.version);
  f.String("start", &d.start);
  f.Integer("durationSeconds", &d.durationSeconds);
  f.String("state", &d.state);
  f.OptionalInt("exitStatus", &d.exitStatus);
  f.String("reason", &d.reason);
  f.OptionalInt("lastYearWritten", &d.lastYearWritten);
  f.Integer("pid", &d.pid);
  if (const Json* options = f.Array("options")) {
    for (const Json& o : *options) {
      if (!o.is_string()) {
        *error = "an entry of \"options\" is not a string";
        break;
      }
      d.options.push_back(o.get_ref<const std::string&>());
    }
  }
  if (const Json* c = f.Object("configuration")) ReadConfiguration(*c, &d.configuration, error);
  if (const Json* working = f.Array("working")) {
    for (size_t i = 0; i < working->size() && error->empty(); ++i) {
      const Json& w = (*working)[i];
      std::string where = " of entry " + std::to_string(i + 1) + " of \"working\"";
      if (!w.is_object()) {
        *error = "entry " + std::to_string(i + 1) + " of \"working\" is not an object";
        break;
      }
      RecordedWorkingCopy copy;
      Fields wf(w, where, error);
      wf.String("store", &copy.store);
      wf.String("working", &copy.working);
      d.working.push_back(copy);
    }
  }
  // A record without the field "hashes" is taken as SHA-256. The name has to be settled before the
  // files and the VAM hash are read, because it determines their keys.
  d.hashes = FileHashName(FileHashKind::kSha256);
  f.String("hashes", &d.hashes);
  FileHashKind kind;
  if (error->empty() && !FileHashNamed(d.hashes, &kind)) {
    *error = "the field \"hashes\" names \"" + d.hashes + "\", a hash this version does not know";
  }
  if (const Json* files = f.Array("files")) {
    for (size_t i = 0; i < files->size() && error->empty(); ++i) {
      const Json& e = (*files)[i];
      std::string where = " of entry " + std::to_string(i + 1) + " of \"files\"";
      if (!e.is_object()) {
        *error = "entry " + std::to_string(i + 1) + " of \"files\" is not an object";
        break;
      }
      RecordedFileEntry file;
      Fields ff(e, where, error);
      ff.String("name", &file.name);
      ff.String("role", &file.role);
      // Find() is used because a state may be null or an object; ReadState() tells the two apart.
      // An absent state stays as constructed.
      if (const Json* b = ff.Find("before")) ReadState(*b, where, d.hashes, &file.before, error);
      if (const Json* a = ff.Find("after")) ReadState(*a, where, d.hashes, &file.after, error);
      d.files.push_back(file);
    }
  }
  f.String("vamFile", &d.vamFile);
  f.String(VamHashAfterKey(d.hashes), &d.vamFileHashAfter);
  if (!error->empty()) return false;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!IsKnownField(it.key())) d.extra[it.key()] = it.value();
  }
  *out = std::move(d);
  return true;
}

Json StateJson(const RecordedFileState& s, const std::string& hashKey) {
  if (!s.exists) return nullptr;
  Json j = Json::object();
  j["size"] = s.size;
  j[hashKey] = s.hash;
  return j;
}

Json OptionalJson(const std::optional<int>& v) {
  return v.has_value() ? Json(*v) : Json(nullptr);
}

// A value on one line, with a space after every colon and comma, as the
// record's entries are laid out. Names from the configuration may hold any
// bytes; invalid UTF-8 is replaced rather than refused, so the record is
// always written.
std::string Inline(const Json& v) {
  // Containers are laid out here because dump() without indentation puts no space after colons and
  // commas: {"a":1} instead of {"a": 1}. Only plain values reach dump(). The recursion goes as
  // deep as the value is nested, which kMaxDepth bounds for fields that came from a parsed record.
  if (v.is_array()) {
    std::string text = "[";
    for (size_t i = 0; i < v.size(); ++i) text += (i > 0 ? ", " : "") + Inline(v[i]);
    return text + "]";
  }
  if (v.is_object()) {
    std::string text = "{";
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      // The key passes through Inline() as a JSON string, so quotes and invalid bytes in it are
      // treated as in values.
      text += (first ? "" : ", ") + Inline(Json(it.key())) + ": " + Inline(it.value());
      first = false;
    }
    return text + "}";
  }
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The deepest nesting a record is read with; the record itself needs 3.
constexpr int kMaxDepth = 64;

}  // namespace

bool ParseRunRecord(const std::string& text, const std::string& path, RunRecordData* out,
                    std::string* err) {
  bool tooDeep = false;
  // Called by the parser with the current nesting level; false discards the value. The flag is
  // kept outside because a discarded result alone does not tell excessive depth from a syntax
  // error.
  auto depth = [&tooDeep](int level, Json::parse_event_t, Json&) {
    if (level > kMaxDepth) tooDeep = true;
    return !tooDeep;
  };
  // The last argument turns exceptions off: a syntax error yields a discarded value.
  Json j = Json::parse(text, depth, false);
  std::string mended;
  if (j.is_discarded() && !tooDeep) {
    mended = Latin1Mended(text);
    // An empty `mended` means the text was already well-formed UTF-8, so a second parse would only
    // fail again.
    if (!mended.empty()) j = Json::parse(mended, depth, false);
  }
  // Checked after both attempts, since the second can set the flag too, and before the syntax
  // error, since excessive depth may also leave the result discarded.
  if (tooDeep) {
    *err = Damaged(path, "it is nested more than " + std::to_string(kMaxDepth) + " levels deep");
    return false;
  }
  if (j.is_discarded()) {
    size_t line = 1, column = 1;
    // In a mended text the syntax error, not the first Latin-1 byte, is found.
    SyntaxErrorPlace(mended.empty() ? text : mended, &line, &column);
    *err = Damaged(path, text.empty() ? std::string("it is empty")
                                      : "it is not whole JSON (line " + std::to_string(line) +
                                            ", column " + std::to_string(column) + ")");
    return false;
  }
  std::string error;
  if (!FromJson(j, out, &error)) {
    *err = Damaged(path, error);
    return false;
  }
  return true;
}

bool ReadRunRecord(const std::string& path, RunRecordData* out, std::string* err) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *err = "Cannot read the run record " + path + ": " + std::strerror(errno) + ".";
    return false;
  }
  std::string text;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart. errno
  // is saved next because fclose may change it.
  bool failed = std::ferror(f) != 0;
  int reason = errno;
  std::fclose(f);
  if (failed) {
    *err = "Cannot read the run record " + path + ": " + std::strerror(reason) + ".";
    return false;
  }
  return ParseRunRecord(text, path, out, err);
}

std::string RunRecordText(const RunRecordData& d) {
  // Laid out as the records of earlier versions: one field a line, the
  // configuration's values one a line, every file on a line of its own.
  std::string text = "{\n";
  auto field = [&text](const std::string& key, const Json& value) {
    // Every field ends in a comma, so another has to follow it; the last one of the record is
    // therefore written without this helper.
    text += "  " + Inline(Json(key)) + ": " + Inline(value) + ",\n";
  };
  field("program", d.program);
  field("version", d.version);
  field("start", d.start);
  field("durationSeconds", d.durationSeconds);
  field("state", d.state);
  field("exitStatus", OptionalJson(d.exitStatus));
  field("reason", d.reason);
  field("lastYearWritten", OptionalJson(d.lastYearWritten));
  field("pid", d.pid);
  field("options", d.options);
  const RecordedConfiguration& c = d.configuration;
  const std::pair<const char*, Json> config[] = {
      {"file", c.file},
      {"runTitle", c.runTitle},
      {"firstYear", c.firstYear},
      {"lastYear", c.lastYear},
      {"forecastYear", c.forecastYear},
      {"useData", c.useData},
      {"vectorFixBank", c.vectorFixBank},
      {"macroFixBank", c.macroFixBank},
      {"vamFile", c.vamFile},
      {"macroBank", c.macroBank},
      {"optimisationFile", c.optimisationFile},
      {"stochasticRuns", c.stochasticRuns},
      {"drawFlag1", c.drawFlag1},
      {"drawCoefficients", c.drawCoefficients},
  };
  text += "  \"configuration\": {\n";
  for (size_t i = 0; i < std::size(config); ++i) {
    // The last entry gets no comma, which JSON does not allow before a closing brace.
    text += "    " + Inline(Json(config[i].first)) + ": " + Inline(config[i].second) +
            (i + 1 < std::size(config) ? ",\n" : "\n");
  }
  text += "  },\n";
  if (d.extra.is_object()) {
    for (auto it = d.extra.begin(); it != d.extra.end(); ++it) {
      // Skips names the record writes itself, so that `extra` cannot produce the same key twice.
      if (!IsKnownField(it.key())) field(it.key(), it.value());
    }
  }
  Json working = Json::array();
  for (const RecordedWorkingCopy& w : d.working) {
    Json e = Json::object();
    e["store"] = w.store;
    e["working"] = w.working;
    working.push_back(std::move(e));
  }
  field("working", working);
  field("hashes", d.hashes);
  text += "  \"files\": [";
  for (size_t i = 0; i < d.files.size(); ++i) {
    const RecordedFileEntry& f = d.files[i];
    Json e = Json::object();
    e["name"] = f.name;
    e["role"] = f.role;
    e["before"] = StateJson(f.before, d.hashes);
    e["after"] = StateJson(f.after, d.hashes);
    // The comma goes before every entry but the first, which leaves none after the last.
    text += std::string(i > 0 ? "," : "") + "\n    " + Inline(e);
  }
  // An empty list closes on the same line, as "files": [], and a filled one on a line of its own.
  text += d.files.empty() ? "],\n" : "\n  ],\n";
  field("vamFile", d.vamFile);
  // Closes the record without a comma. A new field has to be added above this one.
  text += "  " + Inline(Json(VamHashAfterKey(d.hashes))) + ": " + Inline(Json(d.vamFileHashAfter)) +
          "\n}\n";
  return text;
}

bool WriteRunRecord(const std::string& path, const RunRecordData& data, std::string* err) {
  const std::string text = RunRecordText(data);
  const std::string temp = TempNameFor(path);
  FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) {
    *err = "Cannot write the run record " + path + ": cannot create " + temp + ": " +
           std::strerror(errno) + ".";
    return false;
  }
  // The stream is flushed before fsync, which covers only what has already been handed to the
  // system and not what is still in the stream's buffer.
  bool ok = StoreWrite(out, text.data(), text.size()) == text.size() && StoreFlush(out);
  int reason = errno;
  if (ok && fsync(fileno(out)) != 0) {
    ok = false;
    reason = errno;
  }
  // Called even after a failed write, to release the file; its own error counts only when nothing
  // failed before.
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  std::string placeErr;
  if (ok && PutInPlace(temp, path, &placeErr)) return true;
  // Reached on any failure, so no temporary file is meant to stay behind. If `ok` is still true,
  // it was PutInPlace() that failed and placeErr holds the cause; otherwise `reason` does, with
  // EIO standing in when errno was 0.
  std::remove(temp.c_str());
  *err = "Cannot write the run record " + path + ": " +
         (ok ? placeErr : std::string(std::strerror(reason != 0 ? reason : EIO))) + ".";
  return false;
}

std::string RunRecordPathFor(const std::string& configFile) {
  // The record lies beside the configuration: "runs/a.cfg" gives "runs/kivo-run.json", and "a.cfg"
  // gives "kivo-run.json".
  size_t slash = configFile.find_last_of('/');
  return slash == std::string::npos ? kRecordName : configFile.substr(0, slash + 1) + kRecordName;
}

bool HashAsRecorded(const RunRecordData& record, const std::string& path, std::string* hex,
                    uint64_t* size) {
  FileHashKind kind;
  // `kind` has no value until FileHashNamed() succeeds, so the order of the two calls matters. An
  // unknown hash name gives false without the file being hashed.
  return FileHashNamed(record.hashes, &kind) && HashFile(path, kind, hex, size);
}
