/*
 * Scans a line once, left to right, telling quoted from plain words by their first character, and
 * separately cuts comma lists.
 */
#include "formats/words.h"

bool SplitWords(std::string_view line, std::vector<Word>* words, int* errorColumn,
                std::string* message) {
  // Words found before the error stay in *words.
  auto fail = [&](size_t at, const char* why) {
    *errorColumn = static_cast<int>(at) + 1;
    *message = why;
    return false;
  };
  words->clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    // Reached only between words, so a#b stays one word.
    if (c == '#') break;
    Word w;
    w.column = static_cast<int>(i) + 1;
    if (c == '"') {
      w.quoted = true;
      size_t j = i + 1;
      for (;;) {
        // Reports the opening quote's column, as the scan has already run to the line's end.
        if (j >= line.size()) return fail(i, "unterminated quoted text");
        if (line[j] == '"') {
          if (j + 1 < line.size() && line[j + 1] == '"') {
            w.text += '"';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        w.text += line[j++];
      }
      if (j < line.size() && line[j] != ' ' && line[j] != '\t')
        return fail(j, "expected a blank after a closing quote");
      i = j;
    } else {
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t') {
        if (line[j] == '"') return fail(j, "quote inside a word");
        ++j;
      }
      w.text.assign(line.substr(i, j - i));
      i = j;
    }
    words->push_back(std::move(w));
  }
  return true;
}

std::vector<std::string> SplitSeriesList(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    // Without a further comma the count is huge and substr stops at the end of the list; after a
    // trailing comma start equals the size, which gives an empty item.
    std::string item = list.substr(start, comma - start);
    if (!item.empty()) items.push_back(item);
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}
