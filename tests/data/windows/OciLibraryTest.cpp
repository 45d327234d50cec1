#include <direct.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/data/DataTexts.h"
#include "platform/data/OracleError.h"
#include "platform/data/drivers/oracle/OciLibrary.h"
#include "platform/data/drivers/oracle/OracleTexts.h"
#include "platform/win32/ProgramFile.h"

using namespace data::ora;

namespace {

// Sets or clears a variable of the process's environment (the one LoadLibrary searches PATH in)
// for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        _putenv_s(name, value.c_str());  // an empty value removes the variable
    }
    ~ScopedEnv() { _putenv_s(name_, previous_ ? previous_->c_str() : ""); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

std::string TestFolder() {
    const std::string self = win32::GetProgramFileName();
    return self.substr(0, self.find_last_of('\\'));
}

// The message of the load's failure.
std::string LoadFailure() {
    try {
        OciLibrary::Load(ClientSearchFromEnvironment());
    } catch (const EOracleError& e) {
        return e.Message();
    }
    return "loaded";
}

TEST(OracleClientSearch, LooksForOciDllInOracleHomeBinThenOnThePathThenInInstantClientFolders) {
    EXPECT_EQ(ClientCandidates(
                  {"", "C:\\app\\oracle\\product\\19c\\", {"C:\\oracle\\instantclient_23_4"}}),
              (std::vector<std::string>{"C:\\app\\oracle\\product\\19c\\bin\\oci.dll", "oci.dll",
                                        "C:\\oracle\\instantclient_23_4\\oci.dll"}));
    EXPECT_EQ(ClientCandidates({"D:\\mine\\oci.dll", "C:\\x", {"C:\\oracle\\ic"}}),
              std::vector<std::string>{"D:\\mine\\oci.dll"});
}

TEST(OracleClientSearch, FindsInstantClientFoldersNewestFirst) {
    const std::vector<std::string> folders = {"C:\\instantclient_19_8", "C:\\instantclient_23_4"};
    for (const std::string& f : folders) ASSERT_EQ(_mkdir(f.c_str()), 0) << f;
    const std::vector<std::string> found = InstantClientDirs();
    for (const std::string& f : folders) _rmdir(f.c_str());
    EXPECT_EQ(found,
              (std::vector<std::string>{"C:\\instantclient_23_4", "C:\\instantclient_19_8"}));
}

TEST(OracleClientSearch, WithoutAClientSaysInJapaneseWhereItLookedAndWhyItFailed) {
    {
        ScopedEnv chosen("QUILLAN_OCI_LIBRARY", "C:\\nowhere\\oci.dll");
        const std::string message = LoadFailure();
        EXPECT_EQ(message.rfind(data::texts::Format("Oracle クライアント ライブラリ (oci.dll) を読み込めないため"), 0), 0u)
            << message;
        EXPECT_NE(message.find(data::texts::Format("環境変数 PATH に設定するか")), std::string::npos) << message;
        EXPECT_NE(message.find("  QUILLAN_OCI_LIBRARY C:\\nowhere\\oci.dll: "), std::string::npos)
            << message;
        EXPECT_NE(message.find("  C:\\instantclient*: "), std::string::npos) << message;
        EXPECT_NE(message.find("(C:\\nowhere\\oci.dll: "), std::string::npos)
            << "the system's reason: " << message;
    }
    // Nothing chosen and no client anywhere: the loader's own search is named. (This runs before
    // the test below loads a DLL named oci.dll: the client is never unloaded, and a loaded DLL
    // answers to its bare name.)
    const std::string message = LoadFailure();
    EXPECT_NE(message.find("  PATH: "), std::string::npos) << message;
}

TEST(OracleClientSearch, LoadsOciDllFromOracleHomeOrThePathAndNamesTheFunctionItLacks) {
    const std::string bin = TestFolder() + "\\home\\bin";
    {
        ScopedEnv home("ORACLE_HOME", TestFolder() + "\\home");
        EXPECT_EQ(LoadFailure(), data::texts::Format(data::texts::kOracleClientIncomplete,
                                                     bin + "\\oci.dll", "OCIEnvNlsCreate"));
    }
    ScopedEnv path("PATH", bin + ";" + std::getenv("PATH"));
    EXPECT_EQ(LoadFailure(), data::texts::Format(data::texts::kOracleClientIncomplete, "oci.dll",
                                                 "OCIEnvNlsCreate"));
}

}  // namespace
