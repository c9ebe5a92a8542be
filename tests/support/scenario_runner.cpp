#include "scenario_runner.h"

#include "app_driver.h"
#include "invoice_area.h"
#include "keyring_secrets.h"
#include "portal_sim_harness.h"
#include "prefs_reader.h"
#include "rt_printer_simulator.h"
#include "test_env.h"
#include "virtual_escpos_printer.h"

#include "common/app_error.h"
#include "operators/operation_log.h"
#include "operators/operator_store.h"
#include "operators/pin_hash.h"
#include "storage/preference_store.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>

namespace
{
// The bound of a step that waits for something to happen: wide, so that a
// loaded machine never fails a scenario that is not about time (a step that
// is gives its own "timeout").
constexpr int kDefaultTimeoutMs = 60000;
constexpr int kPollMs = 25;
constexpr int kValgrindScale = 20;

// LIRENZA_E2E_VALGRIND=1 runs the application under valgrind's memcheck; a
// scenario then also fails on any invalid memory access it reports.
bool valgrind()
{
    return qEnvironmentVariableIntValue("LIRENZA_E2E_VALGRIND") == 1;
}

QString compact(const QJsonValue& value)
{
    if (value.isUndefined())
        return QStringLiteral("(nothing)");
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    QJsonArray wrapped{value};
    const QString text = QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact));
    return text.mid(1, text.size() - 2);
}

QString compact(const QJsonObject& object)
{
    return compact(QJsonValue(object));
}

bool jsonEqual(const QJsonValue& a, const QJsonValue& b)
{
    if (a.isDouble() && b.isDouble())
        return std::abs(a.toDouble() - b.toDouble()) < 1e-6;
    if (a.isArray() && b.isArray()) {
        const QJsonArray x = a.toArray();
        const QJsonArray y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!jsonEqual(x.at(i), y.at(i)))
                return false;
        return true;
    }
    if (a.isObject() && b.isObject()) {
        const QJsonObject x = a.toObject();
        const QJsonObject y = b.toObject();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.begin(); it != x.end(); ++it)
            if (!jsonEqual(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    return a == b;
}

// RFC 6901 pointer ("/a/0/b", "~1" for "/", "~0" for "~"); undefined when it
// leads nowhere.
QJsonValue at(QJsonValue value, const QString& pointer)
{
    if (pointer.isEmpty())
        return value;
    const QStringList parts = pointer.mid(1).split(QLatin1Char('/'));
    for (QString part : parts) {
        part.replace(QStringLiteral("~1"), QStringLiteral("/")).replace(QStringLiteral("~0"), QStringLiteral("~"));
        if (value.isObject()) {
            const QJsonObject o = value.toObject();
            if (!o.contains(part))
                return QJsonValue(QJsonValue::Undefined);
            value = o.value(part);
        } else if (value.isArray()) {
            bool ok = false;
            const int index = part.toInt(&ok);
            const QJsonArray a = value.toArray();
            if (!ok || index < 0 || index >= a.size())
                return QJsonValue(QJsonValue::Undefined);
            value = a.at(index);
        } else {
            return QJsonValue(QJsonValue::Undefined);
        }
    }
    return value;
}

const QStringList& comparisonKeys()
{
    static const QStringList keys{QStringLiteral("equals"), QStringLiteral("contains"), QStringLiteral("anyContains"),
        QStringLiteral("matches"), QStringLiteral("atLeast"), QStringLiteral("size"), QStringLiteral("absent"),
        QStringLiteral("at")};
    return keys;
}

QJsonObject comparisonOf(const QJsonObject& condition)
{
    QJsonObject out;
    for (const QString& key : comparisonKeys())
        if (condition.contains(key))
            out.insert(key, condition.value(key));
    return out;
}

// A negative index counts from the end.
qsizetype pick(const QJsonObject& condition, qsizetype count)
{
    const qsizetype index = condition.value(QLatin1String("index")).toInteger(-1);
    return index < 0 ? count + index : index;
}

// The event loop runs for ms; the bounded polls below are built on it.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Inlined frames repeat their code address; only the outermost of each run
// is kept, so that the report shows the calls that matter.
QString compactValgrindLog(const QString& log)
{
    static const QRegularExpression frame(QStringLiteral("^==\\d+==\\s+(?:at|by) (0x[0-9A-F]+):"));
    QStringList out;
    QString lastAddress;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        const auto m = frame.match(line);
        const QString address = m.hasMatch() ? m.captured(1) : QString();
        if (!address.isEmpty() && address == lastAddress)
            out.last() = line;
        else
            out << line;
        lastAddress = address;
    }
    return out.join(QLatin1Char('\n')).left(8000);
}

