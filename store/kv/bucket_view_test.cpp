// Read-only bucket views read what buckets read, and meet damage, a short
// file included, with errors instead of reads outside the file.
#include "store/kv/bucket_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/file_memory.h"
#include "store/kv/bucket.h"
#include "store/kv/db.h"
#include "store/kv/meta.h"
#include "store/kv/node.h"
#include "store/kv/testing/kv_testing.h"
#include "store/kv/tx.h"

namespace kavo::store::kv {
namespace {

using platform::MemFileSystem;

constexpr size_t P = 4096;

// name -> (values, nested bucket names): what one level holds.
struct Level {
  std::map<std::string, std::string> values;
  std::vector<std::string> buckets;
  bool operator==(const Level&) const = default;
};

Level ReadLevel(const BucketView& v, Error* err) {
  Level l;
  *err = v.ForEach([&](std::string_view k, std::optional<std::string_view> value) {
    if (value) {
      l.values.emplace(k, *value);
    } else {
      l.buckets.emplace_back(k);
    }
    return Error();
  });
  return l;
}

Level ReadLevel(Bucket* b, Error* err) {
  Level l;
  *err = b->ForEach([&](std::string_view k, std::optional<std::string_view> value) {
    if (value) {
      l.values.emplace(k, *value);
    } else {
      l.buckets.emplace_back(k);
    }
    return Error();
  });
  return l;
}

// Every nested bucket of `v` through ForEachBucket, each read whole, and
// each value read once more with Get; the first error of any of it.
Error WalkViews(const BucketView& v, int depth) {
  if (depth > 40) return Error();  // a damaged file may nest a bucket in itself
  return v.ForEachBucket([&](std::string_view, const BucketView& nested) -> Error {
    Error err;
    Level l = ReadLevel(nested, &err);
    if (!err.ok()) return err;
    for (const auto& [k, value] : l.values) {
      auto got = nested.Get(k);
      if (!got.ok()) return got.err;
      if (!got.value || *got.value != value) return Error("Get disagrees with ForEach");
    }
    return WalkViews(nested, depth + 1);
  });
}

class BucketViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options o;
    o.fs = &fs_;
    auto db = DB::Open("d.db", 0600, o);
    ASSERT_TRUE(db.ok());
    KV_ASSERT_OK(db.value->Update([](Tx& tx) {
      // Made first and deleted below, so the later pages lie beyond freed ones.
      auto scratch = tx.CreateBucket("scratch");
      if (!scratch.ok()) return scratch.err;
      for (int i = 0; i < 40; i++)
        (void)scratch.value->Put("s" + std::to_string(i), std::string(900, 's'));
      auto top = tx.CreateBucket("top");
      if (!top.ok()) return top.err;
      for (int i = 0; i < 300; i++) {
        // A bucket that holds a bucket has a page of its own.
        auto e = top.value->CreateBucket("e" + std::to_string(1000 + i));
        if (!e.ok()) return e.err;
        if (Error err = e.value->Put("uuid", "u" + std::to_string(i)); !err.ok()) return err;
        if (Error err = e.value->Put("big", std::string(i % 50 == 0 ? 5000 : 10, 'b')); !err.ok())
          return err;
        auto tags = e.value->CreateBucket("tags");
        if (!tags.ok()) return tags.err;
        for (int t = 0; t < i % 13; t++) {
          if (Error err = tags.value->Put(std::to_string(t), "t" + std::to_string(t)); !err.ok())
            return err;
        }
      }
      return top.value->Put("plain", "value");
    }));
    KV_ASSERT_OK(db.value->Update([](Tx& tx) { return tx.DeleteBucket("scratch"); }));
    KV_ASSERT_OK(db.value->Close());
    good_ = fs_.Contents("d.db");
    Meta m0 = DecodeMeta(good_.data() + 16), m1 = DecodeMeta(good_.data() + P + 16);
    meta_ = m1.txid > m0.txid ? m1 : m0;
  }

  // Opens bytes and walks "top" through views; the first error, or "".
  static std::string WalkBytes(const std::string& bytes) {
    MemFileSystem fs;
    fs.SetContents("d.db", bytes);
    Options o;
    o.fs = &fs;
    auto db = DB::Open("d.db", 0600, o);
    if (!db.ok()) return db.err.message();
    return Walk(*db.value);
  }

