/*
 * Checks that CSystemLibrary binds a real C library function by name, and that a failed load or an
 * unknown name gives false and a null pointer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/SystemLibrary.h"

namespace {

TEST(SystemLibrary, BindsTheCallsOfALoadedLibraryAndRefusesMissingOnes) {
    const CSystemLibrary libc("libc.so.6");
    ASSERT_TRUE(libc.Loaded());

    decltype(&std::strlen) length = nullptr;
    ASSERT_TRUE(libc.Bind(length, "strlen"));
    EXPECT_EQ(length("turn"), 4u) << "the bound call is the library's own";

    // The pointer starts out valid, so the null check below proves that Bind clears it rather than
    // leaving it untouched.
    decltype(&std::strlen) missing = &std::strlen;
    EXPECT_FALSE(libc.Bind(missing, "zelk_no_such_call"));
    EXPECT_EQ(missing, nullptr) << "a missing call is left null, never a stale pointer";
}

TEST(SystemLibrary, AMissingLibraryBindsNothing) {
    const CSystemLibrary none("libzelk-no-such-library.so.0");
    EXPECT_FALSE(none.Loaded());
    decltype(&std::strlen) length = &std::strlen;
    EXPECT_FALSE(none.Bind(length, "strlen")) << "not looked up in the program's own symbols";
    EXPECT_EQ(length, nullptr);
}

}  // namespace
