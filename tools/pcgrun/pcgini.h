// Sections of a pcgrun document file read into property lists.
#pragma once

#include <zyta/properties.h>

#include <string>

namespace pcgrun {

constexpr char kStandard[] = "Standard";

// Copies the entries of `section` of the file into `target` under
// `targetSection`; false when the file has no such section.
inline bool CopySection(const std::string& path, const std::string& section, ZYTA::PROPERTIES& target,
                        const char* targetSection = kStandard) {
  ZYTA::PROPERTIES read;
  if (!read.ReadConfig(path.c_str(), section.c_str())) return false;
  for (unsigned short i = 0; i < read.GetNumberOfProperties(); ++i)
    target.SetProperty(read.GetKey(i), read.GetValue(i), targetSection);
  return true;
}

// Copies the shared section, then the page's own over it; true when either
// had keys.
inline bool CopySections(const std::string& path, const std::string& shared, const std::string& own,
                         ZYTA::PROPERTIES& target) {
  ZYTA::PROPERTIES merged;
  CopySection(path, shared, merged);
  CopySection(path, own, merged);
  target.Copy(&merged);
  return merged.GetNumberOfProperties() > 0;
}

}  // namespace pcgrun
