#pragma once
// File names made from what a database holds. A value can hold anything (a path, "..", control
// characters, a name Windows refuses, a thousand characters); what comes out is one plain name
// that stays inside the folder it is written to, on Linux and on Windows alike.

#include <QSet>
#include <QString>

namespace bulk {

// The most bytes a file name may have (ext4, XFS, Btrfs, NTFS in UTF-16 units count differently
// but 255 UTF-8 bytes fit all of them).
inline constexpr int kMaxNameBytes = 255;

// One safe name for `wanted`: every character that a path or Windows gives a meaning to
// (`/ \ < > : " | ? *`) and every control character becomes "_"; dots and blanks at either end go
// (a leading dot would hide the file, a trailing one Windows drops); a name Windows reserves for a
// device (CON, NUL, COM1, ...) with or without an extension gets a "_" in front; a name longer
// than kMaxNameBytes in UTF-8 is cut at a character boundary before its extension, which is kept.
// Empty when nothing of `wanted` is left.
QString SafeFileName(const QString& wanted);

// The extension of a name, without the dot ("pdf"), or empty: only a short run of letters and
// digits after the last dot counts, so "v1.2 draft" has none.
QString ExtensionOf(const QString& name);

// `name` cut to at most `maxBytes` UTF-8 bytes at a character boundary, its extension kept whole.
QString CutToBytes(const QString& name, int maxBytes);

// Names handed out in one run: a name already given (letter case aside, as Windows and macOS
// compare) comes back as "name (2).ext", "name (3).ext", ... still within kMaxNameBytes.
class UniqueNames {
public:
    // Takes `safe` (a result of SafeFileName) or the first free numbered form of it.
    QString Take(const QString& safe);
    // True when `name` was handed out already.
    bool Taken(const QString& name) const;
    // Marks `name` as given without taking it (a file already in the folder).
    void Reserve(const QString& name);

private:
    QSet<QString> taken_;
};

// "name (n).ext" within kMaxNameBytes.
QString NumberedName(const QString& safe, int n);

}  // namespace bulk
