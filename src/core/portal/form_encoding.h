#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Ordered name/value pairs of a form or of a query.
using FormFields = QList<QPair<QString, QString>>;

namespace FormEncoding
{
// application/x-www-form-urlencoded: letters, digits and "-._~" stay, a blank
// becomes "+", every other UTF-8 byte becomes "%XX" with upper-case hex.
QByteArray encode(const QString& text);
// name=value pairs joined with "&", in the given order.
QByteArray encodeFields(const FormFields& fields);
// The address with its whole query replaced by the fields; a fragment stays
// on the address (it is never sent).
QUrl withQuery(const QUrl& address, const FormFields& fields);
// The address without query and fragment, for diagnostics and error texts:
// queries may carry tokens.
QString scrubbed(const QUrl& address);
} // namespace FormEncoding
