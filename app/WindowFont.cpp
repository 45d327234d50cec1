#include "app/WindowFont.h"

// Linux has no "ＭＳ Ｐゴシック"; IPA's proportional Gothic has the same metrics (scripts/setup
// installs it).
QStringList WindowFontStandIns() { return {QStringLiteral("IPAPGothic")}; }
