// Where a job finds its files below the install root its PPD names ("Path"):
// the host print engine library and the prefix its own files hang off under
// lib/, the data files under etc/. The one colour-correction data file lies
// at lib/libcvnpa08coco.lut, the engine's own default (prefix + "coco.lut");
// etc/coco.lut is a link to it, so the path a job hands the engine and the
// engine's default read the same bytes.
#pragma once

#include <string>

struct InstallPaths {
  std::string destinationPath;  // the host print engine library
  std::string prefixPath;       // handed to the engine's initialisation
  std::string cocoBinPath;      // printhead colour-correction data
  std::string colorTablePath;
};

inline std::string cocoBinPath(const std::string& path) { return path + "/etc/coco.lut"; }

inline InstallPaths installPaths(const std::string& path, const std::string& dizPrefix,
                                 const std::string& colorTableName) {
  InstallPaths p;
  p.prefixPath = path + "/lib/lib" + dizPrefix;
  p.destinationPath = p.prefixPath + "hpec.so";
  p.cocoBinPath = cocoBinPath(path);
  p.colorTablePath = path + "/etc/" + colorTableName + ".lut";
  return p;
}
