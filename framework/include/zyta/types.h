// Fixed-width types of the framework. The "b1", "b2", "b4" marks in member
// names (m_b2PropertyCount, m_b4Width) name these widths; "sb4" is signed.
#pragma once

#include <cstdint>

namespace ZYTA {

typedef uint8_t ByteType;
typedef uint16_t Byte2Type;
typedef uint32_t Byte4Type;
typedef int32_t SByte4Type;

class FRAMEWORK;
class PROPERTIES;
class EObject;
class EPipeline;
class PAD;
class SINKPAD;
class SOURCEPAD;
class QObject;
class SWrite;
class SRead;
class Factory;
class PLUGIN;
class FWPLUGIN;

}  // namespace ZYTA

#if defined(__GNUC__)
#define ZYTA_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define ZYTA_PRINTF(fmt, first)
#endif
