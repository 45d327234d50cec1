// The session and the logon dialog component.

#include "platform/data/Oracle.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <utility>

#include "platform/data/BusyCursor.h"
#include "platform/data/DataTexts.h"
#include "platform/data/OracleData.h"
#include "platform/data/drivers/Driver.h"
#include "platform/vcl/ModalSeam.h"
#include "platform/win32/CodePage.h"

namespace {

QString Gui(const std::string& ansi) { return QString::fromStdString(win32::AnsiToUtf8(ansi)); }
QString GuiText(const char* utf8) { return QString::fromUtf8(utf8); }
std::string Ansi(const QString& text) { return win32::Utf8ToAnsi(text.toStdString()); }

}  // namespace

// ---------------------------------------------------------------------------------------------

TOracleSession::TOracleSession(TComponent* AOwner) : TComponent(AOwner) {}

TOracleSession::~TOracleSession() {
    for (TOracleDataSet* ds : dataSets_) ds->session_ = nullptr;
    dataSets_.clear();
    // Without RollbackOnDisconnect the transaction is committed as the session goes; a failure
    // there cannot leave a destructor, and the connection then rolls back as it closes.
    if (connection_ && !rollbackOnDisconnect_ && connection_->InTransaction()) {
        try {
            connection_->Commit();
        } catch (const Exception&) {
        }
    }
    connection_.reset();
}

void TOracleSession::LogOn() {
    if (BeforeLogOn) BeforeLogOn(this);
    // A password in a database URL goes to the driver as the password, so that no message of the
    // database that quotes the URL can show it.
    LogonEntries entries = ResolveLogon(logonUsername_, logonPassword_, logonDatabase_);
    data::ConnectParams params{std::move(entries.user), std::move(entries.password),
                               std::move(entries.database)};
    std::unique_ptr<data::Connection> fresh;
    {
        data::BusyCursor busy{cursor_};
        fresh = data::Connect(params);
    }
    // Rows read from this same database may stay: the apply checks them again. Writes an apply
    // left uncommitted in the old transaction go with it, so they count as unsaved changes.
    const bool sameDatabase = serial_ > 0 && fresh->Identity() == identity_ && !uncommittedApply_;
    if (!sameDatabase && UpdatesPending() && !(OnDiscardChanges && OnDiscardChanges(this))) throw EAbort("");

    // Nothing of the old connection is used from here on; it goes last, rolling back.
    std::unique_ptr<data::Connection> old = std::move(connection_);
    std::exception_ptr failure;
    for (TOracleDataSet* ds : std::vector<TOracleDataSet*>(dataSets_)) {
        ds->StopFetching();
        if (sameDatabase || !ds->Active()) {
            ds->openedOn_ = serial_ + 1;
            continue;
        }
        try {
            ds->Close();
        } catch (...) {
            // A data set that cannot close still cannot reach the new database: its rows stay
            // bound to the old connection, which refuses every further use of them.
            if (!failure) failure = std::current_exception();
        }
    }
    connection_ = std::move(fresh);
    identity_ = connection_->Identity();
    ++serial_;
    uncommittedApply_ = false;
    if (old) {
        try {
            EndTransaction(*old);
        } catch (const EDatabaseError&) {
            // The old connection is lost or ends now anyway; the new one is what counts.
        }
    }
    old.reset();
    if (failure) std::rethrow_exception(failure);
    if (AfterLogOn) AfterLogOn(this);
}

void TOracleSession::LogOff() {
    if (!connection_) return;
    for (TOracleDataSet* ds : dataSets_) ds->StopFetching();
    struct Release {
        TOracleSession& session;
        ~Release() {
            session.connection_.reset();
            session.uncommittedApply_ = false;
        }
    } release{*this};
    EndTransaction(*connection_);
}

void TOracleSession::EndTransaction(data::Connection& connection) const {
    if (!connection.InTransaction()) return;
    if (rollbackOnDisconnect_)
        connection.Rollback();
    else
        connection.Commit();
}

void TOracleSession::SetConnected(bool value) {
    if (value)
        LogOn();
    else
        LogOff();
}

data::Connection& TOracleSession::Connection() const {
    if (!connection_) throw EDatabaseError(data::texts::Format(data::texts::kNotConnected));
    connection_->CheckThread();
    return *connection_;
}

