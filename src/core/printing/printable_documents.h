#pragma once

#include "takings/transaction_service.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The header of a certified commercial document, as far as printing needs
// it. The portal client's receipt record fills it from the document fetched
// back from the portal.
struct PrintableReceipt {
    QString numeroProgressivo;
    QString data; // ISO 8601 date and time
    QString tipoOperazione; // "A" marks a void
    std::optional<QString> annulli;
    double ammontareComplessivo = 0.0;
};

// The shop's heading on paper and in PDFs, from the secure store, each field
// trimmed and empty when absent.
struct ShopHeading {
    QString companyName;
    QString address;
    QString vatNumber;
    QString phone;
};

// A sale waiting in the queue of unsent receipts.
struct PrintableUnsentReceipt {
    QString id;
    QDateTime timestamp; // local time
    Bucket items; // item name and its unit prices, in cart order
};
