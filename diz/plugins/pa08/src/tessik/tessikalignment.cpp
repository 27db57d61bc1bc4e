// Head-to-head vertical alignment, colour-to-colour shifts of the colour head
// and the skew corrections the swath builder asks for nozzle by nozzle.
#include <diz/printhead.h>
#include <tessik/tessikpmi.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

namespace {

constexpr unsigned kTypeKcm = 2;
constexpr unsigned kTypeK = 3;
constexpr unsigned kTypeCmy = 4;

// Where the skew line starts: black rows past it swap, colour rows past it
// shift one pixel.
constexpr unsigned kBlackSkewNozzle = 160;
constexpr unsigned kColorSkewNozzle = 156;

// A head's window centred in its total height.
struct Window {
  // Both ends are nozzles inside the window, so hi - lo + 1 is the current head size.
  int total, lo, hi;
};

// An odd spare nozzle goes to the low side: total 320 and current 309 leave 11 spare, so lo is 6,
// hi is 314 and 5 nozzles stay free above.
Window CentredWindow(Printhead* head) {
  const int total = head->GetTotalHeadHeight();
  const int current = head->GetCurrentHeadSize();
  const int spare = total - current;
  const int lo = spare - spare / 2;
  return {total, lo, current + lo - 1};
}

}  // namespace

// The second table is not read. Null near values leave the earlier shifts in force, though both
// flags are still cleared.
void TessikPrintModeInfo::SetAlignmentAdjust(unsigned short (*nearValues)[3], unsigned short (*)[3],
                                             unsigned int* dataPresent) {
  if (dataPresent) dataPresent[0] = dataPresent[1] = 0;
  if (!nearValues) return;
  Color2ColorAdjustment(nearValues, 1);
  Color2ColorAdjustment(nearValues, 2);
}

// Measures a colour against entry 0 and splits the distance into whole columns and a fraction for
// each print direction. UpdateShiftSteps then turns the result into the table that
// CalculateHorizontalShift reads.
void TessikPrintModeInfo::Color2ColorAdjustment(unsigned short (*nearValues)[3], unsigned char color) {
  if (!nearValues || (color != 1 && color != 2)) return;
  // The device centres its values on 40.
  const int16_t base = static_cast<int16_t>(nearValues[0][0] - 40);
  const int16_t other = static_cast<int16_t>(nearValues[0][color] - 40);
  int d = static_cast<int16_t>(other - base);
  const int sign = d >= 0 ? 1 : -1;
  const int a = std::abs(d);
  const bool fixedDirection = m_State.directionType[0] != 0;
  int divisor = 1, units = 1, f1 = 0, f2 = 0;
  switch (m_State.jobInfo[0].horizontalRes) {
    case 300:
      d = 0;
      break;
    // Sixteen value steps make one unit here. A distance of 21 gives q = 1 and remainder 5, so f2
    // alone is set: first is 1 and second is 2.
    case 600: {
      divisor = 16;
      const int t = a % 16;
      if (t >= 12) f1 = f2 = 1;
      else if (t >= 5) f2 = 1;
      break;
    }
    // Eight value steps make a unit and two units a column. A distance of 13 leaves remainder 5:
    // with fixedDirection first is 1 and second 2, otherwise both are 2.
    case 1200: {
      divisor = 8, units = 2;
      const int t = a % 8;
      if (t >= 6) f1 = f2 = 1;
      else if (t >= 3) {
        if (fixedDirection) f2 = 1;
        else if (a != 3) f1 = f2 = 1;
      }
      break;
    }
    case 2400: {
      divisor = 4, units = 4;
      const int t = a % 4;
      if (t == 3) f1 = f2 = 1;
      else if (t == 2) {
        if (fixedDirection) f2 = 1;
        else f1 = f2 = 1;
      }
      break;
    }
    case 4800: {
      divisor = 2, units = 8;
      // Distances of 2 or 3 modulo 4 move to a neighbour so that q comes out even: 2 becomes 1 and
      // gives 0, 3 becomes 4 and gives 2.
      if (a & 2) {
        int e = d - 1;
        if (e < 0) e += 1;
        d = (e & 2) ? d + 1 : d - 1;
      }
      break;
    }
    default:
      break;
  }
  // Division truncates toward zero, so the rounding flags take the sign of d to push negative
  // distances outward as well.
  const int q = d / divisor;
  const int first = q + f1 * sign;
  const int second = q + f2 * sign;
  int16_t(&shift)[2][2] = m_State.colorShift[color - 1];
  // Direction 1 takes the opposite sign of direction 0. Remainder and quotient share a sign, so at
  // 2400 a second of 7 becomes fraction 3 and whole 1.
  shift[1][0] = static_cast<int16_t>(-(first % units));
  shift[1][1] = static_cast<int16_t>(-(first / units));
  shift[0][0] = static_cast<int16_t>(second % units);
  shift[0][1] = static_cast<int16_t>(second / units);
  // The step table is derived from colorShift, so both slots are rebuilt; otherwise the new shifts
  // would have no effect.
  UpdateShiftSteps(0);
  UpdateShiftSteps(1);
}

