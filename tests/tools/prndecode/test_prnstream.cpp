// The stream reader on small hand-made swaths: the dot counts a swath
// header gives each plane must be the dots its segments carry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "prnstream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Overwrites bytes in place and does not grow the vector, so b must already reach past at + 1.
void PutBE16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void PutBE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// One swath of uncompressed planes of two fire groups of 20 bytes: each
// plane's first byte holds `planeDots[p]` dots (none: no segment), and the
// header carries `headerDots` at bytes 44, 60, 48, 64, 52, 68 (three-colour)
// or at 40 (the black head's single plane).
Bytes Swath(bool threeColor, const int planeDots[3], const uint32_t headerDots[6]) {
  // The header is built at its full 90 bytes first, because the fields below are written by offset
  // and not in order.
  Bytes h(90, 0);
  h[0] = 0x1B, h[1] = '*', h[2] = 'T', h[3] = 0;
  PutBE32(h, 4, 90);
  h[8] = 2, h[9] = 1, h[32] = 1;
  h[11] = h[34] = threeColor ? '#' : '!';
  const int planes = threeColor ? 3 : 1;
  // Planes that get a segment. A count of 0 still makes one, with no dots in it; only a negative
  // count leaves it out.
  std::vector<int> inked;
  for (int p = 0; p < planes; ++p)
    if (planeDots[p] >= 0) inked.push_back(p);
  for (int p = 0; p < planes; ++p) PutBE16(h, threeColor ? 14 + 2 * static_cast<size_t>(p) : 12, 2);
  if (threeColor) {
    // Two counts for each plane in turn: 44 and 60 for plane 0, 48 and 64 for plane 1, 52 and 68
    // for plane 2. The reader compares their sum with the plane's dots.
    const size_t at[6] = {44, 60, 48, 64, 52, 68};
    for (int i = 0; i < 6; ++i) PutBE32(h, at[i], headerDots[i]);
  } else {
    PutBE32(h, 40, headerDots[0]);
  }
  h[74] = static_cast<uint8_t>(inked.size());
  // The segment colours in stream order, padded with 0xFF. Three-colour planes count from 1 and
  // the black one is 0, so dots {5, 3, -1} give 2 in byte 74, then 1, 2 and thirteen 0xFF.
  for (size_t i = 0; i < 15; ++i) h[75 + i] = i < inked.size() ? static_cast<uint8_t>(inked[i] + (threeColor ? 1 : 0)) : 0xFF;
  Bytes stream = h;
  for (int p : inked) {
    // A 16-byte segment header and two fire groups of 20 bytes.
    Bytes segment(16 + 40, 0);
    segment[0] = 0x1B, segment[1] = '*', segment[2] = 'T', segment[3] = 1;
    PutBE32(segment, 4, 16 + 40);
    PutBE32(segment, 8, 40);
    segment[13] = static_cast<uint8_t>(p + (threeColor ? 1 : 0));
    // The low byte keeps as many top bits as there are dots: 0xFF00 >> 5 is 0x07F8, stored as
    // 0xF8, five bits. This holds for 0 to 8 dots.
    segment[16] = static_cast<uint8_t>(0xFF00u >> planeDots[p]);
    stream.insert(stream.end(), segment.begin(), segment.end());
  }
  const Bytes end = {0x1B, '*', 'T', 0x02, 0, 0, 0, 1};
  stream.insert(stream.end(), end.begin(), end.end());
  return stream;
}

// The cases include one whose total is right, 8 dots, but credited to the wrong planes, so
// comparing totals alone would not pass.
TEST(SwathHeaderDots, MustBeThePlanesDots) {
  struct Case {
    const char* what;
    bool threeColor;
    int planeDots[3];  // -1: no segment
    uint32_t headerDots[6];
    const char* why;  // "" when consistent
  };
  const Case cases[] = {
      {"each plane's pair adds up to its dots", true, {5, 3, -1}, {2, 3, 3, 0, 0, 0}, ""},
      {"one dot short on plane 0", true, {5, 3, -1}, {2, 2, 3, 0, 0, 0},
       "swath header dot count 4 of plane 0 where its segments have 5 dots"},
      {"plane 0's dots given to plane 1", true, {5, 3, -1}, {0, 0, 5, 3, 0, 0},
       "swath header dot count 0 of plane 0 where its segments have 5 dots"},
      {"dots for a plane without a segment", true, {5, 3, -1}, {5, 0, 3, 0, 0, 1},
       "swath header dot count 1 of plane 2 where its segments have 0 dots"},
      {"the single plane", false, {7, -1, -1}, {7, 0, 0, 0, 0, 0}, ""},
      {"the single plane one dot over", false, {7, -1, -1}, {8, 0, 0, 0, 0, 0},
       "swath header dot count 8 of plane 0 where its segments have 7 dots"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes stream = Swath(c.threeColor, c.planeDots, c.headerDots);
    prn::Document doc;
    std::string why;
    size_t where = 0;
    const bool consistent = prn::Decode(stream.data(), stream.size(), &doc, &why, &where);
    EXPECT_EQ(std::string(c.why), consistent ? "" : why);
    if (!consistent) {
      // The dots are known only once the segments are read, so the mismatch must be reported past
      // the 90-byte header.
      EXPECT_GT(where, 90u) << "found at the end of print";
    }
  }
}

}  // namespace
