#include "platform/data/drivers/RowView.h"

#include <charconv>
#include <functional>

#include "platform/data/drivers/Driver.h"

namespace data {

namespace {

// Full-width forms of the half-width katakana U+FF61..U+FF9F, in order.
constexpr char32_t kFullKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3,
    0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF,
    0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8,
    0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF,
    0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF,
    0x30F3, 0x3099, 0x309A};

// Decodes one UTF-8 character at `i` (advancing it); a malformed byte stands for itself.
char32_t Decode(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return b;
    }
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((n & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        c = (c << 6) | (n & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return c;
}

void Encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The voiced (dakuten) or semi-voiced (handakuten) form of a full-width katakana; 0 when none.
char32_t Voiced(char32_t kana, bool semi) {
    const bool ha = kana >= 0x30CF && kana <= 0x30DB && (kana - 0x30CF) % 3 == 0;
    if (semi) return ha ? kana + 2 : 0;
    if (ha) return kana + 1;
    if (kana == 0x30A6) return 0x30F4;  // ウ゛ → ヴ
    if ((kana >= 0x30AB && kana <= 0x30C1 && (kana - 0x30AB) % 2 == 0) ||
        kana == 0x30C4 || kana == 0x30C6 || kana == 0x30C8)
        return kana + 1;
    return 0;
}

}  // namespace

std::string FoldForSearch(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    char32_t pending = 0;  // a full-width kana that a following voiced mark may join
    auto flush = [&] {
        if (pending) Encode(pending, out);
        pending = 0;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = Decode(utf8, i);
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
        else if (c == 0x3000) c = U' ';
        else if (c >= 0xFF61 && c <= 0xFF9F) c = kFullKana[c - 0xFF61];
        if (c >= U'A' && c <= U'Z') c += 0x20;
        if ((c == 0x3099 || c == 0x309A) && pending) {
            if (const char32_t v = Voiced(pending, c == 0x309A)) {
                pending = v;
                flush();
                continue;
            }
        }
        flush();
        if (c >= 0x30A1 && c <= 0x30FA) {
            pending = c;
            continue;
        }
        // A lone half-width voiced mark stands as the spacing mark NFKC makes of it.
        if (c == 0x3099) c = 0x309B;
        else if (c == 0x309A) c = 0x309C;
        Encode(c, out);
    }
    flush();
    return out;
}

std::optional<std::string> BoundText(const Value& v) {
    if (auto n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    if (auto d = std::get_if<double>(&v)) {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, *d).ptr;
        return std::string(buffer, end);
    }
    if (auto t = std::get_if<std::string>(&v)) return *t;
    if (auto b = std::get_if<DbBlob>(&v)) return std::to_string(b->size);
    return std::nullopt;
}

bool ComparedBySize(const ColumnDesc& c) { return c.type == ftBlob || c.type == ftMemo; }

bool HoldsText(const ColumnDesc& c) { return c.type != ftBlob; }

Value SortKeyOf(const Value& cell, bool sizeKey) {
    if (!sizeKey || IsNullValue(cell)) return cell;
    return BlobSizeOf(cell);
}

std::string ViewDialect::Compare(const std::string& expr, const char* op, const std::string& param,
                                 const Value& /*value*/) const {
    return expr + " " + op + " " + param;
}

std::string ViewSelect(const std::vector<std::string>& items, const FromParts& from, const ViewClauses& clauses,
                       const std::string& tail) {
    std::string text = "select ";
    for (std::size_t k = 0; k < items.size(); ++k) text += (k ? ", " : "") + items[k];
    text += " from " + from.source;
    if (!from.condition.empty()) text += " where (" + from.condition + ")";
    if (!clauses.where.empty()) text += (from.condition.empty() ? " where " : " and ") + clauses.where;
    if (!clauses.orderBy.empty()) text += " order by " + clauses.orderBy;
    if (!tail.empty()) text += " " + tail;
    return text;
}

ViewClauses BuildViewClauses(const RowView& view, const std::vector<ColumnDesc>& columns,
                             const ViewDialect& dialect, std::size_t firstParam) {
    ViewClauses out;
    auto bind = [&](Value v) {
        out.binds.push_back(std::move(v));
        return dialect.Placeholder(firstParam + out.binds.size() - 1);
    };
    auto and_ = [&](const std::string& term) { out.where += (out.where.empty() ? "(" : " AND (") + term + ")"; };
    // The expression a column is compared and sorted by.
    auto keyExpr = [&](const ColumnDesc& c) {
        const std::string ref = dialect.Ref(c);
        return ComparedBySize(c) ? dialect.SizeOf(c, ref) : ref;
    };
    auto compare = [&](const ColumnDesc& c, const char* op, const Value& v) {
        return dialect.Compare(keyExpr(c), op, bind(v), v);
    };

    for (const ColumnFilter& f : view.filters) {
        const ColumnDesc& c = columns.at(f.column);
        switch (f.op) {
        case FilterOp::IsNull: and_(dialect.Ref(c) + " IS NULL"); break;
        case FilterOp::NotNull: and_(dialect.Ref(c) + " IS NOT NULL"); break;
        case FilterOp::Contains: {
            // Nothing is read to find that a BLOB contains no text.
            if (!HoldsText(c)) {
                and_("1 = 0");
                break;
            }
            const std::string* text = std::get_if<std::string>(&f.operand);
            const std::string param = bind(dialect.ContainsOperand(text ? *text : std::string()));
            and_(dialect.Contains(c, dialect.Ref(c), param));
            break;
        }
        case FilterOp::Equal: and_(compare(c, "=", f.operand)); break;
        case FilterOp::Less: and_(compare(c, "<", f.operand)); break;
        case FilterOp::LessEqual: and_(compare(c, "<=", f.operand)); break;
        case FilterOp::Greater: and_(compare(c, ">", f.operand)); break;
        case FilterOp::GreaterEqual: and_(compare(c, ">=", f.operand)); break;
        }
    }

    if (!view.find.empty() && !view.findColumns.empty()) {
        std::string any;
        for (std::size_t column : view.findColumns) {
            const ColumnDesc& c = columns.at(column);
            if (!HoldsText(c) || !dialect.SearchesText(c)) continue;
            any += (any.empty() ? "" : " OR ") + dialect.Contains(c, dialect.Ref(c), bind(dialect.ContainsOperand(view.find)));
        }
        and_(any.empty() ? "1 = 0" : any);
    }

    const std::vector<std::string> address = dialect.AddressExprs();
    for (const SortKey& k : view.order) {
        out.orderBy += (out.orderBy.empty() ? "" : ", ") + keyExpr(columns.at(k.column)) +
                       (k.descending ? " DESC NULLS FIRST" : " ASC NULLS LAST");
    }
    // Rows that tie follow their address; a view without an order keeps the table's own, which
    // the database gives without sorting.
    if (!view.order.empty() || ((view.after || view.before) && !view.scanned))
        for (const std::string& a : address) out.orderBy += (out.orderBy.empty() ? "" : ", ") + a;

    if (address.empty()) return out;
    // The rows beyond a position: after it, or before it. NULL sorts as the greatest value in
    // both directions. The rows after a position are those after it in the first key, or equal
    // in it and after it in the rest, down to the address; the rows before it, likewise with
    // every direction turned. Placeholders are made in the order they stand in the text (Oracle
    // binds by position).
    auto beyond = [&](const RowPosition& at, bool afterIt) {
        const std::vector<Value> atAddress = dialect.AddressValues(at.rowId);
        const char* const past = afterIt ? " > " : " < ";
        std::function<std::string(std::size_t)> addressBeyond = [&](std::size_t k) -> std::string {
            const std::string gt = address[k] + past + bind(atAddress.at(k));
            if (k + 1 == address.size()) return gt;
            const std::string same = address[k] + " = " + bind(atAddress.at(k));
            return "(" + gt + " OR (" + same + " AND " + addressBeyond(k + 1) + "))";
        };
        std::function<std::string(std::size_t)> keysBeyond = [&](std::size_t k) -> std::string {
            if (k == view.order.size()) return addressBeyond(0);
            const SortKey& key = view.order[k];
            // Before a row in one direction is after it in the other.
            const bool descending = afterIt ? key.descending : !key.descending;
            const ColumnDesc& c = columns.at(key.column);
            const Value& v = at.keys.at(k);
            const std::string expr = keyExpr(c);
            std::string gt, same;
            if (IsNullValue(v)) {
                if (descending) gt = expr + " IS NOT NULL";
                same = expr + " IS NULL";
            } else {
                gt = descending ? compare(c, "<", v) : "(" + compare(c, ">", v) + " OR " + expr + " IS NULL)";
                same = compare(c, "=", v);
            }
            const std::string rest = keysBeyond(k + 1);
            return gt.empty() ? "(" + same + " AND " + rest + ")" : "(" + gt + " OR (" + same + " AND " + rest + "))";
        };
        and_(keysBeyond(0));
    };
    if (view.after) beyond(*view.after, true);
    if (view.before) beyond(*view.before, false);
    return out;
}

}  // namespace data
