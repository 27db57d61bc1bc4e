// Bodies the seam headers promise: destructors, the print mode's two base
// operations, the swath record's starting state and the descriptor reader.
#include <diz/binarydescriptor.h>
#include <diz/movement.h>
#include <diz/printercommand.h>
#include <diz/printmodeinfo.h>
#include <zyta/properties.h>

#include <cstring>

Movement::~Movement() {}

PrinterCommand::~PrinterCommand() {}

// A null record is ignored. Every field not set by name below starts at zero, so the clearing has
// to come first.
void PrinterCommand::InitSwathInfo(tagPrinterCmdSwathInfo* info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  info->m_eCompression = 3;
  // A record that nobody has filled counts as an empty swath.
  info->m_fEmptySwath = 1;
  info->m_ePrintHead = 4;
  info->m_eNextPrintHead = 4;
  info->m_ePrintDirection = 1;
  info->m_eNextPrintDirection = 1;
}

PrintModeInfo::~PrintModeInfo() {}
// Zero is the base answer for both counts, so a caller must not divide by them unchecked.
uint16_t PrintModeInfo::GetNumOfRastersInOneShingleGroup() { return 0; }
uint8_t PrintModeInfo::GetTotalNumOfMaskSets() { return 0; }

// Moves the descriptor properties into a plain record, with zero as the default of each entry.
void ReadBinaryDescriptorInfo(ZYTA::PROPERTIES* bag, tagBinaryDescriptorInfo* info) {
  if (!info) return;
  // Clearing comes before the test of the bag, so a null bag leaves an all-zero record and not the
  // values of an earlier page.
  std::memset(info, 0, sizeof *info);
  if (!bag) return;
  bag->GetProperty("CMYKBinaryDescriptor", &info->sb4Descriptor, 0);
  bag->GetProperty("FileType", &info->sb4FileType, 0);
  bag->GetProperty("Slot1Type", &info->sb4Slot1Type, 0);
  bag->GetProperty("Slot2Type", &info->sb4Slot2Type, 0);
  // The casts give the default the same 16-bit type as the field; the resolutions below use
  // unsigned zeros in the same way.
  bag->GetProperty("Slot1NumberOfPlanes", &info->b2Slot1NumberOfPlanes, static_cast<uint16_t>(0));
  bag->GetProperty("Slot2NumberOfPlanes", &info->b2Slot2NumberOfPlanes, static_cast<uint16_t>(0));
  bag->GetProperty("Slot1NumPasses", &info->b2Slot1NumPasses, static_cast<uint16_t>(0));
  bag->GetProperty("Slot2NumPasses", &info->b2Slot2NumPasses, static_cast<uint16_t>(0));
  bag->GetProperty("Slot1VerticalRes", &info->b4Slot1VerticalRes, 0u);
  bag->GetProperty("Slot2VerticalRes", &info->b4Slot2VerticalRes, 0u);
  bag->GetProperty("Slot1HorizontalRes", &info->b4Slot1HorizontalRes, 0u);
  bag->GetProperty("Slot2HorizontalRes", &info->b4Slot2HorizontalRes, 0u);
  bag->GetProperty("Slot1VerticalInputRes", &info->b4Slot1VerticalInputRes, 0u);
  bag->GetProperty("Slot2VerticalInputRes", &info->b4Slot2VerticalInputRes, 0u);
  bag->GetProperty("Slot1HorizontalInputRes", &info->b4Slot1HorizontalInputRes, 0u);
  bag->GetProperty("Slot2HorizontalInputRes", &info->b4Slot2HorizontalInputRes, 0u);
}
