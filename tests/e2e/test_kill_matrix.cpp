// The kill-point matrix: each flow is run in a child process (the sale
// context as the application builds it, kill_matrix_child.cpp) that is
// SIGKILLed right after each durable commit in turn; a restart of the child
// then recovers and retries as the shop keeper would, and the portal
// simulator, the RT simulator and the stored takings must show every sale,
// void, invoice and close exactly once. The table of points is printed.
#include "invoice_area.h"
#include "portal_simulator.h"
#include "rt_printer_simulator.h"
#include "storage/memory_backend.h"
#include "storage/secure_store.h"
#include "support/portal_sim_harness.h"
#include "virtual_escpos_printer.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

namespace
{
using Json = nlohmann::ordered_json;

struct ChildResult {
    bool killed = false;
    int exitCode = 0;
    QStringList steps; // "<keys>" of each commit, in order
    std::optional<Json> state;
    QString output;
};

// What the simulators hold, to compare before and after a flow.
struct Counts {
    int sales = 0; // documents of sale kept by the portal
    int voids = 0; // void documents kept by the portal
    int voidedSales = 0; // sales marked voided
    int invoices = 0; // invoices put and kept
    int rtSales = 0; // receipts the RT printer completed (closed by their payment line)
    int rtCloses = 0; // fiscal closes on the RT printer
};

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}
} // namespace

class TestKillMatrix : public QObject
{
    Q_OBJECT

    // The children keep the credentials in stores of their own.
    SecureStore m_secrets{std::make_unique<MemoryBackend>()};
    PortalSimHarness m_portal{m_secrets, 5};
    VirtualEscPosPrinter m_printer;
    RtPrinterSimulator m_rt;
    double m_panino = 4.50; // a new price for every row

    Counts counts() const
    {
        Counts c;
        for (const auto& d : const_cast<PortalSimHarness&>(m_portal).sim().documents()) {
            if (d.tipoOperazione == QLatin1String("A"))
                ++c.voids;
            else {
                ++c.sales;
                if (d.annulli == QLatin1String("A"))
                    ++c.voidedSales;
            }
        }
        c.invoices = int(const_cast<PortalSimHarness&>(m_portal).sim().invoices().issued().size());
        // Item lines cut off before their payment line leave no receipt.
        static const QRegularExpression payment(QStringLiteral("^[123]T$"));
        for (const auto& sale : m_rt.sales())
            if (!sale.isEmpty() && payment.match(sale.last()).hasMatch())
                ++c.rtSales;
        c.rtCloses
            = int(m_rt.commands().count(QStringLiteral("1F")) + m_rt.sales().count(QStringList{QStringLiteral("1F")}));
        return c;
    }

