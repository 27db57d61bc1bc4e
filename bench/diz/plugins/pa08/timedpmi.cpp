// The pa08 command-generator plug-in for the page benchmark only: the real
// plug-in's factories, except that "TessikPMI" may come wrapped in a
// forwarder that counts and costs every call the swath builder makes
// (timedpmi.h says how). Never installed.
#include "timedpmi.h"

#include <diz/printmodeinfo.h>
#include <pcg/pcgfactory.h>
#include <tessik/hpepfactory.h>
#include <tessik/tessikpmi.h>
#include <zyta/factory.h>

#include <chrono>
#include <memory>
#include <new>

namespace {

// One instance serves each forwarder, the factory and the exported accessor. Until the benchmark
// stores something else, wrap is 0 and repeat is 1, so the plug-in hands out the real object.
timedpmi::Control control;

// Relaxed order is enough here: the counts are independent totals, and no other data is published
// through them.
void Count(timedpmi::Call call) { control.calls[call].fetch_add(1, std::memory_order_relaxed); }

// Times one call of the real object with the steady clock.
class Timed {
 public:
  // start_ is set before the body runs, so the cost of counting lies inside the measured span. The
  // call is counted on entry and its time added on exit, so a read in between sees a call without
  // its nanoseconds.
  Timed() : start_(std::chrono::steady_clock::now()) { Count(timedpmi::kOther); }
  // As a local of the forwarding method this runs after the return expression is evaluated, so the
  // whole real call is measured.
  ~Timed() {
    // The clock is read before the shared total is touched, which keeps the atomic add out of the
    // span. A steady clock does not run backwards, so the cast to unsigned below cannot wrap.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
    control.otherNs.fetch_add(static_cast<uint64_t>(ns.count()), std::memory_order_relaxed);
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Asks the real object `repeat` times; the last answer is handed on.
template <typename F>
auto Repeated(timedpmi::Call call, F&& ask) {
  // Counted once per call of the swath builder, however often the real object is then asked.
  Count(call);
  // With repeat at 3 the loop asks twice and drops the answers, and the return asks a third time.
  // At 1, and also at 0, the loop is skipped and the real object is asked exactly once. The value
  // is read once per call, so a change made meanwhile applies from the next call.
  for (unsigned n = control.repeat.load(std::memory_order_relaxed); n > 1; --n) ask();
  return ask();
}

// Owns the real print mode and forwards every operation to it.
class TimedPrintModeInfo : public PrintModeInfo {
 public:
  // Takes ownership of `real`, which must not be null, since no forwarding method checks it. Calls
  // the real object makes on itself do not come back through the forwarder, so they are neither
  // counted nor repeated separately.
  explicit TimedPrintModeInfo(PrintModeInfo* real) : real_(real) {}

  // The timer has to be a named local declared first: an unnamed temporary would end before the
  // forwarded call and measure nothing. The same holds for each one-line forwarder below.
  void StartDocument(Movement* m) override { Timed t; real_->StartDocument(m); }
  void GetJobInfo(JobInfo* info) override { Timed t; real_->GetJobInfo(info); }
  void GetPrinterInfo(PrinterInfo* info) override { Timed t; real_->GetPrinterInfo(info); }
  void SetVerticalAdjust(unsigned short a) override { Timed t; real_->SetVerticalAdjust(a); }
  void SetPrinterFamily(tagPrinterFamily f) override { Timed t; real_->SetPrinterFamily(f); }
  tagPrinterFamily GetPrinterFamily() override { Timed t; return real_->GetPrinterFamily(); }
  void SetPrinterSubFamily(tagPrinterSubFamily f) override { Timed t; real_->SetPrinterSubFamily(f); }
  tagPrinterSubFamily GetPrinterSubFamily() override { Timed t; return real_->GetPrinterSubFamily(); }
  uint32_t CalculateSwathStart(Printhead* h, unsigned char c) override { Timed t; return real_->CalculateSwathStart(h, c); }
  uint8_t GetShingleMode(unsigned char s, unsigned char b, unsigned int v) override {
    Timed t;
    return real_->GetShingleMode(s, b, v);
  }
  uint8_t GetSecondShingleMode(unsigned char s, unsigned char b, unsigned int v) override {
    Timed t;
    return real_->GetSecondShingleMode(s, b, v);
  }
  // The real object's pointer is handed on as it is; no copy is made here.
  unsigned char* GetSegmentOrderArray(unsigned char s) override { Timed t; return real_->GetSegmentOrderArray(s); }
  uint16_t GetSegmentOrderSize(unsigned char s) override { Timed t; return real_->GetSegmentOrderSize(s); }
  uint32_t TestPrintDirection(tagDIZCartridgeLocationType s, unsigned int k) override {
    Timed t;
    return real_->TestPrintDirection(s, k);
  }
  uint32_t GetPrintDirection(tagDIZCartridgeLocationType s, unsigned int k) override {
    Timed t;
    return real_->GetPrintDirection(s, k);
  }
  uint32_t GetShingleRange() override { Timed t; return real_->GetShingleRange(); }
  uint32_t GetSwathTypeToBuild() override { Timed t; return real_->GetSwathTypeToBuild(); }
  void SetSkewAdjust(tagDIZCartridgeLocationType s, unsigned short k) override { Timed t; real_->SetSkewAdjust(s, k); }
  void GetSkewPattern(tagDIZCartridgeLocationType s, unsigned char* p) override { Timed t; real_->GetSkewPattern(s, p); }
  void SetOnePassPrinting(unsigned int o) override { Timed t; real_->SetOnePassPrinting(o); }
  uint32_t GetOnePassPrinting() override { Timed t; return real_->GetOnePassPrinting(); }
  uint32_t OneHeadPrinting(tagDIZCartridgeLocationType s) override { Timed t; return real_->OneHeadPrinting(s); }
  uint32_t SetMode(tagBinaryDescriptorInfo d, unsigned short* rowBytes, unsigned short verticalAdjust,
                   unsigned int bottom, unsigned int e2e, tagDIZCompressionType compression, unsigned int dualHead,
                   unsigned char alternate, unsigned short* heights, tagDIZMediaType media) override {
    Timed t;
    return real_->SetMode(d, rowBytes, verticalAdjust, bottom, e2e, compression, dualHead, alternate, heights, media);
  }
  void SetCurrentSegment(tagDIZCartridgeLocationType s, unsigned char g) override { Timed t; real_->SetCurrentSegment(s, g); }
  void IncrementSwathTypeToBuild() override { Timed t; real_->IncrementSwathTypeToBuild(); }
  uint16_t GetVerticalMovement(int p) override { Timed t; return real_->GetVerticalMovement(p); }
  uint16_t GetMovesThisPage() override { Timed t; return real_->GetMovesThisPage(); }
  uint32_t NotOKForHeadToWait(tagDIZCartridgeLocationType s, unsigned short r) override {
    Timed t;
    return real_->NotOKForHeadToWait(s, r);
  }
  void GetPrintheads(Printhead** heads) override { Timed t; real_->GetPrintheads(heads); }
  // Both overloads count under the same kind, so that counter is their sum. The lambda may capture
  // by reference because Repeated runs it before returning.
  uint16_t GetColorLayerQueueNumber(Printhead* h, unsigned short r, unsigned char c) override {
    return Repeated(timedpmi::kGetColorLayerQueueNumber, [&] { return real_->GetColorLayerQueueNumber(h, r, c); });
  }
  uint16_t GetColorLayerQueueNumber(Printhead* h, unsigned short r, unsigned char c, unsigned short d) override {
    return Repeated(timedpmi::kGetColorLayerQueueNumber, [&] { return real_->GetColorLayerQueueNumber(h, r, c, d); });
  }
  uint32_t GetBottomRasterLineNumber() override { Timed t; return real_->GetBottomRasterLineNumber(); }
  void IncrementSegment(tagDIZCartridgeLocationType s, unsigned char n) override { Timed t; real_->IncrementSegment(s, n); }
  uint8_t GetCurrentSegmentNumber(tagDIZCartridgeLocationType s) override { Timed t; return real_->GetCurrentSegmentNumber(s); }
  void ResetPrinter() override { Timed t; real_->ResetPrinter(); }
  uint32_t GetDirectionType(tagDIZCartridgeLocationType s) override { Timed t; return real_->GetDirectionType(s); }
  // Written out rather than passed to Repeated, because this call also answers through `shift`:
  // asking several times with the caller's pointer could apply the shift more than once.
  uint8_t CalculateHorizontalShift(unsigned char segment, unsigned char bank, unsigned short nozzle, short* shift,
                                   tagDIZCartridgeLocationType slot) override {
    // The extra asks shift a copy; the last one the caller's value.
    const short given = shift ? *shift : 0;
    // For a null `shift` the extra asks work on a copy that starts at 0, while the last ask still
    // receives the null itself.
    unsigned n = control.repeat.load(std::memory_order_relaxed);
    Count(timedpmi::kCalculateHorizontalShift);
    for (; n > 1; --n) {
      // Made anew in each round, so that every extra ask starts from the caller's original value
      // and not from the previous round's result.
      short copy = given;
      real_->CalculateHorizontalShift(segment, bank, nozzle, &copy, slot);
    }
    return real_->CalculateHorizontalShift(segment, bank, nozzle, shift, slot);
  }
  int32_t AdjustRLN(unsigned char c, tagDIZCartridgeLocationType s) override {
    return Repeated(timedpmi::kAdjustRLN, [&] { return real_->AdjustRLN(c, s); });
  }
  signed char CalculateSwathOffset(tagDIZCartridgeLocationType s, unsigned char g) override {
    Timed t;
    return real_->CalculateSwathOffset(s, g);
  }
  int CalculateUnderfeedAdjust(unsigned int a) override { Timed t; return real_->CalculateUnderfeedAdjust(a); }
  int GetUnderfeedAdjust() override { Timed t; return real_->GetUnderfeedAdjust(); }
  uint32_t CalcUnderfeedAdjustmentFactor() override { Timed t; return real_->CalcUnderfeedAdjustmentFactor(); }
  void SetAlignmentAdjust(unsigned short (*bidi)[3], unsigned short (*farBidi)[3], unsigned int* flags) override {
    Timed t;
    real_->SetAlignmentAdjust(bidi, farBidi, flags);
  }
  void GetNozzleOffsets(short* a, short* b, short* c, short* d, short* e, short* f, short* g, short* h) override {
    Timed t;
    real_->GetNozzleOffsets(a, b, c, d, e, f, g, h);
  }
  uint32_t InJumpZone() override { Timed t; return real_->InJumpZone(); }
  void SetDebugProperties(ZYTA::PROPERTIES* p) override { Timed t; real_->SetDebugProperties(p); }
  uint16_t GetNumOfRastersInOneShingleGroup() override { Timed t; return real_->GetNumOfRastersInOneShingleGroup(); }
  uint8_t GetTotalNumOfMaskSets() override { Timed t; return real_->GetTotalNumOfMaskSets(); }
  void SetDataPresent(unsigned int* p) override { Timed t; real_->SetDataPresent(p); }
  void SetupAlignment() override { Timed t; real_->SetupAlignment(); }
  void CalculateShingleRange() override { Timed t; real_->CalculateShingleRange(); }
  void TestInvariant(char* text, int value) override { Timed t; real_->TestInvariant(text, value); }

 private:
  // Deleting the forwarder deletes the real object too, so the holder of the created pointer has
  // one object to free in either mode.
  std::unique_ptr<PrintModeInfo> real_;
};

// "TessikPMI" from the real factory, wrapped when the control says so.
class TimedPMIFactory : public ZYTA::LibraryFactory {
 public:
  // The cast from void* relies on the real factory answering with a PrintModeInfo pointer. Both
  // kinds of answer leave here as the address of a PrintModeInfo, so the receiver can cast either
  // back the same way.
  void* CreateObject(const char* name) override {
    auto* real = static_cast<PrintModeInfo*>(real_.CreateObject(name));
    // A null from the real factory is passed on unwrapped. wrap is read at each creation, so
    // changing it leaves objects already handed out as they are.
    if (!real || control.wrap.load() == 0) return real;
    PrintModeInfo* timed = new (std::nothrow) TimedPrintModeInfo(real);
    // Without a forwarder nothing owns the real object yet, so it is freed here and the caller
    // gets null, as when the real factory makes nothing.
    if (!timed) delete real;
    return static_cast<void*>(timed);
  }

 private:
  FACTORY::PMITessikFactory real_;
};

// Objects in one source file are constructed in order of definition and destroyed in reverse, so
// these factories exist before `plugin` and outlast it.
FACTORY::PCGMarrowenFactory pcg;
TimedPMIFactory pmi;
FACTORY::PSSTessikFactory pss;
// The array is passed on without a length; the nullptr entry marks its end and must stay last.
ZYTA::Factory* factories[] = {&pcg, &pmi, &pss, nullptr};

class TimedPluginFactory : public ZYTA::PluginFactory {
 public:
  TimedPluginFactory() : ZYTA::PluginFactory(factories) {}
};
TimedPluginFactory plugin;

}  // namespace

// C linkage keeps the name unmangled for lookup by name. The result points to a static object, so
// the caller must not delete it.
extern "C" ZYTA::PluginFactory* GetFactory(void) { return &plugin; }

// Default visibility keeps the symbol exported even when the library is built with hidden symbols.
// The pointer refers to the live control, so stores through it reach the forwarders directly; it
// is valid only while the library stays mapped.
extern "C" __attribute__((visibility("default"))) timedpmi::Control* CvnBenchTimedPrintModeControl(void) {
  return &control;
}
