/*
 * Program entry: hands the arguments to airsetupMain and returns its result.
 */
#include "airsetup/wsusetup.h"

int main(int argc, char** argv) { return airsetupMain(argc, argv); }