const data::ConnectParams& TOracleSession::ConnectedWith() const {
    if (!connection_) throw EDatabaseError(data::texts::Format(data::texts::kNotConnected));
    return connection_->ConnectedWith();
}

std::string TOracleSession::TableReference(const std::string& table) const {
    return connection_ ? win32::Utf8ToAnsi(connection_->TableReference(win32::AnsiToUtf8(table))) : table;
}

bool TOracleSession::UpdatesPending() const {
    if (uncommittedApply_) return true;
    return std::any_of(dataSets_.begin(), dataSets_.end(), [](const TOracleDataSet* ds) {
        return ds->UpdatesPending() || ds->State() == dsEdit || ds->State() == dsInsert;
    });
}

void TOracleSession::ReleaseIdleTransaction() {
    if (!connection_ || !connection_->InTransaction() || UpdatesPending()) return;
    connection_->Rollback();
}

bool TOracleSession::InTransaction() const { return connection_ && connection_->InTransaction(); }

void TOracleSession::Commit() {
    Connection().Commit();
    uncommittedApply_ = false;
}

void TOracleSession::Rollback() {
    Connection().Rollback();
    uncommittedApply_ = false;
}

template <class F>
void TOracleSession::Translated(const std::vector<TOracleDataSet*>& dataSets, F&& work) {
    try {
        work();
    } catch (const EOracleError& e) {
        if (dataSets.empty()) throw;
        dataSets.front()->RaiseTranslated(e);
    }
}

void TOracleSession::ApplyUpdates(
    const std::vector<TOracleDataSet*>& dataSets, bool commit,
    const std::function<void(std::int64_t done, std::int64_t total)>& progress) {
    data::Connection& conn = Connection();
    for (TOracleDataSet* ds : dataSets) {
        if (!ds->Active()) continue;
        ds->CheckSameConnection();
        // Records still being edited go into their caches first (their BeforePost runs).
        ds->CheckBrowseMode();
    }
    // No rows are read into the data sets while their changes are written: the records written
    // stay where they are until the caches take the result.
    std::vector<std::unique_ptr<TDataSet::ReadingHold>> holds;
    for (TOracleDataSet* ds : dataSets) holds.push_back(std::make_unique<TDataSet::ReadingHold>(*ds));
    data::BusyCursor busy{cursor_};
    std::int64_t total = 0, done = 0;
    for (TOracleDataSet* ds : dataSets) total += ds->PendingBlobBytes();
    struct ProgressScope {
        data::Connection& conn;
        ~ProgressScope() { conn.SetWriteProgress({}); }
    } progressScope{conn};
    if (progress) {
        conn.SetWriteProgress([&](std::int64_t bytes) { progress(done += bytes, total); });
    }
    // Whatever fails before the commit has finished undoes exactly this call's writes; the caches
    // are not touched until then. The data sets translate the errors of their own writes.
    std::unique_ptr<data::Connection::Apply> apply;
    Translated(dataSets, [&] { apply = std::make_unique<data::Connection::Apply>(conn); });
    std::vector<std::unique_ptr<TOracleDataSet::ApplyResult>> results;
    bool wrote = false;
    for (TOracleDataSet* ds : dataSets) {
        wrote = wrote || ds->UpdatesPending();
        results.push_back(ds->WriteCache());
    }
    Translated(dataSets, [&] {
        if (commit)
            apply->Commit();
        else
            apply->Keep();
    });
    if (commit)
        uncommittedApply_ = false;
    else if (wrote)
        uncommittedApply_ = true;
    for (std::size_t i = 0; i < dataSets.size(); ++i) dataSets[i]->CommitCache(std::move(results[i]));
}

void TOracleSession::Register(TOracleDataSet* dataSet) {
    if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end()) dataSets_.push_back(dataSet);
}

void TOracleSession::Unregister(TOracleDataSet* dataSet) { std::erase(dataSets_, dataSet); }

// ---------------------------------------------------------------------------------------------

