/*
 * Checks that the values found before going live survive in a JSON file until they are forgotten,
 * and that the file is written whole or not at all. Tests share a fixture with a temporary
 * directory and a path in it where no file exists yet. Values go in through keepFirst, come back
 * through value, often from a second instance that has just the file to go by, and leave through
 * forget. Failures arrive as a Status, so the tests look at both the status and what is on disk.
 */
#include "platform/linux/desktop/RestoreRecord.h"
#include "session/AtomicFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace ondrala::linux_desktop {
namespace {

using nlohmann::json;

class RestoreRecordTest : public ::testing::Test {
  protected:
    // Must stay above file, whose initialiser calls dir.path().
    testing::TempDir dir;
    std::filesystem::path file = dir.path() / "desktop-restore.json";
};

TEST_F(RestoreRecordTest, KeepsTheFirstValueSeenAcrossInstances) {
    {
        // The scope ends this instance, so what is read below can come from the file alone.
        RestoreRecord record(file);
        ASSERT_TRUE(record.keepFirst({{"style", 5}, {"color", nullptr}}).ok());
        // Going live again (a colour change while live) must not overwrite the
        // user's value with ours.
        ASSERT_TRUE(record.keepFirst({{"style", 3}, {"extra", "x"}}).ok());
    }
    RestoreRecord afterRestart(file); // as after a crash
    EXPECT_EQ(afterRestart.value("style"), json(5));
    EXPECT_EQ(afterRestart.value("color"), json(nullptr)) << "a missing property is kept as null";
    EXPECT_EQ(afterRestart.value("extra"), json("x"));
    // A name never kept gives nullopt, which differs from the JSON null kept for "color".
    EXPECT_EQ(afterRestart.value("other"), std::nullopt);
}

TEST_F(RestoreRecordTest, FileGoesOnceEverythingIsForgotten) {
    RestoreRecord record(file);
    ASSERT_TRUE(record.keepFirst({{"a", 1}, {"b", 2}}).ok());
    ASSERT_TRUE(record.forget({"a"}).ok());
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(record.value("b"), json(2));
    ASSERT_TRUE(record.forget({"b"}).ok());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(record.forget({"b"}).ok()) << "forgetting again is harmless";
}

TEST_F(RestoreRecordTest, LeavesNoTemporaryFileBehind) {
    RestoreRecord record(file);
    ASSERT_TRUE(record.keepFirst({{"a", 1}}).ok());
    ASSERT_TRUE(record.keepFirst({{"b", 2}}).ok());
    // The second keepFirst rewrites an existing file, so a leftover from either write would show
    // as an extra name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"desktop-restore.json"});
}

TEST_F(RestoreRecordTest, UnreadableRecordReadsAsEmptyAndIsReplaced) {
    // The unnamed stream closes at the end of the statement, so the broken text is on disk before
    // the record opens it.
    std::ofstream(file) << "{not json";
    RestoreRecord record(file);
    EXPECT_EQ(record.value("a"), std::nullopt);
    ASSERT_TRUE(record.keepFirst({{"a", 1}}).ok());
    EXPECT_EQ(RestoreRecord(file).value("a"), json(1));
}

TEST_F(RestoreRecordTest, RefusesToKeepWithoutAPlaceOrWhenTheDirectoryIsReadOnly) {
    RestoreRecord nowhere(std::nullopt);
    EXPECT_FALSE(nowhere.keepFirst({{"a", 1}}).ok());

    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    // Without write permission on the directory no new file can be created in it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    RestoreRecord record(file);
    // The status is held until the mode is put back, so the directory is writable again whatever
    // the checks say.
    const Status kept = record.keepFirst({{"a", 1}});
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_FALSE(kept.ok());
    EXPECT_NE(kept.description().find("Permission denied"), std::string::npos)
        << kept.description();
}

TEST_F(RestoreRecordTest, AtomicWriteReplacesWholeContents) {
    ASSERT_TRUE(writeFileAtomically(file, "first, and longer").ok());
    // Shorter than the first text, so writing over it without replacing it would leave a tail.
    ASSERT_TRUE(writeFileAtomically(file, "second").ok());
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "second");
    // The parent directory does not exist: the write fails and does not create it.
    EXPECT_FALSE(writeFileAtomically(dir.path() / "missing" / "f", "x").ok());
}

} // namespace
} // namespace ondrala::linux_desktop
