// The declaration every kernel class of the plug-in shares: Convert and
// Initialize of the seam, and the kernel's dot stage.
#pragma once

#include <cstdint>

#include "pa08/diffusion.h"
#include "pa08/halftone.h"

#define PA08_KERNEL(Name, Base)                                                                              \
  class Name final : public Base {                                                                           \
   public:                                                                                                   \
    int Convert(unsigned char* in, unsigned char* out, unsigned int line, unsigned int start, unsigned int end) \
        override;                                                                                            \
    int Initialize() override;                                                                               \
    pa08ht::DotStage m_DotStage;                                                                             \
  }

// An Azurline kernel of the four- and six-plane family: its split table is
// the plug-in's one table of its phase count, m_pabSplit[level][phase] the
// sub-level of a phase, chosen by the constructor.
#define PA08_SPLIT_KERNEL(Name, Base)                                                                        \
  class Name final : public Base {                                                                           \
   public:                                                                                                   \
    Name();                                                                                                  \
    int Convert(unsigned char* in, unsigned char* out, unsigned int line, unsigned int start, unsigned int end) \
        override;                                                                                            \
    int Initialize() override;                                                                               \
    const uint8_t (*m_pabSplit)[Base::kRowsPerPlane];                                                        \
    pa08ht::DotStage m_DotStage;                                                                             \
  }