  // Walks "top" of an open file through views; the first error, or "".
  static std::string Walk(DB& db) {
    Error err = db.View([](Tx& tx) -> Error {
      Bucket* top = tx.GetBucket("top");
      if (top == nullptr) return tx.read_error().ok() ? Error("no top") : tx.read_error();
      auto view = top->View();
      if (!view.ok()) return view.err;
      // A walk that seeks goes down by a way of its own first.
      Error seeked = view.value.ForEachBucketIn(
          "e1150", "e1200", [](std::string_view, const BucketView&) { return Error(); });
      if (!seeked.ok()) return seeked;
      return WalkViews(view.value, 0);
    });
    return err.message();
  }

  MemFileSystem fs_;
  std::string good_;
  Meta meta_;
};

TEST_F(BucketViewTest, ViewsReadWhatBucketsRead) {
  Options o;
  o.fs = &fs_;
  auto db = DB::Open("d.db", 0600, o);
  ASSERT_TRUE(db.ok());
  KV_EXPECT_OK(db.value->View([](Tx& tx) -> Error {
    Bucket* top = tx.GetBucket("top");
    auto view = top->View();
    KV_EXPECT_OK(view.err);
    Error err;
    const Level asBucket = ReadLevel(top, &err);
    KV_EXPECT_OK(err);
    EXPECT_EQ(ReadLevel(view.value, &err), asBucket);
    KV_EXPECT_OK(err);
    EXPECT_EQ(asBucket.buckets.size(), 300u);
    std::vector<std::string> visited;
    KV_EXPECT_OK(view.value.ForEachBucket([&](std::string_view name, const BucketView& e) {
      visited.emplace_back(name);
      Bucket* b = top->GetBucket(name);
      Error e1, e2;
      EXPECT_EQ(ReadLevel(e, &e1), ReadLevel(b, &e2)) << name;
      auto tags = e.GetBucket("tags");
      KV_EXPECT_OK(tags.err);
      EXPECT_TRUE(tags.value.has_value());
      EXPECT_EQ(ReadLevel(*tags.value, &e1), ReadLevel(b->GetBucket("tags"), &e2)) << name;
      EXPECT_EQ(e.Get("uuid").value, b->Get("uuid"));
      return Error();
    }));
    EXPECT_EQ(visited, asBucket.buckets);
    // Absent, plain and nested keys.
    EXPECT_EQ(view.value.Get("plain").value, std::optional<std::string_view>("value"));
    EXPECT_FALSE(view.value.Get("absent").value.has_value());
    EXPECT_FALSE(view.value.Get("e1000").value.has_value());  // a bucket, not a value
    EXPECT_FALSE(view.value.GetBucket("plain").value.has_value());
    EXPECT_TRUE(view.value.GetBucket("e1299").value.has_value());
    return Error();
  }));
  KV_EXPECT_OK(db.value->Update([](Tx& tx) {
    EXPECT_EQ(tx.GetBucket("top")->View().err.message(), "tx writable");
    return Error();
  }));
  EXPECT_EQ(WalkBytes(good_), "");
}

// A walk over a range of names seeks to its first name and stops before
// its end: it visits what a whole walk visits in that range, wherever the
// bounds fall (on a name, between names, beyond every name), across the
// leaves of a tree with a branch root.
TEST_F(BucketViewTest, ForEachBucketInVisitsTheNamesOfItsRangeOnly) {
  Options o;
  o.fs = &fs_;
  auto db = DB::Open("d.db", 0600, o);
  ASSERT_TRUE(db.ok());
  KV_EXPECT_OK(db.value->View([](Tx& tx) -> Error {
    auto view = tx.GetBucket("top")->View();
    KV_EXPECT_OK(view.err);
    std::vector<std::string> all;
    KV_EXPECT_OK(view.value.ForEachBucket([&](std::string_view name, const BucketView&) {
      all.emplace_back(name);
      return Error();
    }));
    std::vector<std::string> bounds{"",       "a",     "e1",     "e1000", "e10005", "e1150",
                                    "e1150x", "e1299", "e12990", "f",     "plain",  "\xff"};
    std::mt19937 rng(19);
    for (int i = 0; i < 200; i++) {
      bounds.push_back(all[rng() % all.size()] + (rng() % 2 ? "" : "0"));
    }
    for (int i = 0; i < 400; i++) {
      const std::string& from = bounds[rng() % bounds.size()];
      std::optional<std::string> before;
      if (rng() % 3 != 0) before = bounds[rng() % bounds.size()];
      SCOPED_TRACE(from + " .. " + before.value_or("(end)"));
      std::vector<std::string> want;
      for (const std::string& n : all) {
        if (n >= from && (!before || n < *before)) want.push_back(n);
      }
      std::vector<std::string> got;
      KV_EXPECT_OK(view.value.ForEachBucketIn(
          from, before ? std::optional<std::string_view>(*before) : std::nullopt,
          [&](std::string_view name, const BucketView& e) {
            got.emplace_back(name);
            // The views are those of the whole walk.
            EXPECT_EQ(e.Get("uuid").value, tx.GetBucket("top")->GetBucket(name)->Get("uuid"));
            return Error();
          }));
      EXPECT_EQ(got, want);
    }
    return Error();
  }));
}

