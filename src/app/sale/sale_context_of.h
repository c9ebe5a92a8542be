#pragma once

#include "sales/sale_context.h"

#include <QQmlEngine>

// The sale context of the QML engine that created the object (none for an
// object made outside QML, or before its creation finished).
inline SaleContext* saleContextOf(const QObject* object)
{
    return SaleContext::of(qmlEngine(object));
}

inline Cart* cartOf(const QObject* object)
{
    SaleContext* context = saleContextOf(object);
    return context ? &context->cart() : nullptr;
}
