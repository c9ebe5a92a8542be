/*
 * Edits, checks and saves the connection to the shop's server, and puts the link's state into
 * words. Fields are filled by load() from the saved setup or by paste() from text; save() and
 * removeServer() then run store() or remove() as coroutines inside whileBusy(), which reports the
 * outcome and loads the fields again. m_busy lets one such step run at a time. The context is
 * either given to the constructor or found through the QML engine, so the state getters also
 * answer while there is none.
 */
#include "piu_casse_view_model.h"

#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/detach.h"
#include "storage/storage_paths.h"
#include "sync/shop_link.h"

#include <QDir>
#include <QSaveFile>
#include <QSslCertificate>

namespace
{
// The CA is kept as a file beside the preferences: libpq reads it from there.
QString caPath()
{
    return QDir(StoragePaths::ensureDir(StoragePaths::appDataDir())).filePath(QStringLiteral("shop-server-ca.pem"));
}

// QSaveFile writes to a temporary file and commit() puts it in place of the old one, so a failed
// write throws and leaves the former certificate whole.
void writeFile(const QString& path, const QByteArray& data)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        throw AppError(QStringLiteral("Certificato della CA non salvato: %1").arg(f.errorString()));
}

// A file that does not open reads as empty text, which refusal() later turns down as a missing
// certificate.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

PiuCasseViewModel::PiuCasseViewModel(QObject* parent)
    : QObject(parent)
{
}

PiuCasseViewModel::PiuCasseViewModel(AppContext& app, QObject* parent)
    : QObject(parent)
    , m_app(&app)
{
}

// For the steps that need a context. The state getters test the pointer themselves, so that they
// can answer "off", false or 0 without one.
AppContext& PiuCasseViewModel::app() const
{
    return m_app ? *m_app : appContext(this);
}

ShopLink& PiuCasseViewModel::link() const
{
    return app().shopLink();
}

bool PiuCasseViewModel::configured() const
{
    AppContext* a = m_app ? m_app.data() : appContextOf(this);
    return a && a->shopLink().configured();
}

QString PiuCasseViewModel::state() const
{
    AppContext* a = m_app ? m_app.data() : appContextOf(this);
    return a ? a->shopLink().state() : QStringLiteral("off");
}

qint64 PiuCasseViewModel::pending() const
{
    AppContext* a = m_app ? m_app.data() : appContextOf(this);
    return a ? a->shopLink().pending() : 0;
}

QString PiuCasseViewModel::stateText() const
{
    const QString s = state();
    if (s == QLatin1String("off"))
        return QStringLiteral("Nessun server: questa cassa lavora da sola");
    if (s == QLatin1String("connecting"))
        return QStringLiteral("Collegamento al server del negozio…");
    if (s == QLatin1String("connected"))
        return QStringLiteral("Collegata al server del negozio");
    const qint64 waiting = pending();
    const QString events
        = waiting == 1 ? QStringLiteral("1 evento in attesa") : QStringLiteral("%1 eventi in attesa").arg(waiting);
    // Reached only when state() found a context: without one it says "off", which has returned
    // above.
    const QString error = link().error();
    // Both texts go into a single arg() call, so a "%1" inside the error text is not taken for a
    // placeholder.
    if (s == QLatin1String("offline"))
        return QStringLiteral("Server non raggiungibile, %1: %2").arg(events, error);
    return QStringLiteral("Errore di sincronizzazione, %1: %2").arg(events, error);
}

void PiuCasseViewModel::load()
{
    ShopLink& l = link();
    // load() runs again after each save or removal; without the unique connection every change of
    // the link would then be passed on several times.
    connect(&l, &ShopLink::changed, this, &PiuCasseViewModel::linkChanged, Qt::UniqueConnection);
    const ShopServerConfig c = l.config();
    m_host = c.host;
    m_port = c.isSet() ? QString::number(c.port) : QStringLiteral("5432");
    m_database = c.database;
    m_till = c.till;
    m_role = c.role;
    m_password.clear();
    m_certificate = c.caFile.isEmpty() ? QString() : readFile(c.caFile);
    emit fieldsChanged();
    emit linkChanged();
}

bool PiuCasseViewModel::paste(const QString& text)
{
    // Values are collected in locals first, so a text that lacks a required line is refused
    // without touching the fields.
    QString host, port, database, till, role, password, certificate;
    bool inCertificate = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (inCertificate) {
            certificate += line + QLatin1Char('\n');
            if (line.startsWith(QLatin1String("-----END CERTIFICATE")))
                inCertificate = false;
            continue;
        }
        if (line.startsWith(QLatin1String("-----BEGIN CERTIFICATE"))) {
            certificate += line + QLatin1Char('\n');
            inCertificate = true;
            continue;
        }
        const QString key = line.section(QLatin1Char('='), 0, 0);
        // Everything after the first "=" is the value, so "password=a=b" gives "a=b".
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("server"))
            host = value;
        else if (key == QLatin1String("porta"))
            port = value;
        else if (key == QLatin1String("database"))
            database = value;
        else if (key == QLatin1String("cassa"))
            till = value;
        else if (key == QLatin1String("ruolo"))
            role = value;
        else if (key == QLatin1String("password"))
            password = value;
    }
    if (host.isEmpty() || database.isEmpty() || till.isEmpty() || role.isEmpty()) {
        emit message(QStringLiteral("Il testo incollato non contiene le righe di una cassa (server, porta, database, "
                                    "cassa, ruolo, password, ca)"));
        return false;
    }
    m_host = host;
    m_port = port.isEmpty() ? QStringLiteral("5432") : port;
    m_database = database;
    m_till = till;
    m_role = role;
    m_password = password;
    // A text without a certificate keeps the one already in the field, while the password is
    // replaced even by an empty one.
    if (!certificate.isEmpty())
        m_certificate = certificate;
    emit fieldsChanged();
    return true;
}