// The meta record says the state uses more pages than the file holds, and
// a branch names one of the missing pages: reading it is damage, and
// nothing is read beyond the file's end.
TEST_F(BucketViewTest, AFileShorterThanItsMetaRecordClaims) {
  NodeView root{good_.data() + meta_.root * P, P};
  pgid_t top = 0;
  for (size_t i = 0; i < root.count(); i++) {
    if (root.key(i) == "top") top = GetU64(root.value(i).data());
  }
  ASSERT_NE(top, 0u);
  ASSERT_EQ(ReadPageHeader(good_.data() + top * P).flags, kBranchPage);
  const pgid_t pages = good_.size() / P;
  std::string d = good_;
  Meta m = meta_;
  m.hwm = pages + 8;
  const std::string metaPage = EncodeMetaPage(m);
  d.replace((m.txid % 2) * P, P, metaPage);
  PutU64(d.data() + top * P + 16 + 8, pages + 3);  // the first child, past the end
  const std::string got = WalkBytes(d);
  EXPECT_EQ(got, "database damaged: page " + std::to_string(pages + 3) +
                     " lies beyond the end of the file");

  // Cut short instead: every length that opens either walks whole (all
  // pages it reaches are there) or says what is missing.
  int cut = 0;
  for (size_t len = 2 * P; len < good_.size(); len += P) {
    SCOPED_TRACE(len);
    const std::string r = WalkBytes(good_.substr(0, len));
    if (r.find("lies beyond the end of the file") != std::string::npos) cut++;
    if (!r.empty()) {
      EXPECT_EQ(r.rfind("database damaged: ", 0), 0u) << r;
    }
  }
  EXPECT_GT(cut, 0);
}

// When another program cuts the real file short under an open handle, the
// pages that went are damage, as they are for a file cut before it was
// opened.
TEST_F(BucketViewTest, AFileCutShortWhileOpen) {
  testing::TempDir dir;
  const std::string path = dir.File("d.db");
  testing::WriteFileBytes(path, good_);
  auto db = DB::Open(path, 0600);
  ASSERT_TRUE(db.ok()) << db.err.message();
  ASSERT_EQ(Walk(*db.value), "");
  ASSERT_EQ(Walk(*db.value), "");
  const int other = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::ftruncate(other, static_cast<off_t>(good_.size() / 2)), 0);
  ::close(other);
  const std::string got = Walk(*db.value);
  EXPECT_EQ(got.rfind("database damaged: page ", 0), 0u) << got;
  EXPECT_NE(got.find(" lies beyond the end of the file"), std::string::npos) << got;
}

// Every entry of "top" as the views read it, through real files read with
// pread only, mapped after the first reads, or mapped from the first.
TEST_F(BucketViewTest, MappedReadsGiveWhatPreadGives) {
  testing::TempDir dir;
  const std::string path = dir.File("d.db");
  testing::WriteFileBytes(path, good_);
  std::vector<std::string> dumps;
  for (uint64_t mapAfter : {~uint64_t{0}, uint64_t{64}, uint64_t{0}}) {
    SCOPED_TRACE(mapAfter);
    Options o;
    o.map_after_reads = mapAfter;
    auto db = DB::Open(path, 0600, o);
    ASSERT_TRUE(db.ok()) << db.err.message();
    std::string dump;
    KV_EXPECT_OK(db.value->View([&](Tx& tx) -> Error {
      auto view = tx.GetBucket("top")->View();
      if (!view.ok()) return view.err;
      return view.value.ForEachBucket([&](std::string_view name, const BucketView& e) -> Error {
        dump += std::string(name) + ":";
        Error err;
        const Level l = ReadLevel(e, &err);
        for (const auto& [k, v] : l.values) dump += k + "=" + std::to_string(v.size()) + v[0];
        auto tags = e.GetBucket("tags");
        if (!tags.ok()) return tags.err;
        const Level t = ReadLevel(*tags.value, &err);
        for (const auto& [k, v] : t.values) dump += k + "=" + v + ",";
        dump += "\n";
        return err;
      });
    }));
    KV_EXPECT_OK(db.value->Close());
    dumps.push_back(dump);
  }
  EXPECT_EQ(std::count(dumps[0].begin(), dumps[0].end(), '\n'), 300);
  EXPECT_EQ(dumps[1], dumps[0]);
  EXPECT_EQ(dumps[2], dumps[0]);
}

