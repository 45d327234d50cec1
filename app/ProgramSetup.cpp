#include "app/ProgramSetup.h"

#include <QApplication>
#include <QFont>

#include "about/ProgramIcon.h"
#include "app/uBLOBRegister.h"
#include "platform/vcl/Application.h"

void SetUpProgram() {
    Application().Initialize();
    // The window font "ＭＳ Ｐゴシック" is not on Linux; IPA's proportional Gothic has the same metrics.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QApplication::setWindowIcon(ProgramIcon());
    Application().SetTitle(QString::fromUtf8(kProgramTitle));
}
