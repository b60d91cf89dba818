// Build tool: writes the branding file from its plain INI source. Every byte
// of each line is stored complemented; lines are separated by CR LF.
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: encode_branding SOURCE.ini TARGET\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary);
  if (!in || !out) {
    std::cerr << "encode_branding: cannot open input or output\n";
    return 1;
  }
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!first) out << "\r\n";
    first = false;
    for (char& c : line) c = static_cast<char>(255 - static_cast<unsigned char>(c));
    out << line;
  }
  out << "\r\n";
  return out ? 0 : 1;
}
