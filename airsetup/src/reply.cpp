/*
 * Picks an error flag, a last byte, a network name or an address out of one raw reply. The
 * functions keep no state and answer false when the reply is too short for what they look for.
 */
#include "airsetup/reply.h"

#include <cvn/bytereader.h>

#include "devcomm/npa.h"

namespace airsetup {

namespace {
const size_t kFlagOffset = 3;
const size_t kAddressBytes = 4;
}  // namespace

bool isErrorReply(const unsigned char* reply, size_t n) {
  cvn::ByteReader in(reply, n);
  uint8_t flag = 0;
  return in.peek_u8(kFlagOffset, flag) && flag == NPA_FLAG_ERRORS;
}

bool lastByte(const unsigned char* reply, size_t n, uint8_t& out) {
  cvn::ByteReader in(reply, n);
  return n > 0 && in.peek_u8(n - 1, out);
}

// With a request of 20 bytes and a reply of 25, the name starts at offset 22 and has at most 3
// characters. Testing requestSize > n first keeps the unsigned subtraction from wrapping.
bool networkNameFromReply(const unsigned char* reply, size_t n, size_t requestSize, std::string& name) {
  cvn::ByteReader in(reply, n);
  // The echoed request and the 2-byte length come first.
  if (requestSize > n || n - requestSize <= 2 || !in.seek(requestSize + 2)) return false;
  name.clear();
  uint8_t c = 0;
  while (in.u8(c) && c != 0) name.push_back(static_cast<char>(c));
  return true;
}

bool addressFromReply(const unsigned char* reply, size_t n, std::string& text) {
  cvn::ByteReader in(reply, n);
  uint8_t a[kAddressBytes] = {};
  if (n < kAddressBytes || !in.seek(n - kAddressBytes) || !in.bytes(a, kAddressBytes)) return false;
  if ((a[0] | a[1] | a[2] | a[3]) == 0) return false;
  text = std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
  return true;
}

}  // namespace airsetup
