// What an RT printer answers: the status answer to "1074", the payment
// answers of the ledger, and the descriptions sent back to the printer.
#include "fuzz_check.h"
#include "rt/epson_fiscal_printer.h"
#include "rt/rep_from_vat.h"
#include "sales/payment_reading.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The printer's bytes as the printer class reads them: Latin-1.
    const QString answer = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    if (EpsonFiscalPrinter::isRtInServizio(answer))
        FUZZ_CHECK(answer.contains(QStringLiteral("1074000")) || answer.contains(QStringLiteral("1074001")));

    for (const QString kind : {QStringLiteral("epson"), QStringLiteral("edit")}) {
        const QString label = getReadablePaymentMethod(kind, answer);
        FUZZ_CHECK(label == QLatin1String("Contanti") || label == QLatin1String("Elettronico")
            || label == QLatin1String("Sconosciuto"));
    }

    // A description is sent as printable ASCII only, one character for one.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString clean = EpsonFiscalPrinter::cleanDescription(text);
    for (const QChar c : clean)
        FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() <= 0x7e);
    FUZZ_EQUAL(EpsonFiscalPrinter::cleanDescription(clean), clean);

    const int department = repFromVat(text);
    FUZZ_CHECK(department >= 1 && department <= 10);
    return 0;
}
