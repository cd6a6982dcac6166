// The command line of velquin-export, in the style of pdftoppm and GNU
// programs, and the automation command it stands for: each option sets one
// of the eight fields, and nothing else is sent.
#pragma once

#include <optional>
#include <string>

struct ExportOptions {
  std::string pdf;                   // IN.pdf as given
  std::string outputBase;            // OUTBASE as given
  int dpi = 150;                     // -r; 0: the viewer's own resolution of its page view
  std::string compression = "JPEG";  // --format, as the service's text
  bool black = false;                // --black
  bool colour = true;                // false with --mono
  int colourBits = 24;               // --colors 16|256|16m
  bool multiPage = false;            // --multipage
  double timeoutSeconds = 600;
  bool quiet = false;          // -q
  bool progress = false;       // --progress
  bool privateViewer = false;  // --private-viewer: never the user's own viewer
  int threads = 0;             // --threads: of a private viewer; 0 as its cores allow
  bool help = false;
  bool version = false;
};

// Fills options from the command line; the sentence of a wrong one, or
// nullopt. Never raises, short of memory exhaustion.
std::optional<std::string> ParseExportOptions(int argc, char** argv, ExportOptions* options);

// The automation command for the absolute paths of the input and the
// output base: pdfPath,outputBase,dpi,compression,black,colorOutput,
// colorBits,multiPage, . The paths hold no comma (the caller checks).
std::string ExportCommand(const ExportOptions& options, const std::string& pdfPath, const std::string& outputBase);

extern const char kExportHelp[];
