/*
 * Carries one command as raw bytes, with copying and a recorded text form. m_pbCommand is the
 * pointer in use, but only m_pbOwned is freed, so a command can also point at memory this object
 * does not own. Copy and Deserialize set both to the same new block.
 */
#include <diz/qblockio.h>
#include <diz/qprintcommand.h>

#include <zyta/sobject.h>

#include <cstdlib>
#include <cstring>
#include <new>

QPrintCommand::QPrintCommand() : m_pbCommand(nullptr), m_b4CommandByteLength(0) {
  m_Properties.SetProperty("QObjectType", "QPrintCommand");
  SetType(QT_PRINT_COMMAND);
}

QPrintCommand::~QPrintCommand() { FreeOwned(); }

void QPrintCommand::FreeOwned() {
  std::free(m_pbOwned);
  m_pbOwned = nullptr;
}

int QPrintCommand::Copy(QPrintCommand* other) {
  if (!other) return 0;
  QObject::Copy(other);
  unsigned char* bytes = nullptr;
  uint32_t length = 0;
  if (other->m_pbCommand) {
    length = other->m_b4CommandByteLength;
    // At least one byte, so that an empty command stays a non-null one.
    bytes = static_cast<unsigned char*>(std::malloc(length ? length : 1));
    if (!bytes) {
      FreeOwned();
      m_pbCommand = nullptr;
      m_b4CommandByteLength = 0;
      return 0;
    }
    if (length) std::memcpy(bytes, other->m_pbCommand, length);
  }
  // Freed only after the bytes are copied, since other may be this very object and its command
  // this buffer.
  FreeOwned();
  m_pbOwned = bytes;
  m_pbCommand = bytes;
  m_b4CommandByteLength = length;
  return 1;
}

ZYTA::QObject* QPrintCommand::Duplicate() {
  QPrintCommand* copy = new (std::nothrow) QPrintCommand();
  if (copy && !copy->Copy(this)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

int QPrintCommand::Serialize(ZYTA::SWrite* writer) {
  if (!writer) return 0;
  // A length without a pointer is written as 0, because the reader sizes the block by this number.
  uint32_t length = m_pbCommand ? m_b4CommandByteLength : 0;
  int ok = QObject::Serialize(writer);
  ok &= dizq::WriteMemberHeader(writer);
  ok &= writer->Serialize("m_b4CommandByteLength", length);
  ok &= writer->SerializeBlock("m_pbCommand", m_pbCommand, length);
  return ok ? 1 : 0;
}

int QPrintCommand::Deserialize(ZYTA::SRead* reader) {
  if (!reader || !m_Properties.Deserialize(reader)) return 0;
  uint32_t length = 0;
  unsigned char* bytes = nullptr;
  if (!dizq::ReadMemberHeader(reader) || !reader->Deserialize(&length) || !dizq::ReadBlock(reader, length, &bytes))
    return 0;
  FreeOwned();
  m_pbOwned = bytes;
  m_pbCommand = bytes;
  // An empty block comes back as null with length 0, unlike Copy, which keeps an empty command
  // non-null.
  m_b4CommandByteLength = bytes ? length : 0;
  return 1;
}
