#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class DailyCloseService;
class PreferenceStore;

// The home screen's takings actions: the details snapshot, the summary
// print and the daily close. The close itself runs in the sale context's
// DailyCloseService, so closing the page never cuts it in half.
class TakingsViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool closing READ closing NOTIFY closingChanged)
    // The day whose RT fiscal close may not have been made (its answer was
    // lost): the user looks at the printer and says. Empty otherwise.
    Q_PROPERTY(QString closeToVerify READ closeToVerify NOTIFY closeToVerifyChanged)

public:
    explicit TakingsViewModel(QObject* parent = nullptr);

    void classBegin() override { }
    void componentComplete() override;

    bool closing() const;
    QString closeToVerify() const;
    // The user's answer: made, or not made (sent again).
    Q_INVOKABLE void answerCloseToVerify(bool made);

    // The ledger's details as they are now: {"payments": [{label, amount}],
    // "vatCodes": [{key, gross, taxable, tax}], "cashRounding": euros,
    // "cashRoundingText"}, or {"error": text} when a detail object does not
    // decode.
    Q_INVOKABLE QVariantMap dailyDetails() const;
    // The day's cash rounding as the close shows it: "Arrotondamenti: +€0,02".
    Q_INVOKABLE QString cashRoundingText() const;
    Q_INVOKABLE static QString roundingText(double euros);
    // "Stampa riepilogo": started, not waited for.
    Q_INVOKABLE void printRiepilogo();
    // The confirmed close; its route is decided by the close itself.
    Q_INVOKABLE void azzeramento();

    // One VAT key's split, for the dialogs: {key, gross, taxable, tax}.
    Q_INVOKABLE static QVariantMap vatRow(const QString& key, double gross);

signals:
    void closingChanged();
    void closeToVerifyChanged();
    void message(const QString& text, bool error);

private:
    QPointer<DailyCloseService> m_close;
    PreferenceStore* m_prefs = nullptr; // the sale context's
};