// Rebuilds one slot's table from the descriptor, the skew value, the column group size and the
// colour shifts. Code that changes one of these has to call this afterwards.
void TessikPrintModeInfo::UpdateShiftSteps(unsigned slot) {
  const unsigned type = SlotType(slot);
  // The count is stored in a byte and used as a divisor, hence the range 1 to 255.
  const unsigned columns = std::min<unsigned>(std::max<unsigned>(1, m_State.jobInfo[slot].columnGroupSize), 255);

  // The skew corrects one colour of a black slot, every colour of the others.
  const int32_t descriptor = m_State.descriptorInfo.sb4Descriptor;
  const uint16_t skew = m_State.skewValue[slot];
  // Skew values 5 to 11 are neutral.
  const int8_t delta = skew <= 4 ? -1 : skew >= 12 ? 1 : 0;
  // No 16-bit nozzle number reaches this start, so a colour left at it gets no skew.
  uint32_t skewFrom[4] = {~0u, ~0u, ~0u, ~0u};
  if (delta != 0 && type == kTypeK) {
    // A negative delta lands on colour 1, a positive one on colour 0.
    if (descriptor != 122 && descriptor != 126) skewFrom[delta < 0 ? 1 : 0] = kBlackSkewNozzle;
  } else if (delta != 0 && descriptor != 126) {
    std::fill(std::begin(skewFrom), std::end(skewFrom), kColorSkewNozzle);
  }

  // On the colour head magenta and yellow move by their shifts and any other
  // colour but cyan wraps into the column; elsewhere the position stays.
  for (unsigned direction = 0; direction < 2; ++direction) {
    for (unsigned color = 0; color < 4; ++color) {
      ShiftStep& step = m_aShiftSteps[slot][direction][color];
      step = ShiftStep{};
      step.skewFrom = skewFrom[color];
      step.skewDelta = delta;
      if (type != kTypeCmy || color == 0) continue;
      step.columns = static_cast<uint8_t>(columns);
      // A count of 1 passes as a power of two with mask 0, so the position always becomes 0.
      step.powerOfTwo = (columns & (columns - 1)) == 0;
      step.columnMask = static_cast<uint8_t>(columns - 1);
      if (color <= 2) {
        step.fraction = m_State.colorShift[color - 1][direction][0];
        step.whole = m_State.colorShift[color - 1][direction][1];
      }
    }
  }
}

// Moves a position within its column group and adds the columns crossed to what *shift already
// holds. With 4 columns, position 0, fraction 1 and whole 0, the result is 3, and the wrap past
// the start adds 1.
uint8_t TessikPrintModeInfo::CalculateHorizontalShift(unsigned char position, unsigned char color,
                                                      unsigned short nozzle, short* shift,
                                                      tagDIZCartridgeLocationType slot) {
  // The direction is the one TestPrintDirection stored last, so that call has to come first.
  const ShiftStep& step = m_aShiftSteps[SlotIndex(slot)][m_State.lastTestedDirection != 0][color < 3 ? color : 3];
  const unsigned moved = static_cast<uint8_t>(position + step.columns - step.fraction);
  const unsigned result = step.powerOfTwo ? moved & step.columnMask : moved % step.columns;
  int delta = step.whole + (step.fraction > 0 && result > position) - (step.fraction < 0 && result < position);
  if (nozzle >= step.skewFrom) delta += step.skewDelta;
  if (shift) *shift = static_cast<short>(*shift + delta);
  return static_cast<uint8_t>(result);
}

// Descriptors 122 and 126 are the same two that UpdateShiftSteps leaves without a black skew.
int32_t TessikPrintModeInfo::AdjustRLN(unsigned char color, tagDIZCartridgeLocationType slot) {
  const int32_t descriptor = m_State.descriptorInfo.sb4Descriptor;
  return SlotType(SlotIndex(slot)) == kTypeK && color == 0 && descriptor != 122 && descriptor != 126 ? -1 : 0;
}

