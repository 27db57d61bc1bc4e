/*
 * Builds request frames and decodes replies by byte offset. A request constructor passes a
 * builder's frame and the highest offset it will write to NPACommand, which keeps or drops the
 * frame, and then the setters fill it. Reply views go through the other constructor and read with
 * the same offsets. Both directions rely on put and at, which check each offset against the frame
 * size.
 */
#include "commands.h"

#include "devcomm/devproto.h"

NPACommand::NPACommand(unsigned char* built, unsigned int lastOffsetWritten) : NPACommandwithTriplets() {
  setFrame(built, true);
  // Offset 5 is the minimum, so a frame under 6 bytes is dropped even when the command passes 0.
  // With 11, the frame needs at least 12 bytes.
  const unsigned int need = lastOffsetWritten > 5 ? lastOffsetWritten : 5;
  if (built && !holds(need)) {
    npalib_free(built);
    setFrame(nullptr, false);
  }
}

NPACommand::NPACommand(const NPA* reply) : NPACommandwithTriplets() {
  // The size comes from the reply, and false marks the frame as not owned.
  if (reply && reply->getNPAFrame()) setFrame(reply->getNPAFrame(), reply->getFrameSize(), false);
}

NPACommand::~NPACommand() = default;

void NPACommand::put(unsigned int off, int value) {
  if (holds(off)) mFrame[off] = static_cast<unsigned char>(value);
}

// A missing byte reads as 0, exactly like a real zero; where the two must differ, check holds
// first.
unsigned char NPACommand::at(unsigned int off) const { return holds(off) ? mFrame[off] : 0; }

NPADataLoopBack::NPADataLoopBack() : NPACommand(npalib_createDataLoopBack(), 0) {}

NPAPowerOn::NPAPowerOn(unsigned char onOff) : NPACommand(npalib_createPowerOn(), 7) { setPowerOnOffBit(onOff); }

NPAStartJob::NPAStartJob() : NPACommand(npalib_createStartJob(), 0) {}

// Bytes 01 2C give 300, and FF FE give -2.
short NPAStartJob::getJobID() const { return static_cast<short>((at(7) << 8) | at(8)); }

NPASetupJobParameters::NPASetupJobParameters(int stage, int paperSize, unsigned char tray, int duplex)
    : NPACommand(npalib_createSetupJobParameters(), 11) {
  setStageRequested(stage);
  setPaperSize(paperSize);
  setTrayRequested(tray);
  setDuplexStatus(duplex);
}

int NPASetupJobParameters::getSetupJobParametersResult() const {
  // The comparison is with the characters, so a binary 0, or a byte the frame lacks, counts as
  // failure and gives 1.
  const unsigned char r = at(8);
  return (r == '0' || r == '2') ? 0 : 1;
}

NPAEndJob::NPAEndJob(short jobId) : NPACommand(npalib_createEndJob(), 8) { setJobID(jobId); }

void NPAEndJob::setJobID(short id) {
  put(7, 0);
  put(8, id);
}

NPAExtendedLock::NPAExtendedLock(unsigned char lockCode, unsigned char jobType, unsigned char colorPlanes,
                                 unsigned char width1, unsigned char width2, unsigned char quality,
                                 unsigned char mediaType, unsigned char tray, unsigned char paperSize)
    : NPACommand(npalib_createExtendedLock(), 15) {
  setExtendedLockCode(lockCode);
  setJobType(jobType);
  setColorPlane(colorPlanes);
  setMaxPrintWidth1(width1);
  setMaxPrintWidth2(width2);
  setPrintQuality(quality);
  setMediaType(mediaType);
  setPaperTray(tray);
  setPaperSize(paperSize);
}

int NPAExtendedLock::getExtendedLockResult() const {
  switch (at(8)) {
    case 0x00:
      return 0;
    case 0x01:
      return 3;
    default:
      return 2;
  }
}

NPALockUnlock::NPALockUnlock(unsigned char bit) : NPACommand(npalib_createLockUnlock(), 7) { setLockUnlockBit(bit); }

NPARegisterUnregister::NPARegisterUnregister(unsigned char alertCode)
    : NPACommand(npalib_createRegisterForAlerts(), 8) {
  setAlertCode(alertCode);
}

// Passing 0 keeps a frame too short for the job number; setJobID then leaves it untouched instead
// of writing half the number.
NPAQueryJobsCompleted::NPAQueryJobsCompleted(short jobId) : NPACommand(npalib_createQueryJobsCompleted(), 0) {
  setJobID(jobId);
}

void NPAQueryJobsCompleted::setJobID(short id) {
  if (!holds(9)) return;
  put(8, 0);
  put(9, id);
}

short NPAQueryJobsCompleted::getJobID() const { return static_cast<short>((at(8) << 8) | at(9)); }

bool NPAQueryJobsCompleted::isStatePrinting() const {
  // Testing the length first means the flag and command accessors are not reached for a command
  // without a frame.
  return holds(8) && getFlag() == 0x50 && getCommand() == 0x05 && getSubCommand() == 0x02 && at(6) == 0 &&
         at(7) == 0 && at(8) == 0x01;
}
