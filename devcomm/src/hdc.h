// The device object: implements HDCIF over the IO adapter the loading
// program supplies. Every NPA command runs one request/reply cycle (or, for
// the lock, a loop of them) on the calling thread; the reader thread
// delivers the replies.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "devcomm/deviceproperties.h"
#include "devcomm/hdcif.h"
#include "devcomm/ioadapter.h"

class EventManager;
class NPA;
class NPACommand;
class NPAIOReader;
class NPAPrintData;
class PrintDataAnswers;
class Response;

class HDC : public HDCIF {
 public:
  // The adapter is borrowed and must outlive the object. No IO happens.
  explicit HDC(IOAdapterIF* adapter);
  ~HDC() override;
  HDC(const HDC&) = delete;
  HDC& operator=(const HDC&) = delete;

  void attachEventListener(EventListener* listener) override;
  HDCResult open() override;
  HDCResult openHBN3() override;
  HDCResult cancelJob() override;
  HDCResult close() override;
  HDCResult closeHBN3() override;
  HDCResult powerSaveOn() override;
  HDCResult powerOn() override;
  HDCResult powerOff() override;
  HDCResult dataLoopBack() override;
  HDCResult lock(unsigned char jobType, unsigned char colorPlanes, unsigned char maxWidth1, unsigned char maxWidth2,
                 unsigned char quality, unsigned char mediaType, unsigned char paperTray,
                 unsigned char paperSize) override;
  HDCResult unLock() override;
  HDCResult startJob(short& jobId) override;
  HDCResult endJob(short jobId) override;
  HDCResult registerForAlerts() override;
  HDCResult unRegisterForAlerts() override;
  HDCResult getDeviceProperties(DevicePropertiesIF* properties) override;
  HDCResult getSerialNumber(std::string& serial) override;
  HDCResult setupJobParameters(int stage, int paperSize, int tray, int duplex) override;
  HDCResult sendPrintData(unsigned char* data, int length) override;
  HDCResult queryJobsCompleted(short jobId) override;
  HDCResult queryPaperStatus(unsigned char& status, short tray) override;
  HDCResult sendRawData(unsigned char* data, int length) override;
  HDCResult getFWVersion(std::string& version) override;
  HDCResult addRemoveHostName(unsigned char* hostName, int hostNameSize, unsigned char* pin, std::string ipmac,
                              int flag) override;
  HDCResult setPageCount(int pageCount, int firstPageNum) override;
  HDCResult alignmentJob() override;
  HDCResult cleanNozzleJob() override;
  HDCResult deepClean() override;
  HDCResult fwTestPage() override;
  HDCResult clearPaperOut() override;
  void abortWaits() override;
  bool aborted() const { return mAborted.load(); }

  // Sends a file's bytes to the device unwrapped: 0 when all went, else 1.
  int sendRawFile(const char* path);
  // Maintenance and other escape data as print-data packets.
  HDCResult sendESCData(unsigned char* data, int length, bool pad);
  // Writes the packets of `printData` and waits for each acknowledgement;
  // the sequence advances with every packet the printer took.
  HDCResult send(NPAPrintData* printData);
  // Asks which character sets the printer supports. On success with an
  // answer, `data` is a malloc'd buffer of kCharacterSupportMax bytes (the
  // caller frees it) holding `length` answer bytes; otherwise null and 0.
  HDCResult characterSupportGet(unsigned char*& data, int& length);
  // Raises the event of code[0] (category) and code[1] (code) to the
  // listeners on the calling thread; 1 when the code is fatal.
  int processErrorCode(unsigned char* code);
  // Fetches the colour-correction data of cartridge 1 or 2 into properties.
  HDCResult getCocoData(int cart, DevicePropertiesIF* properties);

