/*
 * Turns the argument list into an ExportOptions, and a filled ExportOptions into the
 * comma-separated command for the automation service. ParseExportOptions walks argv once: it sets
 * plain flags itself and sends options with a value through TakeValue and then SetValue. Errors
 * travel as an optional sentence, so nullopt means success. The first wrong argument ends the
 * walk, and whatever was stored before it stays in the caller's struct. ExportCommand does no
 * checking of its own and relies on values that passed the parser.
 */
#include "tools/velquin-export/export_options.h"

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tools/client/service_call.h"

namespace {

// Above this the service refuses the resolution anyway; a longer number
// would not fit the command's field.
constexpr long kMaxDpi = 100000;

// Pairs the word typed after --format with the text sent in the command's compression field.
struct FormatName {
  const char* option;
  const char* compression;
};

// --format names and the service's texts, in the order of the help text.
constexpr FormatName kFormats[] = {
    {"none", "TIFF None"},         {"huffman", "TIFF Huffman's"}, {"g3", "TIFF Group 3"}, {"g4", "TIFF Group 4"},
    {"packbits", "TIFF PackBits"}, {"lzw", "TIFF LZW"},           {"bmp", "BMP"},         {"jpeg", "JPEG"},
};

// Digits only, so a sign, a space or a decimal point gives nullopt. The nine-digit limit keeps the
// largest value at 999999999, which fits even a 32-bit long, so strtol cannot overflow.
std::optional<long> WholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::strtol(text.c_str(), nullptr, 10);
}

std::optional<double> Seconds(const std::string& text) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // An empty text needs its own test: strtod then stops at the terminator, just as it does after a
  // complete number. The finite test also refuses "nan", which would pass both range comparisons.
  // Exponents are accepted, so "1e3" is 1000 seconds.
  if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > kMaxServiceTimeoutSeconds)
    return std::nullopt;
  return seconds;
}

// The option's value: after '=' in "--name=value", after "-r" in "-r150",
// else the next argument.
std::optional<std::string> TakeValue(std::string_view arg, size_t nameLength, int argc, char** argv, int* i) {
  // With "--format=lzw" nameLength is 8 and arg[8] is '=', so the value starts at 9; with "-r150"
  // it starts at 2. "--format=" yields an empty value, not a missing one, and SetValue refuses it.
  if (arg.size() > nameLength) return std::string(arg.substr(nameLength + (arg[nameLength] == '=' ? 1 : 0)));
  if (*i + 1 >= argc) return std::nullopt;
  // Moves the caller's loop index too, so the value is not read again as an operand. The next
  // argument is taken even when it starts with a dash: "-r --mono" fails as a bad resolution.
  return std::string(argv[++*i]);
}

// Checks one value and stores it only when it is valid. The name must already be one of those
// ParseExportOptions lets through, because whatever matches no branch is treated as --timeout. A
// repeated option overwrites the earlier value.
std::optional<std::string> SetValue(std::string_view name, const std::string& value, ExportOptions* options) {
  if (name == "-r" || name == "--resolution") {
    const std::optional<long> dpi = WholeNumber(value);
    if (!dpi || *dpi > kMaxDpi)
      return "-r takes a whole number of dots per inch from 0 to 100000, not \"" + value + "\"";
    options->dpi = static_cast<int>(*dpi);
    return std::nullopt;
  }
  if (name == "--format") {
    for (const FormatName& format : kFormats)
      if (value == format.option) {
        options->compression = format.compression;
        return std::nullopt;
      }
    return "--format takes none, huffman, g3, g4, packbits, lzw, bmp or jpeg, not \"" + value + "\"";
  }
  // The option counts colours while the field holds bits per pixel: 16 colours are 4 bits, 256 are
  // 8.
  if (name == "--colors") {
    if (value == "16")
      options->colourBits = 4;
    else if (value == "256")
      options->colourBits = 8;
    else if (value == "16m")
      options->colourBits = 24;
    else
      return "--colors takes 16, 256 or 16m, not \"" + value + "\"";
    return std::nullopt;
  }
  if (name == "--threads") {
    const std::optional<long> threads = WholeNumber(value);
    // Zero is refused here although it is the field's default, where it leaves the number to the
    // viewer.
    if (!threads || *threads < 1 || *threads > 64)
      return "--threads takes a whole number from 1 to 64, not \"" + value + "\"";
    options->threads = static_cast<int>(*threads);
    return std::nullopt;
  }
  // --timeout
  const std::optional<double> seconds = Seconds(value);
  if (!seconds) return "--timeout takes a number of seconds above 0 and at most 86400, not \"" + value + "\"";
  options->timeoutSeconds = *seconds;
  return std::nullopt;
}

}  // namespace

