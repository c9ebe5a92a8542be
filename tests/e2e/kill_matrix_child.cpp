// The shop side of the kill-point matrix (test_kill_matrix.cpp): the sale
// context and its flows as the application runs them, without the screens,
// on the data folder in LIRENZA_DATA_ROOT and against the portal and RT
// simulators of the parent test.
//
//   kill_matrix_child <flow> prepare             the state the flow starts from
//   kill_matrix_child <flow> run <n> [number] [late]
//                                                the flow; SIGKILL right after
//                                                its n-th durable commit (0: none);
//                                                late, for an invoice whose answer
//                                                comes after the bound: "again"
//                                                presses "Fattura" once more on
//                                                the same cart, "restart" dies as
//                                                the invoice is set aside
//   kill_matrix_child <flow> recover <number> <seen>
//                                                a restart: start-up recovery,
//                                                then what the user would retry;
//                                                seen (1/0) is what the user finds
//                                                at the peer when told to look:
//                                                the close or the receipt on
//                                                the RT printer's paper, the
//                                                invoice in the portal's
//                                                invoice area
//
// Every commit of "run" is written as "STEP <n> <keys>"; "recover" ends with
// "STATE <json>" (the ledger, queue, cart and journals as stored).
#include "app_context.h"
#include "archive/receipt.h"
#include "catalogue/catalogue.h"
#include "invoices/fattura.h"
#include "portal/receipt_service.h"
#include "sales/sale_context.h"
#include "storage/commit_hook.h"
#include "storage/memory_backend.h"
#include "storage/preference_store.h"
#include "storage/record_store.h"
#include "storage/secure_store.h"
#include "support/client_samples.h"
#include "support/portal_sim_harness.h"
#include "support/run_task.h"
#include "support/scripted_screens.h"
#include "takings/daily_close.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace
{
using Json = nlohmann::ordered_json;

void out(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

template <typename T> T wait(QCoro::Task<T> task)
{
    return testsupport::runTask(std::move(task), 60000);
}

Json storedJson(PreferenceStore& prefs, const char* key)
{
    const auto text = prefs.getString(QLatin1String(key));
    if (!text)
        return nullptr;
    const Json parsed = Json::parse(text->toStdString(), nullptr, false);
    return parsed.is_discarded() ? Json(text->toStdString()) : parsed;
}

// The panino's price, different in every row of the matrix (LIRENZA_KM_PRICE):
// the portal holds the sales of earlier rows too, and a sale looked for there
// is recognised by its lines, total and time.
double paninoPrice()
{
    return qEnvironmentVariable("LIRENZA_KM_PRICE", QStringLiteral("4.50")).toDouble();
}

void fillCart(SaleContext& sale)
{
    sale.cart().addItem(QStringLiteral("Caffè"), 1.20);
    sale.cart().addItem(QStringLiteral("Caffè"), 1.20);
    sale.cart().addItem(QStringLiteral("Panino"), paninoPrice());
}

// The document of the portal with that number, as the archive's search lists it.
std::optional<Receipt> findReceipt(SaleContext& sale, const QString& number)
{
    const Json answer = wait(ApiService::searchByNumber(sale.portal(), number));
    for (const auto& element : answer.value("elencoRisultati", Json::array()))
        if (Receipt::fromJson(element).numeroProgressivo == number)
            return Receipt::fromJson(element);
    return std::nullopt;
}

// Lets the start-up reconciliations (queued on the event loop) finish.
void settle(SaleContext& sale)
{
    QDeadlineTimer deadline(60000);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    } while (!deadline.hasExpired()
        && (sale.checkout().hasPendingPost() || sale.checkout().busy() || sale.voids().hasPending()
            || sale.invoices().hasPending() || sale.dailyClose().running()));
}

void prepare(const QString& flow, SaleContext& sale, Catalogue& catalogue, ScriptedScreens& screens)
{
    catalogue.addNewCategory(QStringLiteral("Bar"));
    catalogue.addNewItem(QStringLiteral("Bar"), QStringLiteral("Caffè"), 1.20, QStringLiteral("10%"), 0);
    catalogue.addNewItem(QStringLiteral("Bar"), QStringLiteral("Panino"), paninoPrice(), QStringLiteral("22%"), 0);
    auto& prefs = sale.prefs();
    const bool rt = flow == QLatin1String("sale_rt") || flow == QLatin1String("close");
    prefs.setBool(QStringLiteral("usaRT"), rt);
    prefs.setString(QStringLiteral("selected_rt_printer"), QStringLiteral("epson"));
    if (flow == QLatin1String("queue_walk")) {
        fillCart(sale);
        sale.checkout().storeUnsentReceipt(QStringLiteral("Contanti"));
        sale.cart().clearCart();
        sale.cart().addItem(QStringLiteral("Panino"), paninoPrice());
        sale.checkout().storeUnsentReceipt(QStringLiteral("Elettronico"));
        sale.cart().clearCart();
    } else if (flow == QLatin1String("void") || flow == QLatin1String("close")) {
        // A sale to void, or the day's takings to close.
        fillCart(sale);
        wait(sale.checkout().checkout(false));
    }
    Q_UNUSED(screens);
    sale.cart().writePendingSave();
    settle(sale);
}

QCoro::Task<> runFlow(QString flow, SaleContext& sale, QString number, QString late)
{
    // The cart lives in memory only (a restart starts empty): it is filled here.
    if (flow == QLatin1String("sale_portal") || flow == QLatin1String("sale_rt")) {
        fillCart(sale);
        co_await sale.checkout().checkout(false);
    } else if (flow == QLatin1String("queue_walk")) {
        co_await sale.checkout().sendAllReceipts();
    } else if (flow == QLatin1String("void")) {
        const auto receipt = findReceipt(sale, number);
        if (!receipt)
            throw AppError(QStringLiteral("no document ") + number);
        co_await sale.voids().voidReceipt(*receipt);
    } else if (flow == QLatin1String("invoice")) {
        fillCart(sale);
        co_await sale.checkout().checkout(true);
        // A busy owner presses "Fattura" again on what the cart still holds.
        if (late == QLatin1String("again"))
            co_await sale.checkout().checkout(true);
    } else if (flow == QLatin1String("close")) {
        co_await sale.dailyClose().azzeramento();
    }
}

// What the shop keeper does after the restart, from what the screens show:
// a sale neither in the takings nor in the queue (nor being looked for on
// the portal) is rung up again, the queue is walked again, a document not
// shown voided is voided again, takings not closed are closed again, and an
// invoice is made again when the invoice list shows none, or shows it set
// aside to be verified and the portal, looked at as the start-up notice
// asks, does not have it. The RT printer's close and an unacknowledged RT
// receipt are answered from its paper.
void retry(const QString& flow, SaleContext& sale, ScriptedScreens& screens, const QString& number, bool seen)
{
    if (!sale.dailyClose().closeToVerify().isEmpty()) {
        wait(sale.dailyClose().answerCloseToVerify(seen));
        settle(sale);
    }
    if (!sale.checkout().rtSaleToVerify().isEmpty())
        sale.checkout().answerRtSaleToVerify(seen);
    const bool inTakings = sale.prefs().getDouble(QStringLiteral("daily_total")).value_or(0.0) != 0.0;
    if ((flow == QLatin1String("sale_portal") || flow == QLatin1String("sale_rt")) && !inTakings
        && sale.unsentQueue().size() == 0 && !sale.checkout().hasPendingPost()) {
        if (sale.cart().bucket().isEmpty())
            fillCart(sale);
        wait(sale.checkout().checkout(false));
    }
    if (flow == QLatin1String("invoice")) {
        const bool listed = !loadFattureTrasmesse(sale.prefs()).isEmpty()
            || (!sale.invoices().journal().toVerify().isEmpty() && seen);
        if (!listed) {
            if (sale.cart().bucket().isEmpty())
                fillCart(sale);
            // Asked whether to invoice the units of one still to verify, the
            // owner answers from the portal's invoice area.
            screens.despiteUnverified = !seen;
            wait(sale.checkout().checkout(true));
        }
    }
    if (sale.unsentQueue().size() > 0)
        wait(sale.checkout().sendAllReceipts());
    if (flow == QLatin1String("void")) {
        const auto receipt = findReceipt(sale, number);
        if (receipt && !receipt->isVoided() && !sale.voids().hasPending())
            wait(sale.voids().voidReceipt(*receipt));
    }
    if (flow == QLatin1String("close") && ledgerHasTakings(sale.prefs()))
        wait(sale.dailyClose().azzeramento());
}
} // namespace

