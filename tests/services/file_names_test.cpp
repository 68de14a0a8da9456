/*
 * Checks the full path that CanonicalName makes of a name, with relative names resolved against a
 * fresh, empty current directory.
 */
#include "services/file_names.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/process.hpp"

namespace zank {
namespace {

// Relative names are taken from a fresh directory that is the current one meanwhile.
class FileNamesTest : public ::testing::Test {
  protected:
    testing::CurrentTempDir Directory;
};

TEST_F(FileNamesTest, NamesAreTakenApartAsOnThisSystem) {
    const std::string Here = Directory.Path;
    const std::string Up = std::filesystem::path(Here).parent_path().string();
    struct Case {
        const char* Name;
        std::string Canonical;
    };
    // Nothing called sub exists here, so such names are worked out from their components alone:
    // "." and ".." are resolved and a backslash becomes a slash, but a doubled or trailing slash
    // stays. Names that do exist, such as ".." and "/", come out as the directory's own path.
    const Case Cases[] = {
        {"tags.txt", Here + "/tags.txt"},
        {"./tags.txt", Here + "/tags.txt"},
        {"sub\\tags.txt", Here + "/sub/tags.txt"},
        {"sub/../tags.txt", Here + "/tags.txt"},
        {"sub//tags.txt", Here + "/sub//tags.txt"},
        {"sub//../tags.txt", Here + "/tags.txt"},
        {"tags.txt/", Here + "/tags.txt/"},
        {"sub/.", Here + "/sub"},
        {"..", Up},
        {"../x", Up + "/x"},
        {"/tmp/../etc/./x", "/etc/x"},
        {"//x", "/x"}, // the root exists: the kernel's name for it
        {"/", "/"},
        {"Tags.Backup.TEXT", Here + "/Tags.Backup.TEXT"},
        {".tags", Here + "/.tags"},
        {"a b", Here + "/a b"},
        {"\xc3\xa9t\xc3\xa9", Here + "/\xc3\xa9t\xc3\xa9"},
    };
    for (const Case& Each : Cases)
        EXPECT_EQ(CanonicalName(Each.Name), Each.Canonical) << Each.Name;
}

} // namespace
} // namespace zank
