// Command objects: each NPA request of the device object is one object that
// is both the request frame (NPA, first base) and the reply queue of its
// exchange (Response). The request constructor takes the frame of the
// request library's builder, owned, and writes the parameters into it; the
// view constructor reads a reply's frame without owning it. A view is
// destroyed before the reply it looks at.
//
// Every command can read the triplets of its reply (NPACommandwithTriplets);
// only the property queries use that.
//
// A builder that returns no frame, or one too short for the offsets this
// library writes, leaves the command without frame (isNPASupported false):
// it is never patched or written.
#pragma once

#include "devcomm/npa.h"
#include "response.h"

class NPACommand : public NPACommandwithTriplets, public Response {
 public:
  // Owns `built` (released with npalib_free). `lastOffsetWritten` is the
  // highest offset the command writes; every request must at least hold
  // its command and sub-command.
  NPACommand(unsigned char* built, unsigned int lastOffsetWritten);
  // A view on `reply` (null: no frame).
  explicit NPACommand(const NPA* reply);
  ~NPACommand() override;

  // Does the frame hold offset `off`?
  bool holds(unsigned int off) const { return off < getFrameSize(); }

 protected:
  // Writes the low 8 bits of `value` at `off`, only inside the frame.
  void put(unsigned int off, int value);
  unsigned char at(unsigned int off) const;
};

class NPADataLoopBack : public NPACommand {
 public:
  NPADataLoopBack();
  explicit NPADataLoopBack(const NPA* reply) : NPACommand(reply) {}
};

class NPAPowerOn : public NPACommand {
 public:
  // 1 switches on, 2 off.
  explicit NPAPowerOn(unsigned char onOff);
  explicit NPAPowerOn(const NPA* reply) : NPACommand(reply) {}
  void setPowerOnOffBit(unsigned char v) { put(7, v); }
};

class NPAStartJob : public NPACommand {
 public:
  NPAStartJob();
  explicit NPAStartJob(const NPA* reply) : NPACommand(reply) {}
  // Bytes 7 (high) and 8 (low) as a signed 16-bit value; needs 9 bytes.
  short getJobID() const;
};

class NPASetupJobParameters : public NPACommand {
 public:
  NPASetupJobParameters(int stage, int paperSize, unsigned char tray, int duplex);
  explicit NPASetupJobParameters(const NPA* reply) : NPACommand(reply) {}
  void setStageRequested(int v) { put(8, v); }
  void setPaperSize(int v) { put(9, v); }
  void setTrayRequested(unsigned char v) { put(10, v); }
  void setDuplexStatus(int v) { put(11, v); }
  // 0 when byte 8 is "0" or "2", else 1; needs 9 bytes.
  int getSetupJobParametersResult() const;
};

class NPAEndJob : public NPACommand {
 public:
  explicit NPAEndJob(short jobId);
  explicit NPAEndJob(const NPA* reply) : NPACommand(reply) {}
  // Only the low byte travels: offset 7 is always 0.
  void setJobID(short id);
};

class NPAExtendedLock : public NPACommand {
 public:
  NPAExtendedLock(unsigned char lockCode, unsigned char jobType, unsigned char colorPlanes, unsigned char width1,
                  unsigned char width2, unsigned char quality, unsigned char mediaType, unsigned char tray,
                  unsigned char paperSize);
  explicit NPAExtendedLock(const NPA* reply) : NPACommand(reply) {}
  void setExtendedLockCode(unsigned char v) { put(7, v); }
  void setJobType(unsigned char v) { put(8, v); }
  void setColorPlane(unsigned char v) { put(9, v); }
  void setMaxPrintWidth1(unsigned char v) { put(10, v); }
  void setMaxPrintWidth2(unsigned char v) { put(11, v); }
  void setPrintQuality(unsigned char v) { put(12, v); }
  void setMediaType(unsigned char v) { put(13, v); }
  void setPaperTray(unsigned char v) { put(14, v); }
  void setPaperSize(unsigned char v) { put(15, v); }
  // Byte 8: 0x00 → 0, 0x01 → 3 (not free yet), other → 2; needs 9 bytes.
  int getExtendedLockResult() const;
};

class NPALockUnlock : public NPACommand {
 public:
  explicit NPALockUnlock(unsigned char bit);
  explicit NPALockUnlock(const NPA* reply) : NPACommand(reply) {}
  void setLockUnlockBit(unsigned char v) { put(7, v); }
};

class NPARegisterUnregister : public NPACommand {
 public:
  // 0x10 registers, 0x00 unregisters.
  explicit NPARegisterUnregister(unsigned char alertCode);
  explicit NPARegisterUnregister(const NPA* reply) : NPACommand(reply) {}
  void setAlertCode(unsigned char v) { put(8, v); }
};

class NPAQueryJobsCompleted : public NPACommand {
 public:
  explicit NPAQueryJobsCompleted(short jobId);
  explicit NPAQueryJobsCompleted(const NPA* reply) : NPACommand(reply) {}
  // Written only when the frame holds offsets 8 and 9.
  void setJobID(short id);
  short getJobID() const;
  // Flag 0x50, command 0x05, sub-command 0x02, bytes 6-7 zero, byte 8 one.
  bool isStatePrinting() const;
};
