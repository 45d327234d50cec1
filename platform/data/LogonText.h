#pragma once
// What a logon text carries, and how it is shown without its password. A logon text is the user
// name entry "user[/password][@database]"; the database may be a URL that carries a password of
// its own ("postgresql://user:password@host/db" or "…?password=…").

#include <cstddef>
#include <optional>
#include <string>

// Splits a logon entry "user[/password][@database]" at its first "@" and the first "/" before it.
struct LogonParts {
    std::string user;
    std::optional<std::string> password;
    std::optional<std::string> database;
};
LogonParts SplitLogonText(const std::string& text);

// The user name, password and database one logon uses, each in its own place.
struct LogonEntries {
    std::string user;
    std::string password;
    std::string database;
};
// The parts the user name entry carries take the place of the other two values. A password in a
// database URL comes out of the URL: it becomes the password when no other is given (as it would
// count then), and is dropped when one is (the given one counts).
LogonEntries ResolveLogon(const std::string& user, const std::string& password,
                          const std::string& database);

// The value of a "UserId=value" argument (the name in any letter case), or nothing.
std::optional<std::string> UserIdValue(const std::string& argument);

// The logon text as others may see it: a password after "/" shows as eight asterisks, whatever its
// length, and a password in a database URL is left out. Given a `maxSize` of at least the text's
// own size, the result fits in it: where eight asterisks would not, there are fewer.
std::string HideLogonPassword(const std::string& text, std::size_t maxSize = std::string::npos);
