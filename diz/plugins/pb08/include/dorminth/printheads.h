// The three printheads of the pb08/pc08 printers: the slot-1 colour head
// (cyan, magenta, yellow), the slot-2 photo head and the slot-2 black head.
// The print mode constructs them directly and deletes them through the
// Printhead destructor; the plug-in also serves them by class name. They are
// the plug-in's only exported classes.
#pragma once

#include <diz/dizenums.h>
#include <mech/colorprinthead.h>
#include <mech/headgeometry.h>
#include <mech/monoprinthead.h>

#include <cstdint>

class DIZ_EXPORT DorminthColorPrinthead : public WithGeometry<ColorPrinthead> {
 public:
  DorminthColorPrinthead();
  ~DorminthColorPrinthead() override;
  using Printhead::SetNozzleMap;
  // From now on both directions fire in the direction-independent order.
  void SetNozzleMap() override;
};

class DIZ_EXPORT DorminthPhotoPrinthead : public WithGeometry<ColorPrinthead> {
 public:
  DorminthPhotoPrinthead();
  ~DorminthPhotoPrinthead() override;
  using Printhead::SetNozzleMap;
  // From now on both directions fire in the direction-independent order.
  void SetNozzleMap() override;
};

// 640 nozzles in two columns of 320. Keeps its own map and offset table,
// rebuilt for every skew setting; both directions use the same map.
class DIZ_EXPORT DorminthMonoPrinthead : public WithGeometry<MonoPrinthead> {
 public:
  static constexpr unsigned kNozzles = 640;

  DorminthMonoPrinthead();
  ~DorminthMonoPrinthead() override;
  using Printhead::SetNozzleMap;
  // Skew correction for `setting`: shifts the offsets of each quarter of the
  // head and exchanges map columns between the quarters of a column pair;
  // writes the pattern code (0, 15, 60 or 240) to `pattern`.
  void SetNozzleMap(unsigned short setting, unsigned char* pattern) override;

  const uint16_t* GetOwnMap() const { return m_ab2Map; }
  const uint16_t* GetOwnOffsets() const { return m_ab2Offsets; }

 private:
  uint16_t m_ab2Map[kNozzles];
  uint16_t m_ab2Offsets[kNozzles];
};
