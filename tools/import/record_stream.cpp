/*
 * Parses a JSON array as a stream and hands each element to a callback without building the whole
 * document. The parser pulls its bytes through BoundedBuffer and reports events to RecordSax,
 * which assembles one record on a stack of open containers. Once a record is complete, finish()
 * calls the callback, drops the record and restarts the byte count. A handler that returns false
 * stops the parse, and ForEachJsonRecord returns the reason left in RecordSax's error.
 */
#include "tools/import/record_stream.h"

#include <array>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "tools/common/terminal_text.h"

namespace kavo::tools {
namespace {

using nlohmann::json;

// Passes on the bytes of another buffer, counting those since the last
// mark; past the limit it ends the input, which the parser then reports.
class BoundedBuffer final : public std::streambuf {
 public:
  BoundedBuffer(std::streambuf* source, size_t limit) : source_(source), limit_(limit) {}
  void mark() { sinceMark_ = 0; }
  bool overran() const { return overran_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The limit is tested only when a new chunk is needed. With full chunks of 65536 bytes and a
    // limit of 16777216, 256 refills since the last mark succeed and the next one ends the input.
    // Bytes left in the chunk when mark() is called are not charged to the next record.
    if (sinceMark_ >= limit_) {
      overran_ = true;
      return traits_type::eof();
    }
    const std::streamsize n =
        source_->sgetn(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
    if (n <= 0) return traits_type::eof();
    sinceMark_ += static_cast<size_t>(n);
    setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::streambuf* source_;
  size_t limit_;
  size_t sinceMark_ = 0;
  bool overran_ = false;
  std::array<char, 65536> chunk_{};
};

// Builds each element of the top-level array and hands it on.
class RecordSax {
 public:
  // Both references are kept, so the buffer and the callback must outlive this object.
  RecordSax(BoundedBuffer& buffer, const std::function<platform::Error(size_t, json&)>& onRecord)
      : buffer_(buffer), onRecord_(onRecord) {}

  platform::Error error;
  size_t records = 0;

  bool null() { return value(json()); }
  bool boolean(bool v) { return value(json(v)); }
  bool number_integer(json::number_integer_t v) { return value(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return value(json(v)); }
  bool number_float(json::number_float_t v, const std::string&) { return value(json(v)); }
  bool string(std::string& v) { return value(json(std::move(v))); }
  bool binary(json::binary_t& v) { return value(json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(json::object()); }
  // One key is enough at any depth, because its value follows at once and place() uses it before
  // another key can arrive.
  bool key(std::string& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    // The first array is the list itself and is never stored. In [[1,2]] the outer bracket only
    // sets topOpen_, and the inner one opens record 1.
    if (!topOpen_) {
      topOpen_ = true;
      return true;
    }
    return open(json::array());
  }
  bool end_array() {
    if (stack_.empty()) return true;  // the end of the top-level array
    return close();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    // Tested first, because input cut off at the limit looks like a plain syntax error to the
    // parser. The count covers finished records, hence the + 1.
    if (buffer_.overran()) {
      error = platform::Error::InvalidArgument("record " + std::to_string(records + 1) +
                                               ": longer than " + std::to_string(kMaxRecordBytes) +
                                               " bytes");
      return false;
    }
    std::string what = e.what();
    // The library's messages begin with a bracketed tag such as [json.exception.parse_error.101],
    // which is left out of the message.
    const size_t tag = what.find("] ");
    error = platform::Error::InvalidArgument(
        "not valid JSON: " +
        QuoteForTerminal(tag == std::string::npos ? what : what.substr(tag + 2), 400));
    return false;
  }

 private:
  bool notAList() {
    error = platform::Error::InvalidArgument("not a list of entries (a JSON array)");
    return false;
  }
  // Puts v where the record being built takes it; the new place, or none.
  json* place(json v) {
    // Needs an open container on the stack. The pointers held there stay valid because a container
    // gains a new element only after its previous child has closed, so a reallocation moves no
    // element that is still on the stack.
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    // A repeated key finds the same slot, so the last value wins.
    json& slot = parent[key_];
    slot = std::move(v);
    return &slot;
  }
  bool value(json v) {
    if (!topOpen_) return notAList();
    if (stack_.empty()) {
      record_ = std::move(v);
      return finish();
    }
    place(std::move(v));
    return true;
  }
  bool open(json v) {
    if (!topOpen_) return notAList();
    // Tested before the push, so 64 open levels pass and the 65th is refused. The top-level array
    // does not count.
    if (stack_.size() >= kMaxRecordDepth) {
      error = platform::Error::InvalidArgument("record " + std::to_string(records + 1) +
                                               ": nested deeper than " +
                                               std::to_string(kMaxRecordDepth) + " levels");
      return false;
    }
    if (stack_.empty()) {
      record_ = std::move(v);
      stack_.push_back(&record_);
    } else {
      stack_.push_back(place(std::move(v)));
    }
    return true;
  }
  bool close() {
    stack_.pop_back();
    return stack_.empty() ? finish() : true;
  }
  bool finish() {
    // Counting first makes the callback's numbers start at 1. The record is cleared after the
    // call, so the callback may move from it but must not keep a reference to it.
    ++records;
    error = onRecord_(records, record_);
    record_ = json();
    buffer_.mark();
    return error.ok();
  }

  BoundedBuffer& buffer_;
  const std::function<platform::Error(size_t, json&)>& onRecord_;
  bool topOpen_ = false;
  std::vector<json*> stack_;
  json record_;
  std::string key_;
};

}  // namespace

platform::Error ForEachJsonRecord(std::istream& in,
                                  const std::function<platform::Error(size_t, json&)>& onRecord) {
  BoundedBuffer buffer(in.rdbuf(), kMaxRecordBytes);
  std::istream bounded(&buffer);
  RecordSax sax(buffer, onRecord);
  // The last argument makes the parse strict: anything but white space after the closing bracket
  // is an error.
  const bool read = json::sax_parse(bounded, &sax, json::input_format_t::json, true);
  // Comes before the test of read, which is also false when a handler stopped the parse, so that
  // the specific reason is not lost.
  if (!sax.error.ok()) return sax.error;
  if (!read) return platform::Error::InvalidArgument("not valid JSON");
  return platform::Error();
}

}  // namespace kavo::tools
