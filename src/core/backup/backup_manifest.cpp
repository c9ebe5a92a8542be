/*
 * Turns the index of a backup into JSON and back. toJson writes the fields as they stand; fromJson
 * checks the size, the versions, the plain fields and then the member list, and throws at the
 * first thing wrong, so a manifest it returns has passed every check. The helpers look up one key
 * each and test its type and range before converting, because the JSON library would otherwise
 * throw exceptions of its own.
 */
#include "backup_manifest.h"

#include "backup_members.h"
#include "common/app_error.h"

#include <QSet>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace
{
AppError unreadable(const QString& why)
{
    return AppError(QStringLiteral("Il backup è danneggiato: il suo indice non si legge (%1).").arg(why));
}

// Fractions are refused, even 3.0, which the parser holds as a floating-point number. An integer
// too large for qint64 turns negative in the conversion and is refused by the same test.
qint64 count(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer() || it->get<qint64>() < 0)
        throw unreadable(QStringLiteral("conteggio \"%1\"").arg(QLatin1String(key)));
    return it->get<qint64>();
}

// maxLength counts UTF-8 bytes, not characters: an accented letter takes two.
QString text(const Json& object, const char* key, int maxLength)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().size() > size_t(maxLength))
        throw unreadable(QStringLiteral("campo \"%1\"").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// The upper bound keeps the value well within int, so the conversion at the end loses nothing.
int version(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer() || it->get<qint64>() < 0 || it->get<qint64>() > 1000000)
        throw unreadable(QStringLiteral("campo \"%1\"").arg(QLatin1String(key)));
    return int(it->get<qint64>());
}

// 64 digits are the 32 bytes of a SHA-256. Upper case is refused, so equal digests are also equal
// as text.
bool isHexDigest(const QString& s)
{
    if (s.size() != 64)
        return false;
    for (const QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}
} // namespace

// The pointer leads into members: it holds only while the manifest lives and the list is not
// changed. Gives nullptr for a name not listed.
const BackupManifest::Member* BackupManifest::member(const QString& name) const
{
    for (const Member& m : members)
        if (m.name == name)
            return &m;
    return nullptr;
}

QByteArray BackupManifest::toJson() const
{
    Json list = Json::array();
    for (const Member& m : members)
        list.push_back({{"name", m.name.toStdString()}, {"size", m.size}, {"sha256", m.sha256.toStdString()}});
    // ordered_json keeps the keys in the order given here.
    const Json json = {{"formatVersion", formatVersion}, {"schemaVersion", schemaVersion},
        {"appVersion", appVersion.toStdString()}, {"createdAt", createdAt.toString(Qt::ISODate).toStdString()},
        {"counts",
            {{"items", counts.items}, {"queuedReceipts", counts.queuedReceipts}, {"closedDays", counts.closedDays},
                {"invoices", counts.invoices}, {"clients", counts.clients}}},
        {"members", list}};
    return QByteArray::fromStdString(json.dump(2));
}

BackupManifest BackupManifest::fromJson(const QByteArray& bytes, int knownSchemaVersion)
{
    if (bytes.size() > MaxBytes)
        throw unreadable(QStringLiteral("troppo grande"));
    // With the last argument false, bad JSON gives a discarded value instead of an exception; the
    // object test below refuses that as well.
    const Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!json.is_object())
        throw unreadable(QStringLiteral("non è un oggetto JSON"));
    BackupManifest m;
    m.formatVersion = version(json, "formatVersion");
    // Judged before the other fields, so a newer layout gets the advice to update rather than a
    // report of damage.
    if (m.formatVersion > FormatVersion)
        throw AppError(QStringLiteral("Questo backup è stato fatto da una versione più recente di Lirenza: aggiorna "
                                      "Lirenza per ripristinarlo."));
    // version() lets 0 through, so it is refused here.
    if (m.formatVersion < 1)
        throw unreadable(QStringLiteral("versione del formato"));
    m.schemaVersion = version(json, "schemaVersion");
    // An equal or older schema is accepted.
    if (m.schemaVersion > knownSchemaVersion)
        throw AppError(QStringLiteral("Questo backup è stato fatto da una versione più recente di Lirenza: aggiorna "
                                      "Lirenza per ripristinarlo."));
    m.appVersion = text(json, "appVersion", 64);
    m.createdAt = QDateTime::fromString(text(json, "createdAt", 64), Qt::ISODate);
    if (!m.createdAt.isValid())
        throw unreadable(QStringLiteral("data"));
    const auto counts = json.find("counts");
    if (counts == json.end() || !counts->is_object())
        throw unreadable(QStringLiteral("conteggi"));
    // Filled by position, so the order must follow the fields of ShopCounts.
    m.counts = {count(*counts, "items"), count(*counts, "queuedReceipts"), count(*counts, "closedDays"),
        count(*counts, "invoices"), count(*counts, "clients")};
    const auto members = json.find("members");
    // The list may be no longer than the fixed names. As the manifest itself and repeated names
    // are refused below, at most four members can pass.
    if (members == json.end() || !members->is_array() || members->size() > size_t(BackupMembers::all().size()))
        throw unreadable(QStringLiteral("elenco dei file"));
    QSet<QString> seen;
    for (const Json& entry : *members) {
        if (!entry.is_object())
            throw unreadable(QStringLiteral("elenco dei file"));
        Member member{text(entry, "name", 64), count(entry, "size"), {}};
        const QString digest = text(entry, "sha256", 64);
        // The manifest cannot list itself, since it would have to contain its own digest.
        if (!BackupMembers::all().contains(member.name) || member.name == BackupMembers::manifest()
            || seen.contains(member.name) || !isHexDigest(digest))
            throw unreadable(QStringLiteral("elenco dei file"));
        seen.insert(member.name);
        member.sha256 = digest.toLatin1();
        m.members << member;
    }
    // Of the members, only the database is required; a list without the others is accepted.
    if (!seen.contains(BackupMembers::preferences()))
        throw unreadable(QStringLiteral("manca la base dati"));
    return m;
}
