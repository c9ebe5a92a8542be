/*
 * Decides what an operator may do and maps roles and actions to their stored texts. One table
 * holds each action's key, label and cassiere default, and the lookups read from it. The decision
 * combines that default with the operator's own exceptions, and nothing here keeps state between
 * calls.
 */
#include "permissions.h"

#include <array>

namespace
{
struct ActionInfo {
    OperatorAction action;
    // Saved in the operators' exception lists, which are joined with commas, so a key must not
    // contain one. Changing a key makes stored exceptions under the old text drop out on reading.
    const char* key;
    const char* label;
    // Whether a cassiere may do it with no exception set; a titolare never depends on it.
    bool cassiere;
};

// Row order is also the order of allActions, and so of the keys in stored lists.
constexpr std::array<ActionInfo, 16> kActions{{
    {OperatorAction::Sell, "vendita", "Vendere", true},
    {OperatorAction::Queue, "coda", "Mettere in coda uno scontrino", true},
    {OperatorAction::Resend, "reinvio", "Inviare di nuovo gli scontrini", true},
    {OperatorAction::Reprint, "ristampa", "Ristampare uno scontrino", true},
    {OperatorAction::Search, "ricerca", "Cercare gli scontrini", true},
    {OperatorAction::Void, "annullamento", "Annullare uno scontrino", false},
    {OperatorAction::Return, "reso", "Fare un reso", false},
    {OperatorAction::DiscountAboveThreshold, "sconto", "Dare uno sconto oltre la soglia", false},
    {OperatorAction::CloseDay, "chiusura", "Fare la chiusura giornaliera", false},
    {OperatorAction::EditCatalogue, "catalogo", "Modificare il catalogo", false},
    {OperatorAction::Settings, "impostazioni", "Cambiare le impostazioni", false},
    {OperatorAction::Credentials, "credenziali", "Cambiare le credenziali", false},
    {OperatorAction::CompanyData, "azienda", "Cambiare i dati aziendali", false},
    {OperatorAction::Operators, "operatori", "Gestire gli operatori", false},
    {OperatorAction::Backups, "backup", "Gestire i backup", false},
    {OperatorAction::Exports, "esportazioni", "Esportare i dati", false},
}};

// An action without a row would get the first one, Sell, with its cassiere permission, so each new
// enum value needs its own row and the array size raised.
const ActionInfo& info(OperatorAction action)
{
    for (const auto& entry : kActions)
        if (entry.action == action)
            return entry;
    return kActions.front();
}
} // namespace

namespace Permissions
{
QString roleKey(OperatorRole role)
{
    return role == OperatorRole::Titolare ? QStringLiteral("titolare") : QStringLiteral("cassiere");
}

std::optional<OperatorRole> roleFromKey(const QString& key)
{
    if (key == QLatin1String("titolare"))
        return OperatorRole::Titolare;
    if (key == QLatin1String("cassiere"))
        return OperatorRole::Cassiere;
    return std::nullopt;
}

QString actionKey(OperatorAction action)
{
    return QString::fromLatin1(info(action).key);
}

std::optional<OperatorAction> actionFromKey(const QString& key)
{
    for (const auto& entry : kActions)
        if (key == QLatin1String(entry.key))
            return entry.action;
    return std::nullopt;
}

QString actionLabel(OperatorAction action)
{
    return QString::fromUtf8(info(action).label);
}

QList<OperatorAction> allActions()
{
    QList<OperatorAction> actions;
    for (const auto& entry : kActions)
        actions << entry.action;
    return actions;
}

bool roleAllows(OperatorRole role, OperatorAction action)
{
    return role == OperatorRole::Titolare || info(action).cassiere;
}

// The order of the tests is the rule. Being disabled comes first, so even a disabled titolare is
// refused. A denial is tested before a grant and before the role: a cassiere with Sell denied must
// ask, one with Void granted may go ahead, and one with no exceptions asks for Return.
Decision decide(const std::optional<Subject>& who, OperatorAction action)
{
    if (!who || !who->enabled)
        return Decision::Refused;
    if (who->role == OperatorRole::Titolare)
        return Decision::Allowed;
    if (action == OperatorAction::Operators)
        return Decision::AskTitolare;
    if (who->denied.contains(action))
        return Decision::AskTitolare;
    if (who->granted.contains(action) || roleAllows(who->role, action))
        return Decision::Allowed;
    return Decision::AskTitolare;
}
} // namespace Permissions
