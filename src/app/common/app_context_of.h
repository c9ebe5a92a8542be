#pragma once

#include "app_context.h"
#include "common/app_error.h"
#include "sales/sale_context.h"

#include <QQmlEngine>

// The app context of the QML engine that created the object (none for an
// object made outside QML, or before its creation finished).
inline AppContext* appContextOf(const QObject* object)
{
    return AppContext::of(qmlEngine(object));
}

// The same, for a view model that cannot work without it: AppError when the
// object was not made by an engine that shows a context (a programming error).
inline AppContext& appContext(const QObject* object)
{
    if (AppContext* context = appContextOf(object))
        return *context;
    throw AppError(
        QStringLiteral("%1: nessun contesto dell'applicazione").arg(QLatin1String(object->metaObject()->className())));
}

// The sale context of the object's app context.
inline SaleContext* saleContextOf(const QObject* object)
{
    AppContext* context = appContextOf(object);
    return context ? &context->sale() : nullptr;
}

inline Cart* cartOf(const QObject* object)
{
    SaleContext* context = saleContextOf(object);
    return context ? &context->cart() : nullptr;
}
