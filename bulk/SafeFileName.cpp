#include "bulk/SafeFileName.h"

#include <QStringList>

namespace bulk {

namespace {

bool Refused(char32_t c) {
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) return true;  // control characters
    switch (c) {
        case '/':
        case '\\':
        case '<':
        case '>':
        case ':':
        case '"':
        case '|':
        case '?':
        case '*':
            return true;
        default:
            break;
    }
    // Line and paragraph separators and the byte-order mark break lines or vanish in listings.
    return c == 0x2028 || c == 0x2029 || c == 0xfeff;
}

// Device names Windows gives every folder: a file called so, with any extension, cannot exist.
bool ReservedOnWindows(const QString& name) {
    static const QStringList devices = {
        QStringLiteral("CON"),    QStringLiteral("PRN"),    QStringLiteral("AUX"),
        QStringLiteral("NUL"),    QStringLiteral("CONIN$"), QStringLiteral("CONOUT$"),
        QStringLiteral("COM0"),   QStringLiteral("COM1"),   QStringLiteral("COM2"),
        QStringLiteral("COM3"),   QStringLiteral("COM4"),   QStringLiteral("COM5"),
        QStringLiteral("COM6"),   QStringLiteral("COM7"),   QStringLiteral("COM8"),
        QStringLiteral("COM9"),   QStringLiteral("LPT0"),   QStringLiteral("LPT1"),
        QStringLiteral("LPT2"),   QStringLiteral("LPT3"),   QStringLiteral("LPT4"),
        QStringLiteral("LPT5"),   QStringLiteral("LPT6"),   QStringLiteral("LPT7"),
        QStringLiteral("LPT8"),   QStringLiteral("LPT9"),   QStringLiteral("COM¹"),
        QStringLiteral("COM²"),   QStringLiteral("COM³"),   QStringLiteral("LPT¹"),
        QStringLiteral("LPT²"),   QStringLiteral("LPT³")};
    QString stem = name.section(QLatin1Char('.'), 0, 0);
    while (stem.endsWith(QLatin1Char(' '))) stem.chop(1);
    return devices.contains(stem, Qt::CaseInsensitive);
}

bool EndTrimmed(QChar c) { return c == QLatin1Char('.') || c.isSpace(); }

QString Trimmed(QString s) {
    while (!s.isEmpty() && EndTrimmed(s.back())) s.chop(1);
    qsizetype lead = 0;
    while (lead < s.size() && EndTrimmed(s[lead])) ++lead;
    return s.mid(lead);
}

// The stem cut to `maxBytes` UTF-8 bytes, never inside a surrogate pair or before a combining
// mark that belongs to the character kept last.
QString CutStem(const QString& stem, int maxBytes) {
    int bytes = 0;
    qsizetype end = 0;
    for (qsizetype i = 0; i < stem.size();) {
        const qsizetype step = stem[i].isHighSurrogate() && i + 1 < stem.size() ? 2 : 1;
        const int size = static_cast<int>(stem.mid(i, step).toUtf8().size());
        if (bytes + size > maxBytes) break;
        bytes += size;
        i += step;
        end = i;
    }
    // A base character without the marks that follow it reads as another character.
    while (end > 0 && end < stem.size() && stem[end].category() == QChar::Mark_NonSpacing) {
        --end;
        while (end > 0 && stem[end].category() == QChar::Mark_NonSpacing) --end;
        if (end > 0 && stem[end].isLowSurrogate()) --end;
    }
    return stem.left(end);
}

}  // namespace

QString ExtensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1 || name.size() - dot - 1 > 10) return {};
    const QString ext = name.mid(dot + 1);
    for (QChar c : ext) {
        if (c.unicode() > 0x7f || !c.isLetterOrNumber()) return {};
    }
    return ext;
}

QString CutToBytes(const QString& name, int maxBytes) {
    if (name.toUtf8().size() <= maxBytes) return name;
    const QString ext = ExtensionOf(name);
    const QString suffix = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    const QString stem = name.left(name.size() - suffix.size());
    return Trimmed(CutStem(stem, maxBytes - static_cast<int>(suffix.toUtf8().size()))) + suffix;
}

QString SafeFileName(const QString& wanted) {
    QString out;
    out.reserve(wanted.size());
    const QList<uint> codes = wanted.toUcs4();
    for (uint code : codes) {
        const char32_t c = code;
        // A lone surrogate (not a character at all) comes out of toUcs4 as U+FFFD.
        if (Refused(c) || c == 0xfffd) {
            out += QLatin1Char('_');
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    out = Trimmed(out);
    if (out.isEmpty()) return {};
    if (ReservedOnWindows(out)) out.prepend(QLatin1Char('_'));
    return Trimmed(CutToBytes(out, kMaxNameBytes));
}

QString NumberedName(const QString& safe, int n) {
    const QString ext = ExtensionOf(safe);
    const QString suffix = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    const QString number = QStringLiteral(" (%1)").arg(n) + suffix;
    const QString stem = safe.left(safe.size() - suffix.size());
    return CutStem(stem, kMaxNameBytes - static_cast<int>(number.toUtf8().size())) + number;
}

bool UniqueNames::Taken(const QString& name) const { return taken_.contains(name.toCaseFolded()); }

void UniqueNames::Reserve(const QString& name) { taken_.insert(name.toCaseFolded()); }

QString UniqueNames::Take(const QString& safe) {
    QString name = safe;
    for (int n = 2; Taken(name); ++n) name = NumberedName(safe, n);
    Reserve(name);
    return name;
}

}  // namespace bulk
