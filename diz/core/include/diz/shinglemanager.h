// The shinglers of one page set-up: for each cartridge slot and colour bank a
// first and a second shingler (the second serves the second drop plane of a
// two-drop head), in a normal variant (0) and a variant for printing with
// slot 2 alone (1). The manager owns every shingler it holds.
#pragma once

#include <diz/dizenums.h>

class Shingler;

class DIZ_EXPORT ShingleManager {
 public:
  static constexpr unsigned kSlotsPerGroup = 6;  // location x 3 + bank

  ShingleManager();
  ~ShingleManager();
  ShingleManager(const ShingleManager&) = delete;
  ShingleManager& operator=(const ShingleManager&) = delete;

  // Mode 0: none (null); 2, 4, 8, 9, 11 to 22: the named classes (17 to 22
  // with the colour (mode - 17) mod 3); in the one-library engine 23 to 25
  // its tapering shinglers; every other mode Shingle100.
  static Shingler* CreateShingler(unsigned char mode);

  // Replace the slot's shingler by a new one of `mode`; 1 when one was made,
  // 0 for mode 0 (the slot is then empty) or an out-of-range place.
  int SetShingler(unsigned char location, unsigned char bank, unsigned char mode, unsigned int variant);
  int SetSecondShingler(unsigned char location, unsigned char bank, unsigned char mode, unsigned int variant);
  // Variant 1 reads the slot-2-alone group, anything else variant 0 (the
  // setters store any non-zero variant as 1).
  Shingler* GetShingler(unsigned char location, unsigned char bank, unsigned int variant) const;
  Shingler* GetSecondShingler(unsigned char location, unsigned char bank, unsigned int variant) const;
  void TestInvariant(char*, int) {}

 private:
  // Group 0 first of variant 0, 1 second of variant 0, 2 first of variant 1,
  // 3 second of variant 1.
  int Set(unsigned group, unsigned char location, unsigned char bank, unsigned char mode);
  Shingler* Get(unsigned group, unsigned char location, unsigned char bank) const;

  Shingler* m_apShinglers[4 * kSlotsPerGroup];  // owned
};
