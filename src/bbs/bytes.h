// Little-endian field access over byte spans, and the short strings of the BBS files
// (a length byte followed by room for n characters).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bbs {

inline std::uint16_t GetU16le(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::int16_t GetS16le(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int16_t>(GetU16le(b, at));
}
inline void PutU16le(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutS16le(std::span<std::uint8_t> b, std::size_t at, std::int16_t v) {
  PutU16le(b, at, static_cast<std::uint16_t>(v));
}
inline std::uint32_t GetU32le(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(GetU16le(b, at)) |
         (static_cast<std::uint32_t>(GetU16le(b, at + 2)) << 16);
}
inline std::int32_t GetS32le(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(GetU32le(b, at));
}
inline void PutU32le(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  PutU16le(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  PutU16le(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
inline void PutS32le(std::span<std::uint8_t> b, std::size_t at, std::int32_t v) {
  PutU32le(b, at, static_cast<std::uint32_t>(v));
}

// The text of a short string with room for `room` characters at `at`; a length byte
// above the room is cut to it.
inline std::string GetShortString(std::span<const std::uint8_t> b, std::size_t at,
                                  std::size_t room) {
  std::size_t length = std::min<std::size_t>(b[at], room);
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), length);
}

// Stores text (cut to `room`) as a short string; the bytes after it are zeroed.
inline void PutShortString(std::span<std::uint8_t> b, std::size_t at, std::size_t room,
                           std::string_view text) {
  std::size_t length = std::min(text.size(), room);
  b[at] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, b.begin() + static_cast<std::ptrdiff_t>(at + 1));
  std::fill(b.begin() + static_cast<std::ptrdiff_t>(at + 1 + length),
            b.begin() + static_cast<std::ptrdiff_t>(at + 1 + room), std::uint8_t{0});
}

}  // namespace bbs