QString stepName(const QJsonObject& step)
{
    for (const char* key : {"start", "stop", "restart", "kill", "killWhen", "tap", "type", "scan", "invoke", "set",
             "resize", "grab", "faults", "invoices", "rtMode", "releaseHeld", "wait", "check"})
        if (step.contains(QLatin1String(key)))
            return QString::fromLatin1(key);
    return {};
}
} // namespace

QString compareJson(const QJsonValue& actual, const QJsonObject& comparison)
{
    const QString seen = QStringLiteral(" (seen: %1)").arg(compact(actual));
    if (comparison.isEmpty())
        return actual == QJsonValue(true) ? QString() : QStringLiteral("expected true") + seen;
    if (comparison.contains(QLatin1String("absent"))) {
        const bool wantAbsent = comparison.value(QLatin1String("absent")).toBool();
        if (actual.isUndefined() != wantAbsent)
            return (wantAbsent ? QStringLiteral("expected nothing") : QStringLiteral("expected a value")) + seen;
    }
    if (comparison.contains(QLatin1String("equals")) && !jsonEqual(actual, comparison.value(QLatin1String("equals"))))
        return QStringLiteral("expected %1").arg(compact(comparison.value(QLatin1String("equals")))) + seen;
    if (comparison.contains(QLatin1String("contains"))) {
        const QJsonValue wanted = comparison.value(QLatin1String("contains"));
        bool found = false;
        if (actual.isString())
            found = actual.toString().contains(wanted.toString());
        else if (actual.isArray())
            for (const auto& element : actual.toArray())
                found = found || jsonEqual(element, wanted);
        else if (actual.isObject())
            found = actual.toObject().contains(wanted.toString());
        if (!found)
            return QStringLiteral("expected to contain %1").arg(compact(wanted)) + seen;
    }
    if (comparison.contains(QLatin1String("anyContains"))) {
        const QString wanted = comparison.value(QLatin1String("anyContains")).toString();
        bool found = false;
        for (const auto& element : actual.toArray())
            found = found || element.toString().contains(wanted);
        if (!found)
            return QStringLiteral("expected an element containing \"%1\"").arg(wanted) + seen;
    }
    if (comparison.contains(QLatin1String("matches"))) {
        const QRegularExpression pattern(comparison.value(QLatin1String("matches")).toString());
        if (!actual.isString() || !pattern.match(actual.toString()).hasMatch())
            return QStringLiteral("expected to match /%1/").arg(pattern.pattern()) + seen;
    }
    if (comparison.contains(QLatin1String("atLeast"))) {
        if (!actual.isDouble() || actual.toDouble() < comparison.value(QLatin1String("atLeast")).toDouble())
            return QStringLiteral("expected at least %1").arg(comparison.value(QLatin1String("atLeast")).toDouble())
                + seen;
    }
    if (comparison.contains(QLatin1String("size"))) {
        const qsizetype size = actual.isArray() ? actual.toArray().size()
            : actual.isObject()                 ? actual.toObject().size()
                                                : -1;
        if (size != comparison.value(QLatin1String("size")).toInteger(-2))
            return QStringLiteral("expected %1 elements").arg(comparison.value(QLatin1String("size")).toInteger())
                + seen;
    }
    if (comparison.contains(QLatin1String("at"))) {
        const QJsonObject fields = comparison.value(QLatin1String("at")).toObject();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const QJsonValue expected = it.value();
            QJsonObject nested = expected.isObject() ? comparisonOf(expected.toObject()) : QJsonObject();
            if (nested.isEmpty())
                nested.insert(QStringLiteral("equals"), expected);
            const QJsonValue field = at(actual, it.key());
            const QString problem = compareJson(field, nested);
            if (!problem.isEmpty())
                return QStringLiteral("at %1: %2").arg(it.key(), problem);
        }
    }
    return {};
}

ScenarioRunner::ScenarioRunner(QString executable)
    : m_executable(std::move(executable))
{
}

ScenarioRunner::~ScenarioRunner()
{
    if (m_app && m_app->isRunning())
        m_app->kill();
    m_app.reset();
    if (m_portal)
        m_portal->sim().releaseHeldAnswers();
}

QString ScenarioRunner::prefsPath() const
{
    return m_root->path() + QStringLiteral("/AppData/prefs.sqlite");
}

bool ScenarioRunner::fail(const QString& why)
{
    m_failure = (m_currentStep.isEmpty() ? QString() : m_currentStep + QStringLiteral(": ")) + why;
    if (m_app) {
        const QString output = m_app->collectOutput();
        m_failure += QStringLiteral("\n--- application output (last lines) ---\n") + output.right(4000);
    }
    return false;
}