// A handle whose file grows between walks, past window boundaries and
// with a read-only transaction open across a growth: every walk reads all
// that its state holds.
TEST_F(BucketViewTest, MappedReadsFollowTheFileAsItGrows) {
  testing::TempDir dir;
  const std::string path = dir.File("d.db");
  testing::WriteFileBytes(path, good_);
  Options o;
  o.map_after_reads = 0;
  o.no_sync = true;
  auto db = DB::Open(path, 0600, o);
  ASSERT_TRUE(db.ok()) << db.err.message();
  auto count = [](Tx& tx, int* n) -> Error {
    auto view = tx.GetBucket("top")->View();
    if (!view.ok()) return view.err;
    *n = 0;
    return view.value.ForEachBucket([&](std::string_view, const BucketView& e) -> Error {
      ++*n;
      return e.Get("uuid").err;
    });
  };
  int want = 300;
  auto older = db.value->Begin(false);
  ASSERT_TRUE(older.ok());
  for (int round = 0; round < 3; round++) {
    KV_ASSERT_OK(db.value->Update([&](Tx& tx) -> Error {
      Bucket* top = tx.GetBucket("top");
      for (int i = 0; i < 400; i++) {
        auto e = top->CreateBucket("g" + std::to_string(round * 1000 + i));
        if (!e.ok()) return e.err;
        if (Error err = e.value->Put("uuid", std::string(2000, 'u')); !err.ok()) return err;
        if (auto tags = e.value->CreateBucket("tags"); !tags.ok()) return tags.err;
      }
      return Error();
    }));
    want += 400;
    int n = 0;
    KV_EXPECT_OK(db.value->View([&](Tx& tx) { return count(tx, &n); }));
    EXPECT_EQ(n, want);
  }
  // The transaction begun before the growths still reads its own state.
  int n = 0;
  KV_EXPECT_OK(count(*older.value, &n));
  EXPECT_EQ(n, 300);
  older.value->Rollback();
}

// The file cut short by another program while a walk copies out of the
// mapped pages: the pages that went are the damage a pread finds, not a
// SIGBUS.
TEST_F(BucketViewTest, AFileCutShortDuringAMappedWalk) {
  testing::TempDir dir;
  const std::string path = dir.File("d.db");
  testing::WriteFileBytes(path, good_);
  Options o;
  o.map_after_reads = 0;
  auto db = DB::Open(path, 0600, o);
  ASSERT_TRUE(db.ok()) << db.err.message();
  int seen = 0;
  const Error err = db.value->View([&](Tx& tx) -> Error {
    auto view = tx.GetBucket("top")->View();
    if (!view.ok()) return view.err;
    return view.value.ForEachBucket([&](std::string_view, const BucketView& e) -> Error {
      if (++seen == 5) {
        const int other = ::open(path.c_str(), O_RDWR);
        EXPECT_GE(other, 0);
        EXPECT_EQ(::ftruncate(other, static_cast<off_t>(good_.size() / 2)), 0);
        ::close(other);
      }
      return e.Get("uuid").err;
    });
  });
  EXPECT_GT(seen, 5);
  EXPECT_EQ(err.message().rfind("database damaged: page ", 0), 0u) << err.message();
  EXPECT_NE(err.message().find(" lies beyond the end of the file"), std::string::npos)
      << err.message();
}

