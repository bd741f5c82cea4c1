/*
 * Feeds short texts to a Chopper and checks the kind and text of the tokens it returns, along with
 * push-back, over-long input and statement skipping. A kind is a character code: 'a' for a name or
 * quoted text, 'n' for a number, 'f' for the end of a line, 'e' for the end of input. The scripted
 * ScopedConsole comes before the reader in each test, because a reader whose text has passed a
 * line end goes on with the console's keys.
 */
#include "expr/chopper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/console.h"

namespace {

struct Token {
  int kind;
  std::string text;
  bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Token& t) {
  if (t.kind >= 32 && t.kind < 127) return os << "'" << char(t.kind) << "' \"" << t.text << '"';
  return os << t.kind << " \"" << t.text << '"';
}

// Tokens of `input` up to and including the first 'f' or 'e'.
std::vector<Token> Tokens(Chopper& r) {
  std::vector<Token> out;
  // The longest case has 15 tokens; the bound of 50 ends the loop if a reader never reports an
  // end.
  for (int i = 0; i < 50; ++i) {
    std::string text;
    int kind = r.nextToken(&text);
    // The text that comes with 'e' is blanked, so the cases don't depend on what the reader leaves
    // there.
    out.push_back({kind, kind == 'e' ? "" : text});
    if (kind == 'e' || kind == 'f') break;
  }
  return out;
}

TEST(Chopper, TokenRules) {
  struct Case {
    const char* input;
    std::vector<Token> tokens;
  };
  const std::string name45 = std::string(39, 'n') + "ABCDEF";
  // Only a capital E starts an exponent: 12.5E-3 is one number, 3e5 is the number 3 and the name
  // e5. A quote left open gives 'f' with the text so far at a line end, but 'e' at the end of
  // input.
  const Case cases[] = {
      {"x3.5+12.5E-3*y\n",
       {{'a', "x3.5"}, {'+', "+"}, {'n', "12.5E-3"}, {'*', "*"}, {'a', "y"}, {'f', "\n"}}},
      {"a # note\n", {{'a', "a"}, {'f', "#"}}},
      {"\"two words\" 7\n", {{'a', "two words"}, {'n', "7"}, {'f', "\n"}}},
      {"3e5\n", {{'n', "3"}, {'a', "e5"}, {'f', "\n"}}},
      {"1.5E+2-3\n", {{'n', "1.5E+2"}, {'-', "-"}, {'n', "3"}, {'f', "\n"}}},
      {"\\ab_c$:&!d x_\n", {{'a', "\\ab_c$:&!d"}, {'a', "x_"}, {'f', "\n"}}},
      {"_x\n", {{'_', "_"}, {'a', "x"}, {'f', "\n"}}},
      {"(a)[2]{3},;=@?\n",
       {{'(', "("},
        {'a', "a"},
        {')', ")"},
        {'[', "["},
        {'n', "2"},
        {']', "]"},
        {'{', "{"},
        {'n', "3"},
        {'}', "}"},
        {',', ","},
        {';', ";"},
        {'=', "="},
        {'@', "@"},
        {'?', "?"},
        {'f', "\n"}}},
      {"a\x1b\n", {{'a', "a"}, {27, "\x1b"}, {'f', "\n"}}},
      // Bytes 128-255 are "other"; 255 is not mistaken for the end of input.
      {"\x80\xff"
       "b\n",
       {{'c', "\x80"}, {'c', "\xff"}, {'a', "b"}, {'f', "\n"}}},
      {" \t 7\r\n", {{'n', "7"}, {'f', "\n"}}},
      {"a\rb\n", {{'a', "ab"}, {'f', "\n"}}},
      {"5", {{'n', "5"}, {'e', ""}}},
      {"\"open", {{'e', ""}}},
      {"\"cut\nx", {{'f', "cut"}}},
      {"# only", {{'e', ""}}},
      {"", {{'e', ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScopedConsole console;
    Chopper r;
    r.setInput(c.input);
    EXPECT_EQ(Tokens(r), c.tokens);
  }
  {
    SCOPED_TRACE("a 45-character name is cut after 39");
    ScopedConsole console;
    Chopper r;
    std::string input = name45 + "\n";
    r.setInput(input.c_str());
    EXPECT_EQ(Tokens(r),
              (std::vector<Token>{{'a', std::string(39, 'n')}, {'a', "ABCDEF"}, {'f', "\n"}}));
  }
}

TEST(Chopper, LongQuotedStringIsBoundedAndReadToItsEnd) {
  ScopedConsole console;
  Chopper r;
  std::string input = "\"" + std::string(2000, 'q') + "\" 7\n";
  r.setInput(input.c_str());
  std::string text;
  EXPECT_EQ(r.nextToken(&text), 'a');
  EXPECT_EQ(text, std::string(kLastTextMax, 'q'));
  EXPECT_EQ(r.lastText.size(), kLastTextMax);
  // Had reading stopped at the bound, the leftover q's would come back as a name here instead of
  // the 7.
  EXPECT_EQ(r.nextToken(&text), 'n');
}

TEST(Chopper, UngetTokenDeliversTheLastTokenAgain) {
  ScopedConsole console;
  Chopper r;
  r.setInput("42 x");
  std::string text;
  ASSERT_EQ(r.nextToken(&text), 'n');
  r.ungetToken();
  // Cleared so that "42" must come from the second delivery, not from the first call.
  text.clear();
  EXPECT_EQ(r.nextToken(&text), 'n');
  EXPECT_EQ(text, "42");
  EXPECT_EQ(r.nextToken(&text), 'a');
  // After the end of input the end is delivered again, not the token before it.
  EXPECT_EQ(r.nextToken(&text), 'e');
  r.ungetToken();
  EXPECT_EQ(r.nextToken(&text), 'e');
  // Reading on at the end never moves past the text's zero.
  EXPECT_EQ(r.nextChar(), 0);
  EXPECT_EQ(r.nextChar(), 0);
}

TEST(Chopper, AfterTheLineEndOfItsTextTheReaderAsksTheConsole) {
  ScopedConsole console("b+1\r");
  Chopper r;
  // The '#' ends the line as 'f', and the second line of this text is dropped: the next name is
  // the typed "b", not "not".
  r.setInput("a # comment\nnot read\n");
  std::string text;
  EXPECT_EQ(r.nextToken(&text), 'a');
  EXPECT_EQ(r.nextToken(&text), 'f');
  EXPECT_EQ(r.nextToken(&text), 'a');
  EXPECT_EQ(text, "b");
  EXPECT_EQ(r.nextToken(&text), '+');
  EXPECT_EQ(r.nextToken(&text), 'n');
  EXPECT_EQ(r.nextToken(&text), 'f');
  // The console input has ended: the end of input, at once and again.
  EXPECT_EQ(r.nextToken(&text), 'e');
  EXPECT_EQ(r.nextToken(&text), 'e');
  ASSERT_EQ(r.history.size(), 1u);
  EXPECT_EQ(r.history.at(0), "b+1");
}

TEST(Chopper, SkipStatementFollowsContinuedLines) {
  ScopedConsole console("b\rc\r");
  Chopper r;
  // The trailing '+' continues the statement, so the skip also takes the typed line "b" and stops
  // at its end, leaving "c" as the next token.
  r.setInput("a +\n");
  EXPECT_EQ(r.skipStatement(), 'f');
  std::string text;
  EXPECT_EQ(r.nextToken(&text), 'a');
  EXPECT_EQ(text, "c");

  ScopedConsole ended;
  Chopper s;
  // The trailing comma asks for another line, but this console has no keys, so the skip ends with
  // 'e'.
  s.setInput("x ,\n");
  EXPECT_EQ(s.skipStatement(), 'e');
}

TEST(Chopper, UngetCharAndConstruction) {
  ScopedConsole console;
  Chopper r;
  EXPECT_EQ(r.current, '\n');
  EXPECT_EQ(r.charPushed, 0);
  EXPECT_EQ(r.tokenPushed, 0);
  r.setInput("yz");
  EXPECT_EQ(r.nextChar(), 'y');
  // The pushed character is delivered as given, even though 'y' was the one read, and the place in
  // the text stays put: 'z' follows.
  r.ungetChar('q');
  EXPECT_EQ(r.nextChar(), 'q');
  EXPECT_EQ(r.nextChar(), 'z');
}

}  // namespace
