// Logon texts: splitting, taking a password out of a database URL, hiding it.

#include "platform/data/LogonText.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsScheme(const std::string& s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A URL's "%XX" escapes as the bytes they stand for; a "%" without two hex digits stays.
std::string PercentDecoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct UrlPassword {
    std::string url;                      // without its password
    std::optional<std::string> password;  // the one the URL carried, decoded
};

// Takes the password out of "scheme://user:password@host…" and out of a "password=" query
// parameter, reading the URL as libpq does: the user part ends at the first "@" unless a "/"
// comes first, and a query parameter counts over the user part. Anything else stays as it is.
UrlPassword TakeUrlPassword(const std::string& text) {
    UrlPassword taken{text, std::nullopt};
    const std::size_t separator = text.find("://");
    if (separator == std::string::npos || !IsScheme(text.substr(0, separator))) return taken;
    const std::size_t authority = separator + 3;
    std::string& url = taken.url;

    if (const std::size_t end = url.find_first_of("@/", authority);
        end != std::string::npos && url[end] == '@') {
        const std::string userInfo = url.substr(authority, end - authority);
        if (const std::size_t colon = userInfo.find(':'); colon != std::string::npos) {
            taken.password = PercentDecoded(userInfo.substr(colon + 1));
            const std::string user = userInfo.substr(0, colon);
            url = url.substr(0, authority) + (user.empty() ? "" : user + "@") + url.substr(end + 1);
        }
    }

    const std::size_t query = url.find('?', authority);
    if (query == std::string::npos) return taken;
    std::string kept;
    bool found = false;
    for (std::size_t begin = query + 1; begin <= url.size();) {
        const std::size_t end = std::min(url.find('&', begin), url.size());
        const std::string parameter = url.substr(begin, end - begin);
        if (parameter.rfind("password=", 0) == 0) {
            taken.password = PercentDecoded(parameter.substr(9));
            found = true;
        } else {
            kept += (kept.empty() ? "" : "&") + parameter;
        }
        begin = end + 1;
    }
    if (found) url = url.substr(0, query) + (kept.empty() ? "" : "?" + kept);
    return taken;
}

}  // namespace

LogonParts SplitLogonText(const std::string& text) {
    LogonParts parts;
    std::string left = text;
    if (const std::size_t at = text.find('@'); at != std::string::npos) {
        parts.database = text.substr(at + 1);
        left = text.substr(0, at);
    }
    if (const std::size_t slash = left.find('/'); slash != std::string::npos) {
        parts.password = left.substr(slash + 1);
        left = left.substr(0, slash);
    }
    parts.user = left;
    return parts;
}

LogonEntries ResolveLogon(const std::string& user, const std::string& password,
                          const std::string& database) {
    const LogonParts parts = SplitLogonText(user);
    UrlPassword url = TakeUrlPassword(parts.database.value_or(database));
    LogonEntries entries{parts.user, parts.password.value_or(password), std::move(url.url)};
    if (entries.password.empty() && url.password) entries.password = std::move(*url.password);
    return entries;
}

std::optional<std::string> UserIdValue(const std::string& argument) {
    const std::size_t eq = argument.find('=');
    static constexpr char kName[] = "userid";
    if (eq != sizeof kName - 1) return std::nullopt;
    for (std::size_t i = 0; i < eq; ++i)
        if (std::tolower(static_cast<unsigned char>(argument[i])) != kName[i]) return std::nullopt;
    return argument.substr(eq + 1);
}

std::string HideLogonPassword(const std::string& text, std::size_t maxSize) {
    const LogonParts parts = SplitLogonText(text);
    std::string shown = parts.user;
    const bool hidden = parts.password && !parts.password->empty();
    if (parts.password) shown += '/';
    const std::string database = parts.database ? "@" + TakeUrlPassword(*parts.database).url : "";
    if (hidden) {
        std::size_t stars = 8;
        const std::size_t fixed = shown.size() + database.size();
        // Fewer where eight do not fit; one a byte of the password always does.
        if (maxSize != std::string::npos && fixed + stars > maxSize)
            stars = maxSize > fixed ? maxSize - fixed : 1;
        shown.append(stars, '*');
    }
    return shown + database;
}
