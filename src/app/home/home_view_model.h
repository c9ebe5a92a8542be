#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class Cart;
class Catalogue;
class RtSettings;
class MobilePosViewModel;

// State of the home screen, alive as long as the application: the selected
// tab. The catalogue, the RT switch and the lottery code of the sale being
// prepared (its cart's) are the app context's, read when asked.
class HomeViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The app context's catalogue, which the pages read and change (a Catalogue).
    Q_PROPERTY(QObject* catalogue READ catalogueObject NOTIFY catalogueChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool saleTabActive READ saleTabActive NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool useRT READ useRT NOTIFY useRTChanged)
    Q_PROPERTY(QString lotteryCode READ lotteryCode NOTIFY lotteryCodeChanged)
    Q_PROPERTY(bool hasLotteryCode READ hasLotteryCode NOTIFY lotteryCodeChanged)

public:
    explicit HomeViewModel(QObject* parent = nullptr);
    ~HomeViewModel() override;

    // Once in its engine: joins the engine's sale counter and fills the app bar.
    void classBegin() override { }
    void componentComplete() override;

    Catalogue* catalogue() const { return m_catalogue.data(); }
    QObject* catalogueObject() const;
    int selectedIndex() const { return m_selectedIndex; }
    bool saleTabActive() const { return m_saleTabActive; }
    bool useRT() const;
    QString lotteryCode() const;
    bool hasLotteryCode() const { return !lotteryCode().isEmpty(); }

    // The bottom bar's handler. A second tap on the sale tab asks the page to
    // open the lottery sheet (lotterySheetRequested).
    Q_INVOKABLE void onItemTapped(int index);
    // The lottery sheet closed with its result ("lotteria" when the tile was
    // tapped, anything else when dismissed).
    Q_INVOKABLE void lotterySheetClosed(const QString& result);
    Q_INVOKABLE void setCodiceLotteria(const QString& code);
    // The dialog's check: the trimmed, upper-cased text when it is eight
    // capitals or digits, otherwise an empty text.
    Q_INVOKABLE static QString acceptedLotteryCode(const QString& text);

    Q_INVOKABLE void loadCompanyInfoAndTotal();

    // The narrow sale screen while it is shown (the app bar reaches it).
    void setNarrowSaleScreen(MobilePosViewModel* screen);
    // "Scontrini da inviare": the narrow screen's "Totale" tab and queue.
    // False when no narrow screen is shown.
    Q_INVOKABLE bool goToTotaleTab();

signals:
    void catalogueChanged();
    void selectedIndexChanged();
    void useRTChanged();
    void lotteryCodeChanged();
    void lotterySheetRequested();
    void lotteryCodeRequested();

private:
    QPointer<Catalogue> m_catalogue; // the app context's, once in its engine
    QPointer<RtSettings> m_rtSettings; // the app context's, once in its engine
    QPointer<Cart> m_cart; // the sale context's, once in its engine
    int m_selectedIndex = 0;
    bool m_saleTabActive = false;
    QPointer<MobilePosViewModel> m_narrowSaleScreen;
};
