/*
 * Builds and looks up the nodes of the TOML document tree. A value is a type tag beside one field
 * per kind of content, and the factories set the tag and the matching field together. A table
 * keeps its entries in definition order in a vector, while a map leads from each key to its
 * position there, so both must grow in step.
 */
#include "config/toml_value.h"

#include <utility>

namespace kavo::config {

const char* TomlTypeName(TomlType type) {
  switch (type) {
    case TomlType::String:
      return "string";
    case TomlType::Integer:
      return "integer";
    case TomlType::Float:
      return "float";
    case TomlType::Boolean:
      return "boolean";
    case TomlType::DateTime:
      return "datetime";
    case TomlType::Array:
      return "array";
    case TomlType::Table:
      return "table";
  }
  // Reached only for a number outside the enumerators.
  return "unknown";
}

// Tables hold entries, entries hold values and values hold tables, so these members are defined
// here, where all three types are complete.
TomlTable::TomlTable() = default;
TomlTable::~TomlTable() = default;
// A memberwise copy is enough, as the index stores positions rather than pointers into the vector.
TomlTable::TomlTable(const TomlTable&) = default;
TomlTable::TomlTable(TomlTable&&) noexcept = default;
TomlTable& TomlTable::operator=(const TomlTable&) = default;
TomlTable& TomlTable::operator=(TomlTable&&) noexcept = default;

// The map's std::less<> compares with a string_view directly, without building a std::string. The
// returned pointer can dangle after the next insert, which may reallocate the vector.
const TomlValue* TomlTable::find(std::string_view key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second].value;
}

TomlValue* TomlTable::find(std::string_view key) {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second].value;
}

TomlValue& TomlTable::insert(std::string key, TomlValue value) {
  // Must run before push_back: size() is still the new entry's position, 2 for a third key, and
  // key has not been moved away yet.
  index_.emplace(key, entries_.size());
  entries_.push_back(TomlTableEntry{std::move(key), std::move(value)});
  return entries_.back().value;
}

TomlValue::TomlValue() = default;
TomlValue::~TomlValue() = default;
TomlValue::TomlValue(const TomlValue&) = default;
TomlValue::TomlValue(TomlValue&&) noexcept = default;
TomlValue& TomlValue::operator=(const TomlValue&) = default;
TomlValue& TomlValue::operator=(TomlValue&&) noexcept = default;

TomlValue TomlValue::String(std::string s) {
  TomlValue v;
  v.type_ = TomlType::String;
  v.string_ = std::move(s);
  return v;
}

TomlValue TomlValue::Integer(int64_t i) {
  TomlValue v;
  v.type_ = TomlType::Integer;
  v.integer_ = i;
  return v;
}

TomlValue TomlValue::Float(double d) {
  TomlValue v;
  v.type_ = TomlType::Float;
  v.float_ = d;
  return v;
}

TomlValue TomlValue::Boolean(bool b) {
  TomlValue v;
  v.type_ = TomlType::Boolean;
  v.boolean_ = b;
  return v;
}

TomlValue TomlValue::DateTime(const TomlDateTime& dt) {
  TomlValue v;
  v.type_ = TomlType::DateTime;
  v.dateTime_ = dt;
  return v;
}

// tableArray_ stays false, which tells an array written as a value from one made by headers.
TomlValue TomlValue::Array(std::vector<TomlValue> elements) {
  TomlValue v;
  v.type_ = TomlType::Array;
  v.array_ = std::move(elements);
  return v;
}

// The table's implicit and closed flags move along with its entries.
TomlValue TomlValue::Table(TomlTable table) {
  TomlValue v;
  v.type_ = TomlType::Table;
  v.table_ = std::move(table);
  return v;
}

// Starts empty. Its type is still Array, so asArray serves for adding tables to it.
TomlValue TomlValue::TableArray() {
  TomlValue v;
  v.type_ = TomlType::Array;
  v.tableArray_ = true;
  return v;
}

}  // namespace kavo::config
