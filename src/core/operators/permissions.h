#pragma once

#include <QSet>
#include <QString>
#include <optional>

// The two roles of the till. The titolare owns the shop and may do anything;
// a cassiere sells.
enum class OperatorRole { Titolare, Cassiere };

// What an operator may be asked to do, as the screens name it.
enum class OperatorAction {
    Sell,
    Queue,
    Resend,
    Reprint,
    Search,
    Void,
    Return,
    DiscountAboveThreshold,
    CloseDay,
    EditCatalogue,
    Settings,
    Credentials,
    CompanyData,
    Operators,
    Backups,
    Exports,
};

namespace Permissions
{
enum class Decision {
    Allowed,
    AskTitolare, // a titolare types the PIN on the spot
    Refused, // nobody at the till may do it now
};

// The stored texts of roles and actions; they never change.
QString roleKey(OperatorRole role);
std::optional<OperatorRole> roleFromKey(const QString& key);
QString actionKey(OperatorAction action);
std::optional<OperatorAction> actionFromKey(const QString& key);
// "Annullare uno scontrino", for the question that asks for the titolare.
QString actionLabel(OperatorAction action);
QList<OperatorAction> allActions();

// What the role alone allows.
bool roleAllows(OperatorRole role, OperatorAction action);

struct Subject {
    OperatorRole role = OperatorRole::Cassiere;
    bool enabled = true;
    // Per-operator exceptions to the role: granted actions are allowed,
    // denied ones need the titolare.
    QSet<OperatorAction> granted;
    QSet<OperatorAction> denied;
};

// Who is at the till decides. Without a subject (nobody has logged in while
// login is on) nothing is allowed. Managing operators stays with the
// titolare whatever the exceptions say: a cassiere who could grant himself
// rights would have them all.
Decision decide(const std::optional<Subject>& who, OperatorAction action);
} // namespace Permissions
