// Decoding with the C library's iconv.
#include "viewer/SystemDecoder.h"

#include <iconv.h>

#include <QString>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

namespace viewer {

namespace {

using namespace std::string_view_literals;

// The decoder's name for each encoding. ISO-2022-JP-3 is used for ISO-2022-JP because it also
// reads the half-width katakana set (ESC ( I) that mail and old host data carry.
const char* IconvName(Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8:
            return "UTF-8";
        case Encoding::ShiftJis:
            return "CP932";
        case Encoding::EucJp:
            return "EUC-JP";
        case Encoding::Iso2022Jp:
            return "ISO-2022-JP-3";
        case Encoding::Utf16LE:
            return "UTF-16LE";
        case Encoding::Utf16BE:
            return "UTF-16BE";
    }
    return "UTF-8";
}

class Iconv {
public:
    explicit Iconv(const char* from) : cd_(iconv_open("UTF-8", from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot decode ") + from);
        }
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    iconv_t get() const noexcept { return cd_; }

private:
    iconv_t cd_;
};

}  // namespace

std::u16string SystemDecode(Encoding encoding, std::string_view bytes) {
    std::string input(bytes);
    Iconv cd(IconvName(encoding));
    std::string out(input.size() * 3 + 16, '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd.get(), &in, &inLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            const std::size_t used = out.size() - dstLeft;
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        // An invalid sequence: one replacement character, then go on after its first byte (its
        // first unit in UTF-16); a sequence cut by the end: one replacement character for it.
        if (dstLeft < 3) {
            const std::size_t used = out.size() - dstLeft;
            out.resize(out.size() + 16);
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        for (char r : "\xEF\xBF\xBD"sv) *dst++ = r;
        dstLeft -= 3;
        if (errno == EINVAL) break;
        const std::size_t skip =
            encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE ? 2 : 1;
        in += std::min(skip, inLeft);
        inLeft -= std::min(skip, inLeft);
    }
    out.resize(out.size() - dstLeft);
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size())).toStdU16String();
}

}  // namespace viewer
