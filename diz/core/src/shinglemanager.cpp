/*
 * Keeps a table of mask objects and creates them from a mode number. A slot is found by group,
 * location and bank; the group combines first or second shingler with the variant. The setters
 * replace what a slot holds, and the getters lend out the pointer, which stays valid until that
 * slot is set again or the manager goes away.
 */
#include <diz/shingle.h>
#include <diz/shinglemanager.h>

#include <new>

#ifdef CVN_MONOLITHIC
// The tapering shinglers of modes 23 to 25 (the one-library engine's own).
#include <mono/taperingshinglers.h>
#endif

namespace {

// The helpers below rely on these numbers: a second shingler sits one above the first, and the
// other variant two above, so kSecond0 + 2 is kSecond1.
enum Group : unsigned { kFirst0 = 0, kSecond0 = 1, kFirst1 = 2, kSecond1 = 3 };

// A setter takes every non-zero variant to the upper pair of groups, a getter only variant 1.
unsigned SetterGroup(unsigned first, unsigned int variant) { return variant != 0 ? first + 2 : first; }
unsigned GetterGroup(unsigned first, unsigned int variant) { return variant == 1 ? first + 2 : first; }

}  // namespace

ShingleManager::ShingleManager() : m_apShinglers{} {}

ShingleManager::~ShingleManager() {
  for (Shingler* s : m_apShinglers) delete s;
}

// Mode 0 means no shingler. A mode without a case of its own gets Shingle100, and a null result
// otherwise means that the allocation failed.
Shingler* ShingleManager::CreateShingler(unsigned char mode) {
  Shingler* s = nullptr;
  switch (mode) {
    case 0: return nullptr;
    case 2: s = new (std::nothrow) Shingle50(); break;
    case 4: s = new (std::nothrow) Shingle25(); break;
    case 8: s = new (std::nothrow) Shingle50_2(); break;
    case 9: s = new (std::nothrow) Shingle50_3(); break;
    case 11: s = new (std::nothrow) Shingle12(); break;
    case 12: s = new (std::nothrow) Shingle50_2on2off(); break;
    case 13: s = new (std::nothrow) Shingle25_2on2off(); break;
    case 14: s = new (std::nothrow) Shingle12_2on2off(); break;
    case 15: s = new (std::nothrow) Shingle50_4(); break;
    case 16: s = new (std::nothrow) Shingle50_5(); break;
    // The three modes share a class and differ only in the colour set below.
    case 17: case 18: case 19: s = new (std::nothrow) Shingle12To48(); break;
    case 20: case 21: case 22: s = new (std::nothrow) Shingle24To48(); break;
#ifdef CVN_MONOLITHIC
    case 23: case 24: case 25: return mono::CreateTaperingShingler(mode);
#endif
    default: s = new (std::nothrow) Shingle100(); break;
  }
  // The modes run in threes, one per colour: 17 and 20 give 0, 18 and 21 give 1, 19 and 22 give 2.
  if (s && mode >= 17 && mode <= 22) s->InitializeColor(static_cast<unsigned char>((mode - 17) % 3));
  return s;
}

// Returns 1 only when the slot holds an object afterwards. Mode 0 therefore empties the slot and
// returns 0, the same result as a bad location or bank.
int ShingleManager::Set(unsigned group, unsigned char location, unsigned char bank, unsigned char mode) {
  if (location > 1 || bank > 2) return 0;
  // Three banks per location: location 1, bank 2 is entry 5 of its group. It is a reference, so
  // the assignment below changes the table itself.
  Shingler*& slot = m_apShinglers[group * kSlotsPerGroup + location * 3u + bank];
  delete slot;
  slot = CreateShingler(mode);
  return slot ? 1 : 0;
}

Shingler* ShingleManager::Get(unsigned group, unsigned char location, unsigned char bank) const {
  if (location > 1 || bank > 2) return nullptr;
  return m_apShinglers[group * kSlotsPerGroup + location * 3u + bank];
}

int ShingleManager::SetShingler(unsigned char location, unsigned char bank, unsigned char mode, unsigned int variant) {
  return Set(SetterGroup(kFirst0, variant), location, bank, mode);
}

int ShingleManager::SetSecondShingler(unsigned char location, unsigned char bank, unsigned char mode,
                                      unsigned int variant) {
  return Set(SetterGroup(kSecond0, variant), location, bank, mode);
}

Shingler* ShingleManager::GetShingler(unsigned char location, unsigned char bank, unsigned int variant) const {
  return Get(GetterGroup(kFirst0, variant), location, bank);
}

Shingler* ShingleManager::GetSecondShingler(unsigned char location, unsigned char bank, unsigned int variant) const {
  return Get(GetterGroup(kSecond0, variant), location, bank);
}
