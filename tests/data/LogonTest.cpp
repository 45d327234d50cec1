#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>

#include "data/DataFixture.h"
#include "platform/vcl/ModalSeam.h"

using namespace testdata;

namespace {

// One scripted answer of the logon dialog: the entries typed, or Cancel.
struct Answer {
    bool ok;
    std::string user, password, database;
};

// Answers each logon dialog from the script and every message box with OK; records what the
// dialogs showed.
struct Script {
    explicit Script(std::vector<Answer> a) : answers(std::move(a)) {}
    std::vector<Answer> answers;
    std::vector<std::string> shownUsers;  // "user|database"
    std::vector<std::string> shownPasswords;
    std::vector<std::string> messages;
    int errorBoxes = 0;
    bool passwordMasked = true;

    ModalHook Hook() {
        return [this](QDialog& dialog) -> int {
            if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                ++errorBoxes;
                messages.push_back(box->text().toStdString());
                return QMessageBox::Ok;
            }
            auto* user = dialog.findChild<QLineEdit*>("edtUsername");
            auto* password = dialog.findChild<QLineEdit*>("edtPassword");
            auto* database = dialog.findChild<QLineEdit*>("edtDatabase");
            EXPECT_TRUE(user && password && database);
            passwordMasked = passwordMasked && password->echoMode() == QLineEdit::Password;
            shownUsers.push_back(user->text().toStdString() + "|" + database->text().toStdString());
            shownPasswords.push_back(password->text().toStdString());
            if (shownUsers.size() > answers.size()) return QDialog::Rejected;
            const Answer& a = answers[shownUsers.size() - 1];
            if (!a.ok) return QDialog::Rejected;
            user->setText(QString::fromStdString(a.user));
            password->setText(QString::fromStdString(a.password));
            database->setText(QString::fromStdString(a.database));
            return QDialog::Accepted;
        };
    }
};

}  // namespace

class LogonTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        if (IsSkipped()) return;
        good = backend_->Create("CREATE TABLE T (A INTEGER);");
        // A name that still chooses the same kind of database, where none is.
        bad = good + (oracle ? ".missing" : ".missing.db");
        logon.SetSession(&session);
        logon.SetArguments({"QUILLAN"});
    }
    // Oracle refuses a logon without a password; "user/password" in the user entry gives one.
    const bool oracle = GetParam() == "Oracle";
    const std::string u = oracle ? "u/p" : "u";
    const std::string scott = oracle ? "scott/tiger" : "scott";
    std::string good, bad;
    TOracleSession session{nullptr};
    TOracleLogon logon{nullptr};
};

TEST_P(LogonTest, ExecuteAttemptsAtMostThreeTimesAndReportsWhetherAnAttemptWasMade) {
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        bool result;
        bool connected;
        int dialogs;
        int errors;
    };
    const std::vector<Case> cases = {
        {"cancel at once", {{false, "", "", ""}}, false, false, 1, 0},
        {"first attempt succeeds", {{true, u, "", good}}, true, true, 1, 0},
        {"third attempt succeeds", {{true, u, "", bad}, {true, u, "", bad}, {true, u, "", good}}, true, true, 3, 2},
        {"three failures end it", {{true, u, "", bad}, {true, u, "", bad}, {true, u, "", bad}, {true, u, "", good}}, true, false, 3, 3},
        {"failure then cancel", {{true, u, "", bad}, {false, "", "", ""}}, true, false, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.LogOff();
        Script script(c.answers);
        ScopedModalHook hook(script.Hook());
        EXPECT_EQ(logon.Execute(), c.result);
        EXPECT_EQ(session.Connected(), c.connected);
        EXPECT_EQ(static_cast<int>(script.shownUsers.size()), c.dialogs);
        EXPECT_EQ(script.errorBoxes, c.errors);
        EXPECT_TRUE(script.passwordMasked);
    }
}

