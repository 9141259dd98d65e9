/*
 * Ties format names to ExportFormat values, by exact, case-sensitive match. A new format must be
 * added both to the lookup and to the list of names.
 */
#include "tools/export/export_writers.h"

namespace kavo::tools {

std::optional<ExportFormat> ExportFormatNamed(const std::string& name) {
  if (name == "json") return ExportFormat::kJson;
  if (name == "csv") return ExportFormat::kCsv;
  if (name == "ical") return ExportFormat::kIcal;
  if (name == "timewarrior") return ExportFormat::kTimewarrior;
  return std::nullopt;
}

std::string ExportFormatNames() { return "json, csv, ical, timewarrior"; }

}  // namespace kavo::tools
