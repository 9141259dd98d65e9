/*
 * Turns the words into a period selection, chooses the categories to read from it and the scope,
 * and loads the entries. A selection error returns before anything is loaded.
 */
#include "tools/export/export_selection.h"

#include "timeentries/model.h"
#include "tools/common/period_selection.h"

namespace kavo::tools {

platform::Result<std::vector<StoredEntry>> SelectForExport(cmd::App& app,
                                                           const std::vector<std::string>& words,
                                                           ExportScope scope,
                                                           const platform::Time& now) {
  using namespace timeentries;
  platform::Result<PeriodSelection> sel = ReadPeriodSelection(app, words, now);
  if (!sel.ok()) return platform::Fail<std::vector<StoredEntry>>(sel.err);
  int loadType = sel.value.periodGiven ? TypeNoArchive : TypeAll;
  // The scope outranks the selection: under kAll its archive flag is ignored, and kArchive needs
  // no flag.
  if (scope == ExportScope::kArchive || (scope == ExportScope::kDefault && sel.value.archive)) {
    loadType = TypeArchive;
  } else if (scope == ExportScope::kAll) {
    loadType = TypeAll;
  }
  return {LoadSelected(app, sel.value, loadType), platform::Error()};
}

}  // namespace kavo::tools
