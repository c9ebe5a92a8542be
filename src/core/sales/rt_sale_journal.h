#pragma once

#include "cart_item_model.h"
#include "takings/transaction_service.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

class PreferenceStore;

// The sale being printed on the RT printer, kept under "rt_sale_in_flight"
// so that a crash or a lost connection can neither drop a printed sale from
// the takings nor print it twice:
//   {"stage": "sending" | "paying" | "uncertain", "kind", "total", "startedAt",
//    "cartItems", "vatCodes", "payment"}
// "sending" is written before the printer is reached (the receipt cannot be
// complete without its payment line), "paying" with the payment answer just
// before the payment line goes out; the key goes in the transaction that
// writes the stock and the takings once the printer has closed the
// connection. A "paying" entry left behind may have been printed, and the
// line protocol cannot ask the printer (its only question is the status):
// it becomes "uncertain" until the user, looking at the paper, says.
class RtSaleJournal
{
public:
    struct Entry {
        QString stage;
        QString kind; // "epson" or "edit"
        double total = 0.0;
        QDateTime startedAt; // local time
        QList<CartItemModel> cartItems;
        QHash<QString, QString> vatCodes;
        QString payment; // the payment line ("1T", "2T", "3T"), empty before it is chosen
    };

    explicit RtSaleJournal(PreferenceStore& prefs)
        : m_prefs(prefs)
    {
    }

    // Writes the entry; inside the caller's transaction when one is open.
    void write(const Entry& entry);
    // Throws AppError when the stored value does not read.
    std::optional<Entry> current() const;
    void clear();

    // "Verificare sulla stampante RT se lo scontrino di €… delle … è stato stampato."
    static QString question(const Entry& entry, const QDateTime& now);

    static const QString key;

private:
    PreferenceStore& m_prefs;
};
