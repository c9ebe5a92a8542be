#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class PreferenceStore;
class TransactionService;

// The voids in flight, kept under "void_in_flight" so that a crash between
// the portal's acceptance of a void and the ledger reversal cannot leave the
// takings too high. One entry per voided document, by its idtrx:
//   {"<idtrx>": {"stage": "posting" | "accepted", "document": {...}}}
// "posting" is written before the void is sent, "accepted" as soon as the
// portal confirms it, and the entry goes in the same transaction that writes
// the reversal.
class VoidJournal
{
public:
    struct Entry {
        QString stage;
        nlohmann::ordered_json document;
    };

    explicit VoidJournal(PreferenceStore& prefs)
        : m_prefs(prefs)
    {
    }

    void begin(const QString& idtrx, const nlohmann::ordered_json& document);
    void markAccepted(const QString& idtrx);
    void remove(const QString& idtrx);
    std::optional<Entry> entry(const QString& idtrx) const;
    bool isEmpty() const;

    // The reversal of an accepted void and the removal of its entry, in one
    // transaction.
    void applyReversal(const QString& idtrx, const nlohmann::ordered_json& document, TransactionService& ledger);

    // At start-up: every accepted void not yet in the ledger is reversed now,
    // once. A void whose answer never came stays until the portal says
    // whether it went through (VoidService::reconcilePending).
    void recoverAtStart(TransactionService& ledger);
    // The voids sent without a known answer, by idtrx, with their documents.
    QList<QPair<QString, nlohmann::ordered_json>> posting() const;

private:
    nlohmann::ordered_json stored() const;
    void write(const nlohmann::ordered_json& json);

    PreferenceStore& m_prefs;
};
