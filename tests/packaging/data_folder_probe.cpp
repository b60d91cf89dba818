// Prints the folder in which the program would find the data file named on
// its command line, wherever this executable is put.
#include <iostream>

#include "engine/platform.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::cout << rasterra::DataFolder(argv[1]) << "\n";
  return 0;
}
