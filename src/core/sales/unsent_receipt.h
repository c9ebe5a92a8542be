#pragma once

#include "cart_item_model.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

// A sale waiting in the queue of unsent receipts.
//
// JSON: {"id", "timestamp", "cartItems", "paymentMethod"} in that order, and
// "vatCodes" (item name -> VAT code) when the sale was queued with its codes.
// Entries stored without "vatCodes" still read; their items are sent with
// the catalogue's codes at the time of sending. "postedAt" (local ISO time)
// follows when the sale was once posted and no answer came back: the
// portal may hold it, so it is looked for there before it is sent again.
struct UnsentReceipt {
    QString id; // milliseconds since the epoch at queuing, in decimal
    QDateTime timestamp; // local time, to the millisecond
    int timestampMicros = 0; // the microseconds beyond the millisecond (0..999)
    QList<CartItemModel> cartItems;
    QString paymentMethod = QStringLiteral("Contanti");
    std::optional<QHash<QString, QString>> vatCodes;
    // When a post of this sale ended without an answer ("da verificare").
    std::optional<QDateTime> postedAt;

    // A new entry for the cart lines, stamped with the clock now.
    static UnsentReceipt create(QList<CartItemModel> lines, QString paymentMethod,
        std::optional<QHash<QString, QString>> vatCodes,
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

    nlohmann::ordered_json toJson() const;
    // Throws AppError when "id" or "timestamp" is not text, the timestamp does
    // not read as an ISO 8601 date and time, or "cartItems" is not an array
    // of lines.
    static UnsentReceipt fromJson(const nlohmann::ordered_json& json);

    double total() const;

    // The lines as they are sent: one per item name, a name that occurs
    // twice keeping its later prices.
    QList<CartItemModel> linesToSend() const;
    // The VAT code of each line to send: the code the sale was queued with;
    // for entries queued without one, the catalogue's current code, then 22 %.
    QHash<QString, QString> vatCodesToSend(const QHash<QString, QString>& catalogueCodes) const;

    // 2025-03-05T14:07:09.123, with three more digits when the microseconds
    // are not zero.
    QString isoTimestamp() const;
    // The same with a space between date and time, as the queue shows it.
    QString displayTimestamp() const;
};

// The portal payment code of a queued sale's label: "Contanti" -> "PC",
// "Elettronico" -> "PE", "Ticket" -> "TR" (letters in any case); any other
// label gives "UNKNOWN", which the document builder refuses.
QString paymentCodeForLabel(const QString& label);
