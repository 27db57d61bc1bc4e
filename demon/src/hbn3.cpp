/*
 * Recognises HBN3 messages by length, direction and type, and builds the buffers sent or passed on
 * in response. The checks return 0 for yes and 1 for no; the builders return 0 on success, hand
 * ownership to the caller and set the length only then.
 */
#include "demon/hbn3.h"

#include <cstring>
#include <new>

#include "devcomm/hbn3.h"

namespace demon {

namespace {

// The length test must stay ahead of the indexing, because it is what keeps the two reads inside
// the buffer.
bool Message(const unsigned char* bytes, int length, int minimum, int direction, int type) {
  return bytes && length >= minimum && bytes[HBN3_MSG_DIRECTION] == direction && bytes[HBN3_MSG_TYPE] == type;
}

}  // namespace

int HBN3::CheckHeader(const unsigned char* bytes, int length) const {
  return length > 0 && hbn3IsHeader(bytes, static_cast<std::size_t>(length)) ? 0 : 1;
}

int HBN3::getTickleData(std::unique_ptr<unsigned char[]>& out, int& length) {
  log_debug("get tick data");
  out.reset(new (std::nothrow) unsigned char[HBN3_HEADER_SIZE]);
  if (!out) return 1;
  std::memcpy(out.get(), HBN3_TICKLE_SCAN, HBN3_HEADER_SIZE);
  length = HBN3_HEADER_SIZE;
  return 0;
}

int HBN3::isHidEventRequest(const unsigned char* bytes, int length) const {
  return Message(bytes, length, 32, HBN3_FROM_DEVICE, HBN3_TYPE_DEVICE_REQUEST) ? 0 : 1;
}

int HBN3::isAddRemoveReply(const unsigned char* bytes, int length) const {
  return Message(bytes, length, 27, HBN3_REPLY, HBN3_TYPE_ADD_REMOVE) ? 0 : 1;
}

// One zero among the four data bytes is enough for success: 01 00 05 07 returns 0, while 01 02 05
// 07 returns 1.
int HBN3::isAddSuccess(const unsigned char* bytes, int length) const {
  if (!Message(bytes, length, 28, HBN3_REPLY, HBN3_TYPE_ADD_REMOVE)) return 1;
  for (int i = HBN3_MSG_DATA; i < HBN3_MSG_DATA + 4; ++i) {
    if (bytes[i] == 0) return 0;
  }
  return 1;
}

// The reply is the start of the request with its direction turned round and its data length
// zeroed; bytes beyond the reply size are dropped. message must not point into the buffer reply
// already owns, which is freed before the copy.
int HBN3::getReportReply(std::unique_ptr<unsigned char[]>& reply, int& replyLength, const unsigned char* message,
                         int length) {
  if (!message || length < HBN3_REPORT_REPLY_SIZE) return 1;
  reply.reset(new (std::nothrow) unsigned char[HBN3_REPORT_REPLY_SIZE]);
  if (!reply) return 1;
  std::memcpy(reply.get(), message, HBN3_REPORT_REPLY_SIZE);
  reply[HBN3_MSG_DIRECTION] = HBN3_REPLY;
  std::memset(reply.get() + HBN3_MSG_DATA_LENGTH, 0, 4);
  replyLength = HBN3_REPORT_REPLY_SIZE;
  return 0;
}

// Strips the first four bytes, so a 12-byte message gives an 8-byte record. At least one byte must
// remain; 1 means bad input and 2 means no memory.
int HBN3::getReportData(std::unique_ptr<unsigned char[]>& record, int& recordLength, const unsigned char* message,
                        int length) {
  if (!message || length < 5) return 1;
  const int size = length - 4;
  log_debug("sizinng is now %d %d", size, length);
  record.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(size)]);
  if (!record) return 2;
  std::memcpy(record.get(), message + 4, static_cast<std::size_t>(size));
  recordLength = size;
  return 0;
}

}  // namespace demon
