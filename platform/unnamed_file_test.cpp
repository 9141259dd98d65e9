// Scratch files without a name: usable like any file, yet nothing in their
// directory shows them, before or after they are closed.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "platform/file.h"
#include "platform/testing/temp_dir.h"

namespace kavo::platform {
namespace {

TEST(UnnamedFileTest, ReadsBackWhatWasWrittenAndLeavesNoName) {
  testing::TempDir dir;
  auto file = OpenUnnamedFile(dir.path());
  ASSERT_TRUE(file.ok()) << file.err.message();
  ASSERT_TRUE(file.value->WriteAt(0, "runs of seconds").ok());
  ASSERT_TRUE(file.value->WriteAt(8, "OF").ok());
  std::array<char, 15> back{};
  auto read = file.value->ReadAt(0, back);
  ASSERT_TRUE(read.ok()) << read.err.message();
  EXPECT_EQ(std::string(back.data(), read.value), "runs of OFconds");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  file.value.reset();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(UnnamedFileTest, AMissingDirectoryIsNamed) {
  testing::TempDir dir;
  auto file = OpenUnnamedFile(dir.File("gone"));
  EXPECT_EQ(file.value, nullptr);
  EXPECT_EQ(file.err.message(), "open " + dir.File("gone") + ": no such file or directory");
}

}  // namespace
}  // namespace kavo::platform
