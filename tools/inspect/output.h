// How the inspector shows what it finds: plain aligned columns for people, JSON for
// scripts. Texts from the BBS files are code page 437 and are shown as UTF-8 glyphs, a
// control byte (C0 but TAB, and DEL) as "?", so no byte of a file ever reaches the
// terminal as a control character.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace inspect {

// Code page 437 bytes as UTF-8; control bytes become "?".
std::string Shown(std::string_view cp437);
// The same, with carriage returns (and a line feed right after one) as line ends.
std::string ShownAsLines(std::string_view cp437);

// One cell: its text (already UTF-8) and whether JSON should write it as a number.
struct Cell {
  std::string text;
  bool number = false;
  Cell(std::string t) : text(std::move(t)) {}
  Cell(const char* t) : text(t) {}
  Cell(std::int64_t n) : text(std::to_string(n)), number(true) {}
  Cell(int n) : Cell(static_cast<std::int64_t>(n)) {}
  Cell(bool b) : text(b ? "true" : "false"), number(true) {}
};

// Rows under named columns.
struct Table {
  std::vector<std::string> columns;  // JSON keys; the plain headings are the same words
  std::vector<std::vector<Cell>> rows;
  std::vector<bool> rightAligned;    // per column; numbers read better right-aligned
};

// Writes the columns aligned, two blanks apart, with a heading line.
void PrintTable(std::ostream& out, const Table& table);

// A minimal JSON writer that keeps track of commas.
class Json {
 public:
  explicit Json(std::ostream& out) : out_(out) {}
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void Value(const Cell& cell);
  void String(std::string_view utf8);
  // A table as an array of objects keyed by its columns.
  void Rows(const Table& table);

 private:
  void Separate();
  std::ostream& out_;
  std::vector<bool> first_{true};
  bool afterKey_ = false;
};

}  // namespace inspect