bool ScenarioRunner::run(const QJsonObject& scenario)
{
    m_currentStep = QStringLiteral("setup");
    if (!prepare(scenario.value(QLatin1String("setup")).toObject()))
        return false;
    m_currentStep = QStringLiteral("start");
    if (!startApp())
        return false;
    const QJsonArray steps = scenario.value(QLatin1String("steps")).toArray();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QJsonObject s = steps.at(i).toObject();
        m_currentStep = QStringLiteral("step %1 %2").arg(i + 1).arg(compact(s));
        if (!step(s))
            return false;
    }
    m_currentStep.clear();
    if (m_app->isRunning())
        m_app->stop();
    return memoryErrors();
}

bool ScenarioRunner::memoryErrors()
{
    if (!valgrind())
        return true;
    static const QRegularExpression error(
        QStringLiteral("Invalid (read|write|free)|Mismatched free|Source and destination overlap"));
    const QDir dir(m_root->path());
    for (const QString& name : dir.entryList({QStringLiteral("valgrind-*.log")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString log = QString::fromUtf8(f.readAll());
        if (error.match(log).hasMatch()) {
            m_currentStep = QStringLiteral("valgrind");
            return fail(QStringLiteral("memory errors in the application (%1):\n").arg(name) + compactValgrindLog(log));
        }
    }
    return true;
}

bool ScenarioRunner::prepare(const QJsonObject& setup)
{
    m_root = std::make_unique<TestDataRoot>(false);
    m_portal = std::make_unique<PortalSimHarness>(m_root->secure());
    m_printer = std::make_unique<VirtualEscPosPrinter>();
    m_rt = std::make_unique<RtPrinterSimulator>();
    if (!m_printer->isListening())
        return fail(QStringLiteral("the virtual printer does not listen"));

    try {
        PreferenceStore& prefs = m_root->prefs();
        // Not a new installation: the first-start wipe would clear what is
        // prepared here.
        prefs.setBool(QStringLiteral("first_launch"), false);
        if (setup.value(QLatin1String("printer")).toBool(true)) {
            prefs.setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
            prefs.setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
        }

        // A catalogue of the scenario's own replaces the default one.
        const QJsonArray catalogue = setup.value(QLatin1String("catalogue")).toArray();
        if (!catalogue.isEmpty()) {
            QJsonArray categories;
            QJsonObject categoryItems, prices, vatCodes, barcodes, stock;
            for (const auto& entry : catalogue) {
                const QJsonObject item = entry.toObject();
                const QString name = item.value(QLatin1String("name")).toString();
                const QString category = item.value(QLatin1String("category")).toString(QStringLiteral("Varie"));
                if (!categories.contains(category))
                    categories.append(category);
                QJsonArray items = categoryItems.value(category).toArray();
                items.append(name);
                categoryItems.insert(category, items);
                if (item.contains(QLatin1String("price")))
                    prices.insert(name, item.value(QLatin1String("price")));
                if (item.contains(QLatin1String("vat")))
                    vatCodes.insert(name, item.value(QLatin1String("vat")));
                if (item.contains(QLatin1String("barcode")))
                    barcodes.insert(name, item.value(QLatin1String("barcode")));
                if (item.contains(QLatin1String("stock")))
                    stock.insert(name, item.value(QLatin1String("stock")));
            }
            auto text = [](const QJsonValue& v) {
                return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                                     : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
            };
            prefs.setBool(QStringLiteral("firstRun"), false);
            prefs.setString(QStringLiteral("categories"), text(categories));
            prefs.setString(QStringLiteral("categoryItems"), text(categoryItems));
            prefs.setString(QStringLiteral("itemPrices"), text(prices));
            prefs.setString(QStringLiteral("VATCodes"), text(vatCodes));
            prefs.setString(QStringLiteral("barCodes"), text(barcodes));
            if (!stock.isEmpty())
                prefs.setString(QStringLiteral("stockList"), text(stock));
        }

        // Preferences: texts, booleans, numbers (whole numbers as int),
        // string lists, {"json": value} for the JSON text of any value and
        // {"double": n} for a whole number kept as a double.
        const QJsonObject values = setup.value(QLatin1String("prefs")).toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QJsonValue v = it.value();
            if (v.isBool()) {
                prefs.setBool(it.key(), v.toBool());
            } else if (v.isString()) {
                prefs.setString(it.key(), v.toString());
            } else if (v.isDouble()) {
                const double d = v.toDouble();
                if (d == std::floor(d) && std::abs(d) < 1e15)
                    prefs.setInt(it.key(), qint64(d));
                else
                    prefs.setDouble(it.key(), d);
            } else if (v.isArray()) {
                QStringList list;
                for (const auto& e : v.toArray())
                    list << (e.isString() ? e.toString() : compact(e));
                prefs.setStringList(it.key(), list);
            } else if (v.isObject() && v.toObject().contains(QLatin1String("json"))) {
                prefs.setString(it.key(), compact(v.toObject().value(QLatin1String("json"))));
            } else if (v.isObject() && v.toObject().contains(QLatin1String("double"))) {
                prefs.setDouble(it.key(), v.toObject().value(QLatin1String("double")).toDouble());
            } else {
                return fail(QStringLiteral("preference %1: unsupported value %2").arg(it.key(), compact(v)));
            }
        }
        m_root->closePrefs(); // the file is the application's from here on

        // Operators of the till, as the Operatori page would have made them:
        // [{"name", "role" ("titolare" or "cassiere"), "pin"}].
        const QJsonArray operators = setup.value(QLatin1String("operators")).toArray();
        if (!operators.isEmpty()) {
            OperatorStore store(prefsPath());
            for (const auto& entry : operators) {
                const QJsonObject op = entry.toObject();
                const auto role = Permissions::roleFromKey(op.value(QLatin1String("role")).toString());
                if (!role)
                    return fail(QStringLiteral("operator %1: unknown role").arg(compact(entry)));
                store.add(op.value(QLatin1String("name")).toString(), *role,
                    PinHash::hash(op.value(QLatin1String("pin")).toString()));
            }
        }

    } catch (const std::exception& e) {
        return fail(QStringLiteral("preparing the data failed: ") + errorText(e));
    }

    // The portal credentials the simulator accepts, and any further secrets
    // (company data), in the session's keyring where the application looks.
    QJsonObject secrets = setup.value(QLatin1String("secrets")).toObject();
    if (setup.value(QLatin1String("credentials")).toBool(true)) {
        secrets.insert(QStringLiteral("codiceFiscale"), QString::fromLatin1(PortalSimHarness::fiscalCode));
        secrets.insert(QStringLiteral("codicePin"), QString::fromLatin1(PortalSimHarness::pin));
        secrets.insert(QStringLiteral("password"), QString::fromLatin1(PortalSimHarness::password));
        secrets.insert(QStringLiteral("partitaIVA"), QString::fromLatin1(PortalSimHarness::vatNumber));
    }
    for (auto it = secrets.begin(); it != secrets.end(); ++it) {
        const QString error = writeKeyringSecret(it.key(), it.value().toString());
        if (error.isEmpty())
            continue;
        // Outside a test session (scripts/test.sh) there may be no keyring.
        if (!qEnvironmentVariableIsSet("LIRENZA_REQUIRE_KEYRING"))
            m_skipReason = QStringLiteral("no usable keyring (%1); run through scripts/test.sh").arg(error);
        return fail(QStringLiteral("cannot store %1 in the keyring: %2").arg(it.key(), error));
    }

    if (!applyFaults(setup.value(QLatin1String("faults")).toObject()))
        return false;
    if (!applyInvoices(setup.value(QLatin1String("invoices")).toObject()))
        return false;
    m_env = setup.value(QLatin1String("env")).toObject();
    return true;
}

bool ScenarioRunner::applyFaults(const QJsonObject& faults)
{
    PortalSim::Faults& f = m_portal->sim().faults();
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        const QJsonValue v = it.value();
        const PortalSim::Json value = v.isBool()                           ? PortalSim::Json(v.toBool())
            : v.isDouble() && v.toDouble() == double(qint64(v.toDouble())) ? PortalSim::Json(qint64(v.toDouble()))
                                                                           : PortalSim::Json(compact(v).toStdString());
        const QString problem = f.set(it.key().toStdString(), value);
        if (!problem.isEmpty())
            return fail(QStringLiteral("portal fault %1=%2: %3").arg(it.key(), compact(v), problem));
    }
    return true;
}

