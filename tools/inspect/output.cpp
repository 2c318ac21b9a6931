/*
 * Converts code page 437 text to UTF-8 and writes tables and JSON to a stream. Callers convert
 * first and pass the result on: the writers take their text as UTF-8 and do not convert it. JSON
 * goes out piece by piece as the calls come, so the caller must match each Begin with its End and
 * give a Key before each member of an object. Commas are worked out from a stack with one entry
 * per open level.
 */
#include "output.h"

#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "platform/host_text.h"

namespace inspect {

namespace {

// Display width of a UTF-8 text: every code point counts one column.
std::size_t Width(std::string_view utf8) {
  // Bytes of the form 10xxxxxx continue a character and are not counted, so the two bytes C3 A9
  // take one column.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// One byte of a text from the BBS's files: a control byte as "?", else its glyph.
std::string ShownByte(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  if (platform::IsControl(byte)) return "?";
  return std::string(platform::Cp437ToUtf8(byte));
}

}  // namespace

std::string Shown(std::string_view cp437) {
  std::string out;
  for (char c : cp437) out += ShownByte(c);
  return out;
}

std::string ShownAsLines(std::string_view cp437) {
  std::string out;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    // "A\r\nB\rC" becomes three lines. A line feed with no carriage return before it goes through
    // ShownByte like other bytes.
    if (cp437[i] == '\r') {
      out += '\n';
      if (i + 1 < cp437.size() && cp437[i + 1] == '\n') ++i;
    } else {
      out += ShownByte(cp437[i]);
    }
  }
  return out;
}

void PrintTable(std::ostream& out, const Table& table) {
  std::vector<std::size_t> widths;
  for (const std::string& c : table.columns) widths.push_back(Width(c));
  for (const auto& row : table.rows)
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], Width(row[i].text));
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
      // The min keeps the unsigned subtraction from wrapping.
      std::string pad(widths[i] - std::min(widths[i], Width(cells[i])), ' ');
      bool right = i < table.rightAligned.size() && table.rightAligned[i];
      if (i > 0) text += "  ";
      // In width 5, "abc" becomes "  abc" or "abc  "; a left-aligned last column is not padded,
      // which avoids trailing blanks.
      text += right ? pad + cells[i] : cells[i] + (i + 1 < cells.size() ? pad : "");
    }
    out << text << '\n';
  };
  line(table.columns);
  for (const auto& row : table.rows) {
    std::vector<std::string> cells;
    for (const Cell& c : row) cells.push_back(c.text);
    line(cells);
  }
}

// A value right after its key takes no comma. Otherwise the top of the stack tells whether this is
// the first item of its level.
void Json::Separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.back()) out_ << ',';
  first_.back() = false;
}

void Json::BeginObject() {
  Separate();
  out_ << '{';
  first_.push_back(true);
}

void Json::EndObject() {
  first_.pop_back();
  out_ << '}';
  // One entry left means the outermost level has closed, so the document ends with a line end.
  if (first_.size() == 1) out_ << '\n';
}

void Json::BeginArray() {
  Separate();
  out_ << '[';
  first_.push_back(true);
}

void Json::EndArray() {
  first_.pop_back();
  out_ << ']';
  if (first_.size() == 1) out_ << '\n';
}

void Json::Key(std::string_view key) {
  String(key);
  out_ << ':';
  // Set after String, whose own Separate call would otherwise use it up.
  afterKey_ = true;
}

void Json::Value(const Cell& cell) {
  if (cell.number) {
    Separate();
    out_ << cell.text;
  } else {
    String(cell.text);
  }
}

void Json::String(std::string_view utf8) {
  Separate();
  out_ << '"';
  for (char c : utf8) {
    // Unsigned, since a negative char from a UTF-8 byte would pass the test for control codes
    // below.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out_ << '\\' << c;
    } else if (c == '\n') {
      out_ << "\\n";
    } else if (c == '\r') {
      out_ << "\\r";
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out_ << buf;
    } else {
      out_ << c;
    }
  }
  out_ << '"';
}

// Cells take their keys by position; cells beyond the last column are dropped.
void Json::Rows(const Table& table) {
  BeginArray();
  for (const auto& row : table.rows) {
    BeginObject();
    for (std::size_t i = 0; i < row.size() && i < table.columns.size(); ++i) {
      Key(table.columns[i]);
      Value(row[i]);
    }
    EndObject();
  }
  EndArray();
}

}  // namespace inspect
