/*
 * Tests ResolveLibrarySymbol against two parallel lists, libraryNames and libraryHandles, whose
 * entries pair up by position. A name is matched after being lower-cased, and a null handle or an
 * absent symbol gives null. Each failure to find an open library is printed only while
 * debugOutputSetting is set. TearDown empties both lists and turns the printing off, so every test
 * starts from empty lists and silence.
 */
#include "frame/library_lookup.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "frame/project_settings.h"

namespace {
class LibraryLookupTest : public ::testing::Test {
  protected:
    void TearDown() override {
        ReleaseLibraryLists();
        debugOutputSetting = 0;
    }

    static void* Lookup(RuntimeString& library, const char* symbol) {
        void* out = &out;  // anything but null, to see it cleared
        ResolveLibrarySymbol(library, RuntimeString(symbol), out);
        return out;
    }
};

TEST_F(LibraryLookupTest, EmptyListsFindNothingAndSayIt) {
    RuntimeString library("LibFoo.so");
    debugOutputSetting = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Lookup(library, "f"), nullptr);
    EXPECT_EQ(Lookup(library, "f"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed to load: libfoo.soFailed to load: libfoo.so");
    // The lookup lower-cases the caller's own string in place, not a copy.
    EXPECT_STREQ(library.GetCString(), "libfoo.so");
    debugOutputSetting = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Lookup(library, "f"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The system's own loader is the oracle for the addresses found.
TEST_F(LibraryLookupTest, FindsFunctionsOfListedLibraries) {
    void* libm = dlopen("libm.so.6", RTLD_NOW);
    ASSERT_NE(libm, nullptr);
    libraryNames.Append(RuntimeString("broken.so"));
    libraryHandles.Append(nullptr);  // a library that did not open
    libraryNames.Append(RuntimeString("libm.so.6"));
    libraryHandles.Append(libm);

    // The upper-case "LIBM" still finds the entry listed as "libm.so.6", so matching ignores case.
    RuntimeString name("LIBM.so.6");
    EXPECT_EQ(Lookup(name, "cos"), dlsym(libm, "cos"));
    EXPECT_NE(Lookup(name, "cos"), nullptr);
    EXPECT_EQ(Lookup(name, "no_such_function"), nullptr);
    RuntimeString broken("Broken.SO");
    debugOutputSetting = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Lookup(broken, "cos"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load: broken.so");

    // Both lists end empty, even with a null handle among them.
    ReleaseLibraryLists();  // closes libm, skips the missing handle
    EXPECT_EQ(libraryHandles.count, 0);
    EXPECT_EQ(libraryNames.count, 0);
}
}  // namespace