  // Nominal milliseconds sendRawData keeps retrying a channel that answers
  // "would block" without taking a byte.
  enum : unsigned { kRawWriteDeadlineMillis = 30000, kRawWriteAgainPauseMillis = 10 };
  // Lock requests in a row without any answer before lock gives up; the
  // pause before asking a printer that is not free again; how long lock
  // keeps asking it (nominal seconds) before it answers HDC_BUSY.
  enum : int { kLockMaxUnanswered = 8, kLockRetryPauseMillis = 500, kLockNotFreeSeconds = 30 * 60 };
  // Print data: reply time-out, resends of an unanswered packet (pauses of
  // 100, 200, 300, 400 ms nominal before them), failed writes per call.
  enum : int { kSendTimeoutSeconds = 4, kMaxResends = 4, kResendPauseMillis = 100, kMaxFailedWrites = 25 };
  // Packet writes whose answer may still come, at most; the longest any of
  // them is waited for (nominal milliseconds).
  enum : int { kMaxUnanswered = 64, kAnswerWindowMaxMillis = 60000 };
  // Cancel: empty blocks of this size, at most this many.
  enum : int { kCancelBlockSize = 4096, kMaxCancelBlocks = 1024 };
  enum : int { kCharacterSupportTimeoutSeconds = 20, kCharacterSupportMax = 8300 };

 protected:
  // How the replies of one command are told apart.
  enum class Match { Equals, DeepEquals };
  enum class Outcome { Matched, Busy, Error, TimedOut };
  struct Cycle {
    const char* name;            // operation name in the exit line
    unsigned int timeoutSeconds;
    Match match;
    bool busyTest;               // a busy reply ends the cycle with HDC_BUSY
    HDCResult onWriteFailure;
    HDCResult onTimeout;
    const char* writeFailureLine;  // null: no line
    const char* timeoutLine;       // null: no line
    const char* ignoreLine;        // for frames that match nothing
    bool reportCommError;          // write failure and time-out raise 0x95/0x01
    const char* busyLine = nullptr;     // null: the common busy line
    const char* writtenLine = nullptr;  // after the write; null: no line
    const char* frameLine = nullptr;    // for every frame taken; null: no line
  };
  // Reads the matching reply; its result is the operation's, or
  // kKeepWaiting: the reply is no answer after all and the wait goes on.
  using OnMatch = std::function<HDCResult(const NPA& reply)>;
  static constexpr HDCResult kKeepWaiting = static_cast<HDCResult>(-1);

  // One request/reply cycle; takes `cmd` (may be null) and deletes it.
  HDCResult exchange(NPACommand* cmd, const Cycle& cycle, const OnMatch& onMatch);
  // Writes the whole request frame.
  bool writeRequest(NPACommand& cmd);
  // Waits for the next reply that decides the cycle; a matched reply is
  // handed out with its reference.
  Outcome awaitReply(NPACommand& cmd, const Cycle& cycle, NPA*& reply);
  void finish(NPACommand* cmd);
  HDCResult exitWith(const char* name, HDCResult result);
  HDCResult runMaintenance(const char* name, unsigned char* (*builder)(int*));
  // send, leaving the receiver registered and its queue as it is when
  // `keepReceiver` (a reply may follow the last acknowledgement).
  HDCResult sendPackets(NPAPrintData& printData, bool keepReceiver);
  // The built packet through the adapter; false for a failed or short write.
  bool writePacket(NPAPrintData& printData);
  // One packet, built with `sequence`: written, resent while unanswered;
  // `taken` tells whether the printer acknowledged it (also when a failed
  // write on the way makes the result HDC_FAILED).
  HDCResult sendPacket(NPAPrintData& printData, int sequence, int& failedWrites, bool& taken);
  enum class Answer { Acknowledged, Requery, Cancelled, TimedOut, Aborted };
  // Waits for the answer to packet `sequence`; answers to other packets are
  // dropped.
  Answer awaitAnswer(int sequence);
  // Takes the answers still owed for packets before `sequence` (or drops
  // them once they are overdue); false when the printer cancelled the job.
  bool settleEarlierAnswers(int sequence);
  // The packet a print-data answer belongs to: by the number it carries,
  // else the oldest write still unanswered; -1 for none.
  int attributeAnswer(const NPA& answer);
  void noteWrite(int sequence);
  // Nominal milliseconds after its write an answer may still come.
  unsigned long long answerWindowMillis() const;