bool ScenarioRunner::applyInvoices(const QJsonObject& invoices)
{
    PortalSim::InvoiceArea& area = m_portal->sim().invoices();
    const QDate today = QDate::currentDate();
    // Files made to order: {"numero" (issued only), "sample", "bodies", "signed", "daysAgo"}.
    const auto files = [&](const char* key, bool issued) {
        for (const QJsonValue& v : invoices.value(QLatin1String(key)).toArray()) {
            const QJsonObject o = v.toObject();
            PortalSim::InvoiceArea::FileRecipe recipe;
            recipe.sample = o.value(QLatin1String("sample")).toString(recipe.sample);
            recipe.bodies = o.value(QLatin1String("bodies")).toInt(1);
            recipe.signedFile = o.value(QLatin1String("signed")).toBool(false);
            QString problem;
            const QByteArray xml = area.makeFile(recipe, &problem);
            if (!problem.isEmpty())
                return fail(QStringLiteral("invoice file: ") + problem);
            const QDate date = today.addDays(-o.value(QLatin1String("daysAgo")).toInt(0));
            if (issued)
                area.seedIssued(o.value(QLatin1String("numero")).toString(), date, xml);
            else
                area.addReceived(xml, date);
        }
        return true;
    };
    if (!files("issued", true) || !files("received", false))
        return false;
    if (const int n = invoices.value(QLatin1String("seedReceived")).toInt(0); n > 0) {
        if (const QString problem = area.seedReceived(n, today.addDays(1 - n)); !problem.isEmpty())
            return fail(problem);
    }
    if (const int n = invoices.value(QLatin1String("seedTransmitted")).toInt(0); n > 0)
        area.seedTransmitted(n, today);
    for (int i = invoices.value(QLatin1String("advance")).toInt(0); i > 0; --i)
        area.advanceStates();
    return true;
}