// Defaults and limits are written out by hand here, so a change to ExportOptions or to a range in
// SetValue has to be repeated in this text.
const char kExportHelp[] =
    "Usage: velquin-export [options] IN.pdf OUTBASE\n"
    "\n"
    "Exports every page of IN.pdf to image files named after OUTBASE:\n"
    "OUTBASE.001.jpg, OUTBASE.002.jpg, ... (.tif, .bmp), or one file OUTBASE.tif\n"
    "with --multipage. The export is done by the Velquin automation service: of\n"
    "a viewer of this user that serves it already, or else of a private headless\n"
    "viewer started for this one command and stopped after it. Every output file\n"
    "is read back before the command ends.\n"
    "\n"
    "Options:\n"
    "  -r DPI              resolution in dots per inch (default 150; 0: the\n"
    "                      viewer's own resolution of its page view)\n"
    "  --format FORMAT     none, huffman, g3, g4, packbits, lzw (TIFF codings),\n"
    "                      bmp or jpeg (default jpeg)\n"
    "  --mono              black-and-white output (default colour)\n"
    "  --black             every colour becomes black\n"
    "  --colors N          colour depth: 16, 256 or 16m (default 16m)\n"
    "  --multipage         all pages in one TIFF file OUTBASE.tif\n"
    "  --timeout SECONDS   bound of the whole command (default 600)\n"
    "  --private-viewer    always start a private viewer, even when one of this\n"
    "                      user serves the service (for parallel runs)\n"
    "  --threads N         threads of a private viewer, 1 to 64 (default: as its\n"
    "                      cores allow); 1 when many jobs run at once\n"
    "  --progress          print each output file as it is written, with its\n"
    "                      pages and pixel size\n"
    "  -q, --quiet         print no messages, not even errors\n"
    "  -h, --help          show this text\n"
    "  -v, --version       show the version\n"
    "\n"
    "Exit status:\n"
    "  0   every output file was written whole\n"
    "  1   the PDF file cannot be opened\n"
    "  2   an output file cannot be written (a missing or read-only folder, a\n"
    "      full disk, a file that cannot be created, a file missing or not\n"
    "      whole)\n"
    "  99  any other failure (a page that cannot be converted, a PDF file\n"
    "      without pages, a wrong command line, no viewer that can be started,\n"
    "      the time-out)\n";

std::optional<std::string> ParseExportOptions(int argc, char** argv, ExportOptions* options) {
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" counts as an operand, and so does everything after "--", which allows file names
    // that begin with a dash.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      options->help = true;
    } else if (arg == "-v" || arg == "--version") {
      options->version = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options->quiet = true;
    } else if (arg == "--progress") {
      options->progress = true;
    } else if (arg == "--mono") {
      options->colour = false;
    } else if (arg == "--black") {
      options->black = true;
    } else if (arg == "--multipage") {
      options->multiPage = true;
    } else if (arg == "--private-viewer") {
      options->privateViewer = true;
    } else {
      // A long name ends at '=' or at the end of the argument, a short one after two characters:
      // "-r150" gives "-r". Short flags cannot be joined, since "-qv" gives "-q", which is not in
      // the list below.
      const std::string_view name = arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg.substr(0, 2);
      // A new option with a value needs its name here and a branch in SetValue.
      if (name != "-r" && name != "--resolution" && name != "--format" && name != "--colors" && name != "--timeout" &&
          name != "--threads")
        return "unknown option " + std::string(arg);
      const std::optional<std::string> value = TakeValue(arg, name.size(), argc, argv, &i);
      if (!value) return std::string(name) + " needs a value";
      if (std::optional<std::string> wrong = SetValue(name, *value, options)) return wrong;
    }
  }
  // Help and version need no operands, so this comes before the count; pdf and outputBase then
  // stay empty.
  if (options->help || options->version) return std::nullopt;
  if (operands.size() != 2) return "IN.pdf and OUTBASE are needed, and nothing more";
  options->pdf = operands[0];
  options->outputBase = operands[1];
  // Tested after the loop so that the order of the options does not matter. As JPEG is the
  // default, --multipage without --format is refused too.
  if (options->multiPage && (options->compression == "BMP" || options->compression == "JPEG"))
    return "--multipage needs a TIFF format (--format none, huffman, g3, g4, packbits or lzw)";
  return std::nullopt;
}

// With the defaults, /a/in.pdf and /a/out give "/a/in.pdf,/a/out,150,JPEG,0,1,24,0,". The order of
// the fields is fixed, and the last one is ended by a comma as well.
std::string ExportCommand(const ExportOptions& options, const std::string& pdfPath, const std::string& outputBase) {
  return pdfPath + "," + outputBase + "," + std::to_string(options.dpi) + "," + options.compression + "," +
         (options.black ? "1" : "0") + "," + (options.colour ? "1" : "0") + "," + std::to_string(options.colourBits) +
         "," + (options.multiPage ? "1" : "0") + ",";
}
