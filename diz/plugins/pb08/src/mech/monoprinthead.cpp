/*
 * Delegates colour delay queries to CopyColorDelays, passing stored offsets, count and the
 * caller's array.
 */
#include <mech/monoprinthead.h>

#include "colordelays.h"

MonoPrinthead::MonoPrinthead() { m_bHeadData = 33; }

MonoPrinthead::~MonoPrinthead() {}

void MonoPrinthead::GetColorDelays(int* delays) { CopyColorDelays(m_asb4ColorOffset, m_b2ColorsOnHead, delays); }