  // Registers `receiver` with the reader; its waits end soon once the
  // job is being aborted.
  void track(Response* receiver);
  // Waits `ms` nominal milliseconds; false, at once, when aborted.
  bool pauseUnlessAborted(unsigned ms);
  // Sends one caller buffer as print data.
  HDCResult sendBuffer(const char* name, unsigned char* data, int length, bool pad);

  // ---- error checks over fresh device properties ----
  // Category and code; category 0 is no error.
  using ErrorRecord = std::array<unsigned char, 2>;

  // True when an error record was fatal; the records after it raise nothing.
  bool checkForErrors(DevicePropertiesIF* properties);
  void checkForPrinterCommunicationErrors(DevicePropertiesIF* properties);
  void checkForPrinterAlertStatusErrors(DevicePropertiesIF* properties);
  void checkForPrinterStatusErrors(DevicePropertiesIF* properties);
  void checkForPrintheadErrors(DevicePropertiesIF* properties);
  void setupCartridgeInfo(DevicePropertiesIF* properties);
  void checkForCartridgeErrors(DevicePropertiesIF* properties);
  void checkForInkErrors();
  ErrorRecord checkMonoCartridgeError(unsigned int status, DevicePropertiesIF* properties);
  ErrorRecord checkTricolorCartridgeError(unsigned int status, DevicePropertiesIF* properties);
  ErrorRecord checkCyanCartridgeError(unsigned int status, DevicePropertiesIF* properties);
  ErrorRecord checkMagentaCartridgeError(unsigned int status, DevicePropertiesIF* properties);
  ErrorRecord checkYellowCartridgeError(unsigned int status, DevicePropertiesIF* properties);
  void checkMonoInkError();
  void checkTricolorInkError();
  void checkCyanInkError();
  void checkMagentaInkError();
  void checkYellowInkError();
  void checkPhotoInkError();
  // The kept cartridge object and position of each kind, in table order.
  CartPropertiesIF** cartOf(int kind);
  int* positionOf(int kind);
  void keepCart(int kind, DevicePropertiesIF* properties, int slot);
  void releaseKeptCarts();
  ErrorRecord cartridgeError(int kind, unsigned int status, DevicePropertiesIF* properties);
  void inkError(int kind);
  // Handles a matching query-all reply: store, then check between the
  // start and end records.
  HDCResult storeAndCheck(const NPA& reply, DevicePropertiesIF* properties);

  IOAdapterIF* mAdapter;
  NPAIOReader* mReader;  // owned
  int mSequence;
  EventManager* mEventManager;  // owned
  // Owned cartridge objects, set by the cartridge set-up.
  CartPropertiesIF* mMonoCart;
  CartPropertiesIF* mTricolorCart;
  CartPropertiesIF* mCyanCart;
  CartPropertiesIF* mMagentaCart;
  CartPropertiesIF* mYellowCart;
  CartPropertiesIF* mPhotoCart;
  int mMonoPosition;
  int mTricolorPosition;
  int mCyanPosition;
  int mMagentaPosition;
  int mYellowPosition;
  int mPhotoPosition;
  int mColorCartType;
  bool mIsNetwork;
  int mSkipCartridgeChecks;
  // Error codes the error checks collected: category and code.
  std::vector<ErrorRecord> mErrorList;

  // Set by abortWaits: loops stop, waits end soon.
  std::atomic<bool> mAborted{false};
  std::mutex mAbortMutex;
  std::condition_variable mAbortCv;

  // Print data. One sender at a time (the spool thread, or the job thread
  // cancelling); the rest is guarded by mSendMutex.
  std::mutex mSendMutex;
  PrintDataAnswers* mAnswers;  // owned; registered for the object's life
  struct Write {
    int sequence;
    unsigned long long at;  // nowMillis of the write
  };
  // Packet writes not yet answered, oldest first.
  std::deque<Write> mUnanswered;
  // How long the last answer took after its write (real milliseconds).
  unsigned long long mAnswerDelay = 0;
  // The printer numbers its answers: a late answer cannot be mistaken.
  bool mAnswersNumbered = false;
  // How long lock keeps asking a printer that is not free (nominal seconds).
  unsigned mLockNotFreeSeconds = kLockNotFreeSeconds;
};
