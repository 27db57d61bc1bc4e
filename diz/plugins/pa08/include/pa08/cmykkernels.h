// The four- and six-plane kernels of the pa08 plug-in: C, M, Y, K and C, M,
// Y, K, light cyan c, light magenta m.
//
// A name gives the plane set, "22" (dot or no dot), the density of C, M, Y
// and the density of the further planes (K; K, c, m) in percent with three
// digits (012: 12.5): full density gathers 16 times the level per output
// position, 075 12 times, half 8, quarter 4, eighth 2; a dot takes 4080.
// Mixed: black has half the colour planes' resolution across (two decisions
// per black position). Coupled: C/M and c/m are decided as pairs in light
// tones. Azurline_N: each level is split over N phases of a small tile of
// positions (pa08/sublevels.h), each phase diffusing over its own rows and
// running errors; the tile is two positions across unless the name says
// otherwise (4x2: four across, two lines down; 2x4: two across, four down).
// CMYcm prints no black.
//
// Contone planes come in the order C, M, Y, K(, c, m), width bytes each.
// Output planes: four-plane kernels C, M, Y one colour stride apart
// (m_ab4PlaneBytes[0]) and K after them (m_ab4PlaneBytes[1] bytes);
// six-plane kernels C, M, Y, c, m, K (colour stride, then the further
// stride). Dot counters keep the contone order.
//
// Initialize answers kBadGeometry for a horizontal factor (scale) the kernel
// cannot serve: 0, one that is not a multiple of the tile's width, any but 2
// for CMYKcm22_050050_Azurline_2, or strides and output size too small for
// the line; kNoMemory when its rows cannot be had. The kernels of descriptors
// 127, 129 (two-phase) and 150 work at scale 1 from their first Convert on.
#pragma once

#include <cstdint>

#include "pa08/diffusion.h"
#include "pa08/halftone.h"
#include "pa08/kerneldecl.h"

PA08_KERNEL(CMYK22_100100, HalftoneCMYK);
PA08_KERNEL(CMYK22_100075, HalftoneCMYK);
PA08_KERNEL(CMYK22_100050, HalftoneCMYK);
PA08_KERNEL(CMYK22_050100_Mixed, HalftoneCMYK);

PA08_SPLIT_KERNEL(CMYK22_100050_Azurline_4, HalftoneCMYK_Azurline_4);
PA08_SPLIT_KERNEL(CMYK22_100075_Mixed_Azurline_4, HalftoneCMYK_Azurline_4);
PA08_SPLIT_KERNEL(CMYK22_050025_Azurline_8, HalftoneCMYK_Azurline_8);
// Colour two positions per column, black one, not split.
PA08_SPLIT_KERNEL(CMYK22_050100_Mixed_Azurline_4, HalftoneCMYK_Azurline_4);
// One decision per column and plane; a colour dot lands on the column's
// left position on lines running left to right, on its right one otherwise.
PA08_SPLIT_KERNEL(CMYK22_050100_Mixed_Azurline_2, HalftoneCMYK_Azurline_2);
PA08_SPLIT_KERNEL(CMYK22_100100_Mixed_Azurline_2, HalftoneCMYK_Azurline_2);

PA08_KERNEL(CMYKcm22_100050, HalftoneCMYKcm);
PA08_KERNEL(CMYKcm22_050050, HalftoneCMYKcm);
PA08_KERNEL(CMYKcm22_100050Coupled, HalftoneCMYKcm);
// Its K plane stays empty whatever the contone holds.
PA08_KERNEL(CMYKcm22_025012Coupled, HalftoneCMYKcm);

PA08_SPLIT_KERNEL(CMYKcm22_100050_Azurline_4, HalftoneCMYKcm_Azurline_4);
PA08_SPLIT_KERNEL(CMYKcm22_050050_Azurline_4, HalftoneCMYKcm_Azurline_4);
// Like CMYK22_050100_Mixed_Azurline_2 in every plane, at scale 2.
PA08_SPLIT_KERNEL(CMYKcm22_050050_Azurline_2, HalftoneCMYKcm_Azurline_2);
PA08_SPLIT_KERNEL(CMYKcm22_050025_Azurline_8_4x2, HalftoneCMYKcm_Azurline_8);
PA08_SPLIT_KERNEL(CMYKcm22_050025_Azurline_8_2x4, HalftoneCMYKcm_Azurline_8);
PA08_SPLIT_KERNEL(CMYcm22_050025_Azurline_8_2x4, HalftoneCMYKcm_Azurline_8);

