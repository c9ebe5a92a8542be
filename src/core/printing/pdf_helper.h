#pragma once

#include "archive/receipt.h"
#include "common/app_error.h"
#include "printable_documents.h"

#include <QCoroTask>
#include <QIODevice>
#include <QString>
#include <QUrl>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class SecureStore;

// The summary of an archived document as a PDF on 80 mm roll paper: one
// continuous page as long as its content.
class PdfHelper
{
public:
    // Opens a file with the system's viewer; false when nothing could.
    using Opener = std::function<bool(const QUrl&)>;

    // The PDF was written, and no program opened it: path says where it is.
    class NotOpened : public AppError
    {
    public:
        explicit NotOpened(const QString& path)
            : AppError(QStringLiteral("Nessuna applicazione ha aperto ") + path)
            , m_path(path)
        {
        }
        const QString& path() const { return m_path; }

    private:
        QString m_path;
    };

    // Reads the heading, writes "scontrino.pdf" in the temporary folder
    // (replacing the previous one) and opens it; no opener means the
    // desktop's default viewer. Failures reach the caller; an opener that
    // fails throws NotOpened.
    static QCoro::Task<> createAndOpenPdf(SecureStore& secure, Receipt receipt, nlohmann::ordered_json lines,
        QString paymentDescription, std::optional<QString> lotteryCode, double rounding, double amountPaid,
        Opener open = {});

    static QString pdfPath();
    // Copies the last PDF to target, replacing a file already there; the
    // failure's text, or empty when it was saved.
    static QString saveCopy(const QString& target);
    // The whole document into device; false when the PDF writer failed.
    static bool writePdf(QIODevice& device, const ShopHeading& heading, const Receipt& receipt,
        const nlohmann::ordered_json& lines, const QString& paymentDescription,
        const std::optional<QString>& lotteryCode, double rounding, double amountPaid);
};