// Gives the first reason not to save, or an empty text when the fields will do. The order matters
// to the user, who sees one reason at a time.
QString PiuCasseViewModel::refusal() const
{
    if (m_host.trimmed().isEmpty() || m_database.trimmed().isEmpty() || m_till.trimmed().isEmpty()
        || m_role.trimmed().isEmpty())
        return QStringLiteral("Compila server, database, nome della cassa e ruolo");
    bool ok = false;
    // toInt() fails on text such as "54a" and on an empty field; "70000" converts but falls to the
    // range check.
    const int port = m_port.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return QStringLiteral("La porta deve essere un numero tra 1 e 65535");
    // An empty password is accepted only with a server already set up, since store() then takes
    // the saved one from the secure store.
    if (m_password.isEmpty() && !link().configured())
        return QStringLiteral("Inserisci la password del ruolo della cassa");
    // fromData() gives an empty list when the text holds no readable PEM certificate.
    if (QSslCertificate::fromData(m_certificate.toUtf8(), QSsl::Pem).isEmpty())
        return QStringLiteral("Incolla il certificato della CA del server (-----BEGIN CERTIFICATE----- …)");
    return {};
}

// The refusal comes before anything is written. The certificate file is written before the link is
// reconfigured, because the new setup names that file.
QCoro::Task<> PiuCasseViewModel::store()
{
    const QString refused = refusal();
    if (!refused.isEmpty())
        throw AppError(refused);
    QPointer<PiuCasseViewModel> self(this);
    ShopLink& l = link();
    QString password = m_password;
    if (password.isEmpty()) {
        auto reading = ShopServerSecret::read(app().secure());
        password = co_await std::move(reading);
    }
    // The page may have gone while the password was being read. The fields are members, so nothing
    // below may run without it, and nothing is saved.
    if (!self)
        co_return;
    writeFile(caPath(), m_certificate.toUtf8());
    ShopServerConfig c;
    c.host = m_host.trimmed();
    c.port = m_port.trimmed().toInt();
    c.database = m_database.trimmed();
    c.till = m_till.trimmed();
    c.role = m_role.trimmed();
    c.caFile = caPath();
    auto saving = l.reconfigure(c, password);
    co_await std::move(saving);
}

QCoro::Task<> PiuCasseViewModel::remove()
{
    // An empty setup takes the server away. The certificate goes only afterwards: if the link
    // throws, the file that the setup names is still there.
    auto removing = link().reconfigure({}, {});
    co_await std::move(removing);
    QFile::remove(caPath());
}

void PiuCasseViewModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

// Static, with a guarded pointer, because the work may outlast the page: it is awaited to its end,
// and the page is touched only if it still exists. An AppError becomes the message, shown the same
// way as a success.
QCoro::Task<> PiuCasseViewModel::whileBusy(QPointer<PiuCasseViewModel> self, QCoro::Task<QString> work)
{
    QString text;
    try {
        text = co_await std::move(work);
    } catch (const AppError& e) {
        text = e.message();
    }
    if (!self)
        co_return;
    // Cleared before the message goes out, so a handler that starts another step is not turned
    // away by m_busy.
    self->setBusy(false);
    // The fields show what is saved now, without the password.
    self->load();
    emit self->message(text);
}

void PiuCasseViewModel::save()
{
    if (m_busy)
        return;
    setBusy(true);
    // The page is passed as a parameter and not captured: a coroutine keeps its parameters in its
    // own frame, while the captures would go with the temporary lambda at the end of this
    // statement.
    detach(whileBusy(this,
               [](PiuCasseViewModel* vm) -> QCoro::Task<QString> {
                   auto storing = vm->store();
                   co_await std::move(storing);
                   co_return QStringLiteral("Impostazioni salvate: collegamento al server del negozio");
               }(this)),
        QStringLiteral("Più casse"));
}

void PiuCasseViewModel::removeServer()
{
    if (m_busy)
        return;
    setBusy(true);
    detach(whileBusy(this,
               [](PiuCasseViewModel* vm) -> QCoro::Task<QString> {
                   auto removing = vm->remove();
                   co_await std::move(removing);
                   co_return QStringLiteral("Server rimosso: questa cassa lavora da sola");
               }(this)),
        QStringLiteral("Più casse"));
}
