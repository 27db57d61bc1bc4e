/*
 * Turns a binary PPM or PGM header into a size and hands out the samples behind it, from memory,
 * from a whole file or band by band. The four free functions differ only in source and in whether
 * P5 is let through; they meet in Parse, which shares ParseHeader with PpmBandReader. The band
 * reader must be opened first; it then keeps its stream, its leftover header bytes and its row
 * count in step through ReadRows and Rewind.
 */
#include "ppm.h"

#include <cvn/bytereader.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace cvntools {

namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips blanks and comments ('#' to the end of the line).
void SkipSeparators(cvn::ByteReader& in) {
  // Peeking leaves the first byte of the next token unread. The newline that ends a comment is
  // also left, and the next turn skips it as a blank.
  uint8_t c = 0;
  while (in.peek_u8(in.pos(), c)) {
    if (IsSpace(c)) {
      in.skip(1);
    } else if (c == '#') {
      while (in.peek_u8(in.pos(), c) && c != '\n') in.skip(1);
    } else {
      break;
    }
  }
}

bool ReadNumber(cvn::ByteReader& in, uint32_t limit, uint32_t& value) {
  SkipSeparators(in);
  uint8_t c = 0;
  uint64_t v = 0;
  size_t digits = 0;
  while (in.peek_u8(in.pos(), c) && c >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    // Checked at each digit, so v cannot overflow however long the number is: with limit 65535,
    // "70000" passes 7000 and fails at 70000.
    if (v > limit) return false;
    in.skip(1);
    ++digits;
  }
  value = static_cast<uint32_t>(v);
  return digits > 0;
}

// The header up to and with the separator before the pixels; `image` gets
// the size and the reader stands on the first sample.
bool ParseHeader(cvn::ByteReader& in, bool grayToo, PpmImage& image, std::string& error) {
  uint8_t magic[2] = {0, 0};
  const bool read = in.bytes(magic, 2) && magic[0] == 'P';
  const uint32_t channels = read && magic[1] == '6' ? 3 : read && grayToo && magic[1] == '5' ? 1 : 0;
  if (channels == 0) {
    error = grayToo ? "not a binary PPM (P6) or PGM (P5) image" : "not a binary PPM (P6) image";
    return false;
  }
  uint32_t width = 0, height = 0, maxval = 0;
  if (!ReadNumber(in, kMaxPpmSide, width) || !ReadNumber(in, kMaxPpmSide, height) || width == 0 || height == 0) {
    error = "bad image size";
    return false;
  }
  if (!ReadNumber(in, 65535, maxval) || maxval == 0 || maxval > 255) {
    error = "only 8-bit samples (maxval 1 to 255) are supported";
    return false;
  }
  // Exactly one blank is taken here. SkipSeparators would also eat leading samples that happen to
  // equal a blank or '#'.
  uint8_t c = 0;
  if (!in.u8(c) || !IsSpace(c)) {
    error = "missing separator before the pixels";
    return false;
  }
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.pixels = nullptr;
  return true;
}

bool Parse(const uint8_t* data, size_t size, bool grayToo, PpmImage& image, std::string& error) {
  cvn::ByteReader in(data, size);
  PpmImage header;
  if (!ParseHeader(in, grayToo, header, error)) return false;
  const size_t bytes = static_cast<size_t>(header.width) * header.height * header.channels;
  const uint8_t* pixels = nullptr;
  if (!in.view(pixels, bytes)) {
    error = "image data is shorter than its size says";
    return false;
  }
  // The caller's image is written only once header and samples have both passed.
  image = header;
  image.pixels = pixels;
  return true;
}

bool ReadFile(const std::string& path, bool grayToo, PpmFile& file, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  file.bytes.clear();
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) file.bytes.insert(file.bytes.end(), chunk, chunk + n);
  // The error flag must be read before fclose ends the stream.
  const bool readOk = !std::ferror(f);
  std::fclose(f);
  if (!readOk) {
    error = "read error";
    return false;
  }
  // Parsed only after the last insert, since a growing vector moves its bytes and would leave the
  // pixels pointing at freed memory.
  return Parse(file.bytes.data(), file.bytes.size(), grayToo, file.image, error);
}

}  // namespace

