#pragma once

#include <QString>

// One line of a fiscal receipt on the RT printer.
struct ReceiptItem {
    int department = 1;
    QString description;
    qint64 unitPriceCents = 0;
    int quantity = 1;
};
