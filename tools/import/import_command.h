#pragma once

#include <string>
#include <vector>

#include "cmd/context.h"
#include "timeentries/model_import.h"

namespace kavo::tools {

// kavo-import [--format F] [--dry-run] [FILE|-]: reads entries from FILE
// (standard input for "-" or none) and adds them to kavo's database files,
// as a stream (one record in memory at a time) written in batches of at
// most 2,000 entries. A file is read twice: every record is checked before
// anything is written, and the first bad one stops the import with one line
// on ctx.err naming its position, the database files not touched (start-up
// runs only after the check). Standard input is read once: a bad record
// leaves the batches written before it, and the line says how many. Records
// whose start second is taken are skipped and counted. The
// last line, on ctx.out: "Imported 9,842 entries, skipped 3 (start already
// taken)". `errIsTerminal`: whether ctx.err is a terminal, which alone gets
// a progress bar (after a second). `inIsTerminal`: whether ctx.in is a
// terminal; then, with no FILE given, nobody is about to pipe anything in,
// and the usage goes to ctx.err (exit code 1) instead of a wait for input.
// A --dry-run keeps up to `dryRunMemoryValues` start seconds in memory (8
// bytes each) and the rest in a file without a name under $TMPDIR; it
// fails with one line when that file cannot be made or written. Returns
// the exit code, 0 or 1.
int runImport(const std::vector<std::string>& args, cmd::Context& ctx, bool errIsTerminal,
              bool inIsTerminal = false,
              size_t dryRunMemoryValues = timeentries::DryRunSpace().memoryValues);

}  // namespace kavo::tools
