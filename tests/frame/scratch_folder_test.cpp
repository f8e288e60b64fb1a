// The test programs' own folders go where TMPDIR says, as every other
// program's temporary files do, and into /tmp when it is unset or empty; a
// TMPDIR that names no folder is reported as such.
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
// A scratch folder made and removed outside the test framework's own steps.
class Scratch : public ScratchFolderTest {
  public:
    void TestBody() override {}
    using ScratchFolderTest::folder;
    using ScratchFolderTest::SetUp;
    using ScratchFolderTest::TearDown;
    using ScratchFolderTest::WriteFile;
};

TEST(ScratchFolder, GoesWhereTmpdirSays) {
    if (std::getenv("TEST_TMPDIR") != nullptr) GTEST_SKIP() << "TEST_TMPDIR comes before TMPDIR";
    const char* const given = std::getenv("TMPDIR");
    const std::string kept = given != nullptr ? given : "";
    Scratch outer;
    outer.SetUp();
    struct Case {
        std::string tmpdir;
        std::string parent;
    };
    for (const Case& c : {Case{outer.folder, outer.folder + "/"}, Case{"", "/tmp/"}}) {
        SCOPED_TRACE(c.tmpdir);
        setenv("TMPDIR", c.tmpdir.c_str(), 1);
        Scratch inner;
        inner.SetUp();
        EXPECT_EQ(inner.folder.compare(0, c.parent.size(), c.parent), 0) << inner.folder;
        inner.TearDown();
    }
    if (given != nullptr)
        setenv("TMPDIR", kept.c_str(), 1);
    else
        unsetenv("TMPDIR");
    outer.TearDown();
}

TEST(ScratchFolderDeathTest, SaysWhatIsWrongWithTmpdir) {
    if (std::getenv("TEST_TMPDIR") != nullptr) GTEST_SKIP() << "TEST_TMPDIR comes before TMPDIR";
    Scratch outer;
    outer.SetUp();
    outer.WriteFile("file", "");
    const struct {
        std::string tmpdir;
        const char* why;
    } cases[] = {{outer.folder + "/absent", "No such file or directory"},
                 {outer.folder + "/file", "Not a directory"}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                setenv("TMPDIR", c.tmpdir.c_str(), 1);
                Scratch inner;
                inner.SetUp();
            },
            testing::ExitedWithCode(1),
            "TMPDIR=" + c.tmpdir + ": the tests cannot make their files there \\(" + c.why +
                "\\); name a folder they may write in, or unset TMPDIR to use /tmp");
    }
    outer.TearDown();
}
}  // namespace
