// One file in a private folder of the fuzzer's own, for readers that take a
// path: made on the first input, rewritten for each, removed when the fuzzer
// exits.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class FuzzInputFile {
 public:
  explicit FuzzInputFile(const char* name) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velquin-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    folder_ = pattern;
    path_ = folder_ + "/" + name;
  }
  ~FuzzInputFile() {
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }
  FuzzInputFile(const FuzzInputFile&) = delete;
  FuzzInputFile& operator=(const FuzzInputFile&) = delete;

  const char* Write(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) abort();
    return path_.c_str();
  }

 private:
  std::string folder_;
  std::string path_;
};
