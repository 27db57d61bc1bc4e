// A whole job for the print engine's tests, benchmark and jobharness: a job
// record with pages of raster lines, the queue's options, a dialog service
// stand-in, the scripted device and the recording engine library, and the
// trace of a run (phase steps, device calls, dialog calls, status lines).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/printengine.h"
#include "events/vuzclient.h"
#include "jobengine/jobsettings.h"
#include "jobengine/pagedata.h"
#include "jobengine/printingoptions.h"
#include "scripteddevice.h"

namespace jobrig {

struct PageSpec {
  int lines = 4;
  int zeroLineAt = 0;  // getLine answers 0 at this line (from 1); 0: never
};

// The raster of one page: line y holds bytes (x + y) & 0xFF.
class Page : public PageData {
 public:
  Page(const PageSpec& spec, int bytesPerLine) : mSpec(spec), mBytes(bytesPerLine) {}
  bool hasLine() override { return mNext < mSpec.lines; }
  int getLine(unsigned char* buffer) override;

 private:
  PageSpec mSpec;
  int mBytes;
  int mNext = 0;
};

class Job : public JobSettings {
 public:
  Job();
  const char* getPaperName() override { return JobSettings::getPaperName(); }
  bool hasPage() override { return mNextPage < mPages.size(); }
  PageData* getPage() override;

  std::vector<PageSpec> pages;  // set before start

 private:
  std::vector<PageSpec>& mPages = pages;
  size_t mNextPage = 0;
  std::unique_ptr<Page> mCurrent;
};

class Options : public PrintingOptions {
 public:
  const char* getPrintingOption(int id) override;
  bool isSupportedPrintingOption(int id) override { return choices.count(id) != 0; }
  bool isValidPrintingOptionChoice(int, const char*) override { return true; }
  std::string getAttributeValue(int id) override;
  PageInfo getPageInfo(const char* name) override;
  bool isPageNameValid(const char* name) override;

  std::map<int, std::string> choices;  // offered options and their choice ("" = none)
  std::map<int, std::string> attributes;
  std::map<std::string, PageInfo> pageSizes;
};

// What the dialog service saw, shared by the stand-in (which the event
// handler owns and deletes) and the test.
struct DialogLog {
  std::mutex mutex;
  std::vector<std::string> calls;
  unsigned nextTicket = 1;
  // Answer of "query": SHOWING, except CLOSED_CANCEL from the n-th query of
  // the progress ticket on (0: never).
  unsigned cancelFromQuery = 0;
  unsigned progressQueries = 0;
  unsigned progressTicket = 0;
  std::string message = "Printer out of paper";
  // Answers of "query" for error tickets (default SHOWING).
  std::map<unsigned, unsigned> ticketStatus;
};

class Dialogs : public VUZClient {
 public:
  explicit Dialogs(std::shared_ptr<DialogLog> log) : mLog(std::move(log)) {}
  unsigned show(unsigned type, const std::string& payload) override;
  unsigned update(unsigned ticket, const std::string& payload) override;
  unsigned showError(unsigned code, unsigned override_) override;
  unsigned showProgress(int pageCount, int percent, int wait) override;
  unsigned updateProgress(unsigned ticket, int pageCount, int percent, int wait) override;
  unsigned updateError(unsigned ticket, unsigned code, unsigned override_) override;
  unsigned dismiss(unsigned ticket) override;
  unsigned query(unsigned ticket) override;
  unsigned deleteTicket(unsigned ticket) override;
  const char* getSimpleMessage(unsigned code) override;

 private:
  void record(const std::string& call);
  std::shared_ptr<DialogLog> mLog;
  std::string mText;
};

// Engine pauses for tests: a millisecond where the engine waits seconds,
// short bounds.
EngineTimes fastTimes();

// A job through the engine over the scripted device and a host print
// engine library (the recorder), found as <root>/lib/lib<prefix>hpec.so.
class Rig {
 public:
  // `engineLibrary`: the recorder; linked into a scratch install root.
  explicit Rig(const std::string& engineLibrary);
  ~Rig();

  // Runs start(mode) on this thread; the engine is deleted afterwards.
  int run(int mode);

  Job job;
  Options options;
  scripted::Device device;
  scripted::DeviceProperties properties;
  std::shared_ptr<DialogLog> dialogs = std::make_shared<DialogLog>();
  EngineTimes times = fastTimes();
  bool useDialogs = true;
  // Device events raised when a phase is about to execute: phase name ->
  // event codes.
  std::multimap<std::string, unsigned> eventsAt;
  // Called with the engine once it exists (e.g. to terminate it from
  // another thread).
  std::function<void(PrintEngine&)> onEngine;
  // Called when start has returned, before the engine is deleted.
  std::function<void(PrintEngine&)> onEnded;

  // Results of the last run.
  std::vector<std::string> phaseTrace;
  std::vector<std::string> statusLines;
  std::string root;
};

}  // namespace jobrig