bool ScenarioRunner::startApp()
{
    if (!m_app) {
        m_app = std::make_unique<AppDriver>(m_executable, m_root->path());
        m_app->setPumpEvents(true);
        if (valgrind()) {
            m_app->setCommandPrefix(
                {QStringLiteral("valgrind"), QStringLiteral("-q"), QStringLiteral("--num-callers=30"),
                    QStringLiteral("--suppressions=" LIRENZA_SOURCE_DIR "/tests/e2e/valgrind.supp"),
                    QStringLiteral("--log-file=") + m_root->path() + QStringLiteral("/valgrind-%p.log")});
            m_app->setTimeScale(kValgrindScale);
        }
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("LIRENZA_PRINTER_PORT"), QString::number(m_printer->port()));
    env.insert(QStringLiteral("LIRENZA_RT_EPSON_PORT"), QString::number(m_rt->port()));
    env.insert(QStringLiteral("LIRENZA_RT_EDIT_PORT"), QString::number(m_rt->port()));
    if (valgrind()) // JIT-compiled QML only adds noise to memcheck's reports
        env.insert(QStringLiteral("QV4_FORCE_INTERPRETER"), QStringLiteral("1"));
    for (auto it = m_env.begin(); it != m_env.end(); ++it)
        env.insert(it.key(), it.value().toString());
    if (!m_app->start(env))
        return fail(QStringLiteral("the application did not come up"));
    return true;
}

bool ScenarioRunner::command(const QJsonObject& cmd, QJsonObject* reply)
{
    // A control that is not there yet (a page or delegate still being
    // built) or not yet usable is waited for, within the step's bound.
    const QDeadlineTimer deadline(m_commandTimeoutMs);
    QJsonObject answer = m_app->send(cmd);
    while (!answer.value(QLatin1String("ok")).toBool() && !deadline.hasExpired()) {
        const QString error = answer.value(QLatin1String("error")).toString();
        if (!error.startsWith(QLatin1String("no object named")) && !error.startsWith(QLatin1String("not clickable")))
            break;
        pump(kPollMs);
        answer = m_app->send(cmd);
    }
    if (reply)
        *reply = answer;
    if (!answer.value(QLatin1String("ok")).toBool())
        return fail(QStringLiteral("the application refused %1: %2")
                        .arg(compact(cmd), answer.value(QLatin1String("error")).toString()));
    return true;
}

