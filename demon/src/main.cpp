// demon: the scan-button daemon. Its only argument is the maker or OEM word.
#include "demon/daemon.h"

int main(int argc, char** argv) { return demon::DemonMain(argc, argv); }