TEST_P(LogonTest, AUserIdParameterLogsOnWithoutDialogOnlyAtTheFirstExecute) {
    logon.SetArguments({"QUILLAN", QString::fromStdString("userid=" + scott + "@" + good)});
    Script script({{true, u, "", good}});
    ScopedModalHook hook(script.Hook());
    EXPECT_TRUE(logon.Execute());
    EXPECT_TRUE(session.Connected());
    EXPECT_TRUE(script.shownUsers.empty());
    // The next one shows the dialog, prefilled with the previous entry, each part in its field.
    EXPECT_TRUE(logon.Execute());
    EXPECT_EQ(script.shownUsers, std::vector<std::string>{"scott|" + good});
}

TEST_P(LogonTest, AFailingUserIdParameterFallsBackToTheDialog) {
    logon.SetArguments({"QUILLAN", QString::fromStdString("UserId=" + scott + "@" + bad)});
    Script script({{true, u, "", good}});
    ScopedModalHook hook(script.Hook());
    EXPECT_TRUE(logon.Execute());
    EXPECT_TRUE(session.Connected());
    EXPECT_EQ(script.errorBoxes, 1);
    EXPECT_EQ(script.shownUsers.size(), 1u);
}

TEST(Logon, AfterAFailedUserIdTheDialogShowsThePasswordOnlyInItsMaskedFieldAndNoMessageShowsIt) {
    QTemporaryDir dir;
    const std::string missing = dir.path().toStdString() + "/missing.db";
#ifdef QUILLAN_OCI_DOUBLE
    // The stand-in client refuses the connect string as a server would.
    ScopedEnv library("QUILLAN_OCI_LIBRARY", QUILLAN_OCI_DOUBLE);
#endif
    struct Case {
        const char* what;
        std::string userId;
        std::string user, password, database;
        std::string quoted;  // what the database's message is known to quote of the logon
    } const cases[] = {
        {"SQLite path", "scott/tiger@" + missing, "scott", "tiger", missing, missing},
        {"PostgreSQL, both passwords", "scott/tiger@postgresql://scott:sekrit@127.0.0.1:1/db",
         "scott", "tiger", "postgresql://scott@127.0.0.1:1/db", "127.0.0.1"},
        {"PostgreSQL, the URL's password", "scott@postgresql://scott:sekrit@127.0.0.1:1/db",
         "scott", "sekrit", "postgresql://scott@127.0.0.1:1/db", "127.0.0.1"},
        // libpq quotes a URL it cannot read whole in its message.
        {"PostgreSQL, a URL libpq quotes", "scott@postgresql://scott:sekrit@[::1/db", "scott",
         "sekrit", "postgresql://scott@[::1/db", "postgresql://scott@[::1/db"},
        {"Oracle", "scott/tiger@//127.0.0.1:1/orcl", "scott", "tiger", "//127.0.0.1:1/orcl", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TOracleSession session(nullptr);
        TOracleLogon logon(nullptr);
        logon.SetSession(&session);
        logon.SetArguments({"QUILLAN", QString::fromStdString("UserId=" + c.userId)});
        Script script({});
        ScopedModalHook hook(script.Hook());
        EXPECT_TRUE(logon.Execute());
        EXPECT_FALSE(session.Connected());
        EXPECT_EQ(script.shownUsers, std::vector<std::string>{c.user + "|" + c.database});
        EXPECT_EQ(script.shownPasswords, std::vector<std::string>{c.password});
        EXPECT_TRUE(script.passwordMasked);
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_NE(script.messages[0].find(c.quoted), std::string::npos) << script.messages[0];
        for (const char* secret : {"tiger", "sekrit"})
            EXPECT_EQ(script.messages[0].find(secret), std::string::npos) << script.messages[0];
    }
}

TEST(Logon, WithoutSessionExecuteReturnsFalseAndShowsNothing) {
    TOracleLogon logon(nullptr);
    ScopedModalHook hook([](QDialog&) -> int {
        ADD_FAILURE() << "a dialog was shown";
        return QDialog::Rejected;
    });
    EXPECT_FALSE(logon.Execute());
}

INSTANTIATE_TEST_SUITE_P(Backends, LogonTest, ::testing::Values("SQLite", "Oracle"),
                         [](const auto& info) { return info.param; });
