// The shared corpus of real-world PDFs lies beside the project when it is
// there; tests over it skip, saying so, when it is not.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace velquin_test {

inline std::string CorpusFile(const std::string& name) { return std::string(VELQUIN_CORPUS_DIR) + "/" + name; }

inline bool CorpusPresent() { return std::filesystem::is_directory(VELQUIN_CORPUS_DIR); }

}  // namespace velquin_test

#define VELQUIN_REQUIRE_CORPUS()                                                         \
  do {                                                                                   \
    if (!velquin_test::CorpusPresent())                                                  \
      GTEST_SKIP() << "shared corpus not found at " VELQUIN_CORPUS_DIR ", test skipped"; \
  } while (0)
