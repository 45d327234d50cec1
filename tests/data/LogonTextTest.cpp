#include <gtest/gtest.h>

#include "platform/data/LogonText.h"

TEST(LogonText, EachValueOfALogonComesToItsOwnPlaceAndAUrlPasswordLeavesTheUrl) {
    struct Case {
        const char* what;
        LogonEntries given;
        LogonEntries resolved;
    } const cases[] = {
        {"one text is split", {"scott/tiger@orcl", "", ""}, {"scott", "tiger", "orcl"}},
        {"the text's parts win",
         {"scott/tiger@orcl", "typed", "other"},
         {"scott", "tiger", "orcl"}},
        {"an empty password in the text counts",
         {"scott/@orcl", "typed", ""},
         {"scott", "", "orcl"}},
        {"a user alone keeps the other entries",
         {"scott", "tiger", "orcl"},
         {"scott", "tiger", "orcl"}},
        {"external authentication", {"/@alias", "", ""}, {"", "", "alias"}},
        {"a SQLite path", {"demo@/data/a:b@c.db", "", ""}, {"demo", "", "/data/a:b@c.db"}},
        {"the URL's password when none is given",
         {"scott@postgresql://scott:sekrit@host/db", "", ""},
         {"scott", "sekrit", "postgresql://scott@host/db"}},
        {"the given password over the URL's",
         {"scott/tiger@postgresql://scott:sekrit@host/db", "", ""},
         {"scott", "tiger", "postgresql://scott@host/db"}},
        {"a typed password over the URL's",
         {"", "typed", "postgres://u:sekrit@host:5432/db"},
         {"", "typed", "postgres://u@host:5432/db"}},
        {"a URL password without user, percent-encoded",
         {"", "", "postgresql://:p%40ss%2f@host/db"},
         {"", "p@ss/", "postgresql://host/db"}},
        {"a stray percent stays",
         {"", "", "postgresql://u:50%@host/db"},
         {"", "50%", "postgresql://u@host/db"}},
        {"a password query parameter",
         {"", "", "postgresql://host/db?sslmode=require&password=sekrit&connect_timeout=5"},
         {"", "sekrit", "postgresql://host/db?sslmode=require&connect_timeout=5"}},
        {"the query's password over the user part's",
         {"", "", "postgresql://u:a@host/db?password=b"},
         {"", "b", "postgresql://u@host/db"}},
        {"no password in the URL",
         {"", "", "postgresql://u@host/db"},
         {"", "", "postgresql://u@host/db"}},
        {"a colon after the host's slash is no password",
         {"", "", "postgresql://host/a:b@c"},
         {"", "", "postgresql://host/a:b@c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LogonEntries r = ResolveLogon(c.given.user, c.given.password, c.given.database);
        EXPECT_EQ(r.user, c.resolved.user);
        EXPECT_EQ(r.password, c.resolved.password);
        EXPECT_EQ(r.database, c.resolved.database);
    }
}

TEST(LogonText, AHiddenLogonTextShowsNoPasswordAndFitsTheRoomGiven) {
    const std::size_t unlimited = std::string::npos;
    struct Case {
        const char* text;
        std::size_t room;
        const char* shown;
    } const cases[] = {
        {"scott/tiger@postgresql://scott:sekrit@host/db", 45,
         "scott/********@postgresql://scott@host/db"},
        {"scott/averyverylongpassword@orcl", 32, "scott/********@orcl"},
        {"scott/tiger@orcl", unlimited, "scott/********@orcl"},
        {"scott/tiger@orcl", 16, "scott/*****@orcl"},
        {"scott/a@orcl", 12, "scott/*@orcl"},
        {"scott/tiger", 11, "scott/*****"},
        {"scott@postgresql://scott:sekrit@host/db", 39, "scott@postgresql://scott@host/db"},
        {"@postgresql://host/db?password=sekrit", 37, "@postgresql://host/db"},
        {"scott@/data/x.db", 16, "scott@/data/x.db"},
        {"scott/@orcl", 11, "scott/@orcl"},
        {"/@alias", 7, "/@alias"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HideLogonPassword(c.text, c.room), c.shown);
    }
}

TEST(LogonText, AUserIdArgumentIsRecognisedInAnyLetterCase) {
    struct Case {
        const char* argument;
        const char* value;  // nullptr: not a UserId argument
    } const cases[] = {
        {"UserId=scott/tiger@orcl", "scott/tiger@orcl"},
        {"USERID=a=b", "a=b"},
        {"userid=", ""},
        {"UserIdx=scott", nullptr},
        {"-UserId=scott", nullptr},
        {"UserId", nullptr},
        {"User=scott", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::optional<std::string> value = UserIdValue(c.argument);
        EXPECT_EQ(value.value_or("<none>"), c.value ? c.value : "<none>");
    }
}
