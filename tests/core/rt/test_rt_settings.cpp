// The one owner of the RT settings over a real preference store.
#include "rt/rt_settings.h"
#include "storage/error_log.h"
#include "storage/preference_store.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QTest>

class TestRtSettings : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDataRoot> m_root;
    PreferenceStore& prefs() { return m_root->prefs(); }

private slots:
    void init() { m_root = std::make_unique<TestDataRoot>(); }
    void cleanup() { m_root.reset(); }

    void defaultsWhenUnset()
    {
        const RtSettings rt(prefs());
        QVERIFY(!rt.useRt());
        QCOMPARE(rt.kind(), QStringLiteral("epson"));
        QCOMPARE(rt.ipAddress(), QStringLiteral(""));
    }

    // Every setter writes the store at once and signals a real change only.
    void setterStoresAndSignals_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // as read back
        QTest::newRow("usaRT") << "useRt"
                               << "usaRT"
                               << "true";
        QTest::newRow("kind") << "kind"
                              << "selected_rt_printer"
                              << "edit";
        QTest::newRow("address") << "ipAddress"
                                 << "rtIpAddress"
                                 << "10.0.0.7";
    }
    void setterStoresAndSignals()
    {
        QFETCH(QString, setting);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        RtSettings rt(prefs());
        QSignalSpy changed(&rt, &RtSettings::changed);
        const auto set = [&] {
            if (setting == QLatin1String("useRt"))
                rt.setUseRt(true);
            else if (setting == QLatin1String("kind"))
                rt.setKind(stored);
            else
                rt.setIpAddress(stored);
        };
        set();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(rt.property(setting.toLatin1()).toString(), stored);
        QCOMPARE(prefs().storedRow(key)->value, stored);
        set(); // the same value again
        QCOMPARE(changed.count(), 1);

        // A second reader of the same store sees it at once: nothing is copied.
        QCOMPARE(RtSettings(prefs()).property(setting.toLatin1()).toString(), stored);
    }

    // The default written out changes nothing anyone sees.
    void storingTheDefaultIsNoChange()
    {
        RtSettings rt(prefs());
        QSignalSpy changed(&rt, &RtSettings::changed);
        rt.setUseRt(false);
        rt.setKind(QStringLiteral("epson"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(prefs().getBool(QStringLiteral("usaRT")), std::optional<bool>(false));
        QCOMPARE(prefs().getString(QStringLiteral("selected_rt_printer")), std::optional<QString>("epson"));
    }

    // A row of another type never throws into a screen: it reads as unset,
    // is logged, and the next setting replaces it.
    void wrongTypeReadsAsUnset()
    {
        prefs().setString(QStringLiteral("usaRT"), QStringLiteral("true"));
        RtSettings rt(prefs());
        QVERIFY(!rt.useRt());
        QVERIFY(readTextFile(errorLogPath()).contains(QStringLiteral("usaRT")));
        QSignalSpy changed(&rt, &RtSettings::changed);
        rt.setUseRt(true);
        QVERIFY(rt.useRt());
        QCOMPARE(changed.count(), 1);
    }

    void portOfKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("port");
        QTest::newRow("edit") << "edit" << 8123;
        QTest::newRow("epson") << "epson" << 9123;
        QTest::newRow("other") << "custom" << 0;
    }
    void portOfKind()
    {
        QFETCH(QString, kind);
        QFETCH(int, port);
        qputenv("LIRENZA_RT_EDIT_PORT", "8123");
        qputenv("LIRENZA_RT_EPSON_PORT", "9123");
        QCOMPARE(int(RtSettings::portOf(kind)), port);
        qunsetenv("LIRENZA_RT_EDIT_PORT");
        qunsetenv("LIRENZA_RT_EPSON_PORT");
    }
};

QTEST_GUILESS_MAIN(TestRtSettings)
#include "test_rt_settings.moc"
