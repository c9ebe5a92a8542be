/*
 * Decides who is at the till and what they may do, and writes it to the operations log. login()
 * and authorise() share one lockout against wrong PINs; authorise() leaves a grant for one action,
 * which start() uses up. Changes to operators and to the two settings go through manage(), which
 * checks permission, applies the change, refreshes the current operator, then logs and signals. A
 * timer locks an idle till, while a separate thread checks the log once at start-up and posts its
 * result back to the session's thread.
 */
#include "operator_session.h"

#include "common/app_error.h"
#include "pin_hash.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcOperators, "lirenza.operators")

namespace
{
const QString kIdleKey = QStringLiteral("operatorIdleMinutes");
const QString kDiscountKey = QStringLiteral("operatorDiscountThreshold");

// Rounds up, so a wait still running does not show as 0 s: 1 ms gives "1 s", 59001 ms gives "1 min
// 00 s" and 65000 ms "1 min 05 s".
QString waitText(qint64 ms)
{
    const qint64 seconds = (ms + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

// An empty clock is replaced by the system's UTC time; tests can pass their own. m_lockout is
// built from m_clock, so m_clock has to stay declared before it in the class.
OperatorSession::OperatorSession(
    OperatorStore& store, OperationLog& log, PreferenceStore& prefs, Clock clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_log(log)
    , m_prefs(prefs)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_lockout(m_clock)
{
    startLogCheck();
    // A restart does not wipe the wrong PINs typed before it.
    const auto [failures, last] = m_log.failuresSinceLogin();
    m_lockout.restore(failures, last);
    m_lastActivity = m_clock();
    // Idleness is looked at every 5 seconds, so the lock can come up to about that much after the
    // limit.
    m_idleCheck.setInterval(5000);
    connect(&m_idleCheck, &QTimer::timeout, this, &OperatorSession::checkIdle);
    m_idleCheck.start();
}

// Blocks until the log has been walked to its end. The join is required: destroying a std::thread
// that is still joinable terminates the program.
OperatorSession::~OperatorSession()
{
    if (m_logCheck.joinable())
        m_logCheck.join();
}

void OperatorSession::startLogCheck()
{
    // Its own connection: a database connection stays on the thread that
    // opened it.
    const QString path = m_store.databasePath();
    QPointer<OperatorSession> self(this);
    // Takes the path by value and opens its own store, so the thread does not touch the session's
    // store or log.
    m_logCheck = std::thread([path, self] {
        OperationLog::Check check;
        // An exception leaving a thread function would end the program, so a log that cannot be
        // read is turned into a failed check with its reason.
        try {
            OperatorStore store(path);
            check = OperationLog(store).check();
        } catch (const std::exception& e) {
            check = {false, 0, QStringLiteral("Il registro delle operazioni non si legge: ") + errorText(e)};
        }
        // Queued: runs on the session's thread, and not at all once the
        // session is gone (its destructor waits for this thread first).
        QMetaObject::invokeMethod(
            self.data(),
            [self, check] {
                if (!self)
                    return;
                // Runs in the session's event loop, so these members need no lock. The flag is set
                // and the signal sent whatever the result; a problem is also kept and written to
                // the error file, but it does not stop the till.
                self->m_logChecked = true;
                if (!check.intact) {
                    self->m_logProblem = check.problem;
                    logErrorToFile(check.problem, std::nullopt);
                }
                emit self->logCheckFinished();
            },
            Qt::QueuedConnection);
    });
}

// Asked of the store on each call, not cached, so the answer can change in the middle of manage()
// when the first operator is added.
bool OperatorSession::loginRequired() const
{
    return m_store.any();
}

std::optional<OperatorStore::Operator> OperatorSession::current() const
{
    return m_current;
}

QString OperatorSession::currentName() const
{
    return m_current ? m_current->name : QString();
}

// The one place where the operator at the till is switched. An unknown or disabled id leaves
// nobody logged in. Grants are dropped at every switch, so a permission given to one operator
// cannot be used by the next, and the idle time starts again.
void OperatorSession::setCurrent(std::optional<qint64> id)
{
    m_current = id ? m_store.find(*id) : std::nullopt;
    if (m_current && !m_current->enabled)
        m_current.reset();
    m_grants.clear();
    m_lastActivity = m_clock();
    emit changed();
}

// The lockout is tested before anything else, so during the wait even the right PIN is refused and
// no attempt is counted.
OperatorSession::Outcome OperatorSession::login(qint64 operatorId, const QString& pin)
{
    if (m_lockout.locked())
        return {false, QStringLiteral("Troppi PIN errati: riprova tra %1").arg(waitText(m_lockout.remainingMs()))};
    const auto op = m_store.find(operatorId);
    if (!op || !op->enabled)
        return {false, QStringLiteral("Operatore non attivo")};
    if (!PinHash::verify(op->pinHash, pin)) {
        m_lockout.failed();
        // Names the operator whose PIN was tried, not the one who may be at the till. These rows
        // are what failuresSinceLogin() counts after a restart, so leaving them out would let a
        // restart clear the lockout.
        record(OperationLog::failedPinKey(), QStringLiteral("Accesso di %1").arg(op->name), Who{op->name, {}});
        emit changed();
        if (m_lockout.locked())
            return {false,
                QStringLiteral("PIN errato. Troppi tentativi: riprova tra %1").arg(waitText(m_lockout.remainingMs()))};
        return {false, QStringLiteral("PIN errato")};
    }
    m_lockout.succeeded();
    setCurrent(op->id);
    record(OperationLog::loginKey(), Permissions::roleKey(op->role), Who{op->name, {}});
    return {true, {}};
}

// Does nothing when there is neither an operator nor a grant, which spares the listeners a
// needless changed().
void OperatorSession::lock()
{
    if (!m_current && m_grants.isEmpty())
        return;
    setCurrent(std::nullopt);
}

void OperatorSession::activity()
{
    m_lastActivity = m_clock();
}

// Returns true when this call locked the till. With a limit of 5 minutes, 299999 ms without
// activity keeps the operator and 300000 ms locks.
bool OperatorSession::checkIdle()
{
    if (!m_current || !loginRequired())
        return false;
    if (m_lastActivity.msecsTo(m_clock()) < qint64(idleMinutes()) * 60 * 1000)
        return false;
    qCInfo(lcOperators, "Inattività: il PIN viene chiesto di nuovo");
    lock();
    return true;
}

// Read from the preferences at each check, so a new limit applies without restarting the timer.
int OperatorSession::idleMinutes() const
{
    return int(m_prefs.getInt(kIdleKey).value_or(DefaultIdleMinutes));
}

OperatorSession::Outcome OperatorSession::setIdleMinutes(int minutes)
{
    if (minutes < 1 || minutes > 240)
        return {false, QStringLiteral("Il tempo di inattività va da 1 a 240 minuti")};
    return manage(
        [&] {
            m_prefs.setInt(kIdleKey, minutes);
            return QString();
        },
        QStringLiteral("Blocco dopo %1 minuti di inattività").arg(minutes));
}

double OperatorSession::discountThreshold() const
{
    return m_prefs.getDouble(kDiscountKey).value_or(DefaultDiscountThreshold);
}

OperatorSession::Outcome OperatorSession::setDiscountThreshold(double percent)
{
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(percent >= 0.0 && percent <= 100.0))
        return {false, QStringLiteral("La soglia dello sconto va da 0 a 100%")};
    return manage(
        [&] {
            m_prefs.setDouble(kDiscountKey, percent);
            return QString();
        },
        QStringLiteral("Soglia dello sconto al %1%").arg(QLocale(QLocale::Italian).toString(percent, 'g', 6)));
}

// Until login is in use everything is allowed. After that, an empty till is passed on as no
// subject, and Permissions decides what that means.
Permissions::Decision OperatorSession::decide(OperatorAction action) const
{
    if (!loginRequired())
        return Permissions::Decision::Allowed;
    return Permissions::decide(
        m_current ? std::optional<Permissions::Subject>(m_current->subject()) : std::nullopt, action);
}

// The threshold itself is still an ordinary sale: at 10, a discount of 10 is decided as Sell and
// 10.5 as DiscountAboveThreshold.
Permissions::Decision OperatorSession::decideDiscount(double percent) const
{
    return decide(percent > discountThreshold() ? OperatorAction::DiscountAboveThreshold : OperatorAction::Sell);
}

// Lets a titolare allow one action without taking over the till: the current operator stays and
// the grant is stored under the action. Wrong PINs here count towards the same lockout as those at
// login.
OperatorSession::Outcome OperatorSession::authorise(OperatorAction action, qint64 titolareId, const QString& pin)
{
    if (!m_current)
        return {false, QStringLiteral("Nessun operatore alla cassa")};
    if (m_lockout.locked())
        return {false, QStringLiteral("Troppi PIN errati: riprova tra %1").arg(waitText(m_lockout.remainingMs()))};
    const auto titolare = m_store.find(titolareId);
    if (!titolare || !titolare->enabled || titolare->role != OperatorRole::Titolare)
        return {false, QStringLiteral("Serve il PIN di un titolare")};
    if (!PinHash::verify(titolare->pinHash, pin)) {
        m_lockout.failed();
        record(OperationLog::failedPinKey(),
            QStringLiteral("Autorizzazione di %1: %2").arg(titolare->name, Permissions::actionLabel(action)),
            Who{m_current->name, titolare->name});
        emit changed();
        return {false, QStringLiteral("PIN del titolare errato")};
    }
    m_lockout.succeeded();
    // One grant per action: a second permission for the same action replaces the name and does not
    // add another use.
    m_grants.insert(action, titolare->name);
    record(OperationLog::authorisedKey(), Permissions::actionLabel(action), Who{m_current->name, titolare->name});
    return {true, {}};
}

// Answers who is to be logged for the action, or nothing when it may not begin. A grant is taken
// out here, so each permission covers a single start; an operator allowed by their own role leaves
// a stored grant untouched.
std::optional<OperatorSession::Who> OperatorSession::start(OperatorAction action)
{
    switch (decide(action)) {
    case Permissions::Decision::Allowed:
        return now();
    case Permissions::Decision::AskTitolare:
        if (m_grants.contains(action))
            return Who{currentName(), m_grants.take(action)};
        return std::nullopt;
    case Permissions::Decision::Refused:
        break;
    }
    return std::nullopt;
}

// Same decision as start() but the grant stays in place, so it can be asked repeatedly, for
// instance by mayManage().
bool OperatorSession::holds(OperatorAction action) const
{
    const auto decision = decide(action);
    return decision == Permissions::Decision::Allowed
        || (decision == Permissions::Decision::AskTitolare && m_grants.contains(action));
}

void OperatorSession::release(OperatorAction action)
{
    m_grants.remove(action);
}

// The entry is removed as it is read: asking again for the same subject gives whoever is at the
// till now, unless it has been bound anew.
OperatorSession::Who OperatorSession::takeBound(const QString& subject)
{
    return m_bound.contains(subject) ? m_bound.take(subject) : now();
}

OperatorSession::Who OperatorSession::now() const
{
    return Who{currentName(), {}};
}

// A row that cannot be written goes to the error file and the exception stops here, so callers
// carry on with what they were doing. Nothing is logged while login is not in use, and logged() is
// sent after a successful append.
void OperatorSession::record(const QString& action, const QString& details, const Who& who)
{
    if (!loginRequired())
        return;
    try {
        m_log.append(m_clock(), who.operatorName, who.authorisedBy, action, details);
        emit logged();
    } catch (const std::exception& e) {
        logErrorToFile(QStringLiteral("Registro delle operazioni non scritto: ") + errorText(e), std::nullopt);
    }
}

bool OperatorSession::mayManage() const
{
    return !loginRequired() || holds(OperatorAction::Operators);
}

OperatorSession::Outcome OperatorSession::refusedOutcome() const
{
    return {false, QStringLiteral("Solo il titolare può gestire gli operatori")};
}

// The change reports a refusal by returning its text or by throwing, and an empty text means it
// was done. Either failure returns before the row and the signals, so the log holds no change that
// did not happen.
OperatorSession::Outcome OperatorSession::manage(const std::function<QString()>& change, const QString& details)
{
    if (!mayManage())
        return refusedOutcome();
    // Must be read before the change, as it is the comparison with the state afterwards that
    // reveals the first operator. The names in who are also taken now, because the change may log
    // out the very operator who makes it.
    const bool wasOn = loginRequired();
    // A cassiere changes operators only with a titolare's permission: the
    // row names both.
    Who who{currentName(), m_grants.value(OperatorAction::Operators)};
    QString refusal;
    try {
        refusal = change();
    } catch (const std::exception& e) {
        const auto* app = dynamic_cast<const AppError*>(&e);
        return {false, app ? app->message() : errorText(e)};
    }
    if (!refusal.isEmpty())
        return {false, refusal};
    // The first operator logs in as they are made: the one who turned the
    // login on is the one at the till.
    if (!wasOn && loginRequired()) {
        const auto all = m_store.operators();
        if (!all.isEmpty())
            setCurrent(all.constFirst().id);
        // Nobody was at the till when who was filled in, so the name is taken again after the
        // automatic login.
        who.operatorName = currentName();
    } else if (m_current) {
        // The operator at the till may have just been changed.
        m_current = m_store.find(m_current->id);
        // Operators who disable themselves are logged out at once and lose their grants; the row
        // below still carries their name.
        if (m_current && !m_current->enabled) {
            m_current.reset();
            m_grants.clear();
        }
    }
    // Has to come after the change: record() skips rows while no login is required, so the
    // creation of the first operator could not be logged any earlier.
    record(OperationLog::operatorsKey(), details, who);
    emit operatorsChanged();
    emit changed();
    return {true, {}};
}

OperatorSession::Outcome OperatorSession::addOperator(const QString& name, OperatorRole role, const QString& pin)
{
    const QString refusal = PinHash::refusal(pin);
    if (!refusal.isEmpty())
        return {false, refusal};
    // The first operator becomes titolare whatever role was asked for, and the log row shows the
    // role really given. Without this a till could turn login on with nobody able to manage it.
    const bool first = !loginRequired();
    const OperatorRole actual = first ? OperatorRole::Titolare : role;
    return manage(
        [&] {
            m_store.add(name, actual, PinHash::hash(pin));
            return QString();
        },
        QStringLiteral("Nuovo operatore %1 (%2)").arg(name.trimmed(), Permissions::roleKey(actual)));
}

// The operator is looked up before the change to have a name for the log row, and an unknown id is
// refused before manage() is reached.
OperatorSession::Outcome OperatorSession::setEnabled(qint64 id, bool enabled)
{
    const auto op = m_store.find(id);
    if (!op)
        return {false, QStringLiteral("Operatore non trovato")};
    return manage(
        [&] {
            m_store.setEnabled(id, enabled);
            return QString();
        },
        QStringLiteral("%1 %2").arg(op->name, enabled ? QStringLiteral("riattivato") : QStringLiteral("disattivato")));
}

OperatorSession::Outcome OperatorSession::setRole(qint64 id, OperatorRole role)
{
    const auto op = m_store.find(id);
    if (!op)
        return {false, QStringLiteral("Operatore non trovato")};
    return manage(
        [&] {
            m_store.setRole(id, role);
            return QString();
        },
        QStringLiteral("%1 ora è %2").arg(op->name, Permissions::roleKey(role)));
}

// The new PIN is checked before the permission, so a PIN that is not acceptable gets its own
// reason. The store receives its hash, and the log row says whose PIN changed but not the PIN.
OperatorSession::Outcome OperatorSession::changePin(qint64 id, const QString& pin)
{
    const auto op = m_store.find(id);
    if (!op)
        return {false, QStringLiteral("Operatore non trovato")};
    const QString refusal = PinHash::refusal(pin);
    if (!refusal.isEmpty())
        return {false, refusal};
    return manage(
        [&] {
            m_store.setPinHash(id, PinHash::hash(pin));
            return QString();
        },
        QStringLiteral("PIN di %1 cambiato").arg(op->name));
}

OperatorSession::Outcome OperatorSession::setExceptions(
    qint64 id, const QSet<OperatorAction>& granted, const QSet<OperatorAction>& denied)
{
    const auto op = m_store.find(id);
    if (!op)
        return {false, QStringLiteral("Operatore non trovato")};
    // Goes through allActions() and not the set itself, since a QSet has no fixed order and the
    // same exceptions could otherwise be logged in different ways.
    const auto names = [](const QSet<OperatorAction>& actions) {
        QStringList keys;
        for (const OperatorAction action : Permissions::allActions())
            if (actions.contains(action))
                keys << Permissions::actionKey(action);
        return keys.isEmpty() ? QStringLiteral("nessuna") : keys.join(QStringLiteral(", "));
    };
    // The store gets both sets as they were passed, while the row lists an action found in both as
    // granted: with A and B granted and B and C denied, the denied part names just C.
    return manage(
        [&] {
            m_store.setExceptions(id, granted, denied);
            return QString();
        },
        QStringLiteral("Eccezioni di %1: concesse %2; negate %3")
            .arg(op->name, names(granted), names(denied - granted)));
}
