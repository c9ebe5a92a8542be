#pragma once

#include "json_payload.h"

// The void document of a certified document as the portal returns it
// (decoded JSON object), dated today.
JsonPayloadAnnullo buildJsonPayloadAnnullo(
    const CedentePrestatore& seller, const OrderedJson& document, const QDate& today = QDate::currentDate());
