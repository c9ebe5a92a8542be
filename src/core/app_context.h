#pragma once

#include "catalogue/catalogue.h"
#include "operators/operation_log.h"
#include "operators/operator_session.h"
#include "operators/operator_store.h"
#include "printing/print_tap.h"
#include "printing/printer_settings.h"
#include "printing/universal_printer_service.h"
#include "rt/rt_settings.h"
#include "sync/shop_link.h"

#include <QObject>
#include <memory>

class ClientStore;
class PreferenceStore;
class RecordStore;
class SaleContext;
class SecureStore;

// Everything the application keeps for its whole life, with one owner: the
// start sequence (or a test) opens the stores and builds this context on
// them, in this order: the print tap, the catalogue, the settings objects
// (RT, receipt printer), the receipt documents, then the sale context and its
// flows. Every service receives what it uses from here, in its constructor;
// nothing is reached through a process-wide object. The stores must outlive
// the context; the QML engine that shows it must go before it.
class AppContext : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Catalogue* catalogue READ catalogueObject CONSTANT)
    Q_PROPERTY(RtSettings* rtSettings READ rtSettingsObject CONSTANT)
    Q_PROPERTY(PrinterSettings* printerSettings READ printerSettingsObject CONSTANT)
    Q_PROPERTY(ShopLink* shopLink READ shopLinkObject CONSTANT)
public:
    AppContext(PreferenceStore& prefs, SecureStore& secure, RecordStore& records, QObject* parent = nullptr);
    ~AppContext() override;

    PreferenceStore& prefs() const { return m_prefs; }
    SecureStore& secure() const { return m_secure; }
    RecordStore& records() const { return m_records; }
    // The "clients" box of the record store; AppError when it is not open.
    ClientStore clients() const;
    PrintTap& printTap() { return m_printTap; }
    Catalogue& catalogue() { return m_catalogue; }
    RtSettings& rtSettings() { return m_rtSettings; }
    PrinterSettings& printerSettings() { return m_printerSettings; }
    UniversalPrinterService& printing() { return m_printing; }
    SaleContext& sale() { return *m_sale; }
    // The shop's server of several tills (none set: the one-till app).
    ShopLink& shopLink() { return m_shopLink; }
    // Who is at the till, what they may do, and the log of what they did.
    OperatorSession& operators() { return m_operators; }

    // The QML engine (or any object) that shows this context; its QML types
    // find the context through it.
    void attachTo(QObject* engine);
    static AppContext* of(const QObject* engine);

private:
    // What the flows do reaches the operations log.
    void recordOperations();
    Catalogue* catalogueObject() { return &m_catalogue; }
    RtSettings* rtSettingsObject() { return &m_rtSettings; }
    PrinterSettings* printerSettingsObject() { return &m_printerSettings; }
    ShopLink* shopLinkObject() { return &m_shopLink; }

    PreferenceStore& m_prefs;
    SecureStore& m_secure;
    RecordStore& m_records;
    PrintTap m_printTap;
    Catalogue m_catalogue;
    RtSettings m_rtSettings;
    PrinterSettings m_printerSettings;
    UniversalPrinterService m_printing;
    ShopLink m_shopLink;
    OperatorStore m_operatorStore;
    OperationLog m_operationLog;
    OperatorSession m_operators;
    // Last: its flows go first, while what they use still exists.
    std::unique_ptr<SaleContext> m_sale;
};
