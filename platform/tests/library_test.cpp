/*
 * Tests plat::Library loading, symbol lookup and unloading against the test library at
 * KNT_TESTLIB_PATH, and bind_exports filling record members from export tables. It also checks
 * which symbols the platform library exports, the program and module paths, wildcard_match, and
 * list_directory over a temporary folder.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "knt_test/isolated_env.h"
#include "plat/directory.h"
#include "plat/exports.h"
#include "plat/handle.h"
#include "plat/library.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

TEST(Library, LoadsBindsExportsAndUnloads) {
    std::string error;
    // A Library converts to true only while it holds a loaded library; load writes the reason for
    // a failure into the optional error string.
    plat::Library library = plat::Library::load(KNT_TESTLIB_PATH, &error);
    ASSERT_TRUE(library) << error;
    auto answer = library.function<int (*)()>("knt_testlib_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(library.symbol("answer"), nullptr);  // not exported
    EXPECT_EQ(library.symbol("no_such_export"), nullptr);
    // module_path maps an address inside the library to the library's canonical file path.
    EXPECT_EQ(plat::module_path(reinterpret_cast<const void*>(answer)),
              fs::canonical(KNT_TESTLIB_PATH).string());

    // Moving leaves the source empty; after unload, the RTLD_NOLOAD probe shows the library is no
    // longer mapped in the process.
    plat::Library moved = std::move(library);
    EXPECT_FALSE(library);
    moved.unload();
    EXPECT_FALSE(moved);
    EXPECT_EQ(::dlopen(KNT_TESTLIB_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// A table binds exports into a record's members in order and names the first one missing.
TEST(Library, ExportTablesBindIntoRecords) {
    plat::Library library = plat::Library::load(KNT_TESTLIB_PATH);
    ASSERT_TRUE(library);
    using Answer = int (*)();
    struct Record {
        Answer first = nullptr;
        Answer second = nullptr;
    };
    constexpr std::tuple kBoth{plat::Export{"knt_testlib_answer", &Record::first},
                               plat::Export{"knt_testlib_answer", &Record::second}};
    constexpr std::tuple kOneMissing{plat::Export{"knt_testlib_answer", &Record::first},
                                     plat::Export{"no_such_export", &Record::second}};
    constexpr std::tuple kFirstMissing{plat::Export{"answer", &Record::first},
                                       plat::Export{"knt_testlib_answer", &Record::second}};

    Record record;
    // bind_exports returns nullptr when every export is bound, and otherwise the name of the first
    // one it could not find.
    EXPECT_EQ(plat::bind_exports(library, record, kBoth), nullptr);
    ASSERT_NE(record.second, nullptr);
    EXPECT_EQ(record.second(), 42);
    // The record is reset between tables so pointers from an earlier bind cannot hide a failed
    // one.
    record = Record{};
    EXPECT_STREQ(plat::bind_exports(library, record, kOneMissing), "no_such_export");
    // In kOneMissing the member before the missing export is still bound.
    EXPECT_NE(record.first, nullptr);
    EXPECT_EQ(record.second, nullptr);
    record = Record{};
    EXPECT_STREQ(plat::bind_exports(library, record, kFirstMissing), "answer");
    EXPECT_EQ(record.second, nullptr);  // binding stops at the first missing export
}

TEST(Library, ThePlatformLibraryExportsItsPublicInterfaceOnly) {
    Dl_info info{};
    // dladdr finds the file that holds close_handle, and RTLD_NOLOAD reopens that already loaded
    // file without loading another copy.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&plat::close_handle), &info), 0);
    void* platform = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(platform, nullptr) << info.dli_fname;
    EXPECT_NE(::dlsym(platform, "_ZN4plat12close_handleEj"), nullptr);  // plat::close_handle
    // plat::detail::insert_handle and plat::detail::valid_object_name
    for (const char* internal :
         {"_ZN4plat6detail13insert_handleESt10shared_ptrINS0_10WaitObjectEE",
          "_ZN4plat6detail17valid_object_nameESt17basic_string_viewIcSt11char_traitsIcEE"})
        EXPECT_EQ(::dlsym(platform, internal), nullptr) << internal;
    ::dlclose(platform);
}

TEST(Library, MissingOrBrokenFileFailsWithMessage) {
    knt_test::TempDir dir;
    std::string junk = dir.path() + "/junk.so";
    std::ofstream(junk) << "not a library";
    // A missing file and a file holding plain text both fail, and each message must contain the
    // path tried.
    for (const std::string& path : {dir.path() + "/missing.so", junk}) {
        std::string error;
        EXPECT_FALSE(plat::Library::load(path, &error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

TEST(Library, ProgramPathIsTheRunningTestBinary) {
    std::string self = plat::executable_path();
    // The check depends on the test binary being named platform_library_test.
    EXPECT_EQ(fs::path(self).filename(), "platform_library_test");
    static int marker = 0;
    EXPECT_EQ(plat::module_path(&marker), self);
    // A null address gives an empty path.
    EXPECT_EQ(plat::module_path(nullptr), "");
    // executable_dir has no trailing slash, since adding "/" and the binary's name gives the full
    // path back.
    EXPECT_EQ(plat::executable_dir() + "/platform_library_test", self);
    // An empty path must not be treated as a request for the running program.
    EXPECT_FALSE(plat::Library::load(""));  // not the running program
}

TEST(Wildcard, MatchesStarAndQuestionMark) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // The cases cover a star matching nothing, an anchored end ("*.so" fails "mapxport.so.1"), a
    // question mark taking exactly one character, backtracking over several stars, a many-star
    // pattern that must fail on a long run of "a", and case-sensitive matching by default.
    const Case cases[] = {
        {"*", "anything", true},
        {"*", "", true},
        {"*.so", "mapxport.so", true},
        {"*.so", "mapxport.so.1", false},
        {"*.so", ".so", true},
        {"?.so", "a.so", true},
        {"?.so", "ab.so", false},
        {"??", "a", false},
        {"en_*", "en_us", true},
        {"en_*", "en", false},
        {"a*b*c", "aXXbYYbc", true},
        {"a*b*c", "aXXbYYbd", false},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"EN_*", "en_us", false},
        {"exact", "exact", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    // With MatchCase::insensitive, "EN_*" matches "en_us" but still rejects a different prefix.
    EXPECT_TRUE(plat::wildcard_match("EN_*", "en_us", plat::MatchCase::insensitive));
    EXPECT_FALSE(plat::wildcard_match("EN_*", "de_de", plat::MatchCase::insensitive));
}

// The folder holds five files and three directories, eight entries in all.
TEST(Directory, ListsMatchesSortedByName) {
    knt_test::TempDir dir;
    for (const char* name : {"b.so", "a.so", "ab.so", "notes.txt", "Z.so"})
        std::ofstream(dir.path() + "/" + name) << "x";
    for (const char* name : {"en_us", "de_de", "en_gb"})
        ::mkdir((dir.path() + "/" + name).c_str(), 0700);

    // Byte order sorts "Z.so" before "a.so".
    EXPECT_EQ(plat::list_directory(dir.path(), "*.so"), (Strings{"Z.so", "a.so", "ab.so", "b.so"}));
    EXPECT_EQ(plat::list_directory(dir.path(), "?.so"), (Strings{"Z.so", "a.so", "b.so"}));
    // The third argument makes the results carry the directory prefix, and directories are listed
    // as well as files.
    EXPECT_EQ(plat::list_directory(dir.path(), "EN_*", true, plat::MatchCase::insensitive),
              (Strings{dir.path() + "/en_gb", dir.path() + "/en_us"}));
    EXPECT_EQ(plat::list_directory(dir.path(), "*").size(), 8u);  // never "." or ".."
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(plat::list_directory(dir.path() + "/missing", "*").empty());
}

}  // namespace
