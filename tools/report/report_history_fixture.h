/*
 * Runs the report in-process on string streams, so that tests can compare its exit code and output
 * without starting a program. The constructor sets the clock and the entries anew for each test;
 * report() does a run, and page() and json() build on it by checking the exit code and parsing the
 * output. The error text of the latest run is kept for lastErr().
 */
#pragma once

// The history that kavo-report's page, billing and week tests share: a
// week in Europe/Berlin around the change to summer time (Sunday 31 March
// 2024), the clock on Wednesday 3 April 2024 12:07:20, one entry running,
// one archived; and runs of kavo-report in-process against it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/markup_check.h"
#include "tools/common/companion_fixture.h"
#include "tools/report/report_run.h"

namespace kavo::tools::report {

using Args = std::vector<std::string>;

// The left list is taken by value, so a shared constant list can be extended without being
// changed. Args is an alias of a standard type, so the operator is found by scope: code outside
// this namespace has to bring it in.
inline Args operator+(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ReportHistoryTest : public kavo::tools::testing::CompanionTest {
 protected:
  ReportHistoryTest() {
    setNow(2024, 4, 3, 12, 7, 20);  // a Wednesday
    finished(at(2024, 3, 30, 10, 0), at(2024, 3, 30, 11, 0), {"work"});
    // Two hours by the clock but one hour of time, as the hour from 02:00 is skipped that night.
    finished(at(2024, 3, 31, 1, 30), at(2024, 3, 31, 3, 30), {"ops"});  // across 02:00 -> 03:00
    finished(at(2024, 4, 1, 9, 0), at(2024, 4, 1, 12, 30), {"work", "projectx", "meeting"});
    finished(at(2024, 4, 1, 13, 15), at(2024, 4, 1, 17, 0), {"work"});
    finished(at(2024, 4, 1, 22, 30), at(2024, 4, 2, 1, 15), {"work", "oncall"});
    finished(at(2024, 4, 2, 10, 0), at(2024, 4, 2, 10, 20, 30));
    // Has no end, so its length depends on the clock set above: 4:07:20 from 08:00.
    running(at(2024, 4, 3, 8, 0), {"work"});
    archived(at(2024, 3, 28, 14, 0), at(2024, 3, 28, 15, 37, 11), {"work", "admin"});
  }

  kavo::testing::Outcome report(const Args& args) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    cmd::Context ctx{in, out, err, harness().clock(), harness().env()};
    // Braces evaluate from left to right, so the output is read after the run has finished. With
    // parentheses that order would not be certain.
    kavo::testing::Outcome o{runReport(args, ctx, Terminal{}), out.str()};
    lastErr_ = err.str();
    return o;
  }

  kavo::testing::MarkupDocument page(const Args& args,
                                     kavo::testing::Markup kind = kavo::testing::Markup::kHtml) {
    const kavo::testing::Outcome o = report(args);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one. Parsing therefore goes on after a failure.
    EXPECT_EQ(o.code, 0) << lastErr_;
    kavo::testing::MarkupDocument doc = kavo::testing::ParseMarkup(o.out, kind);
    EXPECT_EQ(doc.error, "") << o.out;
    return doc;
  }

  nlohmann::json json(const Args& args) {
    const kavo::testing::Outcome o = report(args + Args{"--format", "json"});
    EXPECT_EQ(o.code, 0) << ::testing::PrintToString(args) << lastErr_;
    // The false turns exceptions off: output that is not JSON yields a discarded value, and the
    // test fails at its own checks.
    return nlohmann::json::parse(o.out, nullptr, false);
  }

  const std::string& lastErr() const { return lastErr_; }

 private:
  std::string lastErr_;
};

}  // namespace kavo::tools::report
