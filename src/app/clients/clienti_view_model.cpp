#include "clienti_view_model.h"

#include "common/app_context_of.h"
#include "common/app_error.h"
#include "invoices/client_store.h"
#include "storage/error_log.h"
#include "storage/record_store.h"

namespace
{
using Json = nlohmann::ordered_json;

// The placeholder client that "Import JSON" adds on every press.
const char* const SampleClients = R"([{"name":"Cliente Esempio","email":"cliente@esempio.it","phone":"000 0000000"}])";

const QStringList FieldNames{QStringLiteral("name"), QStringLiteral("email"), QStringLiteral("phone"),
    QStringLiteral("codiceDestinatario"), QStringLiteral("pecDestinatario"), QStringLiteral("partitaIva"),
    QStringLiteral("denominazione"), QStringLiteral("codiceFiscale"), QStringLiteral("indirizzo"),
    QStringLiteral("cap"), QStringLiteral("comune"), QStringLiteral("provincia"), QStringLiteral("nazione")};

// Keys cross into QML as numbers (integer keys) or strings (text keys).
BoxKey boxKey(const QVariant& key)
{
    if (key.typeId() == QMetaType::QString)
        return BoxKey(key.toString());
    return BoxKey(quint32(key.toLongLong()));
}

bool containsIgnoringCase(const QString& text, const QString& wanted)
{
    return text.contains(wanted, Qt::CaseInsensitive);
}

bool registryMatch(const Client& client, const QString& query)
{
    return ClientiViewModel::matches(client, query);
}
} // namespace

ClientiViewModel::ClientiViewModel(QObject* parent)
    : QObject(parent)
    , m_model(new ClientListModel(&registryMatch, this))
{
}

void ClientiViewModel::componentComplete()
{
    if (m_box)
        return;
    try {
        attach(&appContext(this).clients().box());
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
}

ClientiViewModel::ClientiViewModel(Box& box, QObject* parent)
    : QObject(parent)
    , m_model(new ClientListModel(&registryMatch, this))
{
    attach(&box);
}

void ClientiViewModel::attach(Box* box)
{
    m_box = box;
    // The model reads the box's own records, a part at a time, and lists
    // them again at each of its changes.
    m_model->setBox(box);
}

QStringList ClientiViewModel::fieldNames()
{
    return FieldNames;
}

QString ClientiViewModel::query() const
{
    return m_model->query();
}

void ClientiViewModel::setQuery(const QString& query)
{
    if (query == m_model->query())
        return;
    m_model->setQuery(query);
    emit queryChanged();
}

bool ClientiViewModel::matches(const Client& client, const QString& query)
{
    if (query.isEmpty())
        return true;
    const auto has = [&query](const QString& text) { return containsIgnoringCase(text, query); };
    return has(client.name) || has(client.email) || has(client.phone)
        || (client.datiAnagrafici && has(client.datiAnagrafici->codiceFiscale))
        || (client.codiceDestinatario && has(*client.codiceDestinatario))
        || (client.partitaIva && has(*client.partitaIva));
}

std::optional<Client> ClientiViewModel::clientAt(const BoxKey& key) const
{
    if (!m_box)
        return std::nullopt;
    const std::optional<RecordValue> value = m_box->get(key);
    const Client* client = value ? value->recordAs<Client>() : nullptr;
    return client ? std::optional<Client>(*client) : std::nullopt;
}

QVariantMap ClientiViewModel::form(const QVariant& key) const
{
    QVariantMap form;
    for (const QString& name : FieldNames)
        form.insert(name, QString());
    if (!key.isValid() || key.isNull())
        return form;
    std::optional<Client> client;
    try {
        client = clientAt(boxKey(key));
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
    if (!client)
        return form;
    form[QStringLiteral("name")] = client->name;
    form[QStringLiteral("email")] = client->email;
    form[QStringLiteral("phone")] = client->phone;
    form[QStringLiteral("codiceDestinatario")] = client->codiceDestinatario.value_or(QString());
    form[QStringLiteral("pecDestinatario")] = client->pecDestinatario.value_or(QString());
    form[QStringLiteral("partitaIva")] = client->partitaIva.value_or(QString());
    if (client->datiAnagrafici) {
        form[QStringLiteral("denominazione")] = client->datiAnagrafici->anagrafica.denominazione;
        form[QStringLiteral("codiceFiscale")] = client->datiAnagrafici->codiceFiscale;
    }
    if (client->sede) {
        form[QStringLiteral("indirizzo")] = client->sede->indirizzo;
        form[QStringLiteral("cap")] = client->sede->cap;
        form[QStringLiteral("comune")] = client->sede->comune;
        form[QStringLiteral("provincia")] = client->sede->provincia;
        form[QStringLiteral("nazione")] = client->sede->nazione;
    }
    return form;
}

Client ClientiViewModel::fromForm(const QVariantMap& form, Client base)
{
    const auto text = [&form](const char* name) { return form.value(QLatin1String(name)).toString(); };
    base.name = text("name");
    base.email = text("email");
    base.phone = text("phone");
    base.codiceDestinatario = text("codiceDestinatario");
    base.pecDestinatario = text("pecDestinatario");
    base.partitaIva = text("partitaIva");
    const QString taxCode = text("codiceFiscale");
    base.datiAnagrafici
        = DatiAnagrafici{IdFiscaleIVA{QStringLiteral("IT"), taxCode}, taxCode, Anagrafica{text("denominazione")}};
    base.sede = Sede{text("indirizzo"), text("cap"), text("comune"), text("provincia"), text("nazione")};
    return base;
}

template <typename F> void ClientiViewModel::change(F&& step)
{
    if (!m_box)
        return;
    try {
        step(ClientStore(*m_box));
    } catch (const std::exception& e) {
        logErrorToFile(errorText(e), std::nullopt);
    }
}

void ClientiViewModel::addClient(const QVariantMap& form)
{
    change([&form](ClientStore store) { store.add(fromForm(form)); });
}

void ClientiViewModel::saveClient(const QVariant& key, const QVariantMap& form)
{
    change([this, &key, &form](ClientStore store) {
        const BoxKey boxKeyOf = boxKey(key);
        const std::optional<Client> current = clientAt(boxKeyOf);
        // A record deleted meanwhile stays deleted rather than coming back.
        if (!current)
            throw AppError(QStringLiteral("Il cliente %1 non è più nell'archivio").arg(boxKeyOf.describe()));
        store.save(boxKeyOf, fromForm(form, *current));
    });
}

void ClientiViewModel::deleteClient(const QVariant& key)
{
    change([&key](ClientStore store) { store.remove(boxKey(key)); });
}

QString ClientiViewModel::exportJson() const
{
    Json list = Json::array();
    if (m_box) {
        try {
            for (const auto& [key, client] : ClientStore(*m_box).all())
                list.push_back(client.toJson());
        } catch (const std::exception& e) {
            logErrorToFile(errorText(e), std::nullopt);
        }
    }
    return QString::fromStdString(list.dump(2));
}

void ClientiViewModel::importSample()
{
    change([](ClientStore store) {
        for (const Json& element : Json::parse(SampleClients))
            store.add(Client::fromJson(element));
    });
}
