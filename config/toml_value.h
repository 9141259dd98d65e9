#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::config {

// The document model of the TOML reader: a tree of tables, arrays and
// scalar values, as the reader builds it.

enum class TomlType { String, Integer, Float, Boolean, DateTime, Array, Table };

// The type's name as error texts use it: "string", "integer", "float",
// "boolean", "datetime", "array", "table".
const char* TomlTypeName(TomlType type);

// A date-time with a zone offset (RFC 3339), as written.
struct TomlDateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  int nanosecond = 0;     // fraction of the second, truncated to nanoseconds
  int offsetMinutes = 0;  // east of UTC; Z and -00:00 are 0
};

class TomlValue;
struct TomlTableEntry;

// Keys in the order they were defined, with lookup by key.
class TomlTable {
 public:
  TomlTable();
  ~TomlTable();
  TomlTable(const TomlTable&);
  TomlTable(TomlTable&&) noexcept;
  TomlTable& operator=(const TomlTable&);
  TomlTable& operator=(TomlTable&&) noexcept;

  // The value under key, or null.
  const TomlValue* find(std::string_view key) const;
  TomlValue* find(std::string_view key);

  // Adds key with value and returns the stored value.
  // REQUIRES: key is not present.
  TomlValue& insert(std::string key, TomlValue value);

  const std::vector<TomlTableEntry>& entries() const { return entries_; }
  size_t size() const;

  // Reader bookkeeping: a table that so far exists only because a header
  // named a table below it may still get its own header once; a table
  // written inline is closed and takes no headers.
  bool implicit = false;
  bool closed = false;

 private:
  std::vector<TomlTableEntry> entries_;
  std::map<std::string, size_t, std::less<>> index_;
};

class TomlValue {
 public:
  TomlValue();
  ~TomlValue();
  TomlValue(const TomlValue&);
  TomlValue(TomlValue&&) noexcept;
  TomlValue& operator=(const TomlValue&);
  TomlValue& operator=(TomlValue&&) noexcept;

  static TomlValue String(std::string s);
  static TomlValue Integer(int64_t i);
  static TomlValue Float(double d);
  static TomlValue Boolean(bool b);
  static TomlValue DateTime(const TomlDateTime& dt);
  static TomlValue Array(std::vector<TomlValue> elements);
  static TomlValue Table(TomlTable table);
  // An array of tables, made by [[...]] headers; it may grow by more headers.
  static TomlValue TableArray();

  TomlType type() const { return type_; }
  bool isTableArray() const { return tableArray_; }

  // Accessors. REQUIRES: type() is the matching type.
  const std::string& asString() const { return string_; }
  int64_t asInteger() const { return integer_; }
  double asFloat() const { return float_; }
  bool asBoolean() const { return boolean_; }
  const TomlDateTime& asDateTime() const { return dateTime_; }
  const std::vector<TomlValue>& asArray() const { return array_; }
  std::vector<TomlValue>& asArray() { return array_; }
  const TomlTable& asTable() const { return table_; }
  TomlTable& asTable() { return table_; }

 private:
  TomlType type_ = TomlType::String;
  bool tableArray_ = false;
  bool boolean_ = false;
  int64_t integer_ = 0;
  double float_ = 0;
  TomlDateTime dateTime_;
  std::string string_;
  std::vector<TomlValue> array_;
  TomlTable table_;
};

struct TomlTableEntry {
  std::string key;
  TomlValue value;
};

inline size_t TomlTable::size() const { return entries_.size(); }

}  // namespace kavo::config
