/*
 * Builds the chain of image steps from the configuration and runs it in place over an image's raw
 * data. SetUp has to come before Perform, which otherwise finds an empty chain and only records
 * the data size.
 */
#include <string>
#include <typeinfo>

#include "lines.h"

#include "scanlib/imagehandlers.h"

namespace {

// Compares the exact dynamic type, so a class derived from T does not match and keeps its own
// Perform.
template <typename T>
bool IsA(const IManipulation& step) {
  return typeid(step) == typeid(T);
}

}  // namespace

void RawDataHandler::SetUp(ConfigReader* config) {
  // Cleared first so that a second SetUp replaces the steps instead of doubling them.
  IM.clear();
  if (!config) return;
  if (config->GetIntOption("BGRTORGB")) {
    IM.push_back(std::make_unique<IMBGRtoRGB>());
    log_debug("BGR to RGB object created.");
  }
  if (config->GetIntOption("FLATBEDSIDEFLIP") || config->GetIntOption("ADFSIDEFLIP")) {
    IM.push_back(std::make_unique<IMSideFlip>());
    log_debug("SideFlip object created.");
  }
  if (config->GetIntOption("COLORCORRECT")) {
    // Has to precede the reads below, as it rewrites COLORLUT and GRAYLUT.
    CheckForMultipleScanbars(config);
    const char* lib = config->GetStringOption("SCLIB");
    const char* func = config->GetStringOption("SCFUNC");
    const char* color = config->GetStringOption("COLORLUT");
    const char* gray = config->GetStringOption("GRAYLUT");
    log_debug("SCLib = %s\n", lib ? lib : "(null)");
    log_debug("SCFunc = %s\n", func ? func : "(null)");
    log_debug("ColorLUT = %s\n", color ? color : "(null)");
    log_debug("GrayLUT = %s\n", gray ? gray : "(null)");
    IM.push_back(std::make_unique<IMColorCorrect>(lib, func, color, gray));
    log_debug("Color Correct object created.");
  }
}

int RawDataHandler::Perform(ImageData* image) {
  if (!image) return 0;
  int n = image->GetRawDataSize();
  if (!IM.empty()) {
    const int stride = image->GetStride();
    if (stride < 1 || n < stride) return 0;
    // Steps get whole lines only: 1000 bytes at a stride of 300 become 900, which is also the size
    // reported.
    n -= n % stride;
    for (size_t i = 0; i < IM.size(); ++i) {
      // A swap right before a flip is one byte reversal per line.
      if (i + 1 < IM.size() && IsA<IMBGRtoRGB>(*IM[i]) && IsA<IMSideFlip>(*IM[i + 1]) &&
          scanlib::MirrorBgrLines(image, n)) {
        ++i;
        continue;
      }
      IM[i]->Perform(image, n);
    }
  }
  image->SetProcessedDataSize(n);
  return 1;
}

// Puts the bar's first digit fifth from the end, just before a dot and a three-letter extension:
// for bar 2, "color1.lut" becomes "color2.lut". Bar 0 and paths under five characters change
// nothing.
int RawDataHandler::CheckForMultipleScanbars(ConfigReader* config) {
  if (!config) return 0;
  const int bar = config->GetIntOption("SCANBARID");
  if (bar == 0) return 0;
  const char digit = std::to_string(bar)[0];
  log_debug("ScanBarNum = %c", digit);
  for (const char* key : {"COLORLUT", "GRAYLUT"}) {
    const char* path = config->GetStringOption(key);
    if (!path) continue;
    std::string text(path);
    if (text.size() < 5) continue;
    text[text.size() - 5] = digit;
    config->SetStringOption(key, text.c_str());
  }
  const char* color = config->GetStringOption("COLORLUT");
  const char* gray = config->GetStringOption("GRAYLUT");
  log_debug("Color = %s", color ? color : "(null)");
  log_debug("Gray = %s", gray ? gray : "(null)");
  return 0;
}
