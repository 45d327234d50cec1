/*
 * Checks how a SELECT statement is cut apart. SplitSelect splits the select list at top-level
 * commas and returns the text after FROM. SplitFrom then accepts that text only when it names a
 * single source with at most a plain WHERE condition.
 */
#include <gtest/gtest.h>

#include "platform/data/drivers/SqlSelect.h"

using namespace data;

TEST(SqlSelect, TheSelectListSplitsAtTopLevelCommasOnly) {
    // The commas inside f(...), inside 'x,y' and inside "b,c" are skipped, so only two top-level
    // commas split, giving three items.
    const SelectParts p = SplitSelect("select\n  rowid, f(a, 'x,y'), \"b,c\" from T where 0 = 1");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.items, (std::vector<std::string>{"rowid", "f(a, 'x,y')", "\"b,c\""}));
    // The text after FROM keeps its leading space untrimmed.
    EXPECT_EQ(p.fromRest, " T where 0 = 1");
    EXPECT_FALSE(SplitSelect("select distinct a from T").ok);
    EXPECT_FALSE(SplitSelect("update T set a = 1").ok);
}

TEST(SqlSelect, OnlyAQueryOverOneTableWithAPlainConditionCanBeReadInPages) {
    struct Case {
        const char* fromRest;
        bool ok;
        const char* source;
        const char* condition;
    } const cases[] = {
        {" ITEMS", true, "ITEMS", ""},
        {"\n  ITEMS\nwhere\n  0 = 1\n", true, "ITEMS", "0 = 1"},
        {" \"lower case\" t where t.k > 1 or t.k < 0", true, "\"lower case\" t", "t.k > 1 or t.k < 0"},
        {" \"where\" where 'order by' = x", true, "\"where\"", "'order by' = x"},
        {" A, B", false, "", ""},
        {" A join B on A.x = B.x", false, "", ""},
        {" A order by x", false, "", ""},
        {" A where x in (select y from B)", false, "", ""},
        {" A group by x", false, "", ""},
        {" A limit 5", false, "", ""},
        {" A for update", false, "", ""},
        {" A where", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fromRest);
        // The condition comes back trimmed of the surrounding newlines, and a quoted word such as
        // "where" or 'order by' is not taken as a keyword.
        const FromParts f = SplitFrom(c.fromRest);
        EXPECT_EQ(f.ok, c.ok);
        // Source and condition are only compared for the cases expected to pass.
        if (!c.ok) continue;
        EXPECT_EQ(f.source, c.source);
        EXPECT_EQ(f.condition, c.condition);
    }
}
