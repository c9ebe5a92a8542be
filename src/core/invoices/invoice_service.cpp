#include "invoice_service.h"

#include "client_store.h"
#include "common/app_error.h"
#include "common/fixed.h"
#include "fattura_elettronica.h"
#include "invoices_log.h"
#include "portal/answer_json.h"
#include "portal/auth_service.h"
#include "portal/invoice_send_requests.h"
#include "portal/portal_client.h"
#include "sales/cart.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "storage/secure_store.h"

#include <QDesktopServices>
#include <QHash>
#include <algorithm>

namespace
{
InvoiceCart invoiceCart(const QList<CartItemModel>& lines)
{
    InvoiceCart cart;
    for (const auto& line : lines)
        cart.append({line.name, line.prices});
    return cart;
}

bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Whether every unit of lines is in the cart's lines (by name and price).
bool holdsUnits(const QList<CartItemModel>& cart, const QList<CartItemModel>& lines)
{
    QHash<QString, QList<double>> left;
    for (const auto& line : cart)
        left[line.name] += line.prices;
    for (const auto& line : lines) {
        QList<double>& prices = left[line.name];
        for (const double price : line.prices)
            if (!prices.removeOne(price))
                return false;
    }
    return true;
}

QString numbersOf(const QList<InvoiceJournal::Entry>& entries)
{
    QStringList numbers;
    for (const auto& entry : entries)
        numbers << entry.fattura.numeroFattura;
    return numbers.join(QStringLiteral(", "));
}

QString sentText(const QString& number)
{
    return QStringLiteral("Fattura n. %1 inviata").arg(number);
}

// The bound the last issued-invoice walk left, if it reads.
std::optional<PostRequestFatturaElettronica::IssuedBound> storedIssuedBound(const PreferenceStore& prefs)
{
    const auto text = prefs.getString(QLatin1String(InvoiceService::issuedBoundKey));
    if (!text)
        return std::nullopt;
    const auto json = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    PostRequestFatturaElettronica::IssuedBound bound;
    bound.year = json.value("anno", 0);
    bound.number = json.value("numero", 0);
    bound.through = QDate::fromString(QString::fromStdString(json.value("finoAl", std::string())), Qt::ISODate);
    if (bound.year <= 0 || bound.number < 0 || !bound.through.isValid())
        return std::nullopt;
    return bound;
}

// A conversion answer must be a success, with a JSON body when not blank.
void checkConversion(const PortalAnswer& answer, const QString& step)
{
    if (answer.status < 200 || answer.status > 299)
        throw AppError(QStringLiteral("%1: HTTP %2").arg(step).arg(answer.status));
    if (!blank(answer.text))
        decodeAnswer(answer.text);
}
} // namespace

