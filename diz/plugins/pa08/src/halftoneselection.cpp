/*
 * Picks the halftone for a print mode's descriptor and works out the raster sizes that go with it.
 * A constant table is searched from the top, and the first row that serves the descriptor and
 * whose condition holds is the answer. That row is then handed to the geometry step, which
 * combines its resolution, plane counts and plane sizes with the printable width and input
 * resolution. No state is kept between calls, so the order of the rows alone settles which of a
 * descriptor's rows wins.
 */
#include "pa08/halftoneselection.h"

#include <cstdint>

namespace {

// A row with this condition matches whatever the mode values are, so it has to stay last among its
// descriptor's rows; a row placed after it would never be reached.
constexpr HalftoneCondition Any = HalftoneCondition::kAny;
constexpr HalftoneCondition Az = HalftoneCondition::kAzurlineIs;
constexpr HalftoneCondition Alt = HalftoneCondition::kAlternateModes;
// P is a plane of one bit per output column, Q one of twice as many columns. Each is rounded up to
// whole bytes separately, so Q is not always 2 * P: 9 columns give P = 2 and Q = 3.
constexpr HalftonePlaneSize P = HalftonePlaneSize::kP;
constexpr HalftonePlaneSize Q = HalftonePlaneSize::kQ;
constexpr HalftonePlaneSize None = HalftonePlaneSize::kNone;

// The format of descriptors 4, 126, 127 and 150 is 12 although their
// kernels write four planes; descriptor 127 halftones C, M and Y at twice
// the K resolution. Format 16 always carries six planes: descriptor 116
// prints no black, and its K plane stays empty.
const HalftoneSelection kRows[] = {
    {{2, 122}, 300, RF_CMYKBINARY_K, 1, 0, Any, 0, "K2_100", 1000, {P, None}},
    {{3, 6}, 300, RF_CMYKBINARY_CMY, 3, 0, Any, 0, "CMY2_100", 3002, {P, None}},
    {{4, 126}, 300, RF_CMYKBINARY_CMY, 4, 0, Any, 0, "CMYK22_100100", 4000, {P, P}},
    {{48, 124}, 1200, RF_CMYKBINARY_K, 1, 0, Az, 1, "K2_050_Azurline_4", 1004, {P, None}},
    {{48, 124}, 1200, RF_CMYKBINARY_K, 1, 0, Any, 0, "K2_050", 1001, {P, None}},
    {{49, 0}, 1200, RF_CMYKBINARY_CMY, 3, 0, Az, 2, "CMY2_100", 3002, {P, None}},
    {{49, 0}, 1200, RF_CMYKBINARY_CMY, 3, 0, Any, 0, "CMY2_100_Azurline_4", 3004, {P, None}},
    {{50, 0}, 1200, RF_CMYKBINARY_CMYK, 4, 0, Az, 2, "CMYK22_100050", 4004, {P, P}},
    {{50, 0}, 1200, RF_CMYKBINARY_CMYK, 4, 0, Any, 0, "CMYK22_100050_Azurline_4", 4006, {P, P}},
    {{55, 0}, 1200, RF_CMYKBINARY_CMYcmK, 6, 0, Az, 2, "CMYKcm22_100050", 6000, {P, P}},
    {{55, 0}, 1200, RF_CMYKBINARY_CMYcmK, 6, 0, Any, 0, "CMYKcm22_100050_Azurline_4", 6005, {P, P}},
    {{65, 0}, 2400, RF_CMYKBINARY_CMY, 3, 0, Any, 0, "CMY2_50_Azurline_8", 3005, {P, None}},
    {{66, 0}, 2400, RF_CMYKBINARY_CMYK, 4, 0, Any, 0, "CMYK22_050025_Azurline_8", 4007, {P, P}},
    {{69, 0}, 2400, RF_CMYKBINARY_CMYcmK, 6, 0, Any, 0, "CMYKcm22_050025_Azurline_8_4x2", 6006, {P, P}},
    {{79, 0}, 1200, RF_CMYKBINARY_K, 1, 0, Any, 0, "K2_050", 1001, {P, None}},
    {{80, 0}, 1200, RF_CMYKBINARY_CMY, 3, 0, Az, 2, "CMY2_100Coupled", 3007, {P, None}},
    {{80, 0}, 1200, RF_CMYKBINARY_CMY, 3, 0, Any, 0, "CMY2_100_Azurline_4", 3004, {P, None}},
    {{81, 119}, 2400, RF_CMYKBINARY_CMY, 3, 0, Az, 2, "CMY2_25Coupled", 3006, {P, None}},
    {{81, 119}, 2400, RF_CMYKBINARY_CMY, 3, 0, Az, 16, "CMY2_25_Azurline_16", 3008, {P, None}},
    {{81, 119}, 2400, RF_CMYKBINARY_CMY, 3, 0, Any, 0, "CMY2_25_Azurline_4", 3003, {P, None}},
    {{85, 0}, 1200, RF_CMYKBINARY_CMYcmK, 6, 0, Any, 0, "CMYKcm22_100050Coupled", 6002, {P, P}},
    {{93, 0}, 1200, RF_CMYKBINARY_CMY, 3, 0, Any, 0, "CMY2_100", 3002, {P, None}},
    {{100, 0}, 1200, RF_CMYKBINARY_CMYcmK, 6, 0, Any, 0, "CMYKcm22_100050", 6000, {P, P}},
    {{104, 0}, 300, RF_CMYKBINARY_CMYcmK, 6, 0, Any, 0, "CMYKcm22_100050", 6000, {P, P}},
    {{116, 0}, 2400, RF_CMYKBINARY_CMYcmK, 6, 0, Any, 0, "CMYKcm22_025012Coupled", 6003, {P, P}},
    {{118, 120}, 1200, RF_CMYKBINARY_CMYcmK, 6, 0, Any, 0, "CMYcm22_050025_Azurline_8_2x4", 5000, {P, P}},
    {{121, 0}, 1200, RF_CMYKBINARY_CMYcmK, 6, 0, Any, 0, "CMYKcm22_050025_Azurline_8_2x4", 6006, {P, P}},
    {{123, 0}, 600, RF_CMYKBINARY_K, 1, 0, Az, 1, "K2_100_Azurline_2", 1003, {P, None}},
    {{123, 0}, 600, RF_CMYKBINARY_K, 1, 0, Any, 0, "K2_100", 1000, {P, None}},
    {{125, 0}, 1200, RF_CMYKBINARY_CMYK, 4, 0, Any, 0, "CMYK22_100050", 4004, {P, P}},
    {{127, 0}, 600, RF_CMYKBINARY_CMY, 1, 3, Az, 2, "CMYK22_050100_Mixed", 4001, {Q, P}},
    {{127, 0}, 600, RF_CMYKBINARY_CMY, 1, 3, Alt, 0, "CMYK22_050100_Mixed_Azurline_2", 4002, {Q, P}},
    {{127, 0}, 600, RF_CMYKBINARY_CMY, 1, 3, Any, 0, "CMYK22_050100_Mixed_Azurline_4", 4008, {Q, P}},
    {{128, 0}, 1200, RF_CMYKBINARY_CMYK, 4, 0, Az, 2, "CMYK22_100075", 4005, {P, P}},
    {{128, 0}, 1200, RF_CMYKBINARY_CMYK, 4, 0, Any, 0, "CMYK22_100075_Mixed_Azurline_4", 4003, {P, P}},
    {{129, 0}, 1200, RF_CMYKBINARY_CMYcmK, 6, 0, Az, 2, "CMYKcm22_050050", 6001, {P, P}},
    {{129, 0}, 1200, RF_CMYKBINARY_CMYcmK, 6, 0, Alt, 0, "CMYKcm22_050050_Azurline_2", 6007, {P, P}},
    {{129, 0}, 1200, RF_CMYKBINARY_CMYcmK, 6, 0, Any, 0, "CMYKcm22_050050_Azurline_4", 6008, {P, P}},
    {{130, 0}, 1200, RF_CMYKBINARY_CMY, 3, 0, Az, 2, "CMY2_050", 3001, {P, None}},
    {{130, 0}, 1200, RF_CMYKBINARY_CMY, 3, 0, Alt, 0, "CMY2_50_Azurline_2", 3009, {P, None}},
    {{130, 0}, 1200, RF_CMYKBINARY_CMY, 3, 0, Any, 0, "CMY2_50_Azurline_4", 3010, {P, None}},
    {{149, 0}, 600, RF_CMYKBINARY_CMY, 3, 0, Az, 2, "CMY2_100", 3002, {P, None}},
    {{149, 0}, 600, RF_CMYKBINARY_CMY, 3, 0, Any, 0, "CMY2_100_Azurline_2", 3009, {P, None}},
    {{150, 0}, 600, RF_CMYKBINARY_CMY, 4, 0, Any, 0, "CMYK22_100100_Mixed_Azurline_2", 4002, {P, P}},
};

// Rows for a single descriptor fill their second slot with 0. Without the test for 0, a descriptor
// of 0 would match those fillers and get another mode's halftone.
bool Serves(const HalftoneSelection& row, int32_t descriptor) {
  return descriptor != 0 && (row.descriptors[0] == descriptor || row.descriptors[1] == descriptor);
}

// The row's value counts only for kAzurlineIs; the 0 in the other rows is not compared with
// anything.
bool Holds(const HalftoneSelection& row, uint32_t azurline, uint32_t alternateModes) {
  switch (row.condition) {
    case HalftoneCondition::kAzurlineIs: return azurline == row.value;
    case HalftoneCondition::kAlternateModes: return alternateModes != 0;
    case HalftoneCondition::kAny: return true;
  }
  return false;
}

// Rounds up to whole bytes: 8 columns take 1 byte, 9 take 2. Zero is answered apart because
// columns - 1 would wrap to a huge number.
uint64_t Bytes(uint64_t columns) { return columns == 0 ? 0 : ((columns - 1) >> 3) + 1; }

}  // namespace