bool ScenarioRunner::step(const QJsonObject& s)
{
    const QString kind = stepName(s);
    const int timeout = s.value(QLatin1String("timeout")).toInt(kDefaultTimeoutMs) * (valgrind() ? kValgrindScale : 1);
    m_commandTimeoutMs = timeout;
    auto str = [&s](const char* key) { return s.value(QLatin1String(key)).toString(); };

    if (kind == QLatin1String("start"))
        return startApp();
    if (kind == QLatin1String("stop")) {
        if (!m_app->stop())
            return fail(QStringLiteral("the application did not end normally"));
        return true;
    }
    if (kind == QLatin1String("restart")) {
        if (!m_app->stop())
            return fail(QStringLiteral("the application did not end normally"));
        return startApp();
    }
    if (kind == QLatin1String("kill")) {
        if (!m_app->kill())
            return fail(QStringLiteral("the application was not running"));
        return true;
    }
    if (kind == QLatin1String("killWhen")) {
        QString detail;
        if (!waitFor(s.value(QLatin1String("killWhen")).toObject(), timeout, &detail))
            return fail(QStringLiteral("the moment to kill never came: ") + detail);
        if (!m_app->kill())
            return fail(QStringLiteral("the application was not running"));
        return true;
    }
    if (kind == QLatin1String("tap")) {
        // "mayRefuse": a press that a disabled control may swallow, as a
        // second quick press on a busy button.
        const QJsonObject cmd{{QStringLiteral("cmd"), QStringLiteral("click")}, {QStringLiteral("name"), str("tap")}};
        if (s.value(QLatin1String("mayRefuse")).toBool()) {
            m_app->send(cmd);
            return true;
        }
        return command(cmd);
    }
    if (kind == QLatin1String("type"))
        return command({{QStringLiteral("cmd"), QStringLiteral("set")}, {QStringLiteral("name"), str("type")},
            {QStringLiteral("prop"), QStringLiteral("text")}, {QStringLiteral("value"), str("text")}});
    if (kind == QLatin1String("set"))
        return command({{QStringLiteral("cmd"), QStringLiteral("set")}, {QStringLiteral("name"), str("set")},
            {QStringLiteral("prop"), str("prop")}, {QStringLiteral("value"), s.value(QLatin1String("value"))}});
    if (kind == QLatin1String("scan")) {
        // What a keyboard-wedge scanner does: the code in the hidden field,
        // then Enter.
        if (!command({{QStringLiteral("cmd"), QStringLiteral("set")},
                {QStringLiteral("name"), QStringLiteral("barcodeField")},
                {QStringLiteral("prop"), QStringLiteral("text")}, {QStringLiteral("value"), str("scan")}})
            || !command({{QStringLiteral("cmd"), QStringLiteral("invoke")},
                {QStringLiteral("name"), QStringLiteral("barcodeField")},
                {QStringLiteral("method"), QStringLiteral("accepted")}, {QStringLiteral("args"), QJsonArray()}}))
            return false;
        // A code that several items carry opens the choice: the cashier
        // picks "pick", or the last item offered.
        QJsonObject reply;
        auto choice = [this, &reply](const QString& prop) {
            return command(
                {{QStringLiteral("cmd"), QStringLiteral("get")},
                    {QStringLiteral("name"), QStringLiteral("scanChoiceDialog")}, {QStringLiteral("prop"), prop}},
                &reply);
        };
        if (!choice(QStringLiteral("visible")))
            return false;
        if (!reply.value(QLatin1String("value")).toBool())
            return s.contains(QLatin1String("pick")) ? fail(QStringLiteral("the scan offered no choice")) : true;
        QString pick = str("pick");
        if (pick.isEmpty()) {
            if (!choice(QStringLiteral("names")))
                return false;
            pick = reply.value(QLatin1String("value")).toArray().last().toString();
        }
        if (!command(
                {{QStringLiteral("cmd"), QStringLiteral("invoke")},
                    {QStringLiteral("name"), QStringLiteral("scanChoiceDialog")},
                    {QStringLiteral("method"), QStringLiteral("pick")}, {QStringLiteral("args"), QJsonArray{pick}}},
                &reply))
            return false;
        if (!reply.value(QLatin1String("value")).toBool())
            return fail(QStringLiteral("the choice does not offer ") + pick);
        // Until it has closed, its modal shade takes the next taps.
        const QDeadlineTimer closing(m_commandTimeoutMs);
        while (!closing.hasExpired()) {
            if (!choice(QStringLiteral("visible")))
                return false;
            if (!reply.value(QLatin1String("value")).toBool())
                return true;
            pump(kPollMs);
        }
        return fail(QStringLiteral("the choice did not close"));
    }
    if (kind == QLatin1String("invoke"))
        return command({{QStringLiteral("cmd"), QStringLiteral("invoke")}, {QStringLiteral("name"), str("invoke")},
            {QStringLiteral("method"), str("method")},
            {QStringLiteral("args"), s.value(QLatin1String("args")).toArray()}});
    if (kind == QLatin1String("resize")) {
        // [width, height] of the window, in logical pixels.
        const QJsonArray size = s.value(QLatin1String("resize")).toArray();
        if (size.size() != 2)
            return fail(QStringLiteral("resize needs [width, height]"));
        return command({{QStringLiteral("cmd"), QStringLiteral("resize")}, {QStringLiteral("width"), size.at(0)},
            {QStringLiteral("height"), size.at(1)}});
    }
    if (kind == QLatin1String("grab")) {
        // A screenshot for a person to look at: into LIRENZA_E2E_SHOTS when
        // set, else into the scenario's data folder.
        const QString folder = qEnvironmentVariableIsSet("LIRENZA_E2E_SHOTS")
            ? qEnvironmentVariable("LIRENZA_E2E_SHOTS")
            : m_root->path();
        return command({{QStringLiteral("cmd"), QStringLiteral("grab")},
            {QStringLiteral("path"), folder + QLatin1Char('/') + str("grab")}});
    }
    if (kind == QLatin1String("faults"))
        return applyFaults(s.value(QLatin1String("faults")).toObject());
    if (kind == QLatin1String("invoices"))
        return applyInvoices(s.value(QLatin1String("invoices")).toObject());
    if (kind == QLatin1String("rtMode")) {
        static const QHash<QString, RtPrinterSimulator::Mode> modes{
            {QStringLiteral("normal"), RtPrinterSimulator::Mode::Normal},
            {QStringLiteral("refuse"), RtPrinterSimulator::Mode::Refuse},
            {QStringLiteral("stall"), RtPrinterSimulator::Mode::Stall},
            {QStringLiteral("drop"), RtPrinterSimulator::Mode::Drop}};
        if (!modes.contains(str("rtMode")))
            return fail(QStringLiteral("unknown RT printer mode"));
        m_rt->setMode(modes.value(str("rtMode")));
        if ((str("rtMode") == QLatin1String("refuse")) == m_rt->isListening())
            return fail(QStringLiteral("the RT simulator cannot change its listening: ") + m_rt->errorString());
        return true;
    }
    if (kind == QLatin1String("releaseHeld")) {
        m_portal->sim().releaseHeldAnswers();
        return true;
    }
    if (kind == QLatin1String("wait") || kind == QLatin1String("check")) {
        QString detail;
        if (!waitFor(s.value(kind).toObject(), timeout, &detail))
            return fail(detail);
        return true;
    }
    return fail(QStringLiteral("unknown step"));
}

