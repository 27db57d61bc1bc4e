// Checked reading of the member part of a recorded queue item. A recording
// is outside input: a block is accepted only when its armour line carries
// every byte its length field announced, and nothing is allocated before
// that is known.
#pragma once

#include <diz/dizenums.h>
#include <zyta/sobject.h>

#include <cstdint>

namespace dizq {

// Writes the "Member Variables" line.
DIZ_EXPORT int WriteMemberHeader(ZYTA::SWrite* writer);
// Reads and ignores the "Member Variables" line; 0 when there is none.
DIZ_EXPORT int ReadMemberHeader(ZYTA::SRead* reader);
// Reads the next block line holding `count` bytes into a new buffer
// (malloc'ed, caller frees). Count 0 consumes the line and yields null.
// 0 when the line is missing, has no '=', or its armour is too short.
DIZ_EXPORT int ReadBlock(ZYTA::SRead* reader, uint32_t count, unsigned char** out);

}  // namespace dizq