namespace {

// The logon dialog: user name, password (masked), database; OK and Cancel. Entries that came as
// one "user/password@database" text are shown each in its own field, a password in a database
// URL in the password field, so that no password is on the screen.
class LogonDialog : public QDialog {
public:
    LogonDialog(const std::string& userEntry, const std::string& passwordEntry,
                const std::string& databaseEntry, bool withDatabase) {
        LogonEntries shown = ResolveLogon(userEntry, passwordEntry, databaseEntry);
        // Without its own field the database stays with the user name.
        if (!withDatabase && !shown.database.empty())
            shown.user += "@" + std::exchange(shown.database, {});
        setWindowTitle(GuiText(data::texts::kLogonCaption));
        auto* form = new QFormLayout(this);
        username_ = AddEdit(form, "edtUsername", data::texts::kLogonUsername, shown.user);
        password_ = AddEdit(form, "edtPassword", data::texts::kLogonPassword, shown.password);
        password_->setEchoMode(QLineEdit::Password);
        database_ = AddEdit(form, "edtDatabase", data::texts::kLogonDatabase, shown.database);
        if (!withDatabase) {
            database_->setVisible(false);
            form->labelForField(database_)->setVisible(false);
        }
        auto* buttons = new QDialogButtonBox(this);
        buttons->addButton(GuiText(data::texts::kLogonOk), QDialogButtonBox::AcceptRole)->setObjectName("btnOK");
        buttons->addButton(GuiText(data::texts::kLogonCancel), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        form->addRow(buttons);
        if (shown.user.empty())
            username_->setFocus();
        else
            password_->setFocus();
    }

    std::string User() const { return Ansi(username_->text()); }
    std::string Password() const { return Ansi(password_->text()); }
    std::string Database() const { return Ansi(database_->text()); }

private:
    QLineEdit* AddEdit(QFormLayout* form, const char* name, const char* label, const std::string& text) {
        auto* edit = new QLineEdit(Gui(text), this);
        edit->setObjectName(name);
        form->addRow(GuiText(label), edit);
        return edit;
    }

    QLineEdit* username_;
    QLineEdit* password_;
    QLineEdit* database_;
};

void ShowLogonError(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, GuiText(data::texts::kLogonCaption), Gui(message), QMessageBox::Ok);
    ExecModal(box);
}

}  // namespace

TOracleLogon::TOracleLogon(TComponent* AOwner) : TComponent(AOwner) {}

TOracleLogon::~TOracleLogon() = default;

void TOracleLogon::SetSession(TOracleSession* session) {
    if (session_ == session) return;
    if (session_) RemoveFreeNotification(session_);
    session_ = session;
    if (session_) FreeNotification(session_);
}

void TOracleLogon::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == session_) session_ = nullptr;
}

std::optional<std::string> TOracleLogon::UserIdParameter() const {
    QStringList args;
    if (arguments_)
        args = *arguments_;
    else if (QCoreApplication::instance())
        args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i)
        if (std::optional<std::string> value = UserIdValue(Ansi(args[i]))) return value;
    return std::nullopt;
}

bool TOracleLogon::Attempt(const std::string& user, const std::string& password, const std::string& database) {
    session_->SetLogonUsername(user);
    session_->SetLogonPassword(password);
    session_->SetLogonDatabase(database);
    try {
        session_->LogOn();
        return true;
    } catch (const EDatabaseError& e) {
        // The database's answer goes to the person at the dialog, who may try again.
        ShowLogonError(e.Message());
        return false;
    }
}

bool TOracleLogon::Execute() {
    if (!session_) return false;
    const int maxAttempts = std::max(0, retries_) + 1;
    int attempts = 0;
    if ((options_ & ldAuto) && !autoTried_) {
        autoTried_ = true;
        if (std::optional<std::string> userId = UserIdParameter()) {
            lastUser_ = *userId;
            lastPassword_.clear();
            lastDatabase_.clear();
            ++attempts;
            if (Attempt(*userId, "", "")) return true;
        }
    }
    while (attempts < maxAttempts) {
        LogonDialog dialog(lastUser_, lastPassword_, lastDatabase_, (options_ & ldDatabase) != 0);
        if (ExecModal(dialog) != QDialog::Accepted) return attempts > 0;
        lastUser_ = dialog.User();
        lastPassword_ = dialog.Password();
        lastDatabase_ = dialog.Database();
        ++attempts;
        if (Attempt(lastUser_, lastPassword_, lastDatabase_)) return true;
    }
    return true;
}
