// A small JSON reader for the end-to-end tests of tolvane-inspect's --json output.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Holds a parsed JSON tree and builds it by recursive descent over one text. The parser's lambdas
// share a single cursor, and each moves it past what it consumed, so the caller goes on from
// there. Arrays and objects call back into the value parser for their children. The kind tells
// which member of a node is meaningful; the others keep their defaults.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;

  // A node that is not an object has an empty map, so looking up a key in it throws just as a
  // missing key does.
  const JsonValue& operator[](const std::string& key) const {
    auto it = object.find(key);
    if (it == object.end()) throw std::runtime_error("no key " + key);
    return it->second;
  }
  const JsonValue& operator[](std::size_t i) const { return array.at(i); }
  // The cast drops the fraction toward zero, so 7.9 gives 7; a node that is not a number gives 0.
  std::int64_t Int() const { return static_cast<std::int64_t>(number); }
};

// Parses one JSON document; throws std::runtime_error on anything malformed.
inline JsonValue ParseJson(std::string_view text) {
  std::size_t at = 0;
  auto skip = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) ++at;
  };
  auto fail = [&](const char* what) -> JsonValue {
    throw std::runtime_error(std::string("bad JSON (") + what + ") at " + std::to_string(at));
  };
  // Declared before it is assigned so that the lambda can call itself by reference for nested
  // values.
  std::function<JsonValue()> value;
  // Expects the cursor on the opening quote and leaves it just past the closing one.
  auto string = [&]() -> std::string {
    std::string out;
    ++at;
    while (at < text.size() && text[at] != '"') {
      char c = text[at++];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = text.at(at++);
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = static_cast<unsigned>(std::stoul(std::string(text.substr(at, 4)), nullptr, 16));
          at += 4;
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            // Two-byte UTF-8: 00e9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            // Three-byte UTF-8: 20ac gives E2 82 AC.
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        // Covers the quote, backslash and slash, which stand for themselves.
        default: out += e;
      }
    }
    if (at >= text.size()) fail("unterminated string");
    ++at;
    return out;
  };
  value = [&]() -> JsonValue {
    skip();
    if (at >= text.size()) return fail("end of text");
    JsonValue v;
    char c = text[at];
    if (c == '{') {
      v.kind = JsonValue::Kind::kObject;
      ++at;
      skip();
      if (at < text.size() && text[at] == '}') return ++at, v;
      for (;;) {
        skip();
        if (at >= text.size() || text[at] != '"') return fail("key");
        std::string key = string();
        skip();
        if (at >= text.size() || text[at++] != ':') return fail("colon");
        // A repeated key overwrites the earlier value, so the last one wins.
        v.object[key] = value();
        skip();
        // The next round insists on a quote, so a comma right before the closing brace fails with
        // "key".
        if (at < text.size() && text[at] == ',') { ++at; continue; }
        if (at < text.size() && text[at] == '}') return ++at, v;
        return fail("object");
      }
    }
    if (c == '[') {
      v.kind = JsonValue::Kind::kArray;
      ++at;
      skip();
      if (at < text.size() && text[at] == ']') return ++at, v;
      for (;;) {
        v.array.push_back(value());
        skip();
        if (at < text.size() && text[at] == ',') { ++at; continue; }
        if (at < text.size() && text[at] == ']') return ++at, v;
        return fail("array");
      }
    }
    if (c == '"') {
      v.kind = JsonValue::Kind::kString;
      v.string = string();
      return v;
    }
    if (text.substr(at, 4) == "true") return at += 4, v.kind = JsonValue::Kind::kBool, v.boolean = true, v;
    // The boolean is already false by default, so only the kind is set.
    if (text.substr(at, 5) == "false") return at += 5, v.kind = JsonValue::Kind::kBool, v;
    if (text.substr(at, 4) == "null") return at += 4, v;
    std::size_t used = 0;
    // The number's length is not known beforehand, so a slice of up to 32 characters is converted
    // and the count used moves the cursor: "12,3" uses 2 and stops on the comma.
    v.number = std::stod(std::string(text.substr(at, 32)), &used);
    if (used == 0) return fail("value");
    at += used;
    v.kind = JsonValue::Kind::kNumber;
    return v;
  };
  JsonValue result = value();
  skip();
  // Whitespace may follow the document, but a second value such as in "1 2" is rejected.
  if (at != text.size()) fail("trailing text");
  return result;
}

}  // namespace testing_support
