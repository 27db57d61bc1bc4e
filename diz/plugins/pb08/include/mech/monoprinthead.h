// Base of every single-colour (black) printhead: no bank offsets, head data
// 33. The engines' heads derive from it and fill the geometry in their
// constructors.
#pragma once

#include <diz/printhead.h>

class MonoPrinthead : public Printhead {
 public:
  MonoPrinthead();
  ~MonoPrinthead() override;

  // One delay per colour on the head.
  void GetColorDelays(int* delays) override;
};
