// The file of write blocks that the capture library records and the floor
// program replays: for each write call on standard output, its length, then
// its bytes. A length below 255 is one byte; a longer one is the byte 255
// followed by the length in four bytes, least significant first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

inline void append_block(std::string& file, const char* data, std::size_t size) {
  if (size < 255) {
    file.push_back(static_cast<char>(size));
  } else {
    file.push_back(static_cast<char>(255));
    for (int shift = 0; shift < 32; shift += 8) {
      file.push_back(static_cast<char>((static_cast<std::uint32_t>(size) >> shift) & 0xFFU));
    }
  }
  file.append(data, size);
}

/// Reads the block at `position` and moves past it; false at the end of the
/// file or on a block cut short.
inline bool next_block(const std::string& file, std::size_t& position, const char*& data,
                       std::size_t& size) {
  if (position >= file.size()) return false;
  std::size_t at = position;
  size = static_cast<unsigned char>(file[at++]);
  if (size == 255) {
    if (file.size() - at < 4) return false;
    size = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      size |= static_cast<std::size_t>(static_cast<unsigned char>(file[at++])) << shift;
    }
  }
  if (file.size() - at < size) return false;
  data = file.data() + at;
  position = at + size;
  return true;
}

}  // namespace bench