// Every entry of "top" with its values and tags as views read them from a
// real file, each line the entry's or the first error met in it.
std::string DumpEntries(const std::string& path, uint64_t mapAfter) {
  Options o;
  o.map_after_reads = mapAfter;
  auto db = DB::Open(path, 0600, o);
  if (!db.ok()) return "open: " + db.err.message();
  std::string dump;
  const Error err = db.value->View([&](Tx& tx) -> Error {
    Bucket* top = tx.GetBucket("top");
    if (top == nullptr) return tx.read_error().ok() ? Error("no top") : tx.read_error();
    auto view = top->View();
    if (!view.ok()) return view.err;
    return view.value.ForEachBucket([&](std::string_view name, const BucketView& e) -> Error {
      dump += std::string(name) + ":";
      Error got;
      const Level l = ReadLevel(e, &got);
      for (const auto& [k, v] : l.values) dump += k + "=" + v + ";";
      auto tags = e.GetBucket("tags");
      if (got.ok() && !tags.ok()) got = tags.err;
      if (got.ok() && tags.value) {
        for (const auto& [k, v] : ReadLevel(*tags.value, &got).values) dump += k + "=" + v + ",";
      }
      dump += (got.ok() ? "" : " " + got.message()) + "\n";
      return Error();
    });
  });
  (void)db.value->Close();
  return dump + err.message();
}

// A mapped read copies only what a node's header and last element reach:
// entry pages whose other elements reach further, or outside the page,
// or whose element tables took random damage, read as pread reads them
// whole, values and errors alike.
TEST_F(BucketViewTest, MappedReadsMeetDamageAsPreadDoes) {
  // The entry pages: leaves whose first key is "big".
  std::vector<size_t> entries;
  for (size_t page = 2; page < meta_.hwm; page++) {
    const char* p = good_.data() + page * P;
    const PageHeader h = ReadPageHeader(p);
    if (h.id == page && h.flags == kLeafPage && h.count > 1 && NodeView{p, P}.key(0) == "big") {
      entries.push_back(page);
    }
  }
  ASSERT_GT(entries.size(), 100u);
  // The value size of the first element ("big") of an entry page.
  auto setBigSize = [](std::string& d, size_t page, uint32_t size) {
    PutU32(d.data() + page * P + kPageHeaderSize + 12, size);
  };
  std::mt19937 rng(29);
  std::vector<std::function<void(std::string&)>> damages = {
      // Reaching past the last element, inside the page: sound, read whole.
      [&](std::string& d) { setBigSize(d, entries[3], 2000); },
      // Reaching outside the page.
      [&](std::string& d) { setBigSize(d, entries[7], 5000); },
      // Elements beyond the page.
      [&](std::string& d) { PutU16(d.data() + entries[9] * P + 10, 300); },
  };
  for (int round = 0; round < 20; round++) {
    damages.push_back([&](std::string& d) {
      for (int f = 0; f < 4; f++) {
        const size_t page = entries[rng() % entries.size()];
        d[page * P + 8 + rng() % 64] = static_cast<char>(rng());
      }
    });
  }
  testing::TempDir dir;
  const std::string path = dir.File("d.db");
  testing::WriteFileBytes(path, good_);
  const std::string sound = DumpEntries(path, ~uint64_t{0});
  ASSERT_EQ(std::count(sound.begin(), sound.end(), '\n'), 300);
  std::vector<std::string> byPread;
  for (size_t i = 0; i < damages.size(); i++) {
    SCOPED_TRACE(i);
    std::string d = good_;
    damages[i](d);
    testing::WriteFileBytes(path, d);
    byPread.push_back(DumpEntries(path, ~uint64_t{0}));
    EXPECT_EQ(DumpEntries(path, 0), byPread.back());
  }
  // What the made damage does, read either way: a longer value and two
  // errors.
  EXPECT_NE(byPread[0], sound);
  EXPECT_EQ(byPread[0].find("database damaged"), std::string::npos) << byPread[0];
  EXPECT_NE(byPread[1].find("element 0 lies outside the page"), std::string::npos) << byPread[1];
  EXPECT_NE(byPread[2].find("elements beyond the page"), std::string::npos) << byPread[2];
}

TEST_F(BucketViewTest, RandomDamageGivesErrorsNotCrashes) {
  std::mt19937 rng(13);
  int failures = 0;
  for (int round = 0; round < 300; round++) {
    std::string d = good_;
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int f = 0; f < flips; f++) {
      const size_t page = 2 + rng() % (meta_.hwm - 2);
      const size_t at = rng() % 3 == 0 ? rng() % d.size() : page * P + rng() % 128;
      d[at] = static_cast<char>(rng());
    }
    failures += !WalkBytes(d).empty();
  }
  EXPECT_GT(failures, 50);
}

}  // namespace
}  // namespace kavo::store::kv
