// The next-code configuration: one pool block holding the record and its
// strings, replaced or cleared as a whole.
#include <gtest/gtest.h>

#include "support/port_fixture.h"
#include "shared-module/supervisor/__init__.h"

namespace {

TEST(NextCode, StoresNameAndDirectoryInOneBlockWithNewlySet) {
    port_fixture_init(64 * 1024);
    size_t used0 = port_heap_used();
    ASSERT_TRUE(supervisor_store_next_code("other.py", "/lib", SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS, nullptr));
    supervisor_next_code_info_t *info = next_code_configuration;
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->filename, "other.py");
    EXPECT_STREQ(info->working_directory, "/lib");
    EXPECT_EQ(info->options, SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET);
    // Laid out as the record, the name, then the directory.
    EXPECT_EQ(info->filename, (const char *)(info + 1));
    EXPECT_EQ(info->working_directory, info->filename + 9);
    EXPECT_GT(port_heap_used(), used0);

    ASSERT_TRUE(supervisor_store_next_code("a.py", nullptr, 0, nullptr));
    EXPECT_EQ(next_code_configuration->working_directory, nullptr);
    EXPECT_EQ(next_code_configuration->options, SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET);

    // No options and no name: cleared, block returned.
    ASSERT_TRUE(supervisor_store_next_code(nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(next_code_configuration, nullptr);
    EXPECT_EQ(port_heap_used(), used0);
}

TEST(NextCode, AnEmptyNameWithOptionsIsKept) {
    port_fixture_init(64 * 1024);
    ASSERT_TRUE(supervisor_store_next_code("", nullptr, SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR, nullptr));
    ASSERT_NE(next_code_configuration, nullptr);
    EXPECT_STREQ(next_code_configuration->filename, "");
    supervisor_clear_next_code();
    EXPECT_EQ(next_code_configuration, nullptr);
}

} // namespace
