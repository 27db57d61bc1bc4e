// Decoding of the adapter's replies: the raw bytes one read gathered, which
// are outside bytes and read only through cvn::ByteReader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace airsetup {

// Byte 3 of the reply (the outer frame's flag) says the adapter found errors
// in the request. Replies shorter than 4 bytes never do.
bool isErrorReply(const unsigned char* reply, size_t n);

// The reply's last byte; false for an empty reply.
bool lastByte(const unsigned char* reply, size_t n, uint8_t& out);

// The network name: the text after the echoed request and its 2-byte length
// (offset requestSize + 2) up to the first zero byte or the end. False when
// the reply is not longer than that offset.
bool networkNameFromReply(const unsigned char* reply, size_t n, size_t requestSize, std::string& name);

// The address in the last four bytes as "a.b.c.d"; false for fewer than four
// bytes or four zeros.
bool addressFromReply(const unsigned char* reply, size_t n, std::string& text);

}  // namespace airsetup
