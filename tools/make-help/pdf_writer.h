// Pages of placed lines as a PDF file (PDF 1.4): one uncompressed content
// stream per page, the three standard fonts by name (not embedded), a
// cross-reference table with every object's exact offset.
#pragma once

#include <string>
#include <vector>

#include "page_layout.h"

namespace make_help {

// The whole file. The title goes into the document information.
std::string WritePdf(const std::vector<Page>& pages, const std::string& title);

}  // namespace make_help
