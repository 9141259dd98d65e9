#pragma once

#include "store/kv/check_open.h"
#include "tools/common/file_report.h"

namespace kavo::tools::check {

// Reads every page of the file (store::kv::PageScan: freelist pages left
// out while the freelist reads) and keeps in report.unreached each entry
// whose own page is sound (or only its header was hit) and whose uuid and
// start no entry of report.entries has: the copy the tree reaches wins.
// The category is the entry's own state: running ones are current,
// finished ones recent in a file that holds recent, else archive. A lost
// part of a bucket that the tree could not bound gets the least and
// greatest names found in it (Problem::bounds_found).
void AddUnreachedEntries(store::kv::CheckedOpen& opened, FileReport& report);

}  // namespace kavo::tools::check
