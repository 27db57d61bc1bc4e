// Settles, once per job, the settings that CUPS left open or that
// contradict the queue's options or the printer's properties, writes them
// back into the job record and reports what it cannot settle as conflict
// codes to the event handler. Also builds the job's file paths from the
// queue's attributes. Borrows all four objects; no state of its own.
#pragma once

class DevicePropertiesIF;
class EventHandler;
class JobSettings;
class PrintingOptions;

enum : unsigned {
  CONFLICT_CUSTOM_SIZE = 0x3F5060,
  CONFLICT_IRON_ON_MIRROR = 0x3D5066,
  CONFLICT_GRAYSCALE_GLOSSY = 0x3F5054,
  CONFLICT_GRAYSCALE_NO_BLACK = 0x3F5044,
  CONFLICT_DUPLEX_MEDIA = 0x3F5061,
  CONFLICT_DUPLEX_PAPER = 0x1F4016,
};

class ConflictSettingsManager {
 public:
  ConflictSettingsManager(JobSettings* job, PrintingOptions* options, DevicePropertiesIF* device,
                          EventHandler* events);

  // Builds the job's paths; false (with an ERROR: line, nothing stored)
  // when Path is not absolute or a name would leave its folder.
  bool resolveAttributes();
  void resolve();
  static int getAutoMediaType(unsigned paperType);

  void resolveMirrorPrint();
  void resolveMediaTray();
  void resolvePrintQuality();
  void resolveDuplexDryTimeDelay();
  void resolveImageSharpeningLevel();
  void resolvePageName();
  void resolvePageInfo();
  void resolveCustomPaperSize();
  void resolveMediaType();
  void resolveGrayscale();
  void resolveDuplex();
  void resolveIronOn();

 private:
  void raise(unsigned code);
  // The option's choice when the option is offered and has one.
  bool choiceIs(int option, const char* keyword);

  JobSettings* mJob;
  PrintingOptions* mOptions;
  DevicePropertiesIF* mDevice;
  EventHandler* mEvents;
};