void TessikPrintModeInfo::GetNozzleOffsets(short* s1EvenLtoR, short* s1EvenRtoL, short* s1OddLtoR, short* s1OddRtoL,
                                           short* s2EvenLtoR, short* s2EvenRtoL, short* s2OddLtoR,
                                           short* s2OddRtoL) {
  for (short* out : {s1EvenLtoR, s1EvenRtoL, s1OddLtoR, s1OddRtoL, s2EvenLtoR, s2EvenRtoL, s2OddLtoR, s2OddRtoL})
    if (out) *out = 0;
}

// Reads the vertical adjust and the active flags, so SetMode calls it after setting both. With
// either head missing or idle it changes nothing.
void TessikPrintModeInfo::SetupAlignment() {
  Printhead* h1 = m_apPrintheads[0];
  Printhead* h2 = m_apPrintheads[1];
  if (!h1 || !h2 || !h1->IsActive() || !h2->IsActive()) return;
  TessikModeState& s = m_State;
  // Windows move in nozzles while the delays below are in rasters; this factor converts one into
  // the other.
  const int m = RastersPerNozzleRow(0);
  Window w1 = CentredWindow(h1), w2 = CentredWindow(h2);
  int shift1 = 0, shift2 = 0;  // signed nozzle adjust amounts
  const int nominal = s.nominalVerticalAdjust;
  int v = s.verticalAdjust;
  if (v < nominal) {
    // Head 1 moves down by half, head 2 up by the rest; what a window cannot
    // take becomes a vertical delay of head 1.
    const int delta = nominal - v;
    // With nominal 20 and v 9, delta 11 splits into dA 5 and dB 6. If head 1 has room for 4, dA
    // grows to 7; if w2.lo is 5, the last 2 nozzles delay head 1 by 2 * m.
    int dA = delta / 2;
    const int dB = delta - dA;
    const int take1 = std::min(dB, w1.total - w1.hi - 1);
    dA += dB - take1;
    const int take2 = std::min(dA, w2.lo);
    if (dA > w2.lo) h1->SetVerticalAdjust(static_cast<unsigned short>((dA - w2.lo) * m));
    w1.lo += take1, w1.hi += take1;
    w2.lo -= take2, w2.hi -= take2;
    shift1 = take1;
    shift2 = -take2;
  } else if (v > nominal) {
    // The clamped value is stored back so that the state holds the adjustment really applied.
    v = std::min<int>(v, s.maxVerticalAdjust);
    s.verticalAdjust = static_cast<uint16_t>(v);
    const int delta = v - nominal;
    // The mirror case: head 1 moves to lower nozzles, head 2 to higher ones, and what is left
    // delays head 2.
    const int dA = delta / 2;
    int dB = delta - dA;
    const int take1 = std::min(dA, w1.lo);
    dB += dA - take1;
    const int spare2 = w2.total - w2.hi - 1;
    const int take2 = std::min(dB, spare2);
    if (dB > spare2) h2->SetVerticalAdjust(static_cast<unsigned short>((dB - spare2) * m));
    w1.lo -= take1, w1.hi -= take1;
    w2.lo += take2, w2.hi += take2;
    shift1 = -take1;
    shift2 = take2;
  }

  unsigned int stagger1[3] = {}, stagger2[3] = {};
  h1->GetStaggerAmount(stagger1);
  // For any other slot 2 head the amounts stay 0 and its banks use the full window.
  if (SlotType(1) == kTypeKcm) h2->GetStaggerAmount(stagger2);
  for (unsigned char bank = 0; bank < 3; ++bank) {
    // A bank gives up its stagger at both ends: window 6 to 314 with stagger 2 leaves 8 to 312.
    h1->SetMinNozzleForTheMode(bank, static_cast<unsigned short>(w1.lo + static_cast<int>(stagger1[bank])));
    h1->SetMaxNozzleForTheMode(bank, static_cast<unsigned short>(w1.hi - static_cast<int>(stagger1[bank])));
    h2->SetMinNozzleForTheMode(bank, static_cast<unsigned short>(w2.lo + static_cast<int>(stagger2[bank])));
    h2->SetMaxNozzleForTheMode(bank, static_cast<unsigned short>(w2.hi - static_cast<int>(stagger2[bank])));
  }
  h1->SetMinNozzle(static_cast<unsigned short>(w1.lo));
  h1->SetMaxNozzle(static_cast<unsigned short>(w1.hi));
  h1->SetNozzleAdjustAmount(static_cast<short>(shift1));
  h2->SetMinNozzle(static_cast<unsigned short>(w2.lo));
  h2->SetMaxNozzle(static_cast<unsigned short>(w2.hi));
  h2->SetNozzleAdjustAmount(static_cast<short>(shift2));
}
