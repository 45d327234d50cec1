#pragma once
// The fonts that stand in for the window font "ＭＳ Ｐゴシック" where the system lacks it, in the
// order they are tried: one list per system (WindowFont.cpp, windows/WindowFont.cpp).

#include <QStringList>

QStringList WindowFontStandIns();