namespace
{
int play(const QStringList& args)
{
    const QString flow = args.at(1);
    const QString phase = args.at(2);

    // The stores of the data folder, as the application opens them.
    SecureStore secure(std::make_unique<MemoryBackend>());
    RecordStore records;
    PreferenceStore store(PreferenceStore::defaultPath());
    PortalSimHarness::storeSecret(
        secure, QStringLiteral("codiceFiscale"), QString::fromLatin1(PortalSimHarness::fiscalCode));
    PortalSimHarness::storeSecret(secure, QStringLiteral("codicePin"), QString::fromLatin1(PortalSimHarness::pin));
    PortalSimHarness::storeSecret(secure, QStringLiteral("password"), QString::fromLatin1(PortalSimHarness::password));
    PortalSimHarness::storeSecret(
        secure, QStringLiteral("partitaIVA"), QString::fromLatin1(PortalSimHarness::vatNumber));
    PortalSimHarness::storeSecret(secure, QStringLiteral("ragioneSociale"), QStringLiteral("Bar Sport"));

    auto& prefs = store;
    if (phase == QLatin1String("prepare")) {
        prefs.setBool(QStringLiteral("first_launch"), false);
        prefs.setString(QStringLiteral("printerPort"), QStringLiteral("WiFi"));
        prefs.setString(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));
        prefs.setString(QStringLiteral("rtIpAddress"), QStringLiteral("127.0.0.1"));
    }
    AppContext app(prefs, secure, records);
    Catalogue& catalogue = app.catalogue();
    // Cash for the portal and the RT printer, the first client confirmed.
    ScriptedScreens screens;
    screens.rtPayment = QStringLiteral("1T");
    SaleContext& sale = app.sale();
    sale.checkout().setUi(&screens);
    sale.invoices().setUi(&screens);
    sale.invoices().setClientSource([] { return QList<Client>{sampleFullClient()}; });
    sale.invoices().setUrlOpener([](const QUrl&) { return true; });
    sale.recoverAtStart();

