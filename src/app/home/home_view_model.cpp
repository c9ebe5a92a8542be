#include "home_view_model.h"

#include "app_state.h"
#include "catalogue/catalogue.h"
#include "common/app_context_of.h"
#include "common/app_error.h"
#include "common/best_effort.h"
#include "rt/rt_settings.h"
#include "sale/mobile_pos_view_model.h"
#include "sale/sale_counter.h"
#include "sales/cart.h"
#include "sales/sale_context.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "takings/takings.h"

#include <QDate>
#include <QQmlEngine>
#include <QRegularExpression>

HomeViewModel::HomeViewModel(QObject* parent)
    : QObject(parent)
{
}

void HomeViewModel::componentComplete()
{
    if (SaleCounter* counter = SaleCounter::of(qmlEngine(this)))
        counter->attachHome(this);
    AppContext* context = appContextOf(this);
    if (context) {
        m_catalogue = &context->catalogue();
        emit catalogueChanged();
        m_rtSettings = &context->rtSettings();
        connect(m_rtSettings, &RtSettings::changed, this, &HomeViewModel::useRTChanged);
        emit useRTChanged();
        m_cart = &context->sale().cart();
        connect(m_cart, &Cart::lotteryCodeChanged, this, &HomeViewModel::lotteryCodeChanged);
        emit lotteryCodeChanged();
    }
    bestEffort([this] { loadCompanyInfoAndTotal(); });
}

HomeViewModel::~HomeViewModel() = default;

void HomeViewModel::setNarrowSaleScreen(MobilePosViewModel* screen)
{
    m_narrowSaleScreen = screen;
}

bool HomeViewModel::goToTotaleTab()
{
    if (!m_narrowSaleScreen)
        return false;
    m_narrowSaleScreen->goToTotaleTab();
    return true;
}

QObject* HomeViewModel::catalogueObject() const
{
    return m_catalogue;
}

bool HomeViewModel::useRT() const
{
    return m_rtSettings && m_rtSettings->useRt();
}

void HomeViewModel::loadCompanyInfoAndTotal()
{
    PreferenceStore& prefs = appContext(this).prefs();
    Takings(prefs).startDay(QDate::currentDate());
    if (AppState* state = AppState::of(qmlEngine(this)))
        state->setCompanyName(prefs.getString(QStringLiteral("ragioneSociale")).value_or(QStringLiteral("Lirenza")));
}

void HomeViewModel::onItemTapped(int index)
{
    if (index < 0 || index > 4)
        return;
    if (index != 2) {
        m_selectedIndex = index;
        m_saleTabActive = false;
        emit selectedIndexChanged();
        return;
    }
    if (m_selectedIndex != 2) {
        m_selectedIndex = 2;
        m_saleTabActive = true;
        emit selectedIndexChanged();
        return;
    }
    emit lotterySheetRequested();
}

void HomeViewModel::lotterySheetClosed(const QString& result)
{
    if (result != QLatin1String("lotteria"))
        return;
    if (hasLotteryCode()) {
        setCodiceLotteria(QString()); // a second tap withdraws the code
        return;
    }
    emit lotteryCodeRequested();
}

QString HomeViewModel::lotteryCode() const
{
    return m_cart ? m_cart->lotteryCode() : QString();
}

void HomeViewModel::setCodiceLotteria(const QString& code)
{
    if (m_cart)
        m_cart->setLotteryCode(code);
}

QString HomeViewModel::acceptedLotteryCode(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9]{8}$"));
    const QString code = text.trimmed().toUpper();
    return pattern.match(code).hasMatch() ? code : QString();
}