    // killOn, when given, arms a SIGKILL of the child on a simulator event
    // and returns the connections to drop afterwards.
    ChildResult runChild(const QString& dataRoot, const QStringList& args,
        const std::function<QList<QMetaObject::Connection>(QProcess&)>& killOn = {})
    {
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LIRENZA_DATA_ROOT"), dataRoot);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LIRENZA_PRINTER_PORT"), QString::number(m_printer.port()));
        env.insert(QStringLiteral("LIRENZA_RT_EPSON_PORT"), QString::number(m_rt.port()));
        env.insert(QStringLiteral("LIRENZA_RT_EDIT_PORT"), QString::number(m_rt.port()));
        env.insert(QStringLiteral("LIRENZA_KM_PRICE"), QString::number(m_panino, 'f', 2));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(LIRENZA_KILL_CHILD_EXE), args);
        ChildResult result;
        if (!child.waitForStarted(10000)) {
            result.output = child.errorString();
            result.exitCode = -1;
            return result;
        }
        const QList<QMetaObject::Connection> armed = killOn ? killOn(child) : QList<QMetaObject::Connection>();
        // The simulators live here: the wait runs this event loop.
        const bool ended = QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 180000);
        for (const auto& connection : armed)
            QObject::disconnect(connection);
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
            result.output = QStringLiteral("child did not end");
            result.exitCode = -1;
            return result;
        }
        result.killed = child.exitStatus() == QProcess::CrashExit;
        result.exitCode = child.exitCode();
        result.output = QString::fromUtf8(child.readAllStandardOutput());
        for (const QString& line : result.output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("STEP ")))
                result.steps << line.section(QLatin1Char(' '), 2);
            else if (line.startsWith(QLatin1String("STATE ")))
                result.state = Json::parse(line.mid(6).toStdString(), nullptr, false);
        }
        const QString errors = QString::fromUtf8(child.readAllStandardError());
        if (!errors.isEmpty())
            result.output += QStringLiteral("\n[stderr]\n") + errors.right(2000);
        return result;
    }

    // What must hold once the restart has recovered and the user retried:
    // empty when it holds, else what is wrong.
    // panino: the row's price of the second item (2 x 1.20 go with it).
    static QString broken(
        const QString& flow, double panino, const Counts& before, const Counts& after, const Json& state)
    {
        const double sale = 2.40 + panino;
        QStringList wrong;
        const auto expect = [&](const char* what, int got, int want) {
            if (got != want)
                wrong << QStringLiteral("%1 %2 (expected %3)").arg(QLatin1String(what)).arg(got).arg(want);
        };
        const double total = state.value("daily_total", 0.0);
        const auto expectTotal = [&](double want) {
            if (!near(total, want))
                wrong << QStringLiteral("takings %1 (expected %2)").arg(total).arg(want);
        };
        const int sales = after.sales - before.sales;
        const int voids = after.voids - before.voids;
        const int rtSales = after.rtSales - before.rtSales;
        const int closes = after.rtCloses - before.rtCloses;
        const int invoices = after.invoices - before.invoices;
        if (flow == QLatin1String("sale_portal")) {
            expect("portal sales", sales, 1);
            expectTotal(sale);
        } else if (flow == QLatin1String("sale_rt")) {
            expect("RT sales", rtSales, 1);
            expect("portal sales", sales, 0);
            expectTotal(sale);
        } else if (flow == QLatin1String("queue_walk")) {
            expect("portal sales", sales, 2);
            expectTotal(sale + panino);
        } else if (flow == QLatin1String("void")) {
            expect("portal voids", voids, 1);
            expect("sales voided", after.voidedSales - before.voidedSales, 1);
            expectTotal(0.0);
        } else if (flow == QLatin1String("invoice")) {
            expect("invoices put", invoices, 1);
            const Json sent = state.value("fatture_trasmesse", Json());
            expect("invoices recorded", sent.is_array() ? int(sent.size()) : 0, 1);
            expect("portal sales", sales, 0);
        } else if (flow == QLatin1String("close")) {
            expect("RT closes", closes, 1);
            expectTotal(0.0);
            const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
            const Json summaries = state.value("daily_summaries", Json());
            const double closed
                = summaries.is_object() && summaries.contains(today) ? summaries.at(today).value("total", 0.0) : 0.0;
            if (!near(closed, sale))
                wrong << QStringLiteral("day closed with %1 (expected %2)").arg(closed).arg(sale);
        }
        expect("queued", state.value("queue", 0), 0);
        expect("units in the cart", state.value("cart", 0), 0);
        const Json journals = state.value("journals", Json::object());
        if (!journals.empty())
            wrong << QStringLiteral("journals left: ") + QString::fromStdString(journals.dump());
        return wrong.join(QStringLiteral("; "));
    }

    // One row of the table: prepare, run killed after commit killAt (0: not
    // killed), restart. Returns the commits the run made and the verdict.
    // late: the invoice PUT is kept by the portal but answered after the
    // bound; "again" presses "Fattura" a second time on the same cart,
    // "restart" kills the child as it sets the invoice aside.
    QString playPoint(
        const QString& flow, int killAt, QStringList* steps, bool onRequest = false, const QString& late = {})
    {
        QTemporaryDir dir;
        m_panino += 0.01;
        const ChildResult prepared = runChild(dir.path(), {flow, QStringLiteral("prepare")});
        if (prepared.exitCode != 0 || prepared.killed)
            return QStringLiteral("prepare failed: ") + prepared.output.right(1500);
        QString number;
        if (!m_portal.sim().documents().isEmpty())
            number = m_portal.sim().documents().last().numeroProgressivo;
        const Counts before = counts();
        std::function<QList<QMetaObject::Connection>(QProcess&)> killOn;
        if (onRequest)
            killOn = [this, flow](QProcess& child) { return armRequestKill(flow, child); };
        QStringList runArgs{flow, QStringLiteral("run"), QString::number(killAt), number};
        if (!late.isEmpty()) {
            runArgs << late;
            m_portal.sim().faults().lateAnswerMs = 600000;
            // The last-number list misses it: found among the day's issued invoices.
            m_portal.sim().faults().numberListLag = late == QLatin1String("restart") ? 1 : 0;
        }
        const ChildResult run = runChild(dir.path(), runArgs, killOn);
        m_portal.sim().faults().lateAnswerMs = 0;
        *steps = run.steps;
        if (late == QLatin1String("restart") && !run.killed)
            return QStringLiteral("not killed: the invoice was not set aside. ") + run.output.right(1500);
        if (onRequest && !run.killed)
            return QStringLiteral("not killed: the request was not seen");
        if (killAt > 0 && !run.killed)
            return QStringLiteral("not killed: the run made %1 commits").arg(run.steps.size());
        if (killAt == 0 && !onRequest && late != QLatin1String("restart") && (run.killed || run.exitCode != 0))
            return QStringLiteral("run failed: ") + run.output.right(1500);
        // What the user finds when told to look at the peer: a close or a
        // receipt made by this run on the printer's paper, its invoice on
        // the portal.
        const Counts now = counts();
        const bool seen
            = now.rtCloses > before.rtCloses || now.rtSales > before.rtSales || now.invoices > before.invoices;
        const ChildResult recovered = runChild(dir.path(), {flow, QStringLiteral("recover"), number, seen ? "1" : "0"});
        m_portal.sim().faults().numberListLag = 0;
        if (!recovered.state || recovered.state->is_discarded())
            return QStringLiteral("recovery failed: ") + recovered.output.right(1500);
        return broken(flow, m_panino, before, counts(), *recovered.state);
    }

    // The request that may reach its peer without the answer coming back:
    // the child dies the moment the simulator reads it, before it answers.
    QList<QMetaObject::Connection> armRequestKill(const QString& flow, QProcess& child)
    {
        QByteArray method = "POST";
        QByteArray path = "/ser/api/documenti/v1/doc/documenti/";
        if (flow == QLatin1String("invoice")) {
            method = "PUT";
            path = "/ser/api/fatture/v1/ul/me/fatture/ultima/";
        }
        if (flow == QLatin1String("close")) {
            return {QObject::connect(&m_rt, &RtPrinterSimulator::commandReceived, &m_rt, [&child](const QString& c) {
                if (c == QLatin1String("1F"))
                    child.kill();
            })};
        }
        if (flow == QLatin1String("sale_rt")) {
            // The payment line completes the receipt; the printer's close of
            // the connection never reaches the shop.
            return {QObject::connect(&m_rt, &RtPrinterSimulator::lineReceived, &m_rt, [&child](const QString& line) {
                if (line == QLatin1String("1T"))
                    child.kill();
            })};
        }
        auto& sim = m_portal.sim();
        return {QObject::connect(&sim, &PortalSim::PortalSimulator::requestReceived, &sim,
            [&child, method, path](const QByteArray& m, const QByteArray& p) {
                if (m == method && p == path)
                    child.kill();
            })};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_rt.isListening());
        m_portal.sim().setCredentials(QString::fromLatin1(PortalSimHarness::fiscalCode),
            QString::fromLatin1(PortalSimHarness::pin), QString::fromLatin1(PortalSimHarness::password));
    }

    void killPoints_data()
    {
        QTest::addColumn<QString>("flow");
        for (const char* flow : {"sale_portal", "sale_rt", "queue_walk", "void", "invoice", "close"})
            QTest::newRow(flow) << QString::fromLatin1(flow);
    }

    // Every commit of the flow is a kill point; the first run, not killed,
    // finds how many there are (and must itself hold the invariant).
    void killPoints()
    {
        QFETCH(QString, flow);
        QStringList steps;
        QStringList table;
        QStringList failures;
        const QString whole = playPoint(flow, 0, &steps);
        table << QStringLiteral("%1 | not killed | %2").arg(flow, whole.isEmpty() ? QStringLiteral("ok") : whole);
        if (!whole.isEmpty())
            failures << QStringLiteral("not killed: ") + whole;
        QVERIFY2(!steps.isEmpty(), qPrintable(flow + QStringLiteral(": the flow made no durable commit. ") + whole));
        const QStringList points = steps;
        for (int k = 1; k <= points.size(); ++k) {
            QStringList seen;
            const QString verdict = playPoint(flow, k, &seen);
            const QString step = QStringLiteral("after commit %1 (%2)").arg(k).arg(points.at(k - 1));
            table << QStringLiteral("%1 | %2 | %3").arg(flow, step, verdict.isEmpty() ? QStringLiteral("ok") : verdict);
            if (!verdict.isEmpty())
                failures << step + QStringLiteral(": ") + verdict;
        }
        // The one step the store cannot mark: the request is at its peer,
        // its answer not yet back.
        {
            QStringList seen;
            const QString verdict = playPoint(flow, 0, &seen, true);
            const QString step = QStringLiteral("request received, answer lost");
            table << QStringLiteral("%1 | %2 | %3").arg(flow, step, verdict.isEmpty() ? QStringLiteral("ok") : verdict);
            if (!verdict.isEmpty())
                failures << step + QStringLiteral(": ") + verdict;
        }
        // The PUT's answer comes after the bound: the owner presses "Fattura"
        // again, or the application restarts before it could look.
        if (flow == QLatin1String("invoice")) {
            const QList<QPair<QString, QString>> lateRows{
                {QStringLiteral("again"), QStringLiteral("answer after the bound, then Fattura again")},
                {QStringLiteral("restart"), QStringLiteral("answer after the bound, then restart")}};
            for (const auto& [late, step] : lateRows) {
                QStringList seen;
                const QString verdict = playPoint(flow, 0, &seen, false, late);
                table << QStringLiteral("%1 | %2 | %3")
                             .arg(flow, step, verdict.isEmpty() ? QStringLiteral("ok") : verdict);
                if (!verdict.isEmpty())
                    failures << step + QStringLiteral(": ") + verdict;
            }
        }
        qInfo().noquote() << "\nflow | kill point | result\n" + table.join(QLatin1Char('\n'));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestKillMatrix)
#include "test_kill_matrix.moc"