    try {
        if (phase == QLatin1String("prepare")) {
            prepare(flow, sale, catalogue, screens);
        } else if (phase == QLatin1String("run")) {
            const int killAt = args.value(3).toInt();
            const QString late = args.value(5);
            int step = 0;
            CommitHook::setListener([&step, killAt, late](const QStringList& keys) {
                if (keys.isEmpty())
                    return;
                ++step;
                out(QStringLiteral("STEP %1 %2").arg(step).arg(keys.join(QLatin1Char(','))));
                if (step == killAt
                    || (late == QLatin1String("restart") && keys.contains(QStringLiteral("fatture_da_verificare"))))
                    std::raise(SIGKILL);
            });
            wait(runFlow(flow, sale, args.value(4), late));
            CommitHook::setListener({});
            settle(sale);
        } else if (phase == QLatin1String("recover")) {
            settle(sale);
            retry(flow, sale, screens, args.value(3), args.value(4) == QLatin1String("1"));
            settle(sale);
            Json state;
            state["daily_total"] = prefs.getDouble(QStringLiteral("daily_total")).value_or(0.0);
            state["daily_payment_details"] = storedJson(prefs, "daily_payment_details");
            state["daily_summaries"] = storedJson(prefs, "daily_summaries");
            state["fatture_trasmesse"] = storedJson(prefs, "fatture_trasmesse");
            state["queue"] = sale.unsentQueue().size();
            state["cart"] = sale.cart().totalItems();
            Json journals = Json::object();
            for (const QString& key : prefs.keys())
                if (key.endsWith(QLatin1String("_in_flight")) || key.endsWith(QLatin1String("_journal")))
                    journals[key.toStdString()] = storedJson(prefs, key.toUtf8().constData());
            state["journals"] = journals;
            Json messages = Json::array();
            for (const QString& m : screens.messages)
                messages.push_back(m.toStdString());
            state["messages"] = messages;
            out(QStringLiteral("STATE ") + QString::fromStdString(state.dump()));
        }
    } catch (const std::exception& e) {
        out(QStringLiteral("FAILED ") + errorText(e));
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    // The stores are play()'s: they close while the SQL driver is still there.
    return play(args);
}
