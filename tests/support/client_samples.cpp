#include "client_samples.h"

Client sampleFullClient()
{
    Client c;
    c.name = QStringLiteral("Bar Centrale");
    c.email = QStringLiteral("info@bar.it");
    c.phone = QStringLiteral("011 555");
    c.codiceDestinatario = QStringLiteral("M5UXCR1");
    c.pecDestinatario = QStringLiteral("bar@pec.it");
    c.datiAnagrafici = DatiAnagrafici{IdFiscaleIVA{QStringLiteral("IT"), QStringLiteral("01234567890")},
        QStringLiteral("RSSMRA80A01L219X"), Anagrafica{QStringLiteral("Caffè Srl")}};
    c.sede = Sede{QStringLiteral("Via Roma 1"), QStringLiteral("10121"), QStringLiteral("Torino"), QStringLiteral("TO"),
        QStringLiteral("IT")};
    c.partitaIva = QStringLiteral("01234567890");
    return c;
}

Client sampleMinimalClient()
{
    Client c;
    c.name = QStringLiteral("Mario");
    c.email = QString(); // empty text is still text
    c.phone = QStringLiteral("333");
    return c;
}
