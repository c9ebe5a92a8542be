#pragma once

#include "receipt_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class SaleContext;
class ReceiptArchive;

// The "Scontrini" page: the two searches of the archive and the actions on
// a found receipt (void, preview). The results and the dates belong to the
// archive of the sale context, so they outlive the page; a void runs in the
// context's void service, so leaving the page never cuts it in half.
class ScontriniViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ReceiptListModel* rangeModel READ rangeModel CONSTANT)
    Q_PROPERTY(ReceiptListModel* numberModel READ numberModel CONSTANT)
    // "Data Inizio" / "Data Fine" until chosen, then "dd/MM/yyyy".
    Q_PROPERTY(QString startLabel READ startLabel NOTIFY datesChanged)
    Q_PROPERTY(QString endLabel READ endLabel NOTIFY datesChanged)
    Q_PROPERTY(bool rangeBusy READ rangeBusy NOTIFY busyChanged)
    Q_PROPERTY(bool numberBusy READ numberBusy NOTIFY busyChanged)

public:
    explicit ScontriniViewModel(QObject* parent = nullptr);

    ReceiptListModel* rangeModel() { return &m_rangeModel; }
    ReceiptListModel* numberModel() { return &m_numberModel; }
    QString startLabel() const;
    QString endLabel() const;
    bool rangeBusy() const;
    bool numberBusy() const;

    // A date chosen in the picker (month 1 to 12).
    Q_INVOKABLE void setDate(bool isStart, int year, int month, int day);
    Q_INVOKABLE void searchReceipts();
    Q_INVOKABLE void searchByNumber(const QString& number);

    // Why the receipt of a row cannot be voided now (already voided, a void
    // itself, or its void already running); empty when it can.
    Q_INVOKABLE QString voidRefusal(const QString& idtrx, const QString& tipoOperazione, bool voided) const;
    // Runs the void; voidFinished tells how it ended.
    Q_INVOKABLE void voidReceipt(const QString& idtrx);
    // Fetches the document for the preview; previewReady hands it over.
    Q_INVOKABLE void openPreview(const QString& idtrx);

    void classBegin() override { }
    void componentComplete() override;

signals:
    void datesChanged();
    void busyChanged();
    void message(const QString& text, bool error);
    void voidFinished(const QString& idtrx, bool confirmed);
    // receipt: {idtrx, numeroProgressivo, data, tipoOperazione, annulli
    // (only when present), ammontareComplessivo}; documentJson: the document
    // as the portal gave it.
    void previewReady(const QVariantMap& receipt, const QString& documentJson, const QString& companyName);

private:
    std::optional<Receipt> find(const QString& idtrx) const;
    QCoro::Task<> runRangeSearch();
    QCoro::Task<> runNumberSearch(QString number);
    QCoro::Task<> runVoid(Receipt receipt);
    QCoro::Task<> runPreview(Receipt receipt);

    QPointer<SaleContext> m_context;
    ReceiptListModel m_rangeModel;
    ReceiptListModel m_numberModel;
};