InvoiceService::InvoiceService(PreferenceStore& prefs, SecureStore& secure, const RecordStore& records, Cart& cart,
    PortalClient& portal, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_secure(secure)
    , m_cart(cart)
    , m_portal(portal)
    , m_journal(prefs)
    , m_records(records)
    , m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
    , m_retry(new QTimer(this))
{
    m_retry->setInterval(RetryIntervalMs);
    connect(m_retry, &QTimer::timeout, this, [this] { recordUnrecorded(); });
}

bool InvoiceService::recordUnrecorded()
{
    while (!m_unrecorded.isEmpty()) {
        try {
            m_journal.record(m_unrecorded.first());
        } catch (const std::exception& e) {
            logErrorToFile(QStringLiteral("Fattura n. %1 ancora non registrata: %2")
                               .arg(m_unrecorded.first().numeroFattura, errorText(e)),
                std::nullopt);
            m_retry->start();
            return false;
        }
        qCInfo(lcInvoices, "Fattura n. %s registrata", qPrintable(m_unrecorded.first().numeroFattura));
        m_unrecorded.removeFirst();
    }
    m_retry->stop();
    return true;
}

QUrl InvoiceService::cassettoFiscaleUrl()
{
    return SessionManager::portalUrl(QStringLiteral("/ser/fatturewizard/#/generazione"));
}

void InvoiceService::openCassettoFiscale()
{
    if (!m_openUrl || !m_openUrl(cassettoFiscaleUrl()))
        logErrorToFile(QStringLiteral("Errore: impossibile aprire il browser."), std::nullopt);
}

QCoro::Task<> InvoiceService::checkout(VatCodes vatCodes)
{
    if (!m_ui || m_cart.bucket().isEmpty())
        co_return;
    // An invoice that went without an answer is looked for before anything
    // else: found, it is recorded and its units leave the cart; unknown,
    // the owner decides before the same units are invoiced again.
    bool pendingChecked = false;
    if (hasPending()) {
        m_ui->showInvoiceMessage(QStringLiteral("Verifica sul portale delle fatture inviate senza risposta…"), false);
        emit sendingChanged(true);
        auto verifying = verifyPending(true);
        const Verification verification = co_await std::move(verifying);
        emit sendingChanged(false);
        if (!verification.fromCart.isEmpty()) {
            for (const auto& entry : verification.fromCart)
                m_ui->showInvoiceMessage(sentText(entry.fattura.numeroFattura), false);
            co_return;
        }
        const QList<InvoiceJournal::Entry> same = ofTheseUnits(verification.remaining, m_cart.toCartItemList());
        if (!same.isEmpty()) {
            // The portal's own failure is in the log; the owner reads what it means.
            const QString why = verification.unreadable.isEmpty() ? QStringLiteral("il portale non la mostra ancora")
                                                                  : QStringLiteral("il portale non risponde");
            const QString text
                = QStringLiteral("La fattura n. %1 per %2, con articoli di questo carrello, è stata inviata al "
                                 "portale senza ricevere risposta e non è stato possibile verificarla (%3). Se il "
                                 "portale l'ha ricevuta, una nuova fattura fatturerebbe due volte gli stessi "
                                 "articoli.\n\nEmettere comunque una nuova fattura?")
                      .arg(numbersOf(same), same.first().fattura.denominazioneCliente, why);
            auto asking = m_ui->confirmDespiteUnverified(
                QStringLiteral("Fattura n. %1 da verificare").arg(numbersOf(same)), text);
            if (!co_await std::move(asking)) {
                m_ui->showInvoiceMessage(QStringLiteral("Nessuna nuova fattura inviata: la fattura n. %1 sarà "
                                                        "cercata di nuovo sul portale.")
                                             .arg(numbersOf(same)),
                    false);
                co_return;
            }
            logErrorToFile(QStringLiteral("Nuova fattura richiesta dal titolare per articoli della fattura n. %1 "
                                          "ancora da verificare.")
                               .arg(numbersOf(same)),
                std::nullopt);
        }
        pendingChecked = true;
    }

    ClientOffer offer;
    try {
        if (m_clients)
            offer.clients = m_clients();
        else
            offer.box = &ClientStore::in(m_records).box();
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        m_ui->showInvoiceMessage(QStringLiteral("Clienti non leggibili: ") + errorText(e), true);
        co_return;
    }
    // The registry is offered as its box: the picker reads the records where
    // they are, and only the client picked is copied.
    auto picking = m_ui->selectClient(std::move(offer));
    const std::optional<Client> client = co_await std::move(picking);
    if (!client)
        co_return;
    auto confirming = m_ui->confirmClient(*client);
    if (!co_await std::move(confirming))
        co_return;

    auto sending = send(*client, m_cart.toCartItemList(), vatCodes, pendingChecked);
    const Outcome outcome = co_await std::move(sending);
    if (outcome.found) {
        m_ui->showInvoiceMessage(sentText(outcome.number), false);
        co_return;
    }
    if (!outcome.recorded) {
        // Sent but not stored is not "sent!", and not known is not "not
        // sent": the owner is told which it is.
        const bool told = outcome.accepted || outcome.toVerify;
        m_ui->showInvoiceMessage((told ? QString() : QStringLiteral("Fattura non inviata: ")) + outcome.failure, true);
        co_return;
    }
    auto dialog = m_ui->showInvoiceSent();
    co_await std::move(dialog);
    openCassettoFiscale();
}

QCoro::Task<QString> InvoiceService::refusal(Client client, QList<CartItemModel> lines, VatCodes vatCodes)
{
    if (lines.isEmpty())
        co_return QStringLiteral("il carrello è vuoto.");
    const bool hasVat = !blank(client.partitaIva.value_or(QString()));
    const bool hasTaxCode = client.datiAnagrafici && !blank(client.datiAnagrafici->codiceFiscale);
    if (!hasVat && !hasTaxCode)
        co_return QStringLiteral("il cliente %1 non ha né partita IVA né codice fiscale: completarne i dati.")
            .arg(client.displayName());
    if (!client.sede || blank(client.sede->indirizzo) || blank(client.sede->cap) || blank(client.sede->comune))
        co_return QStringLiteral("il cliente %1 non ha un indirizzo completo (indirizzo, CAP e comune): "
                                 "completarne i dati.")
            .arg(client.displayName());
    for (const auto& line : lines) {
        const auto code = vatCodes.constFind(line.name);
        const VatClass vat
            = classifyVatCode(code == vatCodes.constEnd() ? std::nullopt : std::optional<QString>(*code));
        if (!vat.nature.isEmpty() && fatturaPaNature(vat.nature).isEmpty())
            co_return QStringLiteral("l'articolo \"%1\" ha il codice IVA \"%2\", che non ha una natura valida nella "
                                     "fattura elettronica: cambiarne il codice IVA.")
                .arg(line.name, code->trimmed());
    }
    co_return QString();
}

QCoro::Task<InvoiceService::Outcome> InvoiceService::send(
    Client client, QList<CartItemModel> lines, VatCodes vatCodes, bool pendingChecked)
{
    Outcome outcome;
    auto checking = refusal(client, lines, vatCodes);
    outcome.failure = co_await std::move(checking);
    if (!outcome.failure.isEmpty())
        co_return outcome;
    QString companyName;
    try {
        auto reading = m_secure.readOrEmpty(QStringLiteral("ragioneSociale"));
        companyName = (co_await std::move(reading)).trimmed();
    } catch (const std::exception& e) {
        outcome.failure = QStringLiteral("ragione sociale non leggibile: ") + errorText(e);
        co_return outcome;
    }
    if (companyName.isEmpty()) {
        outcome.failure = QStringLiteral("manca la ragione sociale: inserirla in Dati Azienda.");
        co_return outcome;
    }

    // An earlier invoice still to be recorded goes first: its number and
    // its journal must not be taken by a new one.
    if (!recordUnrecorded()) {
        outcome.failure = QStringLiteral("la fattura n. %1 inviata prima non è ancora registrata: liberare spazio "
                                         "sul disco e riprovare.")
                              .arg(m_unrecorded.first().numeroFattura);
        co_return outcome;
    }

    // One moment for the document's date and the record's.
    const QDateTime issuedAt = QDateTime::currentDateTime();
    emit sendingChanged(true);
    if (!pendingChecked && hasPending()) {
        // An earlier invoice may be on the portal: found there, it is
        // recorded before this one takes the next number, and if it is of
        // these units nothing more is sent.
        auto verifying = verifyPending(true);
        const Verification verification = co_await std::move(verifying);
        if (!verification.fromCart.isEmpty()) {
            outcome.recorded = outcome.accepted = outcome.found = true;
            outcome.number = verification.fromCart.first().fattura.numeroFattura;
            emit sendingChanged(false);
            co_return outcome;
        }
        if (const auto same = ofTheseUnits(verification.remaining, lines); !same.isEmpty()) {
            outcome.toVerify = true;
            outcome.failure = QStringLiteral("la fattura n. %1 con questi articoli è da verificare sul portale: "
                                             "nessuna nuova fattura è stata inviata.")
                                  .arg(numbersOf(same));
            emit sendingChanged(false);
            co_return outcome;
        }
    }
    auto putting = putAndRecord(client, lines, vatCodes, companyName, issuedAt, &outcome);
    outcome.failure = co_await std::move(putting);
    emit sendingChanged(false);
    co_return outcome;
}

QCoro::Task<QString> InvoiceService::putAndRecord(Client client, QList<CartItemModel> lines, VatCodes vatCodes,
    QString companyName, QDateTime issuedAt, Outcome* outcome)
{
    const InvoiceCart cart = invoiceCart(lines);
    auto turn = co_await m_portal.queue().acquire();
    OrderedJson document;
    Fattura fattura;
    // The bound the numbering's walk reached, stored with the invoice in
    // flight: one durable commit before the PUT, not two.
    std::optional<QString> issuedBound;
    std::optional<PostRequestFatturaElettronica> request;
    try {
        auto login = AuthService::authenticate(m_portal);
        co_await std::move(login);
        request.emplace(m_portal.session());
        auto fetching = request->fetchSeller();
        const CedentePrestatore seller = co_await std::move(fetching);
        const QList<Fattura> local = loadFattureTrasmesse(m_prefs) + m_journal.toVerify() + m_unrecorded;
        auto numbering = request->getNextFatturaNumber(local, issuedAt.date(), storedIssuedBound(m_prefs));
        const PostRequestFatturaElettronica::Numbering numbered = co_await std::move(numbering);
        const QString number = numbered.number;
        if (!numbered.unread.isEmpty())
            logErrorToFile(QStringLiteral("Numero della fattura %1 scelto senza: %2")
                               .arg(number, numbered.unread.join(QStringLiteral("; "))),
                std::nullopt);
        if (numbered.issued) {
            const nlohmann::ordered_json bound{{"anno", numbered.issued->year}, {"numero", numbered.issued->number},
                {"finoAl", numbered.issued->through.toString(Qt::ISODate).toStdString()}};
            issuedBound = QString::fromStdString(bound.dump());
        }
        document = buildFatturaElettronica(seller, client, cart, vatCodes, number, issuedAt.date());

        const QList<VatBucket> buckets = generaVatBuckets(cart, vatCodes);
        double taxable = 0.0;
        double tax = 0.0;
        for (const auto& b : buckets) {
            taxable += b.imponibile;
            tax += b.imposta;
        }
        fattura.idFattura = number;
        fattura.numeroFattura = number;
        fattura.denominazioneEmittente = companyName;
        fattura.denominazioneCliente = client.displayName();
        fattura.dataFattura = issuedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        fattura.imponibile = toFixed(taxable, 2);
        fattura.imposta = toFixed(tax, 2);
        fattura.stato = QStringLiteral("In elaborazione");
        fattura.client = client;
        fattura.vatBuckets = buckets;
    } catch (const std::exception& e) {
        co_return errorText(e);
    }

    try {
        PreferenceStore::Transaction transaction(m_prefs);
        if (issuedBound)
            m_prefs.setString(QLatin1String(issuedBoundKey), *issuedBound);
        m_journal.begin(document, fattura, lines);
        transaction.commit();
    } catch (const std::exception& e) {
        co_return QStringLiteral("fattura non registrabile prima dell'invio: ") + errorText(e);
    }
    PortalAnswer answer;
    bool unanswered = false;
    try {
        auto putting = request->put(document);
        answer = co_await std::move(putting);
        // An empty acceptance, or a web page in its place (a maintenance or
        // login page in front of the portal), says nothing about the invoice.
        const bool success = answer.status >= 200 && answer.status <= 299;
        if (success && (answer.text.trimmed().isEmpty() || looksLikeWebPage(answer.text)))
            throw AppError(QStringLiteral("il portale ha risposto senza dati leggibili (HTTP %1)").arg(answer.status));
    } catch (const std::exception& e) {
        if (wasNeverSent(e)) {
            m_journal.clear();
            co_return errorText(e);
        }
        // No answer: the portal may hold it. It is set aside, never re-sent,
        // and looked for at once (below, out of the handler).
        logErrorToFile(QStringLiteral("Nessuna risposta dal portale per la fattura n. %1: %2")
                           .arg(fattura.numeroFattura, errorText(e)),
            std::nullopt);
        try {
            m_journal.setAsideForVerification(*m_journal.current());
        } catch (const std::exception& stored) {
            logErrorToFile(errorText(stored), std::nullopt);
        }
        unanswered = true;
    }
    if (unanswered) {
        auto looking = lookUpPending(true);
        const Verification verification = co_await std::move(looking);
        const bool found = std::any_of(verification.found.cbegin(), verification.found.cend(),
            [&](const InvoiceJournal::Entry& entry) { return entry.fattura.numeroFattura == fattura.numeroFattura; });
        outcome->number = fattura.numeroFattura;
        if (found) {
            outcome->recorded = outcome->accepted = outcome->found = true;
            auto converting = convert(fattura.numeroFattura);
            co_await std::move(converting);
            co_return QString();
        }
        outcome->toVerify = true;
        co_return QStringLiteral("Fattura n. %1 da verificare: il portale non ha risposto in tempo e %2. Sarà cercata "
                                 "sul portale prima di ogni altra fattura; il suo numero non verrà riusato.")
            .arg(fattura.numeroFattura,
                verification.unreadable.isEmpty() ? QStringLiteral("non la mostra ancora")
                                                  : QStringLiteral("non è stato possibile chiedergli se l'ha "
                                                                   "ricevuta"));
    }
    qCInfo(lcInvoices, "PUT della fattura n. %s: HTTP %d %s", qPrintable(fattura.numeroFattura), answer.status,
        qPrintable(answer.text.left(500)));
    if (answer.status < 200 || answer.status > 299) {
        m_journal.clear();
        co_return QStringLiteral("il portale ha rifiutato la fattura (HTTP %1). %2")
            .arg(answer.status)
            .arg(answer.text.left(300))
            .trimmed();
    }

    outcome->accepted = true;
    outcome->number = fattura.numeroFattura;
    // Issued: the units leave the cart in the record's own commit, so a
    // crash cannot leave them there to be invoiced again.
    m_cart.removeUnits(lines);
    QString unrecorded;
    try {
        m_journal.record(fattura, [this] { m_cart.writePendingSave(); });
    } catch (const std::exception& e) {
        // Kept here and retried; the journal on disk, marked accepted when the
        // disk still takes that, lets the next start record it if this run
        // ends first.
        try {
            m_journal.markAccepted();
        } catch (const std::exception&) {
        }
        unrecorded = errorText(e);
        logErrorToFile(
            QStringLiteral("Fattura n. %1 accettata ma non registrata: %2").arg(fattura.numeroFattura, unrecorded),
            std::nullopt);
        m_unrecorded << fattura;
        m_retry->start();
        m_cart.saveCartToPrefs();
    }
    outcome->recorded = unrecorded.isEmpty();

    auto converting = convert(fattura.numeroFattura);
    co_await std::move(converting);
    if (!unrecorded.isEmpty())
        co_return QStringLiteral("Fattura n. %1 inviata al portale ma non registrata (%2): sarà registrata appena "
                                 "possibile.")
            .arg(fattura.numeroFattura, unrecorded);
    co_return QString();
}

QCoro::Task<> InvoiceService::convert(QString number)
{
    // The invoice is issued once the PUT is accepted; a conversion that fails
    // is only logged.
    try {
        PostRequestConvertiFattura conversion(m_portal.session());
        auto posting = conversion.performRequest();
        const PortalAnswer converted = co_await std::move(posting);
        checkConversion(converted, QStringLiteral("richiesta di conversione"));
        GetRequestConvertiFatture conversionResult(m_portal.session());
        auto getting = conversionResult.performRequest();
        const PortalAnswer result = co_await std::move(getting);
        checkConversion(result, QStringLiteral("esito della conversione"));
    } catch (const std::exception& e) {
        logErrorToFile(
            QStringLiteral("Conversione della fattura n. %1 non riuscita: %2").arg(number, errorText(e)), std::nullopt);
    }
}

bool InvoiceService::hasPending() const
{
    try {
        return !m_journal.toVerify().isEmpty();
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
        return false;
    }
}

QList<InvoiceJournal::Entry> InvoiceService::ofTheseUnits(
    const QList<InvoiceJournal::Entry>& entries, const QList<CartItemModel>& lines)
{
    QList<InvoiceJournal::Entry> same;
    for (const auto& entry : entries)
        if (entry.lines.isEmpty() || holdsUnits(lines, entry.lines))
            same.append(entry);
    return same;
}

QCoro::Task<InvoiceService::Verification> InvoiceService::lookUpPending(bool takeFromCart)
{
    Verification verification;
    try {
        verification.remaining = m_journal.pending();
    } catch (const std::exception& e) {
        verification.unreadable = errorText(e);
        co_return verification;
    }
    if (verification.remaining.isEmpty())
        co_return verification;

    // The list of last numbers, and the issued invoices of each day one of
    // them was dated: either is enough to find an invoice.
    PostRequestFatturaElettronica request(m_portal.session());
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    nlohmann::ordered_json issued = nlohmann::ordered_json::array();
    QStringList unread;
    bool read = false;
    try {
        auto listing = request.lastNumbers();
        list = co_await std::move(listing);
        read = true;
    } catch (const std::exception& e) {
        unread << errorText(e);
    }
    QList<QDate> days;
    for (const auto& entry : verification.remaining) {
        const QDate day = QDate::fromString(entry.fattura.dataFattura.left(10), Qt::ISODate);
        if (day.isValid() && !days.contains(day))
            days << day;
    }
    for (const QDate& day : days) {
        try {
            auto searching = request.issued(day, day);
            for (auto& entry : co_await std::move(searching))
                issued.push_back(std::move(entry));
            read = true;
        } catch (const std::exception& e) {
            unread << errorText(e);
        }
    }
    if (!read) {
        verification.unreadable = unread.join(QStringLiteral("; "));
        qCWarning(lcInvoices, "Fatture da verificare non cercate sul portale: %s", qPrintable(verification.unreadable));
        co_return verification;
    }

    const auto onPortal = [&](const Fattura& f) { return portalHoldsFattura(list, issued, f); };
    // The units of a found invoice leave the cart in its record's commit.
    QList<InvoiceJournal::Entry> fromCart;
    for (const auto& entry : verification.remaining)
        if (takeFromCart && !entry.lines.isEmpty() && onPortal(entry.fattura)
            && holdsUnits(m_cart.toCartItemList(), entry.lines)) {
            fromCart << entry;
            m_cart.removeUnits(entry.lines);
        }
    try {
        verification.found = m_journal.recordFound(onPortal, [&] {
            if (!fromCart.isEmpty())
                m_cart.writePendingSave();
        });
    } catch (const std::exception& e) {
        for (const auto& entry : fromCart)
            m_cart.addLines(entry.lines);
        verification.unreadable = QStringLiteral("fattura trovata sul portale ma non registrabile: ") + errorText(e);
        logErrorToFile(verification.unreadable, std::nullopt);
        co_return verification;
    }
    verification.fromCart = fromCart;
    verification.remaining.removeIf([&](const InvoiceJournal::Entry& entry) { return onPortal(entry.fattura); });
    for (const auto& entry : verification.found)
        qCInfo(lcInvoices, "Fattura n. %s trovata sul portale: registrata come trasmessa.",
            qPrintable(entry.fattura.numeroFattura));
    co_return verification;
}

QCoro::Task<InvoiceService::Verification> InvoiceService::verifyPending(bool takeFromCart)
{
    Verification verification;
    try {
        auto turn = co_await m_portal.queue().acquire();
        auto login = AuthService::authenticate(m_portal);
        co_await std::move(login);
        auto looking = lookUpPending(takeFromCart);
        verification = co_await std::move(looking);
    } catch (const std::exception& e) {
        verification.unreadable = errorText(e);
        qCWarning(lcInvoices, "Verifica delle fatture in sospeso non riuscita, nuovo tentativo più tardi: %s",
            qPrintable(errorText(e)));
        try {
            verification.remaining = m_journal.pending();
        } catch (const std::exception&) {
        }
    }
    co_return verification;
}

QCoro::Task<> InvoiceService::reconcilePending()
{
    if (m_reconciling || !hasPending())
        co_return;
    m_reconciling = true;
    auto verifying = verifyPending(false);
    co_await std::move(verifying);
    m_reconciling = false;
}