bool ScenarioRunner::waitFor(const QJsonObject& condition, int timeoutMs, QString* detail)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const Outcome outcome = evaluate(condition);
        if (outcome.ok)
            return true;
        if (deadline.hasExpired()) {
            *detail = outcome.detail;
            return false;
        }
        pump(kPollMs);
    }
}

ScenarioRunner::Outcome ScenarioRunner::evaluate(const QJsonObject& condition)
{
    if (condition.contains(QLatin1String("not"))) {
        const Outcome inner = evaluate(condition.value(QLatin1String("not")).toObject());
        return {!inner.ok,
            inner.ok ? QStringLiteral("expected not %1").arg(compact(condition.value(QLatin1String("not"))))
                     : QString()};
    }
    if (condition.contains(QLatin1String("all"))) {
        for (const auto& c : condition.value(QLatin1String("all")).toArray()) {
            const Outcome inner = evaluate(c.toObject());
            if (!inner.ok)
                return inner;
        }
        return {true, {}};
    }
    return evaluateSubject(condition);
}

// Each condition names one subject, whose value is then compared.
ScenarioRunner::Outcome ScenarioRunner::evaluateSubject(const QJsonObject& c)
{
    QJsonValue actual = QJsonValue(QJsonValue::Undefined);
    QJsonObject comparison = comparisonOf(c);
    QString subject;
    auto str = [&c](const char* key) { return c.value(QLatin1String(key)).toString(); };

    if (c.contains(QLatin1String("text")) || c.contains(QLatin1String("texts"))) {
        // Texts of the shown objects of that name: "text" the first, "texts"
        // all of them.
        const bool all = c.contains(QLatin1String("texts"));
        const QString name = all ? str("texts") : str("text");
        subject = QStringLiteral("screen texts of ") + name;
        const QJsonObject answer
            = m_app->send({{QStringLiteral("cmd"), QStringLiteral("texts")}, {QStringLiteral("name"), name}});
        const QJsonArray texts = answer.value(QLatin1String("texts")).toArray();
        actual = all ? QJsonValue(texts) : texts.isEmpty() ? QJsonValue(QJsonValue::Undefined) : texts.first();
    } else if (c.contains(QLatin1String("visible")) || c.contains(QLatin1String("hidden"))) {
        const bool wantVisible = c.contains(QLatin1String("visible"));
        const QString name = wantVisible ? str("visible") : str("hidden");
        subject = (wantVisible ? QStringLiteral("visible ") : QStringLiteral("hidden ")) + name;
        const QJsonObject answer
            = m_app->send({{QStringLiteral("cmd"), QStringLiteral("exists")}, {QStringLiteral("name"), name}});
        if (!answer.value(QLatin1String("ok")).toBool())
            return {false, subject + QStringLiteral(": no answer from the application")};
        bool visible = answer.value(QLatin1String("visible")).toBool();
        // Popups are not items: their own "visible" says whether they are open.
        if (!visible && answer.value(QLatin1String("exists")).toBool())
            visible = m_app
                          ->send({{QStringLiteral("cmd"), QStringLiteral("get")}, {QStringLiteral("name"), name},
                              {QStringLiteral("prop"), QStringLiteral("visible")}})
                          .value(QLatin1String("value"))
                          .toBool();
        actual = wantVisible ? visible : !visible;
        comparison = {};
    } else if (c.contains(QLatin1String("property"))) {
        subject = QStringLiteral("property %1.%2").arg(str("property"), str("prop"));
        const QJsonObject answer = m_app->send({{QStringLiteral("cmd"), QStringLiteral("get")},
            {QStringLiteral("name"), str("property")}, {QStringLiteral("prop"), str("prop")}});
        if (answer.value(QLatin1String("ok")).toBool())
            actual = answer.value(QLatin1String("value"));
    } else if (c.contains(QLatin1String("pref"))) {
        subject = QStringLiteral("preference ") + str("pref");
        QString error;
        const auto row = PrefsReader::read(prefsPath(), str("pref"), &error);
        if (!error.isEmpty())
            return {false, subject + QStringLiteral(": cannot read the preferences: ") + error};
        if (row)
            actual = PrefsReader::toJson(*row);
    } else if (c.contains(QLatin1String("operationLog"))) {
        // The operations log, a row a text: "operator|authorised by|action|details".
        subject = QStringLiteral("operations log");
        QJsonArray rows;
        OperatorStore store(prefsPath());
        OperationLog log(store);
        for (const auto& e : log.entries())
            rows.append(QStringList{e.operatorName, e.authorisedBy, e.action, e.details}.join(QLatin1Char('|')));
        actual = rows;
        if (str("operationLog") == QLatin1String("intact"))
            actual = log.check().intact;
    } else if (c.contains(QLatin1String("portal"))) {
        // What the portal simulator received.
        const QString what = str("portal");
        subject = QStringLiteral("portal ") + what;
        auto& sim = m_portal->sim();
        QJsonArray submissions;
        int voids = 0;
        for (const auto& r : sim.requestsTo("/ser/api/documenti/v1/doc/documenti/")) {
            if (r.method != "POST")
                continue;
            const QJsonObject body = QJsonDocument::fromJson(r.body).object();
            if (!body.contains(QLatin1String("idtrx"))) // a void carries the voided document's id
                submissions.append(body);
            else
                ++voids;
        }
        if (what == QLatin1String("submissions")) {
            actual = double(submissions.size());
        } else if (what == QLatin1String("submission")) {
            const qsizetype i = pick(c, submissions.size());
            if (i >= 0 && i < submissions.size())
                actual = submissions.at(i);
            subject += QStringLiteral(" %1 of %2").arg(i).arg(submissions.size());
        } else if (what == QLatin1String("accepted")) {
            actual = double(sim.documents().size());
        } else if (what == QLatin1String("voids")) {
            actual = double(voids);
        } else if (what == QLatin1String("held")) {
            actual = double(sim.heldAnswers());
        } else {
            return {false, QStringLiteral("unknown portal subject ") + what};
        }
    } else if (c.contains(QLatin1String("printer"))) {
        // Jobs the virtual receipt printer received, decoded into lines.
        const QString what = str("printer");
        subject = QStringLiteral("printer ") + what;
        const auto& jobs = m_printer->jobs();
        if (what == QLatin1String("jobs")) {
            actual = double(jobs.size());
        } else if (what == QLatin1String("lines")) {
            QJsonArray lines;
            if (c.contains(QLatin1String("index"))) {
                const qsizetype i = pick(c, jobs.size());
                subject += QStringLiteral(" of job %1 of %2").arg(i).arg(jobs.size());
                if (i >= 0 && i < jobs.size())
                    for (const QString& l : m_printer->decoded(int(i)).texts())
                        lines.append(l);
            } else {
                subject += QStringLiteral(" of all %1 jobs").arg(jobs.size());
                for (int i = 0; i < jobs.size(); ++i)
                    for (const QString& l : m_printer->decoded(i).texts())
                        lines.append(l);
            }
            actual = lines;
        } else {
            return {false, QStringLiteral("unknown printer subject ") + what};
        }
    } else if (c.contains(QLatin1String("rt"))) {
        // The RT printer simulator's line-protocol sales.
        const QString what = str("rt");
        subject = QStringLiteral("RT ") + what;
        const auto& sales = m_rt->sales();
        if (what == QLatin1String("sales")) {
            actual = double(sales.size());
        } else if (what == QLatin1String("connections")) {
            actual = double(m_rt->connections());
        } else if (what == QLatin1String("sale")) {
            const qsizetype i = pick(c, sales.size());
            subject += QStringLiteral(" %1 of %2").arg(i).arg(sales.size());
            if (i >= 0 && i < sales.size())
                actual = QJsonArray::fromStringList(sales.at(i));
        } else {
            return {false, QStringLiteral("unknown RT subject ") + what};
        }
    } else if (c.contains(QLatin1String("file"))) {
        // A text file below the data root, e.g. "Documents/error_log.txt".
        subject = QStringLiteral("file ") + str("file");
        QFile f(m_root->path() + QLatin1Char('/') + str("file"));
        if (f.open(QIODevice::ReadOnly))
            actual = QString::fromUtf8(f.readAll());
    } else if (c.contains(QLatin1String("output"))) {
        subject = QStringLiteral("application output");
        actual = m_app->collectOutput();
        comparison = {{QStringLiteral("contains"), str("output")}};
    } else {
        return {false, QStringLiteral("unknown condition ") + compact(c)};
    }

    const QString problem = compareJson(actual, comparison);
    return {problem.isEmpty(), problem.isEmpty() ? QString() : subject + QStringLiteral(": ") + problem};
}