// The count may be null when the caller wants only the rows. The table is static, so the pointer
// is not to be freed.
const HalftoneSelection* HalftoneSelectionTable(unsigned* count) {
  if (count) *count = sizeof kRows / sizeof kRows[0];
  return kRows;
}

// Descriptor 127 shows the order at work: azurline 2 gives 4001, another azurline with alternate
// modes set gives 4002, and the rest fall to 4008. A descriptor without a row gives null, so check
// the answer before passing it on as a reference.
const HalftoneSelection* SelectHalftone(int32_t descriptor, uint32_t azurline, uint32_t alternateModes) {
  for (const HalftoneSelection& row : kRows)
    if (Serves(row, descriptor) && Holds(row, azurline, alternateModes)) return &row;
  return nullptr;
}

// Returns 0 or a DIZ_ error code. On an error the caller's geometry is left as it was and the
// reason is set; on success the reason is not touched.
int ComputeHalftoneGeometry(const HalftoneSelection& row, uint32_t printableWidth, uint32_t leftOverSpray,
                            uint32_t rightOverSpray, uint32_t horizontalInputResolution, HalftoneGeometry* geometry,
                            const char** why) {
  const char* unused = nullptr;
  const char*& reason = why ? *why : unused;
  // Zero is tested first, since the remainder would otherwise divide by it. An input resolution
  // above the row's is refused too: 600 % 1200 is 600, not 0.
  if (horizontalInputResolution == 0 || row.resolution % horizontalInputResolution != 0) {
    reason = "HorizontalInputResolution does not divide the print mode's resolution";
    return DIZ_INVALID_HORIZONTAL_RESOLUTION;
  }
  const uint64_t scale = row.resolution / horizontalInputResolution;
  // Widening the first term makes the whole sum 64-bit, so three large 32-bit values cannot wrap
  // before the range check below.
  const uint64_t width = uint64_t{printableWidth} + leftOverSpray + rightOverSpray;
  const uint64_t columns = scale * width;
  // The widest rows a kernel asks for hold three times the output columns
  // and two margins; every size must fit the kernels' 32-bit arithmetic.
  const uint64_t P = Bytes(columns), Q = Bytes(2 * columns);
  // P and Q are the local byte counts here and hide the plane size names of the same spelling. For
  // descriptor 127 at scale 1 and width 4100, P is 513 and Q is 1025, so a raster takes 1 * 513 +
  // 3 * 1025 = 3588 bytes.
  const uint64_t bytes = row.timesP * P + row.timesQ * Q;
  // The bound on three times the columns also covers the doubled pixel count of a Q plane, so the
  // narrowing casts below lose nothing.
  if (width == 0 || width > UINT32_MAX || 3 * columns + 2 > UINT32_MAX || bytes > UINT32_MAX) {
    reason = width == 0 ? "The raster width is zero" : "The raster is too wide";
    return DIZ_INVALID_PRINTABLE_WIDTH;
  }
  HalftoneGeometry g;
  g.scale = static_cast<uint32_t>(scale);
  g.width = static_cast<uint32_t>(width);
  g.P = static_cast<uint32_t>(P);
  g.Q = static_cast<uint32_t>(Q);
  g.bytesPerRaster = static_cast<uint32_t>(bytes);
  // A slot marked kNone gets zero bytes and pixels. In the descriptor 127 example, slot 0 gets
  // 1025 bytes and 8200 pixels, slot 1 gets 513 and 4100.
  for (unsigned i = 0; i < 2; ++i) {
    const bool twice = row.planes[i] == HalftonePlaneSize::kQ;
    g.planeBytes[i] = row.planes[i] == HalftonePlaneSize::kNone ? 0 : twice ? g.Q : g.P;
    g.planePixels[i] = row.planes[i] == HalftonePlaneSize::kNone ? 0 : static_cast<uint32_t>(columns * (twice ? 2 : 1));
  }
  // A null geometry turns the call into a pure check of the widths and resolutions.
  if (geometry) *geometry = g;
  return 0;
}
