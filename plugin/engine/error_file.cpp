#include "plugin/engine/error_file.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kErrorExtension[] = ".err";

}  // namespace

std::string ErrorFileName(const char* outputPath) {
  const char* path = outputPath ? outputPath : "";
  // With no "." at all nothing of the path is kept: the name is ".err",
  // a file of the current folder.
  const char* dot = std::strchr(path, '.');
  return std::string(path, dot ? static_cast<size_t>(dot - path) : 0) + kErrorExtension;
}

void WriteErrorFile(const char* fileName, const char* text) {
  std::FILE* file = std::fopen(fileName, "w");
  if (!file) return;
  std::fputs(text, file);
  std::fclose(file);
}
