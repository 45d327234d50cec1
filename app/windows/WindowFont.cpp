#include "app/WindowFont.h"

// A Windows without "ＭＳ Ｐゴシック" (it became an optional font) has the system's Japanese UI
// fonts: Yu Gothic UI since Windows 8.1, Meiryo UI since Vista, MS UI Gothic on every Japanese
// Windows. Wine on a Linux desktop shows the fonts of that Linux, where IPA's Gothic stands in.
QStringList WindowFontStandIns() {
    return {QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI"), QStringLiteral("MS UI Gothic"),
            QStringLiteral("IPAPGothic")};
}
