#include "app/ProgramSetup.h"

#include <QApplication>
#include <QFont>
#include <cstring>
#include <optional>
#include <string>

#include "about/ProgramIcon.h"
#include "app/WindowFont.h"
#include "app/uBLOBRegister.h"
#include "components/HLDDOA.h"
#include "platform/data/LogonText.h"
#include "platform/vcl/Application.h"

QStringList TakeProgramArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
        const std::string given = argv[i];
        const std::optional<std::string> value = i > 0 ? UserIdValue(given) : std::nullopt;
        if (!value) continue;
        const std::string shown = given.substr(0, given.size() - value->size()) +
                                  HideLogonPassword(*value, value->size());
        if (shown == given) continue;
        // The kernel shows these very bytes; what the shown text leaves of them becomes NULs.
        std::memset(argv[i], 0, given.size());
        std::memcpy(argv[i], shown.data(), shown.size());
    }
    return arguments;
}

void SetUpProgram() {
    Application().Initialize();
    // The window font "ＭＳ Ｐゴシック", or where the system lacks it the fonts that stand in.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), WindowFontStandIns());
    QApplication::setWindowIcon(ProgramIcon());
    Application().SetTitle(QString::fromUtf8(kProgramTitle));
}

T_BLOBRegister& CreateMainWindow(const QStringList& arguments) {
    auto* form = Application().CreateForm<T_BLOBRegister>();
    form->olgDB->SetArguments(arguments);
    return *form;
}
