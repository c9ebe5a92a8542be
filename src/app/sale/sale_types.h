#pragma once

#include "sales/calculator.h"

#include <QtQml/qqml.h>

// The calculator's core classes, made available to the sale screens.
struct CalculatorForeign {
    Q_GADGET
    QML_FOREIGN(Calculator)
    QML_NAMED_ELEMENT(Calculator)
};

struct CalculatorControllerForeign {
    Q_GADGET
    QML_FOREIGN(CalculatorController)
    QML_NAMED_ELEMENT(CalculatorController)
};
