// The command line of airsetup: reads the settings for the command and runs
// it; the return code becomes the exit status.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class configDetails;
class wnpaGenerator;

class wsuSetup {
 public:
  // Runs the whole command. A password given with "--passwd=" is overwritten
  // in `argv` at once, so other users cannot read it from the process list.
  wsuSetup(int argc, char** argv);
  ~wsuSetup();
  wsuSetup(const wsuSetup&) = delete;
  wsuSetup& operator=(const wsuSetup&) = delete;

  int getReturnCode() const { return m_returnCode; }
  // Reads the settings and runs the command; its return code.
  int setDevice();
  // Writes the help text; answers 0.
  static int showHelp(FILE* out = stdout);

 private:
  int readSettings();
  int runCommand();

  int m_argc;
  std::vector<std::string> m_args;  // the program name first
  std::string m_command;
  configDetails* m_settings;     // owned
  wnpaGenerator* m_generator;    // owned
  int m_returnCode;
};

// The program: log client, one wsuSetup, exit status (-1 shows as 255).
int airsetupMain(int argc, char** argv);
