#pragma once

#include <QString>
#include <exception>

// What the person at the counter reads when a portal operation fails. A
// failure in the application's own words is shown as it is, "Exception: "
// prefixes and all. One in a library's words (the JSON reader's on an answer
// it could not read, the HTTP client's English error strings) becomes a
// sentence that says what failed, what became of the document and what to
// do; its own text is for the error log.
namespace PortalFailure
{
// What becomes of the document, said after what failed.
inline const QString saleNotCertified = QStringLiteral("la vendita non è stata certificata");
inline const QString receiptStaysQueued
    = QStringLiteral("lo scontrino non è stato certificato e resta tra gli scontrini non inviati");

// The text to show for e. consequence, when given, goes between what failed
// and what to do.
QString shownText(const std::exception& e, const QString& consequence = {});

// shownText, and the failure's own text in the error log when it is not
// what is shown.
QString counterText(const std::exception& e, const QString& consequence = {});
} // namespace PortalFailure