bool ParsePpm(const uint8_t* data, size_t size, PpmImage& image, std::string& error) {
  return Parse(data, size, false, image, error);
}

bool ParsePnm(const uint8_t* data, size_t size, PpmImage& image, std::string& error) {
  return Parse(data, size, true, image, error);
}

bool ReadPpmFile(const std::string& path, PpmFile& file, std::string& error) {
  return ReadFile(path, false, file, error);
}

bool ReadPnmFile(const std::string& path, PpmFile& file, std::string& error) {
  return ReadFile(path, true, file, error);
}

PpmBandReader::~PpmBandReader() {
  if (file_) std::fclose(file_);
}

bool PpmBandReader::Open(const std::string& path, std::string& error) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    error = std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> head(kMaxHeader);
  const size_t got = std::fread(head.data(), 1, head.size(), file_);
  if (std::ferror(file_)) {
    error = "read error";
    return false;
  }
  cvn::ByteReader in(head.data(), got);
  if (!ParseHeader(in, false, image_, error)) {
    // Cut off, a header fails somewhere; a full prefix means it was too long.
    if (got == head.size()) error = "image header longer than 64 KiB";
    return false;
  }
  pixelsAt_ = static_cast<long>(in.pos());
  // A file that is short is refused before a row is asked for, as the whole
  // file's reader does.
  struct stat st;
  // Summed in 64 bits, as 65535 x 65535 RGB needs 12884508675 bytes. A 14-byte header with 100 x
  // 50 pixels needs 14 + 300 * 50 = 15014.
  const uint64_t needed = static_cast<uint64_t>(pixelsAt_) + uint64_t{RowBytes()} * image_.height;
  // Only a regular file has a size to compare; for a pipe, missing samples show up in ReadRows.
  if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) < needed) {
    error = "image data is shorter than its size says";
    return false;
  }
  // The samples read with the header are served first: no seek is needed
  // for the first pass, so a pipe can be read once.
  head.erase(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(in.pos()));
  // Cuts the unfilled tail of the buffer: with 5014 bytes read and a 14-byte header, the erase
  // leaves 65522 bytes and this keeps the 5000 real ones.
  head.resize(got - in.pos());
  pending_.swap(head);
  pendingAt_ = 0;
  nextRow_ = 0;
  return true;
}

bool PpmBandReader::Rewind(std::string& error) {
  if (!file_ || std::fseek(file_, pixelsAt_, SEEK_SET) != 0) {
    error = "cannot read the image again from its first row";
    return false;
  }
  // The seek already stands on the first row, so samples kept from Open would otherwise be served
  // twice.
  pending_.clear();
  pendingAt_ = 0;
  nextRow_ = 0;
  return true;
}

bool PpmBandReader::ReadRows(uint32_t rows, uint8_t* out, std::string& error) {
  // nextRow_ never passes the height, so the subtraction cannot wrap, while adding rows to
  // nextRow_ could.
  if (!file_ || rows > image_.height - nextRow_) {
    error = "no such rows in the image";
    return false;
  }
  size_t bytes = RowBytes() * rows;
  // With 300-byte rows and 5000 bytes pending, a band of 20 rows copies 5000 bytes and reads the
  // other 1000 from the file.
  const size_t early = std::min(bytes, pending_.size() - pendingAt_);
  if (early) std::memcpy(out, pending_.data() + pendingAt_, early);
  pendingAt_ += early;
  out += early;
  bytes -= early;
  if (bytes && std::fread(out, 1, bytes, file_) != bytes) {
    error = std::ferror(file_) ? "read error" : "image data is shorter than its size says";
    return false;
  }
  nextRow_ += rows;
  return true;
}

}  // namespace cvntools
