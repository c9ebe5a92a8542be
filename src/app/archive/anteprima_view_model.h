#pragma once

#include "archive/receipt.h"
#include "archive/receipt_preview.h"
#include "printing/pdf_helper.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AppContext;

// "Anteprima Documento": the rows of an archived document's summary, and its
// reprint and PDF. Every row is derived again whenever one of the three
// inputs changes; rows that the document does not have are empty texts.
class AnteprimaViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // {idtrx, numeroProgressivo, data, tipoOperazione, annulli (may be absent), ammontareComplessivo}.
    Q_PROPERTY(QVariantMap receipt READ receipt WRITE setReceipt NOTIFY changed)
    // The document fetched from the portal, as JSON text.
    Q_PROPERTY(QString documentJson READ documentJson WRITE setDocumentJson NOTIFY changed)
    Q_PROPERTY(QString companyName READ companyName WRITE setCompanyName NOTIFY changed)

    Q_PROPERTY(QString kindText READ kindText NOTIFY changed)
    Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
    Q_PROPERTY(QString numberText READ numberText NOTIFY changed)
    // Rows of {description, amount} ("2.40 EUR").
    Q_PROPERTY(QVariantList lines READ lines NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString vatText READ vatText NOTIFY changed)
    Q_PROPERTY(QString roundingText READ roundingText NOTIFY changed)
    Q_PROPERTY(QString amountPaidText READ amountPaidText NOTIFY changed)
    Q_PROPERTY(QString paymentText READ paymentText NOTIFY changed)
    Q_PROPERTY(QString referenceText READ referenceText NOTIFY changed)
    Q_PROPERTY(QString lotteryText READ lotteryText NOTIFY changed)
    Q_PROPERTY(QStringList footer READ footer CONSTANT)

public:
    // Made by QML: prints and reads the heading through the engine's app context.
    explicit AnteprimaViewModel(QObject* parent = nullptr);
    // Through that context.
    explicit AnteprimaViewModel(AppContext& app, QObject* parent = nullptr);

    QVariantMap receipt() const { return m_receiptMap; }
    void setReceipt(const QVariantMap& receipt);
    QString documentJson() const { return m_documentJson; }
    void setDocumentJson(const QString& json);
    QString companyName() const { return m_companyName; }
    void setCompanyName(const QString& name);

    QString kindText() const;
    QString dateText() const;
    QString numberText() const;
    QVariantList lines() const;
    QString totalText() const;
    QString vatText() const;
    QString roundingText() const;
    QString amountPaidText() const;
    QString paymentText() const;
    QString referenceText() const;
    QString lotteryText() const;
    QStringList footer() const;

    // Sends the document to the receipt printer again; nothing else is
    // written or sent. Not awaited: failures go to the error log.
    Q_INVOKABLE void print();
    // Writes the PDF and opens it in the system's viewer. Not awaited;
    // when no program opens it, pdfNotOpened tells where it is.
    Q_INVOKABLE void createPdf();
    // Copies the PDF last written to the chosen file; message tells how it
    // went.
    Q_INVOKABLE bool savePdfAs(const QString& path);
    // A name to offer for the copy: "scontrino-" and the document number.
    Q_INVOKABLE QString suggestedPdfName() const;
    // Where the copy is offered to go: the user's documents folder and the
    // suggested name.
    Q_INVOKABLE QString suggestedPdfPath() const;
    // How the PDF is opened (tests); the desktop's viewer by default.
    void setPdfOpener(PdfHelper::Opener open) { m_open = std::move(open); }

signals:
    void changed();
    void pdfNotOpened(const QString& path);
    void message(const QString& text, bool error);

private:
    AppContext* app() const;

    AppContext* m_app = nullptr;
    void derive();
    QCoro::Task<> runPdf();

    QVariantMap m_receiptMap;
    QString m_documentJson;
    QString m_companyName;
    Receipt m_receipt;
    ReceiptPreview m_preview;
    PdfHelper::Opener m_open;
};
