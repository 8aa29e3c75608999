// Which printer a job goes to when the user names none: the same order `lp` follows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vtx52::platform {

class Spooler;

// Where the choice came from, in words for a message ("$PRINTER", "the default printer", ...).
struct PrinterChoice {
  std::string name;    // empty when no printer could be chosen
  std::string source;  // what named it
  std::string error;   // why none could be chosen; empty when one was
};

// What the choice is made from; empty strings stand for "not given" or "not set".
struct PrinterChoiceInputs {
  std::string given;          // -p NAME
  std::string vtx52_printer;  // $VTX52_PRINTER
  std::string printer;        // $PRINTER
  std::string stored_default;
  std::vector<std::string> printers;  // every printer there is
};

// The first of: the name given, $VTX52_PRINTER, $PRINTER, the stored default, the only printer.
// A name from the first three is taken as it stands (opening it says when it does not exist).
PrinterChoice ChoosePrinter(const PrinterChoiceInputs& in);

// The same, with the environment of this process and the spooler's printers and default.
PrinterChoice ChoosePrinter(const Spooler& spooler, std::string_view given);

}  // namespace vtx52::platform
